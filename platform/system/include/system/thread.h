// Threads, and the identity of the process, the thread and the computer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "system/sync.h"

namespace sys {

// What Thread::Join did.
enum class JoinResult {
    Joined,     // the thread has ended (or there was none)
    Timeout,    // it still runs
    Detached,   // called on the thread itself: it was let go instead, and ends on its own
};

class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) { Start(std::move(body)); }
    // Joins a running thread; on the thread itself it detaches it instead (see Join).
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;

    // Starts the body on a new thread; false when a thread already runs or none could be made.
    bool Start(std::function<void()> body);
    // Waits for the end of the thread, servicing the caller's call queue meanwhile. A thread
    // cannot wait for its own end: called on the thread itself (a last release on a worker
    // that tears down the worker's owner), Join detaches the thread and answers Detached at
    // once; the object no longer refers to it, and the thread's end is then nobody's to wait
    // for.
    JoinResult Join(std::uint32_t timeoutMs = kInfinite);
    bool Joinable() const { return m_thread.joinable(); }
    // True from Start until the body has returned.
    bool Running() const;
    bool IsCurrent() const;

private:
    struct State;
    std::thread m_thread;
    std::shared_ptr<State> m_state;
};

std::uint32_t CurrentThreadId();
std::uint32_t CurrentProcessId();
// The host name, at most 15 characters as the classic computer name; empty on failure.
std::string ComputerName();

}  // namespace sys
