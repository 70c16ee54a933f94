// Why a file could not be written, or read, in words: the codes of the causes a user can act on
// are the file helpers' (system/files.h, which maps the errno value of a failure to its code), and
// the words for them are here, for the two programs that show the failure. A writer turns the
// errno value of its failure into a code (FileWriteFailureCode) and returns it; a program shows
// that code's words (FileFailureText) through its translator, so the same cause reads the same
// whatever the output type.
//
//   const int err = file.Commit();
//   XCHECK_COND(err == 0, QuorvelError::FileWriteFailureCode(err, E_UNEXPECTED));
//   ...
//   const std::string words = QuorvelError::FileFailureText(hr);   // "" for other codes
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

}  // namespace QuorvelError
