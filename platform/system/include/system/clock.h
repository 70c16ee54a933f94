// The wall clock, replaceable by tests.
#pragma once

#include <chrono>
#include <functional>

namespace sys {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The current wall-clock time (the real one unless a test installed another).
std::chrono::system_clock::time_point Now();
// Installs a clock for the whole process; an empty function restores the real one.
void SetClockForTesting(WallClock clock);

}  // namespace sys
