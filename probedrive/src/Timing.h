// The fixed pauses of the module's protocol and the simulator's random numbers, both
// replaceable by tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "system/sync.h"

namespace probedrive {

// How a pause passes: the real one waits on the cancel event (a thread of a single-threaded
// apartment runs its incoming calls meanwhile); a test's records the length and returns at once.
// The function returns false when the pause was cut short.
using PauseFunction = std::function<bool(std::uint32_t ms, sys::Event& cancel)>;

// The pauses of one instrument. Cancel ends a running pause at once and makes every later one
// end at once too: the instrument is being shut down or replaced.
class Pauses {
public:
    explicit Pauses(PauseFunction function = {}) : m_function(std::move(function)) {}
    Pauses(const Pauses&) = delete;
    Pauses& operator=(const Pauses&) = delete;

    // Set before the first pause (the owner's services).
    void SetFunction(PauseFunction function) { m_function = std::move(function); }
    // Waits `ms`; false when cancelled (before or during the pause).
    bool Pause(std::uint32_t ms);
    // A pause that cancelling does not shorten (the one between switching notifications off and
    // closing the link).
    void Hold(std::uint32_t ms);
    void Cancel();
    bool Cancelled() { return m_cancel.IsSet(); }
    // Set once the pauses are cancelled: a wait of the instrument's own ends with them.
    sys::Event& CancelEvent() { return m_cancel; }

private:
    PauseFunction m_function;
    sys::Event m_cancel{sys::Event::Mode::Manual};
};

// A 15-bit pseudo-random generator (0 to 32767), the classic linear congruential one.
class Random15 {
public:
    using Source = std::function<int()>;
    void Seed(std::uint32_t seed) { m_state.store(seed); }
    int Next();
    // A test's source replaces the generator (Seed then has no effect).
    void SetSourceForTesting(Source source);

private:
    std::atomic<std::uint32_t> m_state{1};
    std::mutex m_mutex;
    Source m_source;
};

}  // namespace probedrive
