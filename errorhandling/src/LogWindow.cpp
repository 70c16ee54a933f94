/*
 * Carries log text to a separate window program over a Unix stream socket, and starts that program
 * from a background thread. The thread polls until the program's socket accepts a connection, then
 * sends an attach message. Later texts and the detach message open connections of their own, so no
 * socket stays open between calls. One lock keeps exchanges with the window apart, and a second
 * guards the stop flag and the thread handle. The free functions at the end swallow exceptions, so
 * logging does not throw into its callers.
 */
#include "errorhandling/LogWindow.h"

#include <errno.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/bstr.h"
#include "errorhandling/EventLogHook.h"
#include "system/codepage.h"
#include "system/files.h"
#include "system/process.h"

namespace QuorvelError {

namespace {
constexpr char kMagic[4] = {'T', 'V', 'N', 'E'};
constexpr int kIoTimeoutSeconds = 2;

// Says in the central event log why the program was not started.
void ReportNotStarted(const std::string& words) noexcept {
    EventLogHook& hook = EventLogHook::Instance();
    // Give is owed only after a successful Take. The catch below lets it run even when building
    // the string or logging throws.
    if (!hook.Take()) return;
    try {
        if (const com::ComPtr<IEventLog> log = hook.Current()) log->LogWarning(0, com::Bstr::FromUtf8(words).Get());
    } catch (...) {
    }
    hook.Give();
}

// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void PutU32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
}  // namespace

std::string LogWindowSocketPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative variable falls back to the per-user folder: user 1000 gets
    // /run/user/1000/tracevane.sock.
    std::string base = (dir && dir[0] == '/') ? std::string(dir) : "/run/user/" + std::to_string(::getuid());
    return base + "/tracevane.sock";
}

bool PeerCredentialsAcceptable(const struct ucred& peer, uid_t self) noexcept { return peer.uid == self; }

// ---------------------------------------------------------------------------------------
// LogWindowConnection

bool LogWindowConnection::Open(const std::string& socketPath) {
    Close();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte must stay free for the terminating zero, which the zeroed struct supplies. A longer
    // path is refused, since a shortened one would name another socket.
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A peer that stops reading cannot hold the caller for long.
    timeval tv{};
    // Set before connecting, because on Linux the send timeout bounds connect as well.
    tv.tv_sec = kIoTimeoutSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    // The kernel supplies the peer's user id, so a socket held by another user is dropped before
    // any text is sent to it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer ||
        !PeerCredentialsAcceptable(peer, ::geteuid())) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

// A frame is a 12-byte header (magic, dwData, cbData) followed by the data, so a 5-byte payload
// makes 17 bytes. A failed send closes the connection, because the receiver may be left in the
// middle of a frame; further sends then return false at once.
bool LogWindowConnection::Send(std::uint32_t dwData, const void* data, std::uint32_t cbData) {
    if (m_fd < 0) return false;
    std::vector<unsigned char> frame(12 + static_cast<std::size_t>(cbData));
    std::memcpy(frame.data(), kMagic, 4);
    PutU32(frame.data() + 4, dwData);
    PutU32(frame.data() + 8, cbData);
    if (cbData) std::memcpy(frame.data() + 12, data, cbData);
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error instead of a SIGPIPE, which by default ends
        // the process. The call may take only part of the frame, hence the loop.
        const ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            Close();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LogWindowConnection::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// ---------------------------------------------------------------------------------------
// LogWindow

LogWindow& LogWindow::Instance() {
    // Never destroyed; the unload step ends its thread.
    static LogWindow* const window = new LogWindow();
    return *window;
}

void LogWindow::Start(const std::string& program, const std::string& socketPath) {
    if (program.empty() || program.front() != '/') return;
    // The earlier starter must be gone first: assigning to a std::thread that is still joinable
    // terminates the process. JoinStarter leaves m_stop set, so it is cleared afterwards.
    JoinStarter();
    std::lock_guard<std::mutex> hold(m_starterLock);
    m_stop = false;
    m_starter = std::thread([this, program, socketPath] {
        // The program runs as this user, perhaps root: it is started only when nobody else could
        // have put it there or changed it, and from the very file judged.
        int fd = -1;
        std::string why;
        if (const int err = sys::OpenTrustedFile(program, fd, &why)) {
            // A program that does not exist is passed over silently; other refusals are reported.
            if (err != ENOENT) ReportNotStarted("The log-window program " + program + " is not started: " + why + ".");
            return;
        }
        int error = 0;
        sys::ProcessOptions options;
        options.detached = true;
        const pid_t started = sys::StartProcessFromFile(fd, program, {}, error, options);
        ::close(fd);
        if (started < 0) {
            ReportNotStarted("The log-window program " + program + " is not started: " + sys::FileErrorText(error) + ".");
            return;
        }
        WaitAndAttach(socketPath);
    });
}

// The first try is immediate and the others follow 50 ms apart, kLogWindowWaitSteps + 1 in all.
// m_lock is released before each wait, so senders are not held up by it.
void LogWindow::WaitAndAttach(std::string socketPath) {
    for (int step = 0; step <= kLogWindowWaitSteps; ++step) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            LogWindowConnection connection;
            if (connection.Open(socketPath)) {
                connection.Send(kLogWindowAttach, nullptr, 0);
                return;
            }
        }
        std::unique_lock<std::mutex> wait(m_starterLock);
        // The predicate also sees a stop requested before the wait began, so a missed notification
        // does no harm.
        if (m_stopSignal.wait_for(wait, std::chrono::milliseconds(50), [this] { return m_stop; })) return;
    }
}

void LogWindow::JoinStarter() {
    std::thread starter;
    {
        std::lock_guard<std::mutex> hold(m_starterLock);
        m_stop = true;
        // The handle is moved out so that the join happens without m_starterLock. The starter
        // takes that lock to see m_stop, and joining under it would deadlock.
        starter = std::move(m_starter);
    }
    m_stopSignal.notify_all();
    if (!starter.joinable()) return;
    // A thread cannot join itself.
    if (starter.get_id() == std::this_thread::get_id())
        starter.detach();
    else
        starter.join();
}

void LogWindow::Detach(const std::string& socketPath) {
    // Ending the starter first keeps its attach from arriving after the detach. It must also come
    // before m_lock is taken, since the starter needs that lock to finish.
    JoinStarter();
    std::lock_guard<std::mutex> hold(m_lock);
    LogWindowConnection connection;
    if (connection.Open(socketPath)) connection.Send(kLogWindowDetach, nullptr, 0);
}

// Sends each line as its own message with a terminating zero, all over one connection. "a\n\nb"
// gives "a", "" and "b", while "a\n" gives just "a". The text is dropped when no window accepts.
void LogWindow::SendText(std::string_view text, const std::string& socketPath) {
    if (text.empty()) return;
    std::lock_guard<std::mutex> hold(m_lock);
    LogWindowConnection connection;
    if (!connection.Open(socketPath)) return;
    std::string line;
    auto sendLine = [&](std::string_view part) {
        line.assign(part.data(), part.size());
        line.push_back('\0');
        connection.Send(kLogWindowLine, line.data(), static_cast<std::uint32_t>(line.size()));
    };
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\n') {
            sendLine(text.substr(start, pos - start));
            start = ++pos;
            continue;
        }
        // Step by whole characters of the ANSI code page: a line feed inside a double-byte
        // character is not one.
        const std::size_t n = sys::AnsiCharLength(text, pos);
        // A length of 0 still advances one byte, or the loop would not end.
        pos += n ? n : 1;
    }
    if (start < text.size()) sendLine(text.substr(start));
}

// ---------------------------------------------------------------------------------------

void StartLogWindow() noexcept {
    try {
        const char* program = std::getenv(kTracevaneVariable);
        if (!program || program[0] != '/') return;
        LogWindow::Instance().Start(program, LogWindowSocketPath());
    } catch (...) {
    }
}

void DetachLogWindow() noexcept {
    try {
        const char* program = std::getenv(kTracevaneVariable);
        if (!program || program[0] != '/') {
            // No detach message goes out here, but a starter that may still be running is stopped.
            LogWindow::Instance().JoinStarter();
            return;
        }
        LogWindow::Instance().Detach(LogWindowSocketPath());
    } catch (...) {
    }
}

void SendToLogWindow(std::string_view text) noexcept {
    try {
        LogWindow::Instance().SendText(text, LogWindowSocketPath());
    } catch (...) {
    }
}

void LogPrintf(const char* format, ...) noexcept {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Output longer than 511 bytes is cut to fit the buffer.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    SendToLogWindow(buffer);
}

}  // namespace QuorvelError
