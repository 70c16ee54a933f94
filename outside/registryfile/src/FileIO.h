// Reading and writing the registry file on disk: the locks, the checks on what a name leads to
// and the atomic replacement. The bytes themselves are FileFormat's.
#pragma once

#include <string>

#include "FileFormat.h"
#include "KeyTree.h"

namespace registryfile {

// Reads `path` into `out` (a fresh tree). The file is read under a shared advisory lock; a
// file that another holder has locked exclusively is not opened (RF_E_OPEN).
HRESULT LoadTreeFromFile(const std::string& path, KeyTree& out);

// Creates or atomically replaces `path` with the tree. An existing file is held under an
// exclusive advisory lock while it is replaced; when another holder has a lock on it the
// save fails with RF_E_SHARING. A failure leaves the previous file as it was.
HRESULT SaveTreeToFile(const KeyTree& tree, const std::string& path);

}  // namespace registryfile
