// The connection to the log-window program Tracevane (an outside program).
//
// The program is started only from the absolute path named by the environment variable
// OLTS_TRACEVANE (never by a search of PATH or the current folder), and only when it is judged
// as the component libraries are (sys::OpenTrustedFile: reached without another user's link, a
// regular file of the user's or root's that others may not write, in a folder that others may
// not change, nor any folder above it); it is then started from the very file judged
// (sys::StartProcessFromFile). A file not so judged, or one that cannot be started, is not
// started and the central event log says why; without the setting, or when nothing is at the
// name, nothing happens. It is reached through a per-user local
// socket, $XDG_RUNTIME_DIR/tracevane.sock (else /run/user/<uid>/tracevane.sock); a peer that
// does not run as the same user is refused. Each routine connects, sends its messages and
// disconnects; the messages and their framing are described in docs/logwindow.md.
//
// When the server is loaded, StartLogWindow starts the program on a thread of its own (the
// loading thread never waits) and sends the attach message once the program answers, waiting
// at most kLogWindowWaitSteps steps of 50 ms; when the server is unloaded, DetachLogWindow
// stops that wait and sends the detach message if the program is there.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace QuorvelError {

inline constexpr std::uint32_t kLogWindowAttach = 1;   // dwData of the attach message
inline constexpr std::uint32_t kLogWindowDetach = 2;   // dwData of the detach message
inline constexpr std::uint32_t kLogWindowLine = 0;     // dwData of a text line
inline constexpr int kLogWindowWaitSteps = 100;        // 100 x 50 ms
inline constexpr const char* kTracevaneVariable = "OLTS_TRACEVANE";

// The socket path for the calling user.
std::string LogWindowSocketPath();
// True when the peer's credentials are those of `self` (the same user).
bool PeerCredentialsAcceptable(const struct ucred& peer, uid_t self) noexcept;

// One connection to the log window; every operation fails quietly.
class LogWindowConnection {
public:
    LogWindowConnection() = default;
    ~LogWindowConnection() { Close(); }
    LogWindowConnection(const LogWindowConnection&) = delete;
    LogWindowConnection& operator=(const LogWindowConnection&) = delete;

    // Connects and checks the peer; false when nobody listens or the peer is another user.
    bool Open(const std::string& socketPath);
    // One message: its dwData, then cbData bytes from data (data may be null when cbData is 0).
    bool Send(std::uint32_t dwData, const void* data, std::uint32_t cbData);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The log-window state of the server this library is compiled into.
class LogWindow {
public:
    static LogWindow& Instance();

    // Starts the program (absolute path; empty: nothing) and, on a thread of its own, waits
    // for its socket and sends the attach message.
    void Start(const std::string& program, const std::string& socketPath);
    // Stops a wait still running, then sends the detach message if the program is there.
    void Detach(const std::string& socketPath);
    // Sends each line of the text (see SendToLogWindow).
    void SendText(std::string_view text, const std::string& socketPath);
    // Waits for the end of the start-up thread (tests; the unload step).
    void JoinStarter();

    LogWindow() = default;
    ~LogWindow() { JoinStarter(); }
    LogWindow(const LogWindow&) = delete;
    LogWindow& operator=(const LogWindow&) = delete;

private:
    void WaitAndAttach(std::string socketPath);

    std::mutex m_lock;            // held by each routine for its whole length
    std::mutex m_starterLock;     // guards the fields below
    std::condition_variable m_stopSignal;
    bool m_stop = false;
    std::thread m_starter;
};

// The routines of the load and unload steps and their relatives; they read the settings
// each time and never throw.
void StartLogWindow() noexcept;
void DetachLogWindow() noexcept;
// Sends the text line by line: each line feed ends a line, which is sent without it and with a
// terminating zero byte (cbData = its length + 1); a remainder after the last line feed is
// sent the same way; an empty text sends nothing. Nothing is sent when the window is absent.
void SendToLogWindow(std::string_view text) noexcept;
// Formats at most 511 characters (longer output is cut) and sends them with SendToLogWindow.
void LogPrintf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

}  // namespace QuorvelError
