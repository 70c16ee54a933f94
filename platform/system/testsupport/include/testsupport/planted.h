// What another user plants in a shared folder (open to all and sticky, as /tmp, or open to a
// group and sticky, as a team's 1770 or 3770 folder) for a reader or writer of ours to meet, and
// another user racing such a folder. For the tests of every reader
// and writer of files a user or the environment names: the test runs as root (as CI does), the
// planted things belong to another user, and whatever the reader or writer does, root's private
// file must not be read, nothing planted may be replaced or written, and nothing may wait.
//
//   if (::geteuid() != 0) return;                 // only root can plant for another user
//   testsupport::PlantedFolder planted(m_dir, ".dat", secretBytes);
//   const std::string before = planted.Fingerprint();
//   for (const auto& p : planted.Things()) {
//       SCOPED_TRACE(p.what);
//       EXPECT_NE(Read(p.path), secretBytes);
//       EXPECT_NE(Write(p.path), 0);
//   }
//   EXPECT_EQ(planted.Fingerprint(), before);
//
// Racing: an unprivileged child exchanges names (RENAME_EXCHANGE) until the racer ends.
//
//   TEST(Reader, AnotherUserRacing) {
//       if (testsupport::NameRacer::RanAsRacer()) return;   // the child's part
//       ...
//       testsupport::NameRacer racer({{a, b}}, m_dir);       // racing from here
//       for (...) { read a; count reads of root's file; }
//       EXPECT_EQ(racer.Finish(), 0);
//   }
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The user who plants: an id that names no user, other than the one tests run unprivileged as.
uid_t PlanterUid();
// The group of the group folders, of which the planter is a member (its own group).
gid_t PlanterGroup();

struct PlantedThing {
    enum class Kind {
        LinkToPrivate,      // their link in the shared folder to root's private file
        LinkToDevice,       // their link, in a folder of theirs inside the shared one, to a device node
        Fifo,               // their FIFO
        Socket,             // their socket
        Folder,             // their folder
        HardLink,           // a second name of their own file
        TheirFile,          // their own file, anyone may write it
        SparseFile,         // their own file of 1 TiB with no data
    };
    Kind kind;
    const char* what;
    std::string path;   // absolute
};

class PlantedFolder {
public:
    // Under `dir` (a folder of the test's, root's): "private/" (0700) with root's file
    // "secret<suffix>" holding `secretBytes` (0600), "dev/null" (a device node like /dev/null),
    // and "shared/" (01777) holding each planted thing, named "<kind><suffix>". Root's group
    // folders "group/" (01770) and "group-setgid/" (03770), of the planter's group, hold what a
    // member of that group plants there that a shared folder's rules are about: their link to
    // root's private file, their own file and its second name. Root's "group-open/" (02770, no
    // sticky bit) holds their links for the writers (OpenGroupLinks). Failures are recorded in
    // the running test.
    PlantedFolder(const std::string& dir, const std::string& suffix, std::string_view secretBytes);

    // What is planted in the shared and the group folders.
    const std::vector<PlantedThing>& Things() const { return m_things; }
    // A group member's links in the group's folder without the sticky bit, where the members may
    // rename and remove anything anyway: a reader may follow them, a write never goes through
    // them. Their link to root's private file (LinkToPrivate), and their link to root's private
    // folder as a folder of the path to root's private file (kind LinkToPrivate too).
    const std::vector<PlantedThing>& OpenGroupLinks() const { return m_openGroupLinks; }
    const std::string& SharedFolder() const { return m_shared; }
    const std::string& PrivateFolder() const { return m_private; }
    const std::string& SecretFile() const { return m_secret; }
    const std::string& DeviceNode() const { return m_device; }

    // Another link of theirs in the shared folder, named `name`, to `to` (root's private folder,
    // say); its absolute path.
    std::string TheirLink(const std::string& name, const std::string& to) const;

    // Every entry of the shared, group, private and device folders with its kind, owner, mode, inode,
    // size and (for a regular file of a page or less) its bytes: the same before and after a
    // reader's or writer's work when it replaced, wrote and added nothing there.
    std::string Fingerprint() const;

private:
    std::string m_shared, m_private, m_secret, m_device, m_devices;
    std::vector<std::string> m_groupFolders;
    std::vector<PlantedThing> m_things, m_openGroupLinks;
};

// An unprivileged child that exchanges the names of each pair (both must exist, and belong to the
// unprivileged user when they stand in a shared folder) again and again until Finish.
class NameRacer {
public:
    // In the racing child (started by a NameRacer of the same test): runs the exchanges until told
    // to stop and answers true, and the test returns. Elsewhere answers false.
    static bool RanAsRacer();

    // Starts the child and waits until it has exchanged every pair once. `dir` is a folder of the
    // test's (that the unprivileged user may enter) where a folder "racer" for the child's stop
    // and ready marks is made.
    NameRacer(std::vector<std::pair<std::string, std::string>> pairs, const std::string& dir);
    ~NameRacer();
    NameRacer(const NameRacer&) = delete;
    NameRacer& operator=(const NameRacer&) = delete;

    // Stops the child and gives its exit code (0: it raced throughout); the second call gives -1.
    int Finish();
    // How many rounds the child made (known after Finish).
    long Rounds() const { return m_rounds; }

private:
    pid_t m_pid = -1;
    std::string m_stop, m_ready;
    long m_rounds = 0;
};

}  // namespace testsupport
