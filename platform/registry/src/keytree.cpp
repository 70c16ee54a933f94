// The key tree (see keytree.h).

#include "keytree.h"

#include "fold.h"

namespace reg::detail {

Node* Node::Child(std::string_view n) const {
    auto it = children.find(Fold(n));
    return it == children.end() ? nullptr : it->second.get();
}

KeyPath Concat(const KeyPath& a, const KeyPath& b) {
    KeyPath r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

const Node* Find(const Node* n, const KeyPath& path) {
    // Stops at the first missing name with null. An empty path returns the starting node itself.
    for (std::size_t i = 0; n && i < path.size(); ++i) n = n->Child(path[i]);
    return n;
}

// Casting const away is valid because the caller passed a tree it may modify.
Node* FindMutable(Node* n, const KeyPath& path) { return const_cast<Node*>(Find(n, path)); }

Node* CreatePath(Node* n, const KeyPath& path, bool& changed) {
    for (const auto& name : path) {
        // A missing name gets an empty slot that is filled at once, while an existing key keeps
        // its spelling. `changed` is never reset here, so the caller must start it at false.
        auto& slot = n->children[Fold(name)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = name;
            changed = true;
        }
        n = slot.get();
    }
    return n;
}

}  // namespace reg::detail
