// The roots and the merged classes view (see classesview.h and docs/registry.md).

#include "classesview.h"

#include "session.h"

namespace reg::detail {
namespace {

// The two spellings differ only in case. Lookups fold names, so either finds an existing key; the
// spelling matters only when CreatePath makes the key for the first time.
const KeyPath kUserClasses = {"Software", "Classes"};
const KeyPath kMachineClasses = {"SOFTWARE", "Classes"};

bool ValidRoot(Root r) {
    return r == Root::ClassesRoot || r == Root::CurrentUser || r == Root::LocalMachine;
}

}  // namespace

// The nodes belong to the trees of the session, which lives until this function returns. A
// callback must copy out what it needs and keep no node pointer.
Status ReadNodes(Root root, const KeyPath& path, const ReadNodesFn& fn) {
    if (!ValidRoot(root)) return InvalidParameter;
    Session session;
    if (Status s = session.CheckFolderForReading(); s != Ok) return s;
    std::vector<const Node*> nodes;
    if (root == Root::ClassesRoot) {
        // The two prefix names count towards the limit, so a classes path may have at most 510
        // names.
        if (path.size() + kUserClasses.size() > kMaxDepth) return InvalidParameter;
        for (bool machine : {false, true})
            if (Status s = session.Refresh(machine); s != Ok) return s;
        nodes.push_back(Find(&session.State(false).root, Concat(kUserClasses, path)));
        nodes.push_back(Find(&session.State(true).root, Concat(kMachineClasses, path)));
        static const Node kNoClasses;   // the classes root itself always exists
        // With no classes key in either file, an empty node stands in, so the classes root opens
        // and lists nothing.
        if (path.empty() && !nodes[0] && !nodes[1]) nodes[1] = &kNoClasses;
    } else {
        bool machine = root == Root::LocalMachine;
        if (Status s = session.Refresh(machine); s != Ok) return s;
        nodes.push_back(Find(&session.State(machine).root, path));
    }
    return fn(nodes);
}

Status ChangeTree(Root root, const KeyPath& path, bool needUserView, const Change& fn) {
    if (!ValidRoot(root)) return InvalidParameter;
    // ClassesRoot and LocalMachine both change the machine file; only CurrentUser changes the
    // user's.
    const bool machine = root != Root::CurrentUser;
    KeyPath filePath = root == Root::ClassesRoot ? Concat(kMachineClasses, path) : path;
    if (filePath.size() > kMaxDepth) return InvalidParameter;
    Session session;
    if (Status s = session.PrepareForWriting(); s != Ok) return s;
    if (Status s = session.Refresh(machine); s != Ok) return s;
    bool userHas = false;
    if (root == Root::ClassesRoot && needUserView) {
        if (Status s = session.Refresh(false); s != Ok) return s;
        userHas = Find(&session.State(false).root, Concat(kUserClasses, path)) != nullptr;
    }
    bool changed = false;
    Status s = fn(session.State(machine).root, filePath, userHas, changed);
    // A failure skips the save, so a callback must return its error before it alters the tree. An
    // unchanged tree is not written either.
    if (s != Ok || !changed) return s;
    return session.Save(machine);
}

}  // namespace reg::detail
