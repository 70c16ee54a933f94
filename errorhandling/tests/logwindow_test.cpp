// The log-window client against a small fake Tracevane listening on a local socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "errorhandling/LogWindow.h"
#include "testsupport/planted.h"

namespace {

using namespace QuorvelError;

// Exercises the log-window client end to end: each test gives a LogWindow a socket path and checks
// what a FakeTracevane listening there receives. The fake runs one thread that accepts connections
// one after another, cuts the bytes into framed messages and stores them under a mutex, while the
// test thread waits on a condition variable for a message count or for the open connections to
// end. The stored list only grows, so later checks in a test index past the earlier messages. The
// last tests cover the choice of socket path and the refusal of a peer run by another user.
struct Message {
    std::uint32_t dwData;
    // Number of payload bytes as announced in the frame header, kept beside the payload so that
    // tests can check the announced count itself.
    std::uint32_t cbData;
    std::string bytes;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/tracevane-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    // Declare the directory before the peer that puts its socket in it: destruction runs in
    // reverse, so the peer stops and unlinks the socket before the tree is removed. The error_code
    // overload reports a failed removal without throwing a filesystem error out of the destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Assembles the number least significant byte first, whatever the host's byte order or the
// alignment of p: bytes 03 00 00 00 give 3.
std::uint32_t GetU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Returns a descriptor that is already listening, or -1 when binding or listening fails. A client
// may connect as soon as this returns, since the kernel queues connections until someone accepts
// them.
int Listen(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct supplies the
    // terminator. A longer path would be cut, so test paths have to stay short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Accepts connections and records every framed message it receives.
class FakeTracevane {
public:
    explicit FakeTracevane(std::string path) : m_path(std::move(path)) {
        m_listen = Listen(m_path);
        EXPECT_GE(m_listen, 0);
        // Started in the constructor body, when the stop flag, mutex and lists declared after
        // m_thread are already constructed; the thread uses them at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeTracevane() {
        // The accepting loop looks at the flag between polls of 20 ms, so the join is short unless
        // a connection is still being read, which must first reach its end. The listening
        // descriptor is closed only after the join because the thread polls it.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        ::unlink(m_path.c_str());
    }

    // Waits (generously) until `count` messages have arrived; returns what arrived.
    std::vector<Message> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // On a timeout the list comes back shorter than asked, and it may also be longer, so
        // callers assert the size before they index it.
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_messages.size() >= count; });
        return m_messages;
    }
    // What arrived once every connection made so far has been read to its end.
    std::vector<Message> Settled() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_open == 0; });
        return m_messages;
    }
    int Connections() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The timeout lets the loop notice m_stop even when nobody connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_connections;
                // Counted before the first read and taken back only after the last one, so a
                // waiter that sees this connection end also finds all its complete messages in the
                // list.
                ++m_open;
            }
            ReadAll(c);
            ::close(c);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_open;
            }
            m_changed.notify_all();
        }
    }
    // Reads until the client closes its end or the read fails. The buffer lives as long as the
    // connection because a stream keeps no message borders: one read may bring half a frame or
    // several frames.
    void ReadAll(int c) {
        std::string data;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            Parse(data);
        }
    }
    // Takes complete frames off the front of the buffer and leaves an unfinished one for the next
    // read. A frame is 4 marker bytes, then dwData and cbData of 4 bytes each, then cbData payload
    // bytes. For "bc" with its terminator cbData is 3 and the frame 15 bytes; if only 13 have
    // arrived, nothing is removed until the other 2 come.
    void Parse(std::string& data) {
        while (data.size() >= 12) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data());
            EXPECT_EQ(data.compare(0, 4, "TVNE"), 0);
            const std::uint32_t dw = GetU32(p + 4), cb = GetU32(p + 8);
            if (data.size() < 12 + cb) return;
            {
                // The lock covers only the append, so a waiting test can wake and copy the list
                // while parsing continues.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back({dw, cb, data.substr(12, cb)});
            }
            m_changed.notify_all();
            data.erase(0, 12 + cb);
        }
    }

    std::string m_path;
    int m_listen = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    int m_connections = 0;
    int m_open = 0;
};

// Builds the expected payload of a text line, whose terminating zero is sent and counted in
// cbData.
std::string Zero(std::string s) {
    s.push_back('\0');
    return s;
}

TEST(LogWindow, TextIsSentLineByLine) {
    TempDir dir;
    const std::string path = dir.Path() + "/tracevane.sock";
    FakeTracevane peer(path);
    LogWindow window;

    // The last newline ends "bc" and does not begin a third, empty line. The text without it, sent
    // below, therefore gives the same two messages.
    window.SendText("a\nbc\n", path);
    auto got = peer.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].dwData, kLogWindowLine);
    EXPECT_EQ(got[0].cbData, 2u);
    EXPECT_EQ(got[0].bytes, Zero("a"));
    EXPECT_EQ(got[1].cbData, 3u);
    EXPECT_EQ(got[1].bytes, Zero("bc"));

    window.SendText("a\nbc", path);
    got = peer.WaitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].cbData, 2u);
    EXPECT_EQ(got[3].cbData, 3u);
    EXPECT_EQ(got[3].bytes, Zero("bc"));

    // An empty line is a line; an empty text sends nothing at all.
    window.SendText("\nzé", path);
    got = peer.WaitFor(6);
    ASSERT_EQ(got.size(), 6u);
    // The empty line still carries its terminator, hence 1. In UTF-8 "zé" takes 1 + 2 bytes, and
    // the terminator makes 4.
    EXPECT_EQ(got[4].cbData, 1u);
    EXPECT_EQ(got[5].bytes, Zero("zé"));
    EXPECT_EQ(got[5].cbData, 4u);
    // Comparing the number of connections shows more than the unchanged message count: the empty
    // text must not even open one.
    const int connections = peer.Connections();
    window.SendText("", path);
    EXPECT_EQ(peer.Settled().size(), 6u);
    EXPECT_EQ(peer.Connections(), connections);
}

TEST(LogWindow, AttachAtStartDetachAtEnd) {
    TempDir dir;
    const std::string path = dir.Path() + "/tracevane.sock";
    FakeTracevane peer(path);
    LogWindow window;
    // The program here is a stand-in that exits at once; the fake peer plays its socket.
    window.Start("/bin/true", path);
    window.JoinStarter();
    auto got = peer.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dwData, kLogWindowAttach);
    // Attach and detach are bare headers; dwData alone tells them apart.
    EXPECT_EQ(got[0].cbData, 0u);
    window.Detach(path);
    got = peer.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].dwData, kLogWindowDetach);
    EXPECT_EQ(got[1].cbData, 0u);
    EXPECT_EQ(peer.Settled().size(), 2u);
}

TEST(LogWindow, AbsentProgramSendsNothing) {
    TempDir dir;
    const std::string path = dir.Path() + "/tracevane.sock";
    // The peer is listening throughout, so silence can only mean that the client did not attach,
    // not that it found no socket.
    FakeTracevane peer(path);
    LogWindow window;
    window.Start(dir.Path() + "/no-such-program", path);
    window.JoinStarter();
    window.Start("tracevane", path);   // never searched for: not an absolute path
    window.JoinStarter();
    window.Start("", path);
    window.JoinStarter();
    EXPECT_EQ(peer.Settled().size(), 0u);
    EXPECT_EQ(peer.Connections(), 0);
}

// A stand-in for the program that notes it ran (`who`) in `marker`.
void WriteScript(const std::string& path, const std::string& marker, const std::string& who, mode_t mode) {
    // Appending makes every run leave a line of its own, so the marker shows how often and by whom
    // it was written. The temporary stream closes the file at the end of the statement, before the
    // script can be started.
    std::ofstream(path) << "#!/bin/sh\necho " << who << " >> '" << marker << "'\n";
    // The mode is set explicitly because the one given at creation depends on the umask. A failed
    // assertion leaves only this helper, not the calling test.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A missing file reads as an empty string, which lets callers poll for a file that does not exist
// yet.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The program runs as root here: what another user could have put at the name, or could change,
// is not started (not even when their link leads to root's own program), nor is a file that
// cannot run, and the event log says why; root's own program in root's own folder is started, a
// script too, from the file judged.
TEST(LogWindow, OnlyAProgramNobodyElseCouldChangeIsStarted) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), ".sh", "not a program");
    const std::string socketPath = dir.Path() + "/tracevane.sock";
    const std::string marker = dir.Path() + "/ran";
    const std::string events = dir.Path() + "/events.log";
    ::setenv("OLTS_EVENTLOG_FILE", events.c_str(), 1);
    const uid_t them = testsupport::PlanterUid();
    const gid_t group = testsupport::PlanterGroup();

    const std::string ours = planted.PrivateFolder() + "/tracevane";
    WriteScript(ours, marker, "ours", 0700);
    const std::string shared = planted.SharedFolder();
    const std::string theirLink = shared + "/tracevane-link";
    ASSERT_EQ(::symlink(ours.c_str(), theirLink.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away root's own
    // program.
    ASSERT_EQ(::lchown(theirLink.c_str(), them, group), 0);
    const std::string theirs = shared + "/tracevane";
    WriteScript(theirs, marker, "theirs", 0755);
    ASSERT_EQ(::chown(theirs.c_str(), them, group), 0);
    const std::string openFolder = dir.Path() + "/open";
    ASSERT_EQ(::mkdir(openFolder.c_str(), 0755), 0);
    // mkdir applies the umask, which commonly turns 0777 into 0755, so the write bits for others
    // need a separate chmod.
    ASSERT_EQ(::chmod(openFolder.c_str(), 0777), 0);
    WriteScript(openFolder + "/tracevane", marker, "in-open-folder", 0755);
    // This folder itself is closed to others, but its parent is not: whoever may write the parent
    // can rename the folder and put another in its place.
    ASSERT_EQ(::mkdir((openFolder + "/own").c_str(), 0755), 0);
    WriteScript(openFolder + "/own/tracevane", marker, "below-open-folder", 0755);
    const std::string noFormat = planted.PrivateFolder() + "/no-format";
    // Executable by mode but without a "#!" line, so the refusal comes from trying to run it
    // rather than from its owner or permissions.
    std::ofstream(noFormat) << "neither a program nor a script\n";
    ASSERT_EQ(::chmod(noFormat.c_str(), 0700), 0);
    WriteScript(planted.PrivateFolder() + "/writable", marker, "writable", 0755);
    ASSERT_EQ(::chmod((planted.PrivateFolder() + "/writable").c_str(), 0777), 0);
    const std::string groupLink = dir.Path() + "/group-open/tracevane-link";
    ASSERT_EQ(::symlink(ours.c_str(), groupLink.c_str()), 0);
    ASSERT_EQ(::lchown(groupLink.c_str(), them, group), 0);

    const struct {
        std::string program;
        std::string why;
    } refused[] = {
        {theirLink, "reached through another user's link"},
        {theirs, "belongs to another user"},
        {openFolder + "/tracevane", "others may write its folder"},
        {openFolder + "/own/tracevane", "others may write the folder " + openFolder + " above it"},
        {noFormat, "Exec format error"},
        {planted.PrivateFolder() + "/writable", "its group or others may write it"},
        {groupLink, "reached through another user's link"},
    };
    {
        FakeTracevane peer(socketPath);
        LogWindow window;
        for (const auto& r : refused) {
            SCOPED_TRACE(r.program);
            window.Start(r.program, socketPath);
            window.JoinStarter();
            EXPECT_EQ(peer.Settled().size(), 0u) << "started and attached";
            const std::string logged = Slurp(events);
            // The log keeps the entries of earlier cases, so the program's full name is part of
            // the search. The text after it matters too: without it, "tracevane" would also match
            // the entry for "tracevane-link".
            EXPECT_NE(logged.find("The log-window program " + r.program + " is not started: "), std::string::npos) << logged;
            EXPECT_NE(logged.find(r.why), std::string::npos) << logged;
        }

        window.Start(ours, socketPath);
        window.JoinStarter();
        EXPECT_EQ(peer.WaitFor(1).size(), 1u);
        // The attach message comes from the client and not from the script, so it does not prove
        // that the script has written its line. Poll for up to 2000 × 5 ms, about 10 seconds.
        for (int i = 0; i < 2000 && Slurp(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window.Detach(socketPath);
    }
    // Exact equality covers both sides: the accepted program ran once, and none of the refused
    // ones left a line.
    EXPECT_EQ(Slurp(marker), "ours\n");
    ::unsetenv("OLTS_EVENTLOG_FILE");
}

TEST(LogWindow, NobodyListening) {
    TempDir dir;
    const std::string path = dir.Path() + "/tracevane.sock";
    LogWindow window;
    // These calls have no result to check; the test is that they return although there is no
    // socket.
    window.SendText("line\n", path);
    window.Detach(path);
    // A started program whose socket never appears: the unload step ends the wait.
    window.Start("/bin/true", path);
    window.Detach(path);
    LogWindowConnection c;
    EXPECT_FALSE(c.Open(path));
    // Sending on a connection that failed to open reports failure too.
    EXPECT_FALSE(c.Send(0, nullptr, 0));
}

TEST(LogWindow, RoutinesFollowTheSettings) {
    TempDir dir;
    const std::string path = dir.Path() + "/tracevane.sock";
    FakeTracevane peer(path);
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(LogWindowSocketPath(), path);

    ::unsetenv(kTracevaneVariable);
    // The peer already listens on the path the routines will use, so only the unset variable keeps
    // them silent.
    StartLogWindow();
    DetachLogWindow();
    EXPECT_EQ(peer.Settled().size(), 0u);

    ::setenv(kTracevaneVariable, "/bin/true", 1);
    StartLogWindow();
    auto got = peer.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dwData, kLogWindowAttach);

    LogPrintf("%s=%d", "value", 12);
    got = peer.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes, Zero("value=12"));

    const std::string longText(600, 'w');
    LogPrintf("%s", longText.c_str());
    got = peer.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    // The 512 bytes include the terminator, so 600 characters are cut to 511.
    EXPECT_EQ(got[2].cbData, 512u);   // cut to 511 characters

    SendToLogWindow("x\ny\n");
    got = peer.WaitFor(5);
    ASSERT_EQ(got.size(), 5u);

    DetachLogWindow();
    got = peer.WaitFor(6);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[5].dwData, kLogWindowDetach);
    ::unsetenv(kTracevaneVariable);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(LogWindow, SocketPath) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(LogWindowSocketPath(), "/run/user/4242/tracevane.sock");
    // The fallback is built from the user's number and serves both when the variable is unset and
    // when it holds a relative path.
    const std::string fallback = "/run/user/" + std::to_string(::getuid()) + "/tracevane.sock";
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(LogWindowSocketPath(), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LogWindowSocketPath(), fallback);
}

TEST(LogWindow, PeerCheck) {
    ucred same{123, ::geteuid(), ::getegid()};
    EXPECT_TRUE(PeerCredentialsAcceptable(same, ::geteuid()));
    // Only the user number differs here; process and group are the same as in the accepted case.
    ucred other{123, ::geteuid() + 1, ::getegid()};
    EXPECT_FALSE(PeerCredentialsAcceptable(other, ::geteuid()));
}

// A listener that runs as another user is refused: nothing is sent to it.
TEST(LogWindow, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string path = dir.Path() + "/tracevane.sock";
    // The child reports through this pipe once it is listening, so the parent cannot connect too
    // early and take a missing socket for a refusal.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The group has to go first: after setuid the process no longer has the right to change
        // it. The child leaves through _exit so that it does not run the parent's exit handlers or
        // the test's destructors, which would remove the shared directory.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = Listen(path);
        if (fd < 0) ::_exit(3);
        char ok = 1;
        if (::write(ready[1], &ok, 1) != 1) ::_exit(4);
        // Accepts until the parent ends the test; any byte received is a failure.
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            char buf[64];
            // A connection closed without data reads as 0 and is tolerated; one byte is enough to
            // end the child with code 10.
            if (::read(c, buf, sizeof buf) > 0) ::_exit(10);
            ::close(c);
        }
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent has closed its own writing end, so a child that dies before reporting gives a
    // read of 0 and a failed assertion instead of an endless wait.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);

    LogWindowConnection c;
    EXPECT_FALSE(c.Open(path));
    LogWindow window;
    window.SendText("secret\n", path);
    window.Detach(path);

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that received nothing is still looping and dies by the signal, so WIFEXITED is
    // false. One that received data has already exited with 10, and the later signal does not
    // change that status.
    EXPECT_FALSE(WIFEXITED(status)) << "the peer of another user received data (exit " << WEXITSTATUS(status) << ")";
}

}  // namespace
