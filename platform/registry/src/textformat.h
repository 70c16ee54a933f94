// The text format of a registry file (described in docs/registry.md).
#pragma once

#include <string>
#include <string_view>

#include "keytree.h"
#include "registry/registry.h"

// Parts of the library only: not exported from it.
#pragma GCC visibility push(hidden)

namespace reg::detail {

// The file for a tree: one spelling for each tree, so an unchanged tree gives the same bytes.
std::string Serialize(const Node& root);

// Parses a whole file into `root`; on any fault returns InvalidData and `root` is untouched.
Status Parse(std::string_view data, Node& root);

}  // namespace reg::detail

#pragma GCC visibility pop
