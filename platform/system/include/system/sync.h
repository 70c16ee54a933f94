// Waits, events and re-entrant locks.
//
// Every wait made by a thread that owns an incoming call queue (a single-threaded apartment,
// see callqueue.h) services that queue while it waits, so a thread blocked in a call can
// still run the calls that other threads are waiting on. It runs them one at a time and looks
// at what it waits for and at its deadline after each: a timed wait ends at its time-out (give
// or take the one call running then) however busy the queue is, and a contended lock is taken
// as soon as it is free. Other threads simply block.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace sys {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signaled, Timeout };

class Waiter;   // a thread's private wake-up slot

// Something a thread can wait for.
class Waitable {
public:
    Waitable() = default;
    virtual ~Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

protected:
    // Called with m_mutex held: true when signalled; an auto-reset object consumes the
    // signal in the same step.
    virtual bool TryAcquireLocked() = 0;
    // Call with m_mutex held, after the object became signalled.
    void NotifyWaitersLocked();
    std::mutex m_mutex;

private:
    friend struct WaitEngine;
    std::vector<Waiter*> m_waiters;
};

// An auto-reset event lets one waiter through per Set; a manual-reset one stays set until
// ResetEvent.
class Event : public Waitable {
public:
    enum class Mode { Auto, Manual };
    explicit Event(Mode mode = Mode::Auto, bool initiallySet = false);
    void Set();
    void ResetEvent();
    bool IsSet();
    WaitResult Wait(std::uint32_t timeoutMs = kInfinite);

protected:
    bool TryAcquireLocked() override;

private:
    bool m_manual;
    bool m_set;
};

// Waits for one object.
WaitResult Wait(Waitable& w, std::uint32_t timeoutMs = kInfinite);
// Waits until any of the objects is signalled; returns its index, or -1 on timeout.
int WaitAny(std::initializer_list<Waitable*> objects, std::uint32_t timeoutMs = kInfinite);
// Sleeps; a queue-owning thread runs its incoming calls meanwhile.
void Sleep(std::uint32_t ms);

// A re-entrant lock. A contended entry on a queue-owning thread runs its incoming calls
// while it waits.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }
    // For std::lock_guard and friends.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionGuard() { m_cs.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_cs;
};

}  // namespace sys
