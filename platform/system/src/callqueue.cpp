#include "system/callqueue.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace sys {

std::shared_ptr<Waiter> CurrentThreadWaiterForQueue();
void PokeWaiter(Waiter* w);

// The calling thread's queue. A thread that ends with its queue still open closes it: the
// calls queued to it are cancelled and later posts refused, so nobody waits for a thread
// that is gone.
struct ThreadQueueSlot {
    std::shared_ptr<CallQueue> queue;
    ~ThreadQueueSlot() {
        if (auto q = std::move(queue)) q->Close();
    }
};

// A wake hook and the calls of it in progress (counted under the queue's lock).
struct CallQueue::WakeHook {
    explicit WakeHook(std::function<void()> f) : call(std::move(f)) {}
    std::function<void()> call;
    int running = 0;
};

namespace {
thread_local ThreadQueueSlot t_queue;

// The hook calls the calling thread is in, innermost first: a hook that replaces or removes
// itself must not wait for its own call.
struct HookCall {
    const void* hook;
    HookCall* outer;
};
thread_local HookCall* t_hookCalls = nullptr;

// How many queued calls the calling thread is running (nested in its waits).
thread_local int t_queuedCallsRunning = 0;

int HookCallsOnThisThread(const void* hook) {
    int n = 0;
    for (const HookCall* c = t_hookCalls; c; c = c->outer)
        if (c->hook == hook) ++n;
    return n;
}
}  // namespace

struct WaitEngine;

CallQueue::CallQueue() : m_owner(std::this_thread::get_id()), m_ownerWaiter(CurrentThreadWaiterForQueue()) {}

CallQueue::~CallQueue() { Close(); }

std::shared_ptr<CallQueue> CallQueue::CreateForCurrentThread() {
    if (t_queue.queue) return t_queue.queue;
    t_queue.queue = std::shared_ptr<CallQueue>(new CallQueue());
    return t_queue.queue;
}

void CallQueue::CloseCurrentThreadQueue() {
    if (auto q = std::move(t_queue.queue)) q->Close();
}

CallQueue* CallQueue::Current() { return t_queue.queue.get(); }

bool CallQueue::Post(Item item) {
    std::shared_ptr<WakeHook> hook;
    std::shared_ptr<Waiter> owner;
    {
        std::lock_guard lk(m_mutex);
        if (m_closed) return false;
        m_items.push_back({std::move(item), m_posted++});
        if (m_wakeHook) {
            hook = m_wakeHook;
            ++hook->running;   // from here on, whoever removes the hook waits for this call
        }
        owner = m_ownerWaiter;
    }
    PokeWaiter(owner.get());
    if (hook) {
        // Counted out even when the hook throws (what it throws reaches the poster).
        struct Running {
            CallQueue& queue;
            WakeHook& hook;
            HookCall call{&hook, t_hookCalls};
            Running(CallQueue& q, WakeHook& h) : queue(q), hook(h) { t_hookCalls = &call; }
            ~Running() {
                t_hookCalls = call.outer;
                std::lock_guard lk(queue.m_mutex);
                --hook.running;
                // Every end counts: one who removes the hook from inside a call of it waits
                // for the others' calls only, not for the count to reach zero.
                queue.m_hookIdle.notify_all();
            }
        } running(*this, *hook);
        hook->call();
    }
    return true;
}

std::size_t CallQueue::Service() {
    const auto keepAlive = shared_from_this();   // a call may drop the owner's reference
    std::uint64_t limit;
    {
        std::lock_guard lk(m_mutex);
        limit = m_posted;
    }
    std::size_t ran = 0;
    while (RunOne(limit)) ++ran;
    return ran;
}

bool CallQueue::RunOne(std::uint64_t limit) {
    Item item;
    {
        std::lock_guard lk(m_mutex);
        if (m_items.empty() || m_items.front().number >= limit) return false;
        item = std::move(m_items.front().item);
        m_items.pop_front();
    }
    if (item.run) {
        struct Running {
            Running() { ++t_queuedCallsRunning; }
            ~Running() { --t_queuedCallsRunning; }
        } running;
        item.run();
    }
    return true;
}

bool CallQueue::RunningQueuedCall() { return t_queuedCallsRunning > 0; }

bool CallQueue::HasWork() {
    std::lock_guard lk(m_mutex);
    return !m_items.empty();
}

std::size_t CallQueue::Pending() {
    std::lock_guard lk(m_mutex);
    return m_items.size();
}

void CallQueue::Drop(const void* tag) {
    std::vector<Item> dropped;
    {
        std::lock_guard lk(m_mutex);
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->item.tag == tag) {
                dropped.push_back(std::move(it->item));
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& i : dropped)
        if (i.cancel) i.cancel();
}

bool CallQueue::IsClosed() {
    std::lock_guard lk(m_mutex);
    return m_closed;
}

void CallQueue::SetWakeHook(std::function<void()> hook) {
    auto fresh = hook ? std::make_shared<WakeHook>(std::move(hook)) : nullptr;
    std::function<void()> old;
    {
        std::unique_lock lk(m_mutex);
        // The new hook is in place before the old one's calls are waited for, so that no post
        // made meanwhile goes without a wake-up.
        old = RetireHookLocked(lk, std::exchange(m_wakeHook, m_closed ? nullptr : std::move(fresh)));
    }
    // `old`, and what it holds, is destroyed here, on the caller's thread, with no lock held.
}

std::function<void()> CallQueue::RetireHookLocked(std::unique_lock<std::mutex>& lk, std::shared_ptr<WakeHook> hook) {
    if (!hook) return {};
    const int mine = HookCallsOnThisThread(hook.get());
    m_hookIdle.wait(lk, [&] { return hook->running <= mine; });
    // No other thread is inside the function now, and none will enter it: it can be taken,
    // unless this thread itself is inside it (a hook that removes itself), in which case it
    // goes when that call has returned.
    if (mine > 0) return {};
    return std::move(hook->call);
}

void CallQueue::Close() {
    std::deque<Queued> dropped;
    std::function<void()> hook;
    {
        std::unique_lock lk(m_mutex);
        m_closed = true;
        m_owner.store(std::thread::id());
        dropped.swap(m_items);
        hook = RetireHookLocked(lk, std::exchange(m_wakeHook, nullptr));
    }
    for (auto& q : dropped)
        if (q.item.cancel) q.item.cancel();
}

bool CallOnQueue(const std::shared_ptr<CallQueue>& queue, const std::function<void()>& fn, const void* tag) {
    if (!queue) return false;
    if (queue->IsOwnerThread()) {
        fn();
        return true;
    }
    struct State {
        Event done{Event::Mode::Manual};
        bool ran = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    CallQueue::Item item;
    // The caller waits until the call has run or was dropped, so `fn` outlives both. A call
    // that throws still ends the caller's wait; the exception goes back to the caller.
    item.run = [state, &fn] {
        try {
            fn();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->ran = true;
        state->done.Set();
    };
    item.cancel = [state] { state->done.Set(); };
    item.tag = tag;
    if (!queue->Post(std::move(item))) return false;
    state->done.Wait();
    if (state->error) std::rethrow_exception(state->error);
    return state->ran;
}

}  // namespace sys
