// The questions a program asks of a name (is it a file, a folder, what is in this folder) and the
// folders it makes along a path, against what another user plants in a shared folder: their link
// is not followed, nothing waits on their FIFO, and no folder is ever made where their link
// points. Planting for another user needs root (CI runs as root).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "system/filequery.h"
#include "temp_dir.h"
#include "testsupport/planted.h"
#include "time_limit.h"

namespace {

using Kind = testsupport::PlantedThing::Kind;
using sys::FileKind;

constexpr const char* kSecret = "root's private bytes";

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileQuery, WhatANameLeadsToOnAFolderOfOurOwn) {
    systest::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    { std::ofstream(dir / "file") << "bytes"; }
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("file", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    // What the name leads to (JudgeFile's code and kind) and what the name is itself (JudgeName's).
    struct Case {
        std::string path;
        int err;
        FileKind kind;
        int nameErr;
        FileKind name;
    };
    const std::vector<Case> cases = {
        {dir / "file", 0, FileKind::RegularFile, 0, FileKind::RegularFile},
        {dir / "folder", 0, FileKind::Folder, 0, FileKind::Folder},
        {dir / "folder/", 0, FileKind::Folder, 0, FileKind::Folder},
        {dir / "fifo", 0, FileKind::Other, 0, FileKind::Other},
        {dir / "to-file", 0, FileKind::RegularFile, 0, FileKind::Link},
        {dir / "to-folder", 0, FileKind::Folder, 0, FileKind::Link},
        {dir / "missing", 0, FileKind::None, 0, FileKind::None},
        {dir / "dangling", ENOENT, FileKind::None, 0, FileKind::Link},
        {dir / "missing/file", ENOENT, FileKind::None, ENOENT, FileKind::None},
        {dir / "file/", ENOTDIR, FileKind::None, ENOTDIR, FileKind::None},
        {dir / "file/more", ENOTDIR, FileKind::None, ENOTDIR, FileKind::None},
        {"/", 0, FileKind::Folder, 0, FileKind::Folder},
        {dir / "folder/..", 0, FileKind::Folder, 0, FileKind::Folder},
    };
    WithinTimeLimit([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            FileKind kind = FileKind::Link;
            EXPECT_EQ(sys::JudgeFile(c.path, kind), c.err);
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(sys::KindOf(c.path), c.kind);
            EXPECT_EQ(sys::Exists(c.path), c.kind != FileKind::None);
            kind = FileKind::Link;
            EXPECT_EQ(sys::JudgeName(c.path, kind), c.nameErr);
            EXPECT_EQ(kind, c.name);
        }
    });
    EXPECT_TRUE(sys::IsRegularFile(dir / "to-file"));
    EXPECT_FALSE(sys::IsRegularFile(dir / "folder"));
    EXPECT_TRUE(sys::IsFolder(dir / "to-folder"));
    EXPECT_FALSE(sys::IsFolder(dir / "fifo"));
}

TEST(FileQuery, FoldersAreMadeAlongThePathAndNeverAtALinkThatLeadsNowhere) {
    systest::TempDir dir;
    EXPECT_EQ(sys::MakeFolders(dir / "a/b/c", 0700), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_EQ(sys::MakeFolders(dir / "a/b/c/", 0700), 0);   // there already
    EXPECT_EQ(sys::MakeFolders(dir / "a//b/./d", 0700), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/d"));
    { std::ofstream(dir / "file") << "bytes"; }
    EXPECT_EQ(sys::MakeFolders(dir / "file", 0700), ENOTDIR);
    EXPECT_EQ(sys::MakeFolders(dir / "file/below", 0700), ENOTDIR);
    // A link of ours to a folder is followed; one that leads nowhere is never made a folder at.
    ASSERT_EQ(::symlink("a", (dir / "to-a").c_str()), 0);
    EXPECT_EQ(sys::MakeFolders(dir / "to-a/e", 0700), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/e"));
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_EQ(sys::MakeFolders(dir / "dangling", 0700), ENOENT);
    EXPECT_EQ(sys::MakeFolders(dir / "dangling/below", 0700), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
    EXPECT_EQ(sys::MakeFolders("", 0700), ENOENT);
    // The mode, less the umask.
    const mode_t old = ::umask(022);
    EXPECT_EQ(sys::MakeFolders(dir / "m/n", 0775), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "m/n").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(FileQuery, AFolderIsListedWithWhatEachEntryIsItself) {
    systest::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    { std::ofstream(dir / "folder/file") << "bytes"; }
    ASSERT_EQ(::mkdir((dir / "folder/sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("file", (dir / "folder/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "folder/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
    for (const std::string& path : {dir / "folder", dir / "to-folder", dir / "folder/sub/.."}) {
        SCOPED_TRACE(path);
        std::vector<sys::FolderEntry> entries;
        ASSERT_EQ(sys::ListFolder(path, entries), 0);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0].name, "fifo");
        EXPECT_EQ(entries[0].kind, FileKind::Other);
        EXPECT_EQ(entries[1].name, "file");
        EXPECT_EQ(entries[1].kind, FileKind::RegularFile);
        EXPECT_EQ(entries[2].name, "link");
        EXPECT_EQ(entries[2].kind, FileKind::Link);
        EXPECT_EQ(entries[3].name, "sub");
        EXPECT_EQ(entries[3].kind, FileKind::Folder);
    }
    std::vector<sys::FolderEntry> entries{{"left", FileKind::RegularFile}};
    EXPECT_EQ(sys::ListFolder(dir / "folder/file", entries), ENOTDIR);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(sys::ListFolder(dir / "missing", entries), ENOENT);
    EXPECT_EQ(sys::ListFolder(dir / "folder/fifo", entries), ENOTDIR);
}

// Each question, and each folder wanted, at what another user planted.
TEST(FileQuery, WhatAnotherUserPlantsInASharedFolderIsJudgedWithoutFollowingTheirLinkOrWaiting) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".txt", kSecret);
    const std::string toPrivate = planted.TheirLink("to-private", planted.PrivateFolder());
    const std::string before = planted.Fingerprint();
    struct Expected {
        FileKind kind;
        int judge, make, makeBelow, list;
    };
    auto expected = [](Kind kind) -> Expected {
        switch (kind) {
        case Kind::LinkToPrivate: return {FileKind::None, EACCES, EACCES, EACCES, EACCES};
        case Kind::LinkToDevice: return {FileKind::Other, 0, ENOTDIR, ENOTDIR, ENOTDIR};
        case Kind::Fifo:
        case Kind::Socket: return {FileKind::Other, 0, ENOTDIR, ENOTDIR, ENOTDIR};
        // Their folder is a folder: it is not made again, and a folder made in it is ours.
        case Kind::Folder: return {FileKind::Folder, 0, 0, 0, 0};
        case Kind::HardLink:
        case Kind::TheirFile:
        case Kind::SparseFile: return {FileKind::RegularFile, 0, ENOTDIR, ENOTDIR, ENOTDIR};
        }
        return {};
    };
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            const Expected e = expected(p.kind);
            FileKind kind = FileKind::Link;
            EXPECT_EQ(sys::JudgeFile(p.path, kind), e.judge);
            EXPECT_EQ(kind, e.kind);
            // The name itself is judged where it is, followed nowhere.
            EXPECT_EQ(sys::JudgeName(p.path, kind), 0);
            EXPECT_EQ(kind, p.kind == Kind::LinkToPrivate || p.kind == Kind::LinkToDevice ? FileKind::Link
                            : p.kind == Kind::Folder                                      ? FileKind::Folder
                            : p.kind == Kind::Fifo || p.kind == Kind::Socket               ? FileKind::Other
                                                                                           : FileKind::RegularFile);
            EXPECT_EQ(sys::MakeFolders(p.path, 0700), e.make);
            EXPECT_EQ(sys::MakeFolders(p.path + "/made/below", 0700), e.makeBelow);
            std::vector<sys::FolderEntry> entries;
            EXPECT_EQ(sys::ListFolder(p.path, entries), e.list);
            if (p.kind == Kind::Folder) {
                ASSERT_EQ(::rmdir((p.path + "/made/below").c_str()), 0);
                ASSERT_EQ(::rmdir((p.path + "/made").c_str()), 0);
            }
        }
        // Their link to root's private folder: not followed to judge, list or make a folder.
        EXPECT_EQ(sys::KindOf(toPrivate), FileKind::None);
        EXPECT_EQ(sys::MakeFolders(toPrivate + "/made", 0700), EACCES);
        EXPECT_EQ(sys::MakeFolders(toPrivate + "/made/below", 0700), EACCES);
        std::vector<sys::FolderEntry> entries;
        EXPECT_EQ(sys::ListFolder(toPrivate, entries), EACCES);
        EXPECT_TRUE(entries.empty());
        // The shared folder itself is listed as it is: their link a link, their FIFO no file.
        ASSERT_EQ(sys::ListFolder(planted.SharedFolder(), entries), 0);
        for (const sys::FolderEntry& entry : entries) {
            SCOPED_TRACE(entry.name);
            if (entry.name.rfind("link", 0) == 0 || entry.name == "to-private") { EXPECT_EQ(entry.kind, FileKind::Link); }
            if (entry.name.rfind("fifo", 0) == 0) { EXPECT_EQ(entry.kind, FileKind::Other); }
        }
    });
    EXPECT_EQ(NamesIn(planted.PrivateFolder()), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(planted.Fingerprint(), before);
}

// Another user exchanging their folder with their link to root's private folder while folders
// are made below the name: every folder is made in theirs, none in root's.
TEST(FileQuery, AnotherUserRacingTheNameNeverGetsAFolderMadeWhereTheirLinkPoints) {
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".txt", kSecret);
    const std::string shared = planted.SharedFolder();
    const std::string link = planted.TheirLink("work-link", planted.PrivateFolder());
    const std::string work = shared + "/work";
    ASSERT_EQ(::mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    const uid_t them = testsupport::PlanterUid();
    ASSERT_EQ(::lchown(work.c_str(), them, them), 0);

    long rounds = 1000;
    if (const char* r = std::getenv("OLTS_RACE_ROUNDS")) rounds = std::atol(r);
    long made = 0;
    {
        testsupport::NameRacer racer({{work, link}}, dir.Path());
        WithinTimeLimit([&] {
            for (long i = 0; i < rounds; ++i) made += sys::MakeFolders(work + "/made/below", 0700) == 0;
        });
        EXPECT_EQ(racer.Finish(), 0);
        std::cout << rounds << " rounds against " << racer.Rounds() << " of the racer's: " << made
                  << " made the folders\n";
    }
    EXPECT_EQ(NamesIn(planted.PrivateFolder()), std::vector<std::string>{"secret.txt"}) << "a folder made in root's";
}
