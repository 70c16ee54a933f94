// Reading and writing the registry file on disk: the locks, the checks on what a name leads to
// and the atomic replacement. The bytes themselves are FileFormat's.
#pragma once

#include <string>

#include "FileFormat.h"
#include "KeyTree.h"
#include "system/filelock.h"

namespace registryfile {

// Both find the file as sys::FilePlace walks, and use what they found through its descriptors:
// another user's link in a shared folder (sticky and open to others, as /tmp) is refused (RF_E_OPEN;
// a save: no permission, sys::kFileNoPermission) and left as it is, whenever it
// appears. A save never replaces or writes another user's file in a shared folder (one that
// belongs neither to the saver nor to the folder's owner): no permission, the file untouched.
// A save that fails for a cause the user can act on returns that cause's code
// (sys::FileFailureCode, system/files.h: a name too long, a full disk, a read-only file system, no
// permission, a folder or something else that is not a file in the way).

// Reads `path` into `out` (a fresh tree). Without `held`, the file is read under a shared
// advisory lock of this call; a file that another holder has locked exclusively is not opened
// (RF_E_OPEN). `held` is a lock handed over by the caller: when it holds one, that lock must be
// on the file the name leads to (else RF_E_OPEN), and the file is read through it; when it is
// empty, the file is locked exclusively, and after a successful load `held` keeps that lock.
HRESULT LoadTreeFromFile(const std::string& path, KeyTree& out, sys::FileLock* held = nullptr);

// Creates or atomically replaces `path` with the tree. An existing file is held under an
// exclusive advisory lock while it is replaced: the caller's `held` when it holds one (it must
// be on the file the name leads to, else RF_E_SHARING), or one of this call, which fails with
// RF_E_SHARING while another holder has a lock on the file. A failure leaves the previous file
// as it was. With `held`, the caller holds the file at the name afterwards: the new file,
// locked from before it took the name, or after a failure the old one (when there is one).
HRESULT SaveTreeToFile(const KeyTree& tree, const std::string& path, sys::FileLock* held = nullptr);

}  // namespace registryfile
