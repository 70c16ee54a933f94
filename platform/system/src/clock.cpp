// The wall clock, replaceable by tests.

#include "system/clock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace sys {
namespace {

std::mutex g_mutex;
std::shared_ptr<const WallClock> g_clock;   // null: the real clock
std::atomic<bool> g_replaced{false};

}  // namespace

std::chrono::system_clock::time_point Now() {
    if (!g_replaced.load(std::memory_order_acquire)) return std::chrono::system_clock::now();
    std::shared_ptr<const WallClock> clock;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        clock = g_clock;
    }
    // Called outside the lock: a slow test clock holds up no other thread.
    return clock ? (*clock)() : std::chrono::system_clock::now();
}

void SetClockForTesting(WallClock clock) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (clock) {
        g_clock = std::make_shared<const WallClock>(std::move(clock));
        g_replaced.store(true, std::memory_order_release);
    } else {
        g_clock.reset();
        g_replaced.store(false, std::memory_order_release);
    }
}

}  // namespace sys
