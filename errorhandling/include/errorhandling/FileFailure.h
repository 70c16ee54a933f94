// Why a file could not be written, or read, in words: the codes of the causes a user can act on
// are the file helpers' (system/files.h, which maps the errno value of a failure to its code), and
// the words for them are here, in one table, for the two programs that show the failure. A writer
// turns the errno value of its failure into a code (FileWriteFailureCode) and returns it; a
// program shows that code's words (FileFailureText) through its translator, so the same cause
// reads the same whatever the output type. A program that met the errno value itself shows its
// words (FileCauseText) the same way; the system's own text for an errno value follows the
// process locale, not the interface's language, and is only the last resort
// (common/FailureWords.h).
//
//   const int err = file.Commit();
//   XCHECK_COND(err == 0, QuorvelError::FileWriteFailureCode(err, E_UNEXPECTED));
//   ...
//   const std::string words = QuorvelError::FileFailureText(hr);   // "" for other codes
//   const std::string cause = QuorvelError::FileCauseText(ENOENT, QuorvelError::FileUse::Read);
#pragma once

#include <string>

#include "com/types.h"
#include "system/files.h"

namespace QuorvelError {

inline constexpr HRESULT kFileNameTooLong = sys::kFileNameTooLong;         // ERROR_FILENAME_EXCED_RANGE
inline constexpr HRESULT kFileMediumFull = sys::kFileMediumFull;           // STG_E_MEDIUMFULL
inline constexpr HRESULT kFileReadOnlySystem = sys::kFileReadOnlySystem;   // STG_E_DISKISWRITEPROTECTED
inline constexpr HRESULT kFileNoPermission = sys::kFileNoPermission;       // STG_E_ACCESSDENIED
inline constexpr HRESULT kFileFolderInTheWay = sys::kFileFolderInTheWay;   // STG_E_FILEALREADYEXISTS
inline constexpr HRESULT kFileNotRegular = sys::kFileNotRegular;           // STG_E_NOTFILEBASEDSTORAGE
inline constexpr HRESULT kFileGone = sys::kFileGone;                       // STG_E_FILENOTFOUND

// The code of a write that failed with `err` (an errno value, as the platform's file helpers
// give it) when the file helpers' table names the cause; `otherwise` for any other cause.
inline HRESULT FileWriteFailureCode(int err, HRESULT otherwise) { return sys::FileFailureCode(err, otherwise); }

// The words (English, UTF-8) for a code of the file helpers' table; empty for any other code. A
// program passes them through its translator.
std::string FileFailureText(HRESULT hr);

// What was being done with the file: some causes read otherwise for a read (no permission to read
// it, a folder where a file was expected, a missing file rather than a missing folder).
enum class FileUse { Read, Write };

// The words (English, UTF-8) for a failed read or write that gave `err` (an errno value, as the
// platform's file helpers give it, sys::kNotRegularFile too); empty for a cause the table has no
// words for. A program passes them through its translator.
std::string FileCauseText(int err, FileUse use);

}  // namespace QuorvelError
