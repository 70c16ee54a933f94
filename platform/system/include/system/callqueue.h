// The incoming call queue of a thread: what makes a thread a single-threaded apartment.
//
// Other threads post calls to it and usually wait for them; the owning thread runs them
// when it waits (every wait of sync.h and thread.h does so) or when its event loop asks
// (Service), woken by the wake hook.
//
// Whoever runs a queue's calls keeps the queue alive meanwhile: a call may close the queue
// and drop the owning thread's reference to it (a handler that ends its apartment).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "system/sync.h"

namespace sys {

class CallQueue : public std::enable_shared_from_this<CallQueue> {
public:
    struct Item {
        std::function<void()> run;      // runs on the owning thread
        std::function<void()> cancel;   // runs instead when the call is dropped (any thread)
        const void* tag = nullptr;      // lets a group of calls be dropped together
    };

    // Makes a queue owned by the calling thread and installs it as that thread's queue. A
    // thread that ends without closing its queue closes it then.
    static std::shared_ptr<CallQueue> CreateForCurrentThread();
    // Removes the calling thread's queue: further posts fail, pending calls are cancelled.
    // Returns once no call of the wake hook is running (see SetWakeHook).
    static void CloseCurrentThreadQueue();
    // The calling thread's queue, or null.
    static CallQueue* Current();
    // True while the calling thread runs a call queued to it: another thread may be waiting
    // for that call to return.
    static bool RunningQueuedCall();

    // False when the queue is closed (the call is then neither run nor cancelled).
    bool Post(Item item);
    // One servicing pass (owning thread only): runs the calls that were queued when it began,
    // not those queued while it runs (each of which woke the hook again), so that a stream of
    // calls cannot keep an event loop from its other work. Returns how many ran.
    std::size_t Service();
    bool HasWork();
    std::size_t Pending();
    // Cancels the pending calls with this tag.
    void Drop(const void* tag);
    // False once the queue is closed: the identity of an ended thread may be reused.
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner.load(); }
    bool IsClosed();
    // Called (on the posting thread) after each post, so an idle event loop can call Service.
    // The hook must return promptly and must never wait for the owning thread. Replacing or
    // removing it (null) returns once no call of the old hook is running on another thread,
    // and none starts afterwards: what the old hook uses may be destroyed then. A hook may
    // replace or remove itself: that waits for the other threads' calls of it, and the hook
    // itself is destroyed when its own call has returned.
    void SetWakeHook(std::function<void()> hook);

    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;
    ~CallQueue();

private:
    CallQueue();
    friend struct WaitEngine;
    friend struct ThreadQueueSlot;
    struct WakeHook;
    struct Queued {
        Item item;
        std::uint64_t number;   // in posting order: a pass runs those below its start
    };
    void Close();
    // Runs the oldest pending call, if it is numbered below `limit`; false when none ran.
    bool RunOne(std::uint64_t limit = UINT64_MAX);
    // Call with m_mutex held (by `lk`) and `hook` no longer installed: waits until no call of
    // it is running on another thread and hands back its function, for the caller to destroy
    // once the lock is given back.
    std::function<void()> RetireHookLocked(std::unique_lock<std::mutex>& lk, std::shared_ptr<WakeHook> hook);

    std::mutex m_mutex;
    std::deque<Queued> m_items;
    std::uint64_t m_posted = 0;   // numbers handed out so far
    bool m_closed = false;
    std::shared_ptr<WakeHook> m_wakeHook;
    std::condition_variable m_hookIdle;   // a call of a detached hook ended
    std::atomic<std::thread::id> m_owner;   // cleared by Close
    std::shared_ptr<Waiter> m_ownerWaiter;   // shared: it may be poked after the owner ended
};

// Runs a call on the queue's thread and waits for it (servicing the caller's own queue
// meanwhile). Runs it directly when called on the owning thread. False when the queue is
// closed or the call was dropped (tag) before it ran. What the call throws is thrown again on
// the caller's thread, never into the owning thread's wait.
bool CallOnQueue(const std::shared_ptr<CallQueue>& queue, const std::function<void()>& fn,
                 const void* tag = nullptr);

}  // namespace sys
