// A new, empty file with a random name made exclusively in a folder: nobody else's file of that
// name can exist, and none is ever replaced by it. The removal of a file of ours by its name. And
// the failure of a file operation, numbered as the file functions number theirs.
//
// Both find the folder as every file of ours is found (sys::FilePlace): another user's link in a
// shared folder (open to all, sticky, as /tmp) is never followed on the way, and the file is
// made or removed through that one folder's descriptor.
#pragma once

#include <QString>

#include "AppError.h"
#include "com/types.h"

namespace lossdesk {

inline constexpr std::int32_t kErrorFileNotFound = 53;
inline constexpr std::int32_t kErrorPermissionDenied = 70;

// The words for the cause `error` (an errno value) of a failed write, and of a failed read, of a
// file: those of the one table of file-failure words (errorhandling/FileFailure.h), else the
// system's text in English, through the translator (common/FailureWords.h). Never in the process
// locale's language.
QString FileFailureCause(int error);
QString FileReadCause(int error);

// The failure of a write of the file `path`, in the one shape every output type's failure takes
// in the message box and the event log, as an open that fails says "The file '<path>' cannot be
// read." and why: "The file '<path>' cannot be written." and `cause`.
AppError WriteFailure(std::int32_t number, const QString& path, const QString& cause,
                      const QString& source = QStringLiteral("Lossdesk"));
// The same for a server's write of `path` that answered `hr` (the results file, an export): the
// cause its code names (ComFailure), unless the file's folder cannot be reached (missing, or not
// a folder), which some writers' codes do not tell from other causes.
AppError WriteFailure(const QString& path, HRESULT hr, const QString& source = QStringLiteral("Lossdesk"));

// A file operation that writes, makes or removes `path` and set `error` (an errno value): 53 not
// found, 70 permission denied, else 76, described as WriteFailure describes it, with
// FileFailureCause.
AppError FileFailure(int error, const QString& path, const QString& source = QStringLiteral("Lossdesk"));
// The failure of a read of the file `path`: "The file '<path>' cannot be read." and `cause`.
AppError ReadFailure(std::int32_t number, const QString& path, const QString& cause,
                     const QString& source = QStringLiteral("Lossdesk"));
// The same for reading `path` that set `error`, with FileReadCause.
AppError FileReadFailure(int error, const QString& path, const QString& source = QStringLiteral("Lossdesk"));

// The full path of a new empty file "<prefix><6 random characters><suffix>" in `folder` (mode
// 0600); a FileFailure naming the folder when none can be made there (EACCES when the folder is
// reached through another user's link in a folder that others may change: no write goes there).
QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix,
                    const QString& source = QStringLiteral("Lossdesk"));

// Removes the name `path` from its folder: a link is removed itself, never followed, and a
// folder is not removed (EISDIR). In a shared folder only a name of the user's own (or of the
// folder's owner) is removed, as the sticky bit has it for everyone but root, and nothing is
// removed in a folder reached through another user's link in a folder others may change: EACCES.
// 0 or an errno value.
int RemoveFile(const QString& path);

}  // namespace lossdesk
