// For tests whose failure is a deadlock: the case runs on a new thread, and a case that does
// not finish in time stops the test program at once rather than hanging it. The limit is a
// deadlock's, not a speed goal: it holds on a busy machine with the sanitizers on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

inline void WithinTimeLimit(std::function<void()> body, std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread t([&] {
        body();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock: the case did not finish in time";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    t.join();
}

// The same guard for a case that must run on the test's own thread (the apartment's or the GUI's):
// while it lives, a watch thread ends the test program when the case has not finished within
// the limit, so that a read that waits on a FIFO, say, fails instead of hanging.
//
//   const HangGuard guard;   // the rest of the scope is the case
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds limit = std::chrono::seconds(120))
        : m_watch([this, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_ended.wait_for(lock, limit, [this] { return m_finished; })) {
                  ADD_FAILURE() << "hang: the case did not finish in time";
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_ended.notify_one();
        m_watch.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    std::thread m_watch;   // last: started once the rest is made
};
