#include "errorhandling/FileFailure.h"

#include "system/files.h"

namespace QuorvelError {

std::string FileFailureText(HRESULT hr) {
    switch (hr) {
    case kFileNameTooLong: return "The filename or extension is too long.";
    case kFileMediumFull: return "There is insufficient disk space to complete operation.";
    case kFileReadOnlySystem: return "The folder is on a read-only file system.";
    case kFileNoPermission: return "There is no permission to write this file or in its folder.";
    case kFileFolderInTheWay: return "A folder of that name is in the way.";
    case kFileNotRegular: return sys::FileErrorText(sys::kNotRegularFile);
    case kFileGone: return "The file no longer exists.";
    default: return std::string();
    }
}

}  // namespace QuorvelError
