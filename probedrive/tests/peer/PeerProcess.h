// Runs the handheld peer (handheld_peer.py) for a test: starts it with an argument vector,
// reads the pseudo-terminal path it prints and keeps the events it reports (one JSON object a
// line). The CMake target olts_handheld_peer provides OLTS_PYTHON3 and HANDHELD_PEER_PATH.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace peer {

class PeerProcess {
public:
    // `scenario` is the scenario text (JSON) of docs/link-framing.md.
    explicit PeerProcess(const std::string& scenario) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {OLTS_PYTHON3, "-B", HANDHELD_PEER_PATH, scenario};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, OLTS_PYTHON3, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        m_reader = std::thread([this] { ReadLines(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        // A busy machine may take many seconds to start an interpreter.
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return !m_path.empty() || m_ended; });
    }

    ~PeerProcess() {
        Kill();
        if (m_reader.joinable()) m_reader.join();
        if (m_out >= 0) ::close(m_out);
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The slave's path; empty when the peer did not start.
    std::string SlavePath() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_path;
    }

    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // The events so far, with every line the peer has written before the call: the peer reports
    // a frame before it answers it, so once a reply has come, the frame's event is among these.
    std::vector<std::string> Events() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended || (!m_reading && Unread() == 0); });
        return m_events;
    }

    // Waits until `count` events satisfy `match`; true when they came within the time.
    bool WaitFor(const std::function<bool(const std::string&)>& match, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            std::size_t n = 0;
            for (const auto& e : m_events) n += match(e) ? 1 : 0;
            return n >= count;
        });
    }

    // The text of a field of an event line ("payload" -> "3a"; numbers as written).
    static std::string Field(const std::string& line, const std::string& key) {
        const std::string tag = "\"" + key + "\": ";
        auto at = line.find(tag);
        if (at == std::string::npos) return {};
        at += tag.size();
        if (at < line.size() && line[at] == '"') {
            const auto end = line.find('"', at + 1);
            return line.substr(at + 1, end - at - 1);
        }
        const auto end = line.find_first_of(",}", at);
        return line.substr(at, end - at);
    }
    static bool IsEvent(const std::string& line, const std::string& name) { return Field(line, "event") == name; }

private:
    // Bytes the peer has written that the reader has not taken yet.
    int Unread() const {
        int n = 0;
        return ::ioctl(m_out, FIONREAD, &n) == 0 ? n : 0;
    }

    void ReadLines() {
        std::string pending;
        char buf[4096];
        for (;;) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // From here until its lines are in, the bytes read are neither in the pipe nor in
            // the events: Events waits meanwhile.
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_reading = true;
            }
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                std::lock_guard<std::mutex> hold(m_mutex);
                if (m_path.empty())
                    m_path = line;
                else
                    m_events.push_back(line);
                m_changed.notify_all();
            }
            std::lock_guard<std::mutex> hold(m_mutex);
            m_reading = false;
            m_changed.notify_all();
        }
        std::lock_guard<std::mutex> hold(m_mutex);
        m_reading = false;
        m_ended = true;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_path;
    std::vector<std::string> m_events;
    bool m_ended = false;
    bool m_reading = false;
};

}  // namespace peer
