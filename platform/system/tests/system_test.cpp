// Code pages, process start, file locks, the replaceable clock and the file helpers.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "system/clock.h"
#include "system/codepage.h"
#include "system/filelock.h"
#include "system/files.h"
#include "system/process.h"
#include "temp_dir.h"
#include "testsupport/test_child.h"

namespace fs = std::filesystem;

namespace {

using systest::Slurp;
using systest::TempDir;

bool IsRoot() { return ::geteuid() == 0; }

// Pins a code page for one test and restores the setting afterwards.
class PinnedCodePage {
public:
    explicit PinnedCodePage(const char* name) { m_ok = sys::SetAnsiCodePage(name); }
    ~PinnedCodePage() { sys::SetAnsiCodePage(""); }
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

// ---------------------------------------------------------------------------------------
// Code pages

TEST(CodePage, Utf8LosesNothing) {
    PinnedCodePage cp("UTF-8");
    ASSERT_TRUE(cp.Ok());
    EXPECT_TRUE(sys::AnsiIsUtf8());
    const std::u16string text = u"caf\u00e9 \u6f22\u5b57 \U0001F600 \u00a0end";
    EXPECT_EQ(sys::AnsiRoundTrip(text), text);
    EXPECT_EQ(sys::ToAnsi(u"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(sys::FromAnsi("\xE6\xBC\xA2"), u"\u6f22");
    EXPECT_EQ(sys::ToAnsi(u""), "");
    EXPECT_EQ(sys::FromAnsi(""), u"");
    // Long text crosses the internal buffer size.
    std::u16string longText(5000, u'\u00e9');
    EXPECT_EQ(sys::AnsiRoundTrip(longText), longText);
}

TEST(CodePage, Windows1252KeepsWhatItCanAndMarksTheRest) {
    PinnedCodePage cp("WINDOWS-1252");
    ASSERT_TRUE(cp.Ok());
    EXPECT_EQ(sys::AnsiCodePage(), "WINDOWS-1252");
    EXPECT_FALSE(sys::AnsiIsUtf8());
    struct Case {
        std::u16string in;
        std::string ansi;
        std::u16string back;
    } cases[] = {
        {u"\u00e9t\u00e9", "\xE9t\xE9", u"\u00e9t\u00e9"},
        {u"\u20ac5", "\x80" "5", u"\u20ac5"},                 // the euro sign lives at 0x80
        {u"a\u6f22b", "a?b", u"a?b"},                         // CJK: the default character
        {u"x\U0001F600y", "x?y", u"x?y"},                     // a surrogate pair is one "?"
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b", u"a?b"},   // lone high surrogate
        {std::u16string(u"a") + char16_t(0xDC00), "a?", u"a?"},           // lone low surrogate
        {std::u16string(u"z") + char16_t(0xD83D), "z?", u"z?"},           // cut-off pair at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ToAnsi(c.in), c.ansi);
        EXPECT_EQ(sys::AnsiRoundTrip(c.in), c.back);
    }
    EXPECT_EQ(sys::AnsiCharLength("\xE9", 0), 1u);
}

TEST(CodePage, InvalidBytesBecomeReplacementCharacters) {
    PinnedCodePage cp("UTF-8");
    ASSERT_TRUE(cp.Ok());
    EXPECT_EQ(sys::FromAnsi("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(sys::FromAnsi("a\xC3"), u"a\uFFFD");   // cut-off sequence at the end
    EXPECT_EQ(sys::FromAnsi("\x80\x80" "c"), u"\uFFFD\uFFFDc");
}

TEST(CodePage, PinningAndCharacterLengths) {
    EXPECT_FALSE(sys::SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_FALSE(sys::SetAnsiCodePage("WINDOWS-1252//TRANSLIT"));
    {
        PinnedCodePage cp("UTF-8");
        const std::string s = "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\xC3";
        EXPECT_EQ(sys::AnsiCharLength(s, 0), 1u);
        EXPECT_EQ(sys::AnsiCharLength(s, 1), 2u);
        EXPECT_EQ(sys::AnsiCharLength(s, 2), 1u);    // a continuation byte
        EXPECT_EQ(sys::AnsiCharLength(s, 3), 3u);
        EXPECT_EQ(sys::AnsiCharLength(s, 6), 4u);
        EXPECT_EQ(sys::AnsiCharLength(s, 10), 1u);   // a cut-off lead byte
        EXPECT_EQ(sys::AnsiCharLength(s, 11), 0u);
        // Ill-formed sequences are no characters, though their bytes look like one.
        EXPECT_EQ(sys::AnsiCharLength("\xE0\x80\x8A", 0), 1u);   // an overlong line feed
        EXPECT_EQ(sys::AnsiCharLength("\xED\xA0\x80", 0), 1u);   // an encoded surrogate
    }
    {
        PinnedCodePage cp("SHIFT_JIS");
        ASSERT_TRUE(cp.Ok());
        const std::string s = "a\x82\xA0";   // "a", then HIRAGANA LETTER A
        EXPECT_EQ(sys::AnsiCharLength(s, 0), 1u);
        EXPECT_EQ(sys::AnsiCharLength(s, 1), 2u);
        EXPECT_EQ(sys::FromAnsi(s), u"a\u3042");
    }
    // Back to the setting: the environment or the locale, UTF-8 on this system's C locale.
    EXPECT_FALSE(sys::AnsiCodePage().empty());
}

// ---------------------------------------------------------------------------------------
// Processes

int RunAndWait(const std::string& program, const std::vector<std::string>& args,
               const sys::ProcessOptions& options = {}) {
    int error = -1;
    pid_t pid = sys::StartProcess(program, args, error, options);
    EXPECT_GT(pid, 0) << program << " error " << error;
    EXPECT_EQ(error, 0);
    if (pid <= 0) return -1;
    int code = -1;
    EXPECT_TRUE(sys::WaitProcess(pid, 60000, code));
    return code;
}

TEST(Process, ExitCodesOfStartedPrograms) {
    EXPECT_EQ(RunAndWait("/bin/true", {}), 0);
    EXPECT_EQ(RunAndWait("/bin/false", {}), 1);
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 3"}), 3);
    // argv[0] is the program path; an argument with shell characters stays one argument.
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "test \"$0\" = /bin/sh && test \"$1\" = 'a b;$(x)'", "/bin/sh",
                                     "a b;$(x)"}),
              0);
}

TEST(Process, RefusedStarts) {
    TempDir dir;
    const std::string plain = dir / "not-executable";
    ASSERT_EQ(sys::WriteFileAtomic(plain, "#!/bin/sh\nexit 0\n", 0644), 0);
    struct Case {
        std::string program;
        int error;
    } cases[] = {
        {"bin/true", EINVAL},
        {"true", EINVAL},
        {"", EINVAL},
        {"/nonexistent/program", ENOENT},
        {plain, EACCES},             // not executable
        {"/bin", EACCES},            // a folder
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_EQ(sys::StartProcess(c.program, {}, error), -1) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
    }
    int error = 0;
    sys::ProcessOptions relativeDir;
    relativeDir.workingDir = "tmp";
    EXPECT_EQ(sys::StartProcess("/bin/true", {}, error, relativeDir), -1);
    EXPECT_EQ(error, EINVAL);
    sys::ProcessOptions badEnv;
    badEnv.extraEnv = {"NOEQUALS"};
    EXPECT_EQ(sys::StartProcess("/bin/true", {}, error, badEnv), -1);
    EXPECT_EQ(error, EINVAL);
}

TEST(Process, EnvironmentAndWorkingFolder) {
    TempDir dir;
    ::setenv("OLTS_TEST_KEPT", "kept", 1);
    ::setenv("OLTS_TEST_REPLACED", "old", 1);
    sys::ProcessOptions options;
    options.extraEnv = {"OLTS_TEST_EXTRA=a=b", "OLTS_TEST_REPLACED=new"};
    options.workingDir = dir.Path();
    EXPECT_EQ(RunAndWait("/bin/sh",
                         {"-c", "test \"$OLTS_TEST_KEPT\" = kept && test \"$OLTS_TEST_EXTRA\" = a=b && "
                                "test \"$OLTS_TEST_REPLACED\" = new && test \"$(pwd -P)\" = \"$1\"",
                          "sh", fs::canonical(dir.Path()).string()},
                         options),
              0);
    ::unsetenv("OLTS_TEST_KEPT");
    ::unsetenv("OLTS_TEST_REPLACED");

    options = {};
    options.workingDir = dir / "missing";
    int error = 0;
    EXPECT_EQ(sys::StartProcess("/bin/true", {}, error, options), -1);
    EXPECT_EQ(error, ENOENT);
}

TEST(Process, ChildInheritsNoDescriptorsBeyondTheStandardOnes) {
    // A descriptor without close-on-exec, as another library might leave one.
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    int high = ::fcntl(fd, F_DUPFD, 100);
    ASSERT_GE(high, 100);
    const std::string path = "/proc/self/fd/" + std::to_string(high);
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "test ! -e \"$1\"", "sh", path}), 0);
    ::close(high);
    ::close(fd);
}

// The file judged is the file that runs: another put at its name after it was opened is not
// started. A script runs through its descriptor too (its interpreter reads it by the descriptor's
// name), with its arguments; a program keeps no descriptor of ours at all.
TEST(Process, AProgramStartedFromItsDescriptorIsTheFileOpened) {
    TempDir dir;
    const std::string program = dir / "program";
    ASSERT_EQ(sys::WriteFileAtomic(program, "#!/bin/sh\ntest \"$1\" = 'a b' || exit 9\nexit 7\n", 0755), 0);
    int fd = -1;
    ASSERT_EQ(sys::OpenTrustedFile(program, fd), 0);
    ASSERT_EQ(sys::WriteFileAtomic(program, "#!/bin/sh\nexit 5\n", 0755), 0);   // another file at the name
    for (const std::string arg : {"a b", "other"}) {
        int error = -1;
        const pid_t pid = sys::StartProcessFromFile(fd, program, {arg}, error);
        ASSERT_GT(pid, 0) << error;
        int code = -1;
        EXPECT_TRUE(sys::WaitProcess(pid, 60000, code));
        EXPECT_EQ(code, arg == "a b" ? 7 : 9);
    }
    // A program that is no script keeps no descriptor of ours, not even its own file's (which its
    // children would inherit): only 0-2 are open in it. argv[0] is the name given.
    int error = -1;
    int shell = -1;
    ASSERT_EQ(sys::OpenTrustedFile("/bin/sh", shell), 0);
    const pid_t pid = sys::StartProcessFromFile(
        shell, "/bin/sh",
        {"-c", "test \"$0\" = /bin/sh || exit 3; for f in /proc/$$/fd/*; do case \"${f##*/}\" in 0|1|2) ;; "
               "*) test -e \"$f\" && exit 4;; esac; done; exit 0"},
        error);
    ASSERT_GT(pid, 0) << error;
    int code = -1;
    EXPECT_TRUE(sys::WaitProcess(pid, 60000, code));
    EXPECT_EQ(code, 0) << "3: another argv[0]; 4: a descriptor above 2 open in the program";
    ::close(shell);
    ::close(fd);
    // What cannot run: the start fails with the reason.
    ASSERT_EQ(sys::WriteFileAtomic(dir / "data", "neither a program nor a script\n", 0755), 0);
    const int data = ::open((dir / "data").c_str(), O_PATH | O_CLOEXEC);
    const int folder = ::open(dir.Path().c_str(), O_PATH | O_CLOEXEC);
    const struct {
        const char* what;
        int fd;
        int error;
    } failures[] = {{"a file of no format", data, ENOEXEC}, {"a folder", folder, EACCES}, {"no descriptor", -1, EBADF}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(sys::StartProcessFromFile(f.fd, "/bin/sh", {}, error), -1);
        EXPECT_EQ(error, f.error);
    }
    ::close(data);
    ::close(folder);
}

TEST(Process, WaitTimesOutThenSeesTheEnd) {
    int error = 0;
    pid_t pid = sys::StartProcess("/bin/sleep", {"30"}, error);
    ASSERT_GT(pid, 0);
    int code = -1;
    EXPECT_FALSE(sys::WaitProcess(pid, 0, code));
    EXPECT_FALSE(sys::WaitProcess(pid, 50, code));
    EXPECT_EQ(errno, ETIMEDOUT);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(sys::WaitProcess(pid, 60000, code));
    EXPECT_EQ(code, 128 + SIGKILL);
    // Already reaped: nothing to wait for.
    EXPECT_FALSE(sys::WaitProcess(pid, 0, code));
    EXPECT_EQ(errno, ECHILD);
}

TEST(Process, DetachedChildIsReaped) {
    int error = 0;
    sys::ProcessOptions options;
    options.detached = true;
    pid_t pid = sys::StartProcess("/bin/true", {}, error, options);
    ASSERT_GT(pid, 0);
    // The reaper collects it: the pid stops being a child of ours (no zombie stays).
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        int status;
        gone = ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

// ---------------------------------------------------------------------------------------
// File locks

TEST(FileLock, ObjectsOfOneProcessConflict) {
    TempDir dir;
    const std::string path = dir / "lock";
    sys::FileLock a, b;
    EXPECT_FALSE(a.TryLock(path, sys::FileLock::Mode::Exclusive));   // missing, not created
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(a.TryLock(path, sys::FileLock::Mode::Exclusive, true));
    EXPECT_TRUE(a.Held());
    EXPECT_FALSE(b.TryLock(path, sys::FileLock::Mode::Exclusive));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_FALSE(b.TryLock(path, sys::FileLock::Mode::Shared));
    a.Unlock();
    EXPECT_FALSE(a.Held());
    EXPECT_TRUE(b.TryLock(path, sys::FileLock::Mode::Shared));
    EXPECT_TRUE(a.TryLock(path, sys::FileLock::Mode::Shared));         // readers share
    sys::FileLock c;
    EXPECT_FALSE(c.TryLock(path, sys::FileLock::Mode::Exclusive));
    // Moving keeps the lock; destroying releases it.
    sys::FileLock moved(std::move(a));
    EXPECT_FALSE(a.Held());
    EXPECT_TRUE(moved.Held());
    { sys::FileLock gone(std::move(b)); }
    moved.Unlock();
    EXPECT_TRUE(c.Lock(path, sys::FileLock::Mode::Exclusive));
}

// Runs `body` in a forked child and returns its exit code.
template <class F>
int InChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileLock, AnotherProcessCannotTakeIt) {
    TempDir dir;
    const std::string path = dir / "lock";
    sys::FileLock held;
    ASSERT_TRUE(held.TryLock(path, sys::FileLock::Mode::Exclusive, true));
    auto tryInChild = [&](sys::FileLock::Mode mode) {
        return InChild([&] {
            sys::FileLock other;
            return other.TryLock(path, mode) ? 0 : (errno == EAGAIN ? 1 : 2);
        });
    };
    EXPECT_EQ(tryInChild(sys::FileLock::Mode::Exclusive), 1);
    EXPECT_EQ(tryInChild(sys::FileLock::Mode::Shared), 1);
    held.Unlock();
    EXPECT_EQ(tryInChild(sys::FileLock::Mode::Exclusive), 0);
}

// Only a regular file is locked. Opening a FIFO by name would wait for a writer forever, and
// the kind of file is judged on the descriptor opened, so a name swapped meanwhile changes
// nothing; the descriptor kept does not stay non-blocking.
TEST(FileLock, OnlyARegularFileIsLocked) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    const int rc = InChild([&] {
        ::alarm(20);   // a lock that waits for the FIFO's writer ends the child here
        for (const char* name : {"fifo", "folder"}) {
            for (auto mode : {sys::FileLock::Mode::Shared, sys::FileLock::Mode::Exclusive}) {
                sys::FileLock lock;
                if (lock.TryLock(dir / name, mode) || errno != EINVAL) return 1;
                if (lock.Lock(dir / name, mode) || errno != EINVAL) return 2;
            }
        }
        sys::FileLock lock;
        if (!lock.TryLock(dir / "file", sys::FileLock::Mode::Exclusive, true)) return 3;
        return (::fcntl(lock.Fd(), F_GETFL) & O_NONBLOCK) == 0 ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
}

// A lock lent for one call: borrowed once under its token, given back (here replaced by
// another), reclaimed; one still lent when the loan ends is let go.
TEST(FileLock, ALentLockIsBorrowedOnceAndComesBack) {
    TempDir dir;
    const std::string a = dir / "a", b = dir / "b";
    sys::FileLock lock;
    ASSERT_TRUE(lock.TryLock(a, sys::FileLock::Mode::Exclusive, true));
    auto heldBySomeone = [](const std::string& path) {
        sys::FileLock probe;
        return !probe.TryLock(path, sys::FileLock::Mode::Shared);
    };
    {
        sys::LentFileLock lent(std::move(lock));
        EXPECT_GT(lent.Token(), 0);
        EXPECT_FALSE(sys::BorrowedFileLock(lent.Token() ^ 1).Valid());
        {
            sys::BorrowedFileLock borrowed(lent.Token());
            ASSERT_TRUE(borrowed.Valid());
            EXPECT_TRUE(borrowed.Lock().Held());
            EXPECT_FALSE(sys::BorrowedFileLock(lent.Token()).Valid());   // once only
            ASSERT_TRUE(borrowed.Lock().TryLock(b, sys::FileLock::Mode::Exclusive, true));   // replaced
        }
        EXPECT_FALSE(heldBySomeone(a));
        EXPECT_TRUE(heldBySomeone(b));
        sys::FileLock back = lent.Reclaim();
        ASSERT_TRUE(back.Held());
        EXPECT_TRUE(heldBySomeone(b));
        EXPECT_FALSE(sys::BorrowedFileLock(lent.Token()).Valid());
    }
    EXPECT_FALSE(heldBySomeone(b));
    {
        ASSERT_TRUE(lock.TryLock(a, sys::FileLock::Mode::Exclusive));
        sys::LentFileLock lent(std::move(lock));
    }
    EXPECT_FALSE(heldBySomeone(a));
}

TEST(FileLock, WaitingLockGetsItWhenReleased) {
    TempDir dir;
    const std::string path = dir / "lock";
    sys::FileLock held;
    ASSERT_TRUE(held.TryLock(path, sys::FileLock::Mode::Exclusive, true));
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held.Unlock();
    });
    sys::FileLock waiter;
    EXPECT_TRUE(waiter.Lock(path, sys::FileLock::Mode::Exclusive));
    t.join();
}

// ---------------------------------------------------------------------------------------
// Clock

TEST(Clock, TestClockReplacesTheRealOne) {
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1000000000));
    sys::SetClockForTesting([fixed] { return fixed; });
    EXPECT_EQ(sys::Now(), fixed);
    sys::SetClockForTesting({});
    const auto before = std::chrono::system_clock::now();
    EXPECT_GE(sys::Now(), before);
}

// ---------------------------------------------------------------------------------------
// Files

TEST(Files, AtomicWriteReplacesTheTarget) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    ASSERT_EQ(sys::WriteFileAtomic(path, "first", 0600), 0);
    EXPECT_EQ(Slurp(path), "first");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string binary("a\0b\xFF", 4);
    ASSERT_EQ(sys::WriteFileAtomic(path, binary, 0600), 0);
    EXPECT_EQ(Slurp(path), binary);
    ASSERT_EQ(sys::WriteFileAtomic(path, "", 0600), 0);
    EXPECT_EQ(Slurp(path), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "missing/x", "y"), ENOENT);
    EXPECT_EQ(sys::WriteFileAtomic("", "y"), EINVAL);
}

TEST(Files, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "data.txt";
    ASSERT_EQ(sys::WriteFileAtomic(path, "old contents"), 0);
    auto onlyTheTarget = [&] {
        return std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()) == 1;
    };

    // A write that fails half-way: the file size limit is reached (in a child, so the limit
    // stays there). This works for root too. The limit's signal must not end the writer.
    int rc = InChild([&] {
        struct rlimit lim {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        return sys::WriteFileAtomic(path, std::string(100000, 'x')) == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Slurp(path), "old contents");
    EXPECT_TRUE(onlyTheTarget());
}

// Root may write into any folder: this runs as an ordinary user.
TEST(Files, AtomicWriteIntoAReadOnlyFolderFails) {
    if (testsupport::RanRestUnprivileged()) return;
    ASSERT_NE(::geteuid(), 0u);
    TempDir dir;
    const std::string path = dir / "data.txt";
    ASSERT_EQ(sys::WriteFileAtomic(path, "old contents"), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    EXPECT_EQ(sys::WriteFileAtomic(path, "new contents"), EACCES);
    EXPECT_EQ(sys::WriteFileAtomic(dir / "new.txt", "new contents"), EACCES);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(Slurp(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Any name the folder takes can be written, and the temporary files that writers left behind
// (a crash) are removed by the next write; one that a writer still holds is kept.
TEST(Files, AtomicWriteTakesLongNamesAndRemovesStaleTemporaries) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
        sys::SetUnnamedTemporaryFilesForTesting(unnamed);
        TempDir dir;
        const std::string longest = dir / std::string(255, 'n');
        EXPECT_EQ(sys::WriteFileAtomic(longest, "long"), 0);
        EXPECT_EQ(Slurp(longest), "long");
        fs::remove(longest);

        const std::string stale[] = {
            ".olts-tmp-0123456789abcdef",       // ours, for any target
            ".data.bin.tmp-0123456789abcdef",   // an older version's, for this target
        };
        const std::string held = ".olts-tmp-fedcba9876543210";   // a writer is at work on it
        const std::string others[] = {
            ".other.bin.tmp-0123456789abcdef",   // an older version's, for another target
            ".olts-tmp-0123456789ABCDEF",        // look-alikes
            ".olts-tmp-0123456789abcdef0",
            "data.bin.tmp-0123456789abcdef",
        };
        for (const auto& n : stale) std::ofstream(dir / n) << "x";
        for (const auto& n : others) std::ofstream(dir / n) << "x";
        std::ofstream(dir / held) << "x";
        sys::FileLock writer;
        ASSERT_TRUE(writer.TryLock(dir / held, sys::FileLock::Mode::Exclusive));

        ASSERT_EQ(sys::WriteFileAtomic(dir / "data.bin", "new"), 0);
        EXPECT_EQ(Slurp(dir / "data.bin"), "new");
        for (const auto& n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
        for (const auto& n : others) EXPECT_TRUE(fs::exists(dir / n)) << n;
        EXPECT_TRUE(fs::exists(dir / held));
        writer.Unlock();   // its writer has ended
        ASSERT_EQ(sys::WriteFileAtomic(dir / "data.bin", "newer"), 0);
        EXPECT_FALSE(fs::exists(dir / held));
    }
    sys::SetUnnamedTemporaryFilesForTesting(true);
}

TEST(Files, ReadFileIsBounded) {
    TempDir dir;
    const std::string path = dir / "f";
    ASSERT_EQ(sys::WriteFileAtomic(path, "0123456789"), 0);
    std::string out = "kept";
    EXPECT_EQ(sys::ReadFile(path, out, 9), EFBIG);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(sys::ReadFile(path, out, 10), 0);
    EXPECT_EQ(out, "0123456789");
    EXPECT_EQ(sys::ReadFile(dir / "missing", out), ENOENT);
    EXPECT_EQ(sys::ReadFile(dir.Path(), out), EISDIR);
}

TEST(Files, OwnershipAndWriteBits) {
    TempDir dir;
    const std::string file = dir / "f";
    ASSERT_EQ(sys::WriteFileAtomic(file, "x", 0644), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(sys::IsOwnedAndNotWritableByOthers(file));
    EXPECT_TRUE(sys::IsOwnedAndNotWritableByOthers(dir.Path()));
    // The open file is judged the same way as its name.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto openFileOk = [fd] {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && sys::IsOwnedAndNotWritableByOthers(st);
    };
    EXPECT_TRUE(openFileOk());
    for (mode_t m : {0666, 0646, 0664}) {
        ASSERT_EQ(::chmod(file.c_str(), m), 0);
        EXPECT_FALSE(sys::IsOwnedAndNotWritableByOthers(file)) << std::oct << m;
        EXPECT_FALSE(openFileOk()) << std::oct << m;
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_FALSE(sys::IsOwnedAndNotWritableByOthers(dir / "missing"));

    // A link is judged by its target.
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    EXPECT_TRUE(sys::IsOwnedAndNotWritableByOthers(link));
    ASSERT_EQ(::chmod(file.c_str(), 0602), 0);
    EXPECT_FALSE(sys::IsOwnedAndNotWritableByOthers(link));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    // Someone else's file or link: only root can make one.
    if (IsRoot()) {
        const uid_t other = 12345;
        ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
        EXPECT_FALSE(sys::IsOwnedAndNotWritableByOthers(link));
        ASSERT_EQ(::chown(file.c_str(), other, other), 0);
        EXPECT_FALSE(sys::IsOwnedAndNotWritableByOthers(file));
        EXPECT_FALSE(openFileOk());
    }
    ::close(fd);
}

TEST(Files, NormalizePath) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"/abs//path\\\\x", "/abs/path/x"},
        {"\\\\server\\share", "/server/share"},
        {"C:\\Data\\file.olts", "C:/Data/file.olts"},
        {"dir/", "dir/"},
        {"./a/../b", "./a/../b"},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::NormalizePath(c.in), c.out) << c.in;
}

}  // namespace
