// The incoming call queue of a thread: what makes a thread a single-threaded apartment.
//
// Other threads post calls to it and usually wait for them; the owning thread runs them
// when it waits (every wait of sync.h and thread.h does so) or when its event loop asks
// (Service), woken by the wake hook.
#pragma once

#include <atomic>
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
    static void CloseCurrentThreadQueue();
    // The calling thread's queue, or null.
    static CallQueue* Current();

    // False when the queue is closed (the call is then neither run nor cancelled).
    bool Post(Item item);
    // Runs the pending calls (owning thread only); returns how many ran.
    std::size_t Service();
    bool HasWork();
    std::size_t Pending();
    // Cancels the pending calls with this tag.
    void Drop(const void* tag);
    // False once the queue is closed: the identity of an ended thread may be reused.
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner.load(); }
    bool IsClosed();
    // Called (on the posting thread) after each post, so an idle event loop can call Service.
    void SetWakeHook(std::function<void()> hook);

    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;
    ~CallQueue();

private:
    CallQueue();
    friend struct WaitEngine;
    friend struct ThreadQueueSlot;
    void Close();

    std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_closed = false;
    std::function<void()> m_wakeHook;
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
