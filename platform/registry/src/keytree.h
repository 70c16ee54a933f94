// The key tree of one registry file, as kept in memory.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"

// Parts of the library only: not exported from it.
#pragma GCC visibility push(hidden)

namespace reg::detail {

// The deepest path a call may name or a file may hold, in keys.
constexpr std::size_t kMaxDepth = 512;

struct Node {
    struct Entry {
        std::string name;
        Value value;
    };
    std::string name;
    std::map<std::string, std::unique_ptr<Node>> children;   // by folded name
    std::map<std::string, Entry> values;                      // by folded name

    Node* Child(std::string_view n) const;
};

using KeyPath = std::vector<std::string>;

KeyPath Concat(const KeyPath& a, const KeyPath& b);

// The node at the path below `n`, or null.
const Node* Find(const Node* n, const KeyPath& path);
Node* FindMutable(Node* n, const KeyPath& path);

// Creates the missing keys of the path; sets `changed` when one was made.
Node* CreatePath(Node* n, const KeyPath& path, bool& changed);

}  // namespace reg::detail

#pragma GCC visibility pop
