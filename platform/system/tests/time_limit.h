// For tests whose failure is a deadlock: the case runs on a new thread, and a case that does
// not finish in time stops the test program at once rather than hanging it. The limit is a
// deadlock's, not a speed goal: it holds on a busy machine with the sanitizers on.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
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
