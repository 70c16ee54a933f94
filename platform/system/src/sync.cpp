#include "system/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "system/callqueue.h"

namespace sys {

// A thread's wake-up slot. Signalers bump the sequence number; a waiter that read the
// number before checking its conditions can never miss a wake-up.
class Waiter {
public:
    std::uint64_t Sequence() {
        std::lock_guard lk(m_mutex);
        return m_seq;
    }
    void Poke() {
        {
            std::lock_guard lk(m_mutex);
            ++m_seq;
        }
        m_cv.notify_all();
    }
    // False on timeout.
    bool WaitChanged(std::uint64_t seen, std::chrono::steady_clock::time_point deadline, bool infinite) {
        std::unique_lock lk(m_mutex);
        if (infinite) {
            m_cv.wait(lk, [&] { return m_seq != seen; });
            return true;
        }
        return m_cv.wait_until(lk, deadline, [&] { return m_seq != seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_seq = 0;
};

// Shared, so that a queue can still poke the slot of a thread that has ended.
static const std::shared_ptr<Waiter>& ThisThreadWaiterPtr() {
    thread_local const std::shared_ptr<Waiter> w = std::make_shared<Waiter>();
    return w;
}

static Waiter& ThisThreadWaiter() { return *ThisThreadWaiterPtr(); }

struct WaitEngine {
    static void Register(Waitable& w, Waiter* me) { w.m_waiters.push_back(me); }
    static void Unregister(Waitable& w, Waiter* me) {
        std::lock_guard lk(w.m_mutex);
        auto it = std::find(w.m_waiters.begin(), w.m_waiters.end(), me);
        if (it != w.m_waiters.end()) w.m_waiters.erase(it);
    }
    static bool TryAcquire(Waitable& w) {
        std::lock_guard lk(w.m_mutex);
        return w.TryAcquireLocked();
    }
    static void Notify(Waitable& w) {
        for (Waiter* x : w.m_waiters) x->Poke();
    }

    // The calling thread's queue, held for the length of a wait: a call the wait runs may end
    // the thread's apartment and drop the thread's own reference to it.
    static std::shared_ptr<CallQueue> CurrentQueue() {
        CallQueue* q = CallQueue::Current();
        return q ? q->shared_from_this() : nullptr;
    }

    // The one wait loop of the system. `objects` may be empty (a sleep). A queue-owning
    // thread runs its incoming calls one at a time, looking at the objects and the deadline
    // after each, so that a stream of calls never keeps a wait past its time-out.
    static int WaitLoop(Waitable* const* objects, std::size_t n, std::uint32_t timeoutMs) {
        using clock = std::chrono::steady_clock;
        const bool infinite = timeoutMs == kInfinite;
        const auto deadline = clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
        Waiter* me = &ThisThreadWaiter();
        const std::shared_ptr<CallQueue> queue = CurrentQueue();

        for (std::size_t i = 0; i < n; ++i) {
            bool acquired;
            {
                std::lock_guard lk(objects[i]->m_mutex);
                acquired = objects[i]->TryAcquireLocked();
                if (!acquired) Register(*objects[i], me);
            }
            if (acquired) {
                // Given back with no object lock held: taking one object's lock while holding
                // another's would order them against a waiter that lists them the other way.
                for (std::size_t j = 0; j < i; ++j) Unregister(*objects[j], me);
                return static_cast<int>(i);
            }
        }
        auto acquireAny = [&]() -> int {
            for (std::size_t i = 0; i < n; ++i)
                if (TryAcquire(*objects[i])) return static_cast<int>(i);
            return -1;
        };
        int got = -1;
        for (;;) {
            const std::uint64_t seen = me->Sequence();
            if ((got = acquireAny()) >= 0) break;
            if (queue && queue->RunOne()) {
                if (!infinite && clock::now() >= deadline) {
                    got = acquireAny();   // what the call may have signalled still counts
                    break;
                }
                continue;
            }
            if (!me->WaitChanged(seen, deadline, infinite)) {
                got = acquireAny();   // one last look, so a signal that raced the deadline is not lost
                break;
            }
        }
        for (std::size_t j = 0; j < n; ++j) Unregister(*objects[j], me);
        return got;
    }

    // A contended lock on a queue-owning thread: run incoming calls one at a time, looking at
    // the lock again after each.
    static void EnterServicing(std::recursive_mutex& m, CallQueue& current) {
        using namespace std::chrono;
        const auto queue = current.shared_from_this();
        Waiter* me = &ThisThreadWaiter();
        auto step = microseconds(50);
        for (;;) {
            const std::uint64_t seen = me->Sequence();
            if (m.try_lock()) return;
            if (queue->RunOne()) continue;
            me->WaitChanged(seen, steady_clock::now() + step, false);
            step = std::min<microseconds>(step * 2, milliseconds(2));
        }
    }
};

void Waitable::NotifyWaitersLocked() { WaitEngine::Notify(*this); }

std::shared_ptr<Waiter> CurrentThreadWaiterForQueue() { return ThisThreadWaiterPtr(); }
void PokeWaiter(Waiter* w) {
    if (w) w->Poke();
}

Event::Event(Mode mode, bool initiallySet) : m_manual(mode == Mode::Manual), m_set(initiallySet) {}

void Event::Set() {
    std::lock_guard lk(m_mutex);
    m_set = true;
    NotifyWaitersLocked();
}

void Event::ResetEvent() {
    std::lock_guard lk(m_mutex);
    m_set = false;
}

bool Event::IsSet() {
    std::lock_guard lk(m_mutex);
    return m_set;
}

bool Event::TryAcquireLocked() {
    if (!m_set) return false;
    if (!m_manual) m_set = false;
    return true;
}

WaitResult Event::Wait(std::uint32_t timeoutMs) { return sys::Wait(*this, timeoutMs); }

WaitResult Wait(Waitable& w, std::uint32_t timeoutMs) {
    Waitable* one[] = {&w};
    return WaitEngine::WaitLoop(one, 1, timeoutMs) == 0 ? WaitResult::Signaled : WaitResult::Timeout;
}

int WaitAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs) {
    return WaitEngine::WaitLoop(objects.begin(), objects.size(), timeoutMs);
}

void Sleep(std::uint32_t ms) {
    if (CallQueue::Current()) {
        WaitEngine::WaitLoop(nullptr, 0, ms);
    } else if (ms == kInfinite) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void CriticalSection::Enter() {
    if (m_mutex.try_lock()) return;
    CallQueue* queue = CallQueue::Current();
    if (!queue) {
        m_mutex.lock();
        return;
    }
    WaitEngine::EnterServicing(m_mutex, *queue);
}

}  // namespace sys
