// Where a root's keys live: LocalMachine and CurrentUser are one file each; the classes root is
// a view that reads the user's classes over the machine's and writes to the machine's.
#pragma once

#include <functional>
#include <vector>

#include "keytree.h"
#include "registry/registry.h"

// Parts of the library only: not exported from it.
#pragma GCC visibility push(hidden)

namespace reg::detail {

// Runs `fn` with the nodes of a key as seen for reading: one node for a plain root; for the
// classes root the user's node first, then the machine's (each may be null).
using ReadNodesFn = std::function<Status(const std::vector<const Node*>&)>;
Status ReadNodes(Root root, const KeyPath& path, const ReadNodesFn& fn);

// Runs `fn` on the tree that a change of this root goes to, under the exclusive lock, and
// saves when it reports a change. `path` is turned into the path within that file.
// For the classes root, `userHas` tells whether the key exists in the user's classes (looked
// up only when `needUserView`).
using Change = std::function<Status(Node& fileRoot, const KeyPath& filePath, bool userHas, bool& changed)>;
Status ChangeTree(Root root, const KeyPath& path, bool needUserView, const Change& fn);

}  // namespace reg::detail

#pragma GCC visibility pop
