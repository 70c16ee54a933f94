#include "system/callqueue.h"

#include <exception>
#include <memory>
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

namespace {
thread_local ThreadQueueSlot t_queue;
}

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
    std::function<void()> hook;
    std::shared_ptr<Waiter> owner;
    {
        std::lock_guard lk(m_mutex);
        if (m_closed) return false;
        m_items.push_back(std::move(item));
        hook = m_wakeHook;
        owner = m_ownerWaiter;
    }
    PokeWaiter(owner.get());
    if (hook) hook();
    return true;
}

std::size_t CallQueue::Service() {
    std::size_t ran = 0;
    for (;;) {
        Item item;
        {
            std::lock_guard lk(m_mutex);
            if (m_items.empty()) return ran;
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        if (item.run) item.run();
        ++ran;
    }
}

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
            if (it->tag == tag) {
                dropped.push_back(std::move(*it));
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
    std::lock_guard lk(m_mutex);
    m_wakeHook = std::move(hook);
}

void CallQueue::Close() {
    std::deque<Item> dropped;
    {
        std::lock_guard lk(m_mutex);
        m_closed = true;
        m_owner.store(std::thread::id());
        dropped.swap(m_items);
        m_wakeHook = nullptr;
    }
    for (auto& i : dropped)
        if (i.cancel) i.cancel();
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
