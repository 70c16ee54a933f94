// The streamed atomic file: what reaches the disk, the permission bits, and every failure
// leaving the previous file as it was with no temporary file behind.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "system/files.h"
#include "temp_dir.h"
#include "testsupport/test_child.h"

namespace fs = std::filesystem;
using sys::AtomicFileWriter;

namespace {

using Folder = systest::TempDir;
using systest::Slurp;

void Spit(const std::string& path, const std::string& data) { ASSERT_EQ(sys::WriteFileAtomic(path, data), 0); }

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// How the exports open their files.
sys::AtomicWriteOptions AsOpenForWriting() {
    sys::AtomicWriteOptions o;
    o.mode = 0666;
    o.asOpenForWriting = true;
    return o;
}

}  // namespace

TEST(AtomicFileWriter, StreamsLargeTextsAndWritesEachLineFeedAsCrLfInTextMode) {
    Folder dir;
    struct Case {
        const char* name;
        AtomicFileWriter::LineEnds ends;
        std::string expected;
    } cases[] = {
        {"as-written", AtomicFileWriter::LineEnds::AsWritten, "a\tb\nc\r\nd\n\n"},
        {"crlf", AtomicFileWriter::LineEnds::CrLf, "a\tb\r\nc\r\r\nd\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileWriter out;
        ASSERT_EQ(out.Open(dir / c.name, {}, c.ends), 0);
        out.Write("a\tb\n");
        out.Write("c\r\nd\n");
        out.Write("");
        out.Write("\n");
        EXPECT_EQ(out.Size(), c.expected.size());
        EXPECT_FALSE(fs::exists(dir / c.name)) << "nothing is visible before Commit";
        ASSERT_EQ(out.Commit(), 0);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(Slurp(dir / c.name), c.expected);
    }
    // More than the buffer holds, in pieces that straddle it.
    AtomicFileWriter out;
    ASSERT_EQ(out.Open(dir / "large", {}, AtomicFileWriter::LineEnds::CrLf), 0);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "row " + std::to_string(i) + ",value\n";
        out.Write(line);
        expected += line.substr(0, line.size() - 1) + "\r\n";
    }
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_EQ(Slurp(dir / "large"), expected);
    // A piece larger than the buffer, between buffered ones, keeps its place.
    AtomicFileWriter whole;
    ASSERT_EQ(whole.Open(dir / "whole"), 0);
    const std::string big(200 * 1024, 'x');
    whole.Write("head,");
    whole.Write(big);
    whole.Write(",tail");
    EXPECT_EQ(whole.Size(), big.size() + 10);
    ASSERT_EQ(whole.Commit(), 0);
    EXPECT_EQ(Slurp(dir / "whole"), "head," + big + ",tail");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"as-written", "crlf", "large", "whole"}));
}

// Bytes written again over earlier ones: in the buffer, in the file, or across the two; never
// beyond what was written, and never in text mode (where a line feed changes the length).
TEST(AtomicFileWriter, WritesBytesAgainOverEarlierOnes) {
    Folder dir;
    const std::string big(100 * 1024, 'x');
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::string bytes;
        int error;
    } cases[] = {
        {"at the start, in the file", 0, "HEAD", 0},
        {"in the buffer", big.size() + 2, "TT", 0},
        {"across the file and the buffer", big.size() - 2, "ACROSS", 0},
        {"up to the last byte", big.size() + 4, "EE", 0},
        {"nothing at the end", big.size() + 6, "", 0},
        {"one byte beyond", big.size() + 5, "EE", EINVAL},
        {"past the end", big.size() + 7, "", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileWriter out;
        ASSERT_EQ(out.Open(dir / c.name), 0);
        out.Write(big);        // straight to the file
        out.Write("tail..");   // buffered
        out.WriteAt(c.offset, c.bytes);
        EXPECT_EQ(out.Error(), c.error);
        EXPECT_EQ(out.Size(), big.size() + 6);
        if (c.error) {
            EXPECT_EQ(out.Commit(), c.error);
            EXPECT_FALSE(fs::exists(dir / c.name));
            continue;
        }
        ASSERT_EQ(out.Commit(), 0);
        std::string expected = big + "tail..";
        expected.replace(static_cast<std::size_t>(c.offset), c.bytes.size(), c.bytes);
        EXPECT_TRUE(Slurp(dir / c.name) == expected);
    }
    AtomicFileWriter text;
    ASSERT_EQ(text.Open(dir / "text", {}, AtomicFileWriter::LineEnds::CrLf), 0);
    text.Write("a\nb");
    text.WriteAt(0, "A");
    EXPECT_EQ(text.Commit(), EINVAL);
    EXPECT_EQ(dir.Names().size(), 5u) << "the failed ones left nothing";
}

TEST(AtomicFileWriter, NewFilesGetTheModeLessUmaskAndReplacedFilesKeepTheirs) {
    Folder dir;
    const mode_t old = ::umask(027);
    AtomicFileWriter out;
    ASSERT_EQ(out.Open(dir / "new", AsOpenForWriting()), 0);
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_EQ(ModeOf(dir / "new"), 0640u);

    Spit(dir / "kept", "old");
    ASSERT_EQ(::chmod((dir / "kept").c_str(), 0604), 0);
    ASSERT_EQ(out.Open(dir / "kept", AsOpenForWriting()), 0);
    out.Write("new");
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_EQ(ModeOf(dir / "kept"), 0604u);
    EXPECT_EQ(Slurp(dir / "kept"), "new");
    ::umask(old);
}

TEST(AtomicFileWriter, ASymbolicLinkStaysALinkToTheReplacedFile) {
    Folder dir;
    Spit(dir / "real", "old");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    AtomicFileWriter out;
    ASSERT_EQ(out.Open(dir / "link", AsOpenForWriting()), 0);
    out.Write("new");
    ASSERT_EQ(out.Commit(), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Slurp(dir / "real"), "new");
}

// Links are followed as the kernel's protected-symlinks rule has it, whatever the system's
// setting: in a folder open to all with the sticky bit (as /tmp), only a link of this user or
// of the folder's owner, on every step of the way. Links of other users can only be made by
// root (CI runs as root).
TEST(ResolveLinks, FollowsAnotherUsersLinkInASharedFolderNever) {
    Folder dir;
    const uid_t me = ::geteuid(), other = 12345, owner = 12346;
    Spit(dir / "file", "previous");
    for (const char* folder : {"shared", "owned", "open", "group"}) ASSERT_EQ(::mkdir((dir / folder).c_str(), 0700), 0);
    const struct {
        const char* folder;
        unsigned mode;
        uid_t owner;
    } folders[] = {{"shared", 01777, me}, {"owned", 01777, owner}, {"open", 0777, me}, {"group", 01770, me}};
    for (const auto& f : folders) {
        ASSERT_EQ(::chmod((dir / f.folder).c_str(), f.mode), 0);
        if (me == 0) {
            ASSERT_EQ(::chown((dir / f.folder).c_str(), f.owner, 0), 0);
        }
    }
    const struct {
        const char* name;
        std::string to;
        uid_t owner;
    } links[] = {
        {"shared/mine", dir / "file", me},
        {"shared/theirs", dir / "file", other},
        {"shared/folder", dir.Path(), other},
        {"shared/mine-to-theirs", "theirs", me},
        {"shared/dangling", dir / "missing", me},
        {"shared/loop", "loop", me},
        {"owned/owners", "../file", owner},
        {"owned/theirs", dir / "file", other},
        {"open/theirs", dir / "file", other},
        {"group/theirs", dir / "file", other},
    };
    for (const auto& l : links) {
        ASSERT_EQ(::symlink(l.to.c_str(), (dir / l.name).c_str()), 0) << l.name;
        if (me == 0) {
            ASSERT_EQ(::lchown((dir / l.name).c_str(), l.owner, 0), 0) << l.name;
        }
    }
    const struct {
        std::string path;
        int error;
        std::string target;
    } cases[] = {
        {dir / "shared/mine", 0, dir / "file"},
        {dir / "shared/./x/../mine", ENOENT, ""},
        {dir / "shared/new", 0, dir / "shared/new"},
        {dir / "shared/dangling", ENOENT, ""},
        {dir / "shared/loop", ELOOP, ""},
        {dir / "shared/theirs", me == 0 ? EACCES : 0, dir / "file"},
        {dir / "shared/folder/file", me == 0 ? EACCES : 0, dir / "file"},
        {dir / "shared/mine-to-theirs", me == 0 ? EACCES : 0, dir / "file"},
        {dir / "owned/owners", 0, dir / "file"},            // the folder's owner's
        {dir / "owned/theirs", me == 0 ? EACCES : 0, dir / "file"},
        {dir / "open/theirs", 0, dir / "file"},             // not sticky
        {dir / "group/theirs", me == 0 ? EACCES : 0, dir / "file"},   // open to its group, sticky: shared
        {dir / "open/../shared/mine", 0, dir / "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string target = "unchanged";
        EXPECT_EQ(sys::ResolveLinks(c.path, target), c.error);
        EXPECT_EQ(target, c.error ? "unchanged" : c.target);
    }
    // A name relative to the working folder.
    const std::string cwd = fs::current_path().string();
    fs::current_path(dir / "open");
    std::string target;
    EXPECT_EQ(sys::ResolveLinks("theirs", target), 0);
    EXPECT_EQ(target, dir / "file");
    EXPECT_EQ(sys::ResolveLinks("../shared/new", target), 0);
    EXPECT_EQ(target, dir / "shared/new");
    fs::current_path(cwd);

    // An export to another user's link there is refused before anything is written.
    if (me != 0) return;
    AtomicFileWriter out;
    EXPECT_EQ(out.Open(dir / "shared/theirs", AsOpenForWriting()), EACCES);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(Slurp(dir / "file"), "previous");
    EXPECT_TRUE(fs::is_symlink(dir / "shared/theirs"));
}

TEST(AtomicFileWriter, EveryFailureLeavesThePreviousFileAndNoTemporaryFile) {
    Folder dir;
    Spit(dir / "target", "previous");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string path;
        int error;
    } refused[] = {
        {"missing folder", dir / "missing/target", ENOENT},
        {"a folder", dir / "folder", EISDIR},
        {"empty path", "", EINVAL},
        {"ends in a slash", dir / "target/", EINVAL},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        AtomicFileWriter out;
        EXPECT_EQ(out.Open(c.path, AsOpenForWriting()), c.error);
        EXPECT_FALSE(out.IsOpen());
    }

    {   // Discarded, explicitly or by the end of the writer.
        AtomicFileWriter out;
        ASSERT_EQ(out.Open(dir / "target"), 0);
        out.Write("half");
        out.Discard();
        ASSERT_EQ(out.Open(dir / "target"), 0);
        out.Write("half again");
    }
    EXPECT_EQ(Slurp(dir / "target"), "previous");

    {   // The file does not fit: a file-size limit makes the writes fail with EFBIG.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        AtomicFileWriter out;
        ASSERT_EQ(out.Open(dir / "target"), 0);
        for (int i = 0; i < 10000; ++i) out.Write("0123456789abcdef");
        EXPECT_EQ(out.Commit(), EFBIG);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_EQ(Slurp(dir / "target"), "previous");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "target"}));
}

// Permissions are judged for the user who runs the export: a read-only target is refused
// (a rename would replace it) and a folder without write permission takes no file.
TEST(AtomicFileWriter, AReadOnlyTargetOrFolderIsRefusedForAnOrdinaryUser) {
    if (testsupport::RanRestUnprivileged()) return;
    Folder dir;
    Spit(dir / "readonly", "previous");
    ASSERT_EQ(::chmod((dir / "readonly").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
    AtomicFileWriter out;
    EXPECT_EQ(out.Open(dir / "readonly", AsOpenForWriting()), EACCES);
    EXPECT_EQ(out.Open(dir / "locked/new", AsOpenForWriting()), EACCES);
    ASSERT_EQ(out.Open(dir / "writable", AsOpenForWriting()), 0);
    out.Write("x");
    EXPECT_EQ(out.Commit(), 0);
    EXPECT_EQ(Slurp(dir / "readonly"), "previous");
    EXPECT_EQ(ModeOf(dir / "readonly"), 0444u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"locked", "readonly", "writable"}));
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// The causes a user can act on get the system's storage codes (as the system itself numbers
// them), whichever writer failed; any other cause keeps the writer's own code.
TEST(FileFailureCode, EachCauseAUserCanActOnHasTheSystemsStorageCode) {
    constexpr std::int32_t kWritersOwn = 0x12345;
    const struct {
        int err;
        std::uint32_t code;
    } causes[] = {
        {ENAMETOOLONG, 0x800700CE}, {ENOSPC, 0x80030070}, {EDQUOT, 0x80030070},
        {EFBIG, 0x80030070},        {EROFS, 0x80030013},  {EACCES, 0x80030005},
        {EPERM, 0x80030005},        {EISDIR, 0x80030050}, {sys::kNotRegularFile, 0x80030107},
        {ENOENT, kWritersOwn},      {EIO, kWritersOwn},   {0, kWritersOwn},
    };
    for (const auto& c : causes)
        EXPECT_EQ(static_cast<std::uint32_t>(sys::FileFailureCode(c.err, kWritersOwn)), c.code) << c.err;
    // A folder at the name, as a writer meets it.
    Folder dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    AtomicFileWriter out;
    EXPECT_EQ(sys::FileFailureCode(out.Open(dir / "folder", AsOpenForWriting()), kWritersOwn), sys::kFileFolderInTheWay);
}
