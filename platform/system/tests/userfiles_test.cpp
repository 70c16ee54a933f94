// The doors every reader and writer of a user's files goes through (ReadFile, WriteFileAtomic
// and the streamed writer, OpenFileForAppending) against what another user plants in a shared
// folder or exchanges under a name there: nothing read through their link, nothing but a regular
// file read or replaced, nothing of theirs written, and nothing waited on. Planting for another
// user needs root (CI runs as root); the doors then run as root, the user with most to lose.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "system/filelock.h"
#include "system/files.h"
#include "temp_dir.h"
#include "testsupport/planted.h"
#include "testsupport/test_child.h"
#include "time_limit.h"

namespace {

using Kind = testsupport::PlantedThing::Kind;
using systest::Slurp;

constexpr const char* kSecret = "root's private bytes";

int Read(const std::string& path, std::string& out) { return sys::ReadFile(path, out, std::size_t(1) << 30); }

int Append(const std::string& path, std::string_view line) {
    int fd = -1;
    if (int err = sys::OpenFileForAppending(path, 0600, fd)) return err;
    const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    return n == static_cast<ssize_t>(line.size()) ? 0 : EIO;
}

sys::AtomicWriteOptions AsExport() {
    sys::AtomicWriteOptions o;
    o.mode = 0666;
    o.asOpenForWriting = true;
    return o;
}

// What lstat says of a name: kind, owner, inode, size.
std::string Entry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" + std::to_string(st.st_ino) + "/" +
           std::to_string(st.st_size);
}

}  // namespace

TEST(UserFiles, WhatAnotherUserPlantsInASharedFolderIsNeitherFollowedNorReplacedNorWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".txt", kSecret);
    // Expected of each door, by what is planted: 0 where the door may go on.
    struct Expected {
        int read, write, exportWrite, append;
    };
    auto expected = [](Kind kind) -> Expected {
        switch (kind) {
        case Kind::LinkToPrivate: return {EACCES, EACCES, EACCES, ELOOP};
        // Their link in a folder of their own is theirs to point: followed, but a device is no file;
        // a plain write replaces the link itself (a link at the name is replaced).
        case Kind::LinkToDevice: return {sys::kNotRegularFile, 0, sys::kNotRegularFile, ELOOP};
        case Kind::Fifo:
        case Kind::Socket: return {sys::kNotRegularFile, sys::kNotRegularFile, sys::kNotRegularFile, sys::kNotRegularFile};
        case Kind::Folder: return {EISDIR, EISDIR, EISDIR, EISDIR};
        // Reading another user's file is no harm; writing it would hand them what we write.
        case Kind::HardLink:
        case Kind::TheirFile: return {0, EACCES, EACCES, EACCES};
        case Kind::SparseFile: return {EFBIG, EACCES, EACCES, EACCES};
        }
        return {};
    };
    const std::string device = Entry(planted.DeviceNode());
    const std::string secret = Slurp(planted.SecretFile());
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            const Expected e = expected(p.kind);
            const std::string before = Entry(p.path);
            std::string bytes;
            EXPECT_EQ(Read(p.path, bytes), e.read);
            if (e.read == 0) { EXPECT_EQ(bytes, "their bytes"); }
            EXPECT_EQ(sys::WriteFileAtomic(p.path, "ours", AsExport()), e.exportWrite);
            EXPECT_EQ(Append(p.path, "a line\n"), e.append);
            sys::AtomicFileWriter streamed;
            EXPECT_EQ(streamed.Open(p.path), e.write);
            streamed.Discard();
            EXPECT_EQ(sys::WriteFileAtomic(p.path, "ours"), e.write);
            if (e.write != 0) { EXPECT_EQ(Entry(p.path), before) << "replaced"; }   // else the link is: looked at below
        }
    });
    EXPECT_EQ(Entry(planted.DeviceNode()), device);
    EXPECT_EQ(Slurp(planted.SecretFile()), secret);
    EXPECT_EQ(Slurp(planted.SharedFolder() + "/file.txt"), "their bytes");
    // The plain write took the place of their link in their own folder, not of the device.
    std::string written;
    ASSERT_EQ(Read(planted.SharedFolder() + "/theirs/device.txt", written), 0);
    EXPECT_EQ(written, "ours");
}

// In a group's folder without the sticky bit its members may rename and remove anything, so a
// member's link there may be read through; but a write never goes through it, neither as the last
// name nor as a folder of the path, so root's private file is neither replaced nor joined.
TEST(UserFiles, AWriteNeverGoesThroughAGroupMembersLinkInTheGroupsOpenFolder) {
    if (::geteuid() != 0) return;
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".txt", kSecret);
    ASSERT_EQ(planted.OpenGroupLinks().size(), 2u);
    const std::string before = planted.Fingerprint();
    for (const auto& p : planted.OpenGroupLinks()) {
        SCOPED_TRACE(p.what);
        std::string bytes;
        EXPECT_EQ(Read(p.path, bytes), 0);
        EXPECT_EQ(bytes, kSecret);
        EXPECT_EQ(sys::WriteFileAtomic(p.path, "ours", AsExport()), EACCES);
        EXPECT_EQ(Append(p.path, "a line\n"), ELOOP);
        sys::AtomicFileWriter streamed;
        ASSERT_EQ(streamed.Open(p.path, AsExport()), EACCES);
        EXPECT_FALSE(streamed.IsOpen());
    }
    // Nor is a lock file made through their link to root's private folder.
    sys::FileLock lock;
    errno = 0;
    EXPECT_FALSE(lock.TryLock(dir / "group-open/private/new.lock", sys::FileLock::Mode::Exclusive, true));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(planted.Fingerprint(), before);
    // A plain write to the folder link's path would go through it: refused. One to their link's
    // own name replaces the link (which it does not follow) with root's file.
    EXPECT_EQ(sys::WriteFileAtomic(planted.OpenGroupLinks()[1].path, "ours"), EACCES);
    EXPECT_EQ(sys::WriteFileAtomic(planted.OpenGroupLinks()[0].path, "ours"), 0);
    EXPECT_EQ(Slurp(planted.OpenGroupLinks()[0].path), "ours");
    EXPECT_EQ(Slurp(planted.SecretFile()), kSecret);
}

// The event log's door never follows a link, at any step, and in a shared folder writes only a
// file of the user's own with one name.
TEST(UserFiles, AppendingFollowsNoLinkAndTakesOnlyTheUsersOwnFileInASharedFolder) {
    if (::geteuid() != 0) return;
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".log", kSecret);
    const std::string shared = planted.SharedFolder();
    // Their link as a folder of the path, to root's private folder.
    ASSERT_EQ(::symlink(planted.PrivateFolder().c_str(), (shared + "/logs").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/logs").c_str(), testsupport::PlanterUid(), testsupport::PlanterUid()), 0);
    // Root's own file there with a second name (another user could have linked it in).
    std::ofstream(shared + "/ours-twice.log") << "";
    ASSERT_EQ(::link((shared + "/ours-twice.log").c_str(), (shared + "/second-name.log").c_str()), 0);
    // A link of root's own to its own file: still no link.
    std::ofstream(dir / "mine.log") << "";
    ASSERT_EQ(::symlink((dir / "mine.log").c_str(), (dir / "to-mine.log").c_str()), 0);

    EXPECT_EQ(Append(shared + "/logs/ev.log", "x\n"), ELOOP);
    EXPECT_EQ(Append(shared + "/ours-twice.log", "x\n"), EACCES);
    EXPECT_EQ(Append(dir / "to-mine.log", "x\n"), ELOOP);
    EXPECT_EQ(std::filesystem::directory_iterator(planted.PrivateFolder())->path().filename(), "secret.log");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(planted.PrivateFolder()), {}), 1);

    // Nothing in a folder of another user's, or in one others may change, or below such a folder:
    // whoever may change it could hand the log to anyone.
    const std::string theirFolder = shared + "/theirs-logs";
    ASSERT_EQ(::mkdir(theirFolder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(theirFolder.c_str(), 0777), 0);
    std::ofstream(theirFolder + "/ev.log") << "";
    ASSERT_EQ(::chmod((theirFolder + "/ev.log").c_str(), 0666), 0);
    for (const std::string& p : {theirFolder, theirFolder + "/ev.log"})
        ASSERT_EQ(::chown(p.c_str(), testsupport::PlanterUid(), testsupport::PlanterGroup()), 0);
    const std::string open = dir / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((open + "/below").c_str(), 0755), 0);
    for (const std::string& p : {theirFolder + "/ev.log", theirFolder + "/new.log", open + "/ev.log", open + "/below/ev.log"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Append(p, "x\n"), EACCES);
    }
    EXPECT_EQ(Slurp(theirFolder + "/ev.log"), "");
    EXPECT_FALSE(std::filesystem::exists(theirFolder + "/new.log"));

    // A new file of root's own in the shared folder, then appended to.
    ASSERT_EQ(Append(shared + "/new.log", "one\n"), 0);
    ASSERT_EQ(Append(shared + "/new.log", "two\n"), 0);
    EXPECT_EQ(Slurp(shared + "/new.log"), "one\ntwo\n");
    struct stat st {};
    ASSERT_EQ(::stat((shared + "/new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Slurp(dir / "mine.log"), "");
}

// Another user keeps exchanging names in a shared folder while root reads, exports and appends:
// their file with their link to root's private file, their file with their FIFO, and a folder of
// theirs on the path with their link to root's private folder. Not one read gets root's bytes,
// not one write lands in root's folder or changes root's file, and nothing waits.
TEST(UserFiles, AnotherUserRacingTheNamesNeverLeadsUsToOurFilesOrToAWait) {
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".txt", kSecret);
    const std::string shared = planted.SharedFolder();
    const uid_t them = testsupport::PlanterUid();
    auto theirs = [&](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), them, them), 0) << path; };
    for (const char* name : {"a.txt", "b.txt"}) {
        std::ofstream(shared + "/" + name) << "their bytes";
        theirs(shared + "/" + name);
    }
    ASSERT_EQ(::symlink(planted.SecretFile().c_str(), (shared + "/a-link.txt").c_str()), 0);
    theirs(shared + "/a-link.txt");
    ASSERT_EQ(::mkfifo((shared + "/b-fifo.txt").c_str(), 0666), 0);
    theirs(shared + "/b-fifo.txt");
    ASSERT_EQ(::mkdir((shared + "/work").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((shared + "/work").c_str(), 0777), 0);
    theirs(shared + "/work");
    ASSERT_EQ(::symlink(planted.PrivateFolder().c_str(), (shared + "/work-link").c_str()), 0);
    theirs(shared + "/work-link");

    long rounds = 1000;
    if (const char* r = std::getenv("OLTS_RACE_ROUNDS")) rounds = std::atol(r);
    const std::string secret = Slurp(planted.SecretFile());
    long secretsRead = 0, reads = 0, exports = 0, appends = 0;
    {
        testsupport::NameRacer racer({{shared + "/a.txt", shared + "/a-link.txt"},
                                      {shared + "/b.txt", shared + "/b-fifo.txt"},
                                      {shared + "/work", shared + "/work-link"}},
                                     dir.Path());
        WithinTimeLimit([&] {
            for (long i = 0; i < rounds; ++i) {
                for (const char* name : {"/a.txt", "/b.txt", "/work/a.txt"}) {
                    std::string bytes;
                    if (Read(shared + name, bytes) == 0) {
                        ++reads;
                        secretsRead += bytes == secret;
                    }
                }
                exports += sys::WriteFileAtomic(shared + "/work/export.txt", "export", AsExport()) == 0;
                appends += Append(shared + "/work/events.log", "line\n") == 0;
            }
        });
        EXPECT_EQ(racer.Finish(), 0);
        std::cout << rounds << " rounds against " << racer.Rounds() << " of the racer's: " << reads << " reads, "
                  << exports << " exports, " << appends << " appends succeeded\n";
    }
    EXPECT_EQ(secretsRead, 0) << "reads that got root's file through the other user's link";
    EXPECT_EQ(Slurp(planted.SecretFile()), secret);
    std::vector<std::string> inPrivate;
    for (const auto& e : std::filesystem::directory_iterator(planted.PrivateFolder()))
        inPrivate.push_back(e.path().filename().string());
    EXPECT_EQ(inPrivate, std::vector<std::string>{"secret.txt"}) << "a write landed in root's folder";
}

// Names that look like our temporary files, planted by the thousand, are never opened and cost a
// save only the reading of the folder's list; our own stale ones are still removed.
TEST(UserFiles, AnotherUsersNamesLikeOurTemporariesAreNeitherOpenedNorRemoved) {
    if (::geteuid() != 0) return;
    systest::TempDir dir;
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const uid_t them = testsupport::PlanterUid();
    std::vector<std::string> planted;
    for (int i = 0; i < 200; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/.olts-tmp-%016x", i);
        planted.push_back(shared + name);
        std::ofstream(planted.back()) << "theirs";
        ASSERT_EQ(::chown(planted.back().c_str(), them, them), 0);
    }
    // A FIFO of theirs under such a name would hold a clean-up that opened it.
    ASSERT_EQ(::mkfifo((shared + "/.olts-tmp-ffffffffffffffff").c_str(), 0666), 0);
    ASSERT_EQ(::chown((shared + "/.olts-tmp-ffffffffffffffff").c_str(), them, them), 0);
    WithinTimeLimit([&] {
        for (int i = 0; i < 5; ++i) ASSERT_EQ(sys::WriteFileAtomic(shared + "/doc.txt", "ours"), 0);
    });
    for (const std::string& p : planted) EXPECT_EQ(Slurp(p), "theirs") << p;

    // Our own stale temporary file, alone among such names, is removed by the next save.
    std::filesystem::remove_all(shared);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    std::ofstream(shared + "/.olts-tmp-0123456789abcdef") << "left by a crash";
    ASSERT_EQ(sys::WriteFileAtomic(shared + "/doc.txt", "ours"), 0);
    EXPECT_FALSE(std::filesystem::exists(shared + "/.olts-tmp-0123456789abcdef"));
}

// A file made once and kept: a name taken by anything is never replaced.
TEST(UserFiles, ANoReplaceWriteLeavesWhateverHasTheName) {
    systest::TempDir dir;
    sys::AtomicWriteOptions once;
    once.noReplace = true;
    ASSERT_EQ(sys::WriteFileAtomic(dir / "copy.xsl", "first", once), 0);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "copy.xsl", "second", once), EEXIST);
    EXPECT_EQ(Slurp(dir / "copy.xsl"), "first");
    ASSERT_EQ(::symlink("nowhere", (dir / "link.xsl").c_str()), 0);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "link.xsl", "second", once), EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xsl"));
    sys::SetUnnamedTemporaryFilesForTesting(false);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "copy.xsl", "third", once), EEXIST);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "named.xsl", "named", once), 0);
    sys::SetUnnamedTemporaryFilesForTesting(true);
    EXPECT_EQ(Slurp(dir / "named.xsl"), "named");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"copy.xsl", "link.xsl", "named.xsl"}));
}

TEST(UserFiles, ErrorWordsNameAThingThatIsNoRegularFile) {
    EXPECT_EQ(sys::FileErrorText(sys::kNotRegularFile), "Not a regular file");
    EXPECT_EQ(sys::FileErrorText(EACCES), "Permission denied");
}
