#include "errorhandling/FileFailure.h"

#include <cerrno>
#include <string>

#include "system/files.h"

namespace QuorvelError {
namespace {

// One row per cause a user can act on: its errno value (0 for a cause no errno value names), the
// file helpers' code for it (S_OK where each writer keeps its own), and its words when a write
// failed and when a read failed (null: the same as for a write). A code's words are those of its
// first row.
struct Cause {
    int err;
    HRESULT code;
    const char* writing;
    const char* reading;
};

constexpr const char kNoSpace[] = "There is insufficient disk space to complete operation.";
constexpr const char kNoPermissionToWrite[] = "There is no permission to write this file or in its folder.";

constexpr Cause kCauses[] = {
    {ENAMETOOLONG, kFileNameTooLong, "The filename or extension is too long.", nullptr},
    {ENOSPC, kFileMediumFull, kNoSpace, nullptr},
    {EDQUOT, kFileMediumFull, kNoSpace, nullptr},
    // Reading, a file larger than the reader takes.
    {EFBIG, kFileMediumFull, kNoSpace, "The file is too large."},
    {EROFS, kFileReadOnlySystem, "The folder is on a read-only file system.", nullptr},
    // Reading: the file, a folder on the way that may not be entered, or a link not followed.
    {EACCES, kFileNoPermission, kNoPermissionToWrite, "There is no permission to read this file or to reach it."},
    {EPERM, kFileNoPermission, kNoPermissionToWrite, "There is no permission to read this file or to reach it."},
    {EISDIR, kFileFolderInTheWay, "A folder of that name is in the way.", "It is a folder, not a file."},
    {sys::kNotRegularFile, kFileNotRegular, "Not a regular file", nullptr},
    {0, kFileGone, "The file no longer exists.", nullptr},
    // Writing, the file's folder is missing (a file that is missing is made); reading, the file.
    {ENOENT, S_OK, "The folder does not exist.", "The file does not exist."},
    {ENOTDIR, S_OK, "A part of the path is not a folder.", nullptr},
    {ELOOP, S_OK, "The path leads through too many symbolic links.", nullptr},
    {EEXIST, S_OK, "A file of that name exists already.", nullptr},
    {EIO, S_OK, "The device reported an input/output error.", nullptr},
    {EMFILE, S_OK, "Too many files are open.", nullptr},
    {ENFILE, S_OK, "Too many files are open.", nullptr},
};

}  // namespace

std::string FileFailureText(HRESULT hr) {
    if (hr == S_OK) return std::string();
    for (const Cause& cause : kCauses)
        if (cause.code == hr) return cause.writing;
    return std::string();
}

std::string FileCauseText(int err, FileUse use) {
    if (err == 0) return std::string();
    for (const Cause& cause : kCauses)
        if (cause.err == err) return use == FileUse::Read && cause.reading ? cause.reading : cause.writing;
    return std::string();
}

}  // namespace QuorvelError
