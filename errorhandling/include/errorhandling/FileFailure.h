// Why a file could not be written, or read, in words: one mapping for every writer of a file a
// user asked for (the results file, the text and CSV exports, the XML report) and for the two
// programs that show the failure. A writer turns the errno value of its failure into a code
// (FileWriteFailureCode) and returns it; a program shows that code's words (FileFailureText)
// through its translator, so the same cause reads the same whatever the output type.
//
//   cause                                                     errno                 code
//   a name longer than the file system takes                  ENAMETOOLONG          0x800700CE
//   a full disk or quota, the file-size limit                 ENOSPC, EDQUOT, EFBIG 0x80030070
//   a read-only file system                                   EROFS                 0x80030013
//   no permission to write in the folder (or the file)        EACCES, EPERM         0x80030005
//   a folder where the file goes                              EISDIR                0x80030050
//   a device, FIFO or socket where the file goes              sys::kNotRegularFile  0x80030107
//   (reading) the file no longer exists                       -                     0x80030002
//
// The codes are the system's storage codes for these causes (the first two are the system's
// own ERROR_FILENAME_EXCED_RANGE and STG_E_MEDIUMFULL, whose texts are the words given here). A
// missing folder, a bad name and other causes keep the code each writer gives them.
//
//   const int err = file.Commit();
//   XCHECK_COND(err == 0, QuorvelError::FileWriteFailureCode(err, E_UNEXPECTED));
//   ...
//   const std::string words = QuorvelError::FileFailureText(hr);   // "" for other codes
#pragma once

#include <string>

#include "com/types.h"

namespace QuorvelError {

inline constexpr HRESULT kFileNameTooLong = HRESULT_FROM_WIN32(206);     // ERROR_FILENAME_EXCED_RANGE
inline constexpr HRESULT kFileMediumFull = MakeHResult(0x80030070);      // STG_E_MEDIUMFULL
inline constexpr HRESULT kFileReadOnlySystem = MakeHResult(0x80030013);  // STG_E_DISKISWRITEPROTECTED
inline constexpr HRESULT kFileNoPermission = MakeHResult(0x80030005);    // STG_E_ACCESSDENIED
inline constexpr HRESULT kFileFolderInTheWay = MakeHResult(0x80030050);  // STG_E_FILEALREADYEXISTS
inline constexpr HRESULT kFileNotRegular = MakeHResult(0x80030107);      // STG_E_NOTFILEBASEDSTORAGE
inline constexpr HRESULT kFileGone = MakeHResult(0x80030002);            // STG_E_FILENOTFOUND

// The code of a write that failed with `err` (an errno value, as the platform's file helpers
// give it) when the table above names the cause; `otherwise` for any other cause.
HRESULT FileWriteFailureCode(int err, HRESULT otherwise);

// The words (English, UTF-8) for a code of the table above; empty for any other code. A program
// passes them through its translator.
std::string FileFailureText(HRESULT hr);

}  // namespace QuorvelError
