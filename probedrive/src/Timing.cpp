/*
 * Provides cancellable pauses and 15-bit random numbers, each handed to an injected function when
 * one is set. Pause reports whether the full time passed, while Hold ignores cancellation by
 * waiting on an event nobody sets.
 */
#include "Timing.h"

namespace probedrive {

bool Pauses::Pause(std::uint32_t ms) {
    if (m_cancel.IsSet()) return false;
    if (m_function) return m_function(ms, m_cancel) && !m_cancel.IsSet();
    return sys::Wait(m_cancel, ms) == sys::WaitResult::Timeout;
}

void Pauses::Hold(std::uint32_t ms) {
    sys::Event never(sys::Event::Mode::Manual);
    if (m_function)
        m_function(ms, never);
    else
        sys::Sleep(ms);
}

void Pauses::Cancel() { m_cancel.Set(); }

int Random15::Next() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_source) return m_source() & 0x7FFF;
    }
    std::uint32_t state = m_state.load();
    std::uint32_t next;
    // A failed exchange reloads state, so concurrent callers each take their own step. From state
    // 1 the next is 2745024, which returns 41.
    do {
        next = state * 214013u + 2531011u;
    } while (!m_state.compare_exchange_weak(state, next));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void Random15::SetSourceForTesting(Source source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_source = std::move(source);
}

}  // namespace probedrive
