// A new, empty file with a random name made exclusively in a folder: nobody else's file of that
// name can exist, and none is ever replaced by it. And the failure of a file operation, numbered
// as the file functions number theirs.
#pragma once

#include <QString>

#include "AppError.h"

namespace lossdesk {

inline constexpr std::int32_t kErrorFileNotFound = 53;
inline constexpr std::int32_t kErrorPermissionDenied = 70;

// A file operation on `path` that set `error` (an errno value, or sys::kNotRegularFile): 53 not
// found, 70 permission denied, else 76, with the words of sys::FileErrorText and the path.
AppError FileFailure(int error, const QString& path, const QString& source = QStringLiteral("Lossdesk"));

// The full path of a new empty file "<prefix><6 random characters><suffix>" in `folder`; a
// FileFailure naming the folder when none can be made there.
QString ReserveFile(const QString& folder, const QString& prefix, const QString& suffix,
                    const QString& source = QStringLiteral("Lossdesk"));

// Removes the name `path` (a reserved file, say) from the folder it is in, found as
// sys::FilePlace walks: only that name goes, whatever it is (a link is removed, not what it
// leads to), and nothing is opened. Nothing happens when the name or its folder is not there.
void RemoveFileName(const QString& path);

}  // namespace lossdesk
