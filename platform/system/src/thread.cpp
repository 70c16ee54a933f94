#include "system/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace sys {

struct Thread::State {
    Event finished{Event::Mode::Manual};
    Event started{Event::Mode::Manual};   // opened once Start has recorded the thread
    std::atomic<std::thread::id> id{};
};

Thread::~Thread() {
    if (m_thread.joinable()) Join();
}

Thread::Thread(Thread&& o) noexcept : m_thread(std::move(o.m_thread)), m_state(std::move(o.m_state)) {}

Thread& Thread::operator=(Thread&& o) noexcept {
    if (this != &o) {
        if (m_thread.joinable()) Join();
        m_thread = std::move(o.m_thread);
        m_state = std::move(o.m_state);
    }
    return *this;
}

bool Thread::Start(std::function<void()> body) {
    if (m_thread.joinable()) return false;
    auto state = std::make_shared<State>();
    m_state = state;
    try {
        // The body waits until this object is complete: a body that ends by destroying its
        // own Thread object (a last release on the worker) must find it whole.
        m_thread = std::thread([state, body = std::move(body)]() mutable {
            state->started.Wait();
            struct Done {
                State& s;
                ~Done() { s.finished.Set(); }
            } done{*state};
            // The body and what it holds go before the end is signalled: their release may
            // call the joining thread, which runs such calls only while Join waits for it.
            auto run = std::move(body);
            run();
        });
    } catch (...) {
        m_state.reset();
        return false;
    }
    state->id = m_thread.get_id();
    state->started.Set();
    return true;
}

JoinResult Thread::Join(std::uint32_t timeoutMs) {
    if (!m_thread.joinable()) return JoinResult::Joined;
    if (IsCurrent()) {
        m_thread.detach();
        return JoinResult::Detached;
    }
    if (sys::Wait(m_state->finished, timeoutMs) == WaitResult::Timeout) return JoinResult::Timeout;
    m_thread.join();
    return JoinResult::Joined;
}

bool Thread::Running() const { return m_state && !m_state->finished.IsSet(); }

bool Thread::IsCurrent() const { return m_state && m_state->id.load() == std::this_thread::get_id(); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }
std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::string ComputerName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    std::string name(buf, ::strnlen(buf, sizeof buf));
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name.size() > 15) name.resize(15);
    return name;
}

}  // namespace sys
