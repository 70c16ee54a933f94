// Events, waits, re-entrant locks, threads and the incoming call queue.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "time_limit.h"

#include "system/callqueue.h"
#include "system/sync.h"
#include "system/thread.h"

using namespace std::chrono_literals;

TEST(Events, AutoResetLetsOneWaiterThroughManualStaysSet) {
    sys::Event autoEv(sys::Event::Mode::Auto), manual(sys::Event::Mode::Manual);
    EXPECT_EQ(autoEv.Wait(0), sys::WaitResult::Timeout);
    autoEv.Set();
    EXPECT_EQ(autoEv.Wait(0), sys::WaitResult::Signaled);
    EXPECT_EQ(autoEv.Wait(0), sys::WaitResult::Timeout) << "an auto-reset event is consumed by one wait";
    manual.Set();
    EXPECT_EQ(manual.Wait(0), sys::WaitResult::Signaled);
    EXPECT_EQ(manual.Wait(0), sys::WaitResult::Signaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.Wait(10), sys::WaitResult::Timeout);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
    sys::Event a, b;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        b.Set();
    });
    EXPECT_EQ(sys::WaitAny({&a, &b}), 1);
    t.join();
    EXPECT_EQ(sys::WaitAny({&a, &b}, 5), -1);
}

TEST(Events, ManyThreadsOneAutoResetEventEachSetReleasesExactlyOne) {
    sys::Event ev;
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (ev.Wait(2000) == sys::WaitResult::Signaled) ++passed;
        });
    for (int i = 0; i < 4; ++i) {
        ev.Set();
        while (passed.load() < i + 1) std::this_thread::sleep_for(1ms);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(passed, 4);
}

TEST(Locks, ReentrantOnOneThreadExclusiveAcrossThreads) {
    sys::CriticalSection cs;
    cs.Enter();
    cs.Enter();   // the owner may enter again
    std::atomic<bool> otherGotIt{false};
    std::thread t([&] {
        cs.Enter();
        otherGotIt = true;
        cs.Leave();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(otherGotIt);
    cs.Leave();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(otherGotIt) << "still held once";
    cs.Leave();
    t.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(Threads, JoinWaitsAndASelfJoinDetaches) {
    std::atomic<bool> ran{false};
    sys::Thread t([&] {
        std::this_thread::sleep_for(10ms);
        ran = true;
    });
    EXPECT_EQ(t.Join(), sys::JoinResult::Joined);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(t.Joinable());

    auto self = std::make_unique<sys::Thread>();
    sys::Event done;
    self->Start([&] {
        EXPECT_EQ(self->Join(), sys::JoinResult::Detached);   // from the thread itself
        EXPECT_FALSE(self->Joinable());
        done.Set();
    });
    EXPECT_EQ(done.Wait(5000), sys::WaitResult::Signaled);
    self.reset();

    sys::Thread slow([] { std::this_thread::sleep_for(200ms); });
    EXPECT_EQ(slow.Join(10), sys::JoinResult::Timeout);
    EXPECT_TRUE(slow.Running());
}

TEST(CallQueues, WaitsOfTheOwnerRunQueuedCalls) {
    auto queue = sys::CallQueue::CreateForCurrentThread();
    const auto owner = std::this_thread::get_id();
    std::atomic<bool> ranOnOwner{false};
    sys::Thread caller([&] {
        EXPECT_TRUE(sys::CallOnQueue(queue, [&] { ranOnOwner = std::this_thread::get_id() == owner; }));
    });
    sys::Event never;
    EXPECT_EQ(never.Wait(100), sys::WaitResult::Timeout);   // this wait runs the call
    caller.Join();
    EXPECT_TRUE(ranOnOwner);

    // A sleep and a contended lock run calls too.
    std::atomic<int> count{0};
    sys::Thread a([&] { sys::CallOnQueue(queue, [&] { ++count; }); });
    sys::Sleep(50);
    a.Join();
    EXPECT_EQ(count, 1);

    sys::CriticalSection cs;
    sys::Event held;
    sys::Thread holder([&] {
        sys::CriticalSectionGuard g(cs);
        held.Set();
        sys::CallOnQueue(queue, [&] { ++count; });   // waits for the owner, which waits for the lock
    });
    held.Wait();
    cs.Enter();
    cs.Leave();
    holder.Join();
    EXPECT_EQ(count, 2);
    sys::CallQueue::CloseCurrentThreadQueue();
}

// A call run from the queue knows it (its caller waits for it); the owner's own code, and a
// call the owner makes to its own queue (run directly), do not.
TEST(CallQueues, AQueuedCallKnowsThatItRunsFromTheQueue) {
    auto queue = sys::CallQueue::CreateForCurrentThread();
    EXPECT_FALSE(sys::CallQueue::RunningQueuedCall());
    bool queued = false, nested = true, direct = true;
    sys::Thread caller([&] {
        EXPECT_TRUE(sys::CallOnQueue(queue, [&] {
            queued = sys::CallQueue::RunningQueuedCall();
            sys::CallOnQueue(queue, [&] { nested = sys::CallQueue::RunningQueuedCall(); });
        }));
    });
    caller.Join();   // this wait runs the call
    EXPECT_TRUE(queued);
    EXPECT_TRUE(nested) << "still inside the queued call";
    EXPECT_FALSE(sys::CallQueue::RunningQueuedCall());
    EXPECT_TRUE(sys::CallOnQueue(queue, [&] { direct = sys::CallQueue::RunningQueuedCall(); }));
    EXPECT_FALSE(direct);
    sys::CallQueue::CloseCurrentThreadQueue();
}

TEST(CallQueues, DroppedAndClosedCallsReturnFalse) {
    std::shared_ptr<sys::CallQueue> queue;
    sys::Event ready;
    std::promise<void> go;   // a plain wait: it must not run the queued calls
    std::thread owner([&] {
        queue = sys::CallQueue::CreateForCurrentThread();
        ready.Set();
        go.get_future().wait();
        queue->Drop(&ready);                       // drops the tagged call
        sys::CallQueue::CloseCurrentThreadQueue(); // cancels the rest
    });
    ready.Wait();
    std::atomic<int> results{0};
    std::thread tagged([&] { results += sys::CallOnQueue(queue, [] {}, &ready) ? 100 : 1; });
    std::thread untagged([&] { results += sys::CallOnQueue(queue, [] {}) ? 100 : 1; });
    while (queue->Pending() < 2) std::this_thread::sleep_for(1ms);
    go.set_value();
    tagged.join();
    untagged.join();
    owner.join();
    EXPECT_EQ(results, 2);
    EXPECT_FALSE(sys::CallOnQueue(queue, [] {})) << "a closed queue takes no call";
}

namespace {

// A waitable whose state is decided by a script, run (as every state test is) with the
// object's own lock held.
class Scripted : public sys::Waitable {
public:
    std::function<bool()> script;

protected:
    bool TryAcquireLocked() override { return script(); }
};

void WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(Waits, TwoThreadsWaitingForTheSameObjectsInOppositeOrderDoNotDeadlock) {
    // Each waiter finds its second object signalled while the other holds that object's
    // partner: a wait that gave up its registration with the lock of the signalled object
    // still held would wait for the other's lock, and the other for its own.
    WithinTimeLimit([] {
        Scripted a, b;
        thread_local int role = 0;   // 1: waits for (a, b); 2: waits for (b, a)
        std::atomic<bool> secondLookedAtB{false}, secondInA{false}, firstInB{false};
        a.script = [&] {
            if (role == 1) {
                WaitFor(secondLookedAtB);
                return false;
            }
            secondInA = true;
            WaitFor(firstInB);
            return true;
        };
        b.script = [&] {
            if (role == 2) {
                secondLookedAtB = true;
                return false;
            }
            firstInB = true;
            WaitFor(secondInA);
            return true;
        };
        int first = -2, second = -2;
        std::thread t1([&] {
            role = 1;
            first = sys::WaitAny({&a, &b}, 5000);
        });
        std::thread t2([&] {
            role = 2;
            second = sys::WaitAny({&b, &a}, 5000);
        });
        t1.join();
        t2.join();
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
    });
}

TEST(Threads, AJoinOnAQueueOwnerRunsCallsMadeWhileTheBodyIsTornDown) {
    // What the body holds is released before Join returns, and that release may call the
    // joining apartment (a last reference to an object whose teardown raises an event).
    WithinTimeLimit([] {
        auto queue = sys::CallQueue::CreateForCurrentThread();
        std::atomic<bool> ran{false};
        struct CallsBackWhenReleased {
            std::shared_ptr<sys::CallQueue> queue;
            std::atomic<bool>* ran;
            ~CallsBackWhenReleased() {
                EXPECT_TRUE(sys::CallOnQueue(queue, [this] { *ran = true; }));
            }
        };
        auto held = std::make_shared<CallsBackWhenReleased>(queue, &ran);
        sys::Thread worker([held = std::move(held)] {});
        EXPECT_EQ(worker.Join(), sys::JoinResult::Joined);
        EXPECT_TRUE(ran);
        sys::CallQueue::CloseCurrentThreadQueue();
    });
}

TEST(CallQueues, TheQueueOfAThreadThatEndedTakesNoCall) {
    // A thread that ends without closing its queue: the calls queued to it are dropped and
    // later ones refused, instead of waiting for ever for a thread that is gone.
    WithinTimeLimit([] {
        std::shared_ptr<sys::CallQueue> idle;
        std::thread([&] { idle = sys::CallQueue::CreateForCurrentThread(); }).join();
        EXPECT_TRUE(idle->IsClosed());
        EXPECT_FALSE(sys::CallOnQueue(idle, [] {}));

        std::shared_ptr<sys::CallQueue> busy;
        sys::Event ready;
        std::thread owner([&] {
            busy = sys::CallQueue::CreateForCurrentThread();
            ready.Set();
            while (busy->Pending() == 0) std::this_thread::sleep_for(1ms);   // a plain wait
        });
        ready.Wait();
        bool ran = true;
        std::thread caller([&] { ran = sys::CallOnQueue(busy, [] {}); });
        owner.join();
        caller.join();
        EXPECT_FALSE(ran);
    });
}

TEST(CallQueues, AnExceptionOfAQueuedCallReachesItsCaller) {
    WithinTimeLimit([] {
        auto queue = sys::CallQueue::CreateForCurrentThread();
        sys::Thread caller([&] {
            EXPECT_THROW(sys::CallOnQueue(queue, [] { throw std::runtime_error("from the call"); }),
                         std::runtime_error);
        });
        // The wait runs the call; what the call throws is not the waiting thread's.
        EXPECT_NO_THROW(caller.Join());
        sys::CallQueue::CloseCurrentThreadQueue();
    });
}

TEST(CallQueues, AClosedQueueHasNoOwnerThread) {
    // Thread identities are reused: a later thread that has the identity of a queue's old
    // owner must not have the calls of that queue run directly, on itself.
    std::shared_ptr<sys::CallQueue> queue;
    std::thread::id ownerId;
    std::thread([&] {
        queue = sys::CallQueue::CreateForCurrentThread();
        ownerId = std::this_thread::get_id();
        EXPECT_TRUE(queue->IsOwnerThread());
        sys::CallQueue::CloseCurrentThreadQueue();
    }).join();
    bool reused = false;
    for (int i = 0; i < 100 && !reused; ++i) {
        std::thread([&] {
            if (std::this_thread::get_id() != ownerId) return;
            reused = true;
            EXPECT_FALSE(queue->IsOwnerThread());
            bool ran = false;
            EXPECT_FALSE(sys::CallOnQueue(queue, [&] { ran = true; }));
            EXPECT_FALSE(ran);
        }).join();
    }
    if (!reused) GTEST_SKIP() << "no later thread had the old owner's identity";
}

namespace {

// The calling thread's own queue for the length of a case, closed at its end even when the
// case fails half-way.
struct OwnQueue {
    std::shared_ptr<sys::CallQueue> queue = sys::CallQueue::CreateForCurrentThread();
    ~OwnQueue() { sys::CallQueue::CloseCurrentThreadQueue(); }
    void Post(std::function<void()> run) { queue->Post({std::move(run), {}, nullptr}); }
};

}  // namespace

TEST(CallQueues, AServicingPassRunsOnlyTheCallsQueuedWhenItBegan) {
    // A pass that ran what is queued while it runs would never give an event loop its turn
    // back under a stream of calls; a call queued meanwhile wakes the loop again instead.
    OwnQueue own;
    std::atomic<int> wakes{0};
    own.queue->SetWakeHook([&] { ++wakes; });
    int ran = 0;
    std::function<void()> requeue = [&] {
        if (++ran < 1000) own.Post(requeue);
    };
    own.Post(requeue);
    own.Post([&] { ++ran; });
    EXPECT_EQ(own.queue->Service(), 2u);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(own.queue->Pending(), 1u) << "the call queued during the pass waits for the next one";
    EXPECT_EQ(wakes, 3) << "every call queued woke the loop";
}

TEST(CallQueues, WaitsOfTheOwnerEndAtTheirTimeOutWhileCallsKeepComing) {
    // Each queued call takes a millisecond and queues the next, so the queue is never empty:
    // a wait must still end at its time-out (and a lock once it is free), running calls
    // meanwhile. The stream stops on its own after a few seconds, so a wait that ignores its
    // deadline shows as a long one rather than a hang.
    WithinTimeLimit([] {
        OwnQueue own;
        int ran = 0;
        std::function<void()> next = [&] {
            std::this_thread::sleep_for(1ms);
            if (++ran < 4000) own.Post(next);
        };
        own.Post(next);
        sys::Event never;
        sys::CriticalSection lock;
        struct Case {
            const char* name;
            std::function<void()> wait;
        };
        const Case cases[] = {
            {"Sleep(50)", [] { sys::Sleep(50); }},
            {"Event::Wait(50)", [&] { EXPECT_EQ(never.Wait(50), sys::WaitResult::Timeout); }},
            {"WaitAny(50)", [&] { EXPECT_EQ(sys::WaitAny({&never}, 50), -1); }},
            {"a lock held for 50 ms", [&] {
                 std::promise<void> held;
                 std::thread holder([&] {
                     sys::CriticalSectionGuard g(lock);
                     held.set_value();
                     std::this_thread::sleep_for(50ms);
                 });
                 held.get_future().wait();
                 lock.Enter();
                 lock.Leave();
                 holder.join();
             }},
        };
        for (const auto& c : cases) {
            const int before = ran;
            const auto start = std::chrono::steady_clock::now();
            c.wait();
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, 1s) << c.name;
            EXPECT_GT(ran, before) << c.name << " ran no queued call";
        }
    });
}

TEST(CallQueues, RemovingTheWakeHookWaitsForACallOfItStillRunning) {
    // The hook runs on the posting thread. Whoever removes it (or closes the queue) may
    // destroy what the hook uses as soon as that returns, so it returns only once no call of
    // the hook is running.
    WithinTimeLimit([] {
        for (const bool byClosing : {false, true}) {
            OwnQueue own;
            std::promise<void> entered, gate;
            std::shared_future<void> open = gate.get_future().share();
            std::atomic<bool> hookReturned{false};
            own.queue->SetWakeHook([&] {
                entered.set_value();
                open.wait();
                hookReturned = true;
            });
            std::thread poster([&] { own.Post([] {}); });
            entered.get_future().wait();
            std::thread opener([&] {
                std::this_thread::sleep_for(50ms);
                gate.set_value();
            });
            if (byClosing)
                sys::CallQueue::CloseCurrentThreadQueue();
            else
                own.queue->SetWakeHook(nullptr);
            EXPECT_TRUE(hookReturned) << (byClosing ? "closing the queue" : "removing the hook")
                                      << " returned while the hook still ran";
            poster.join();
            opener.join();
        }

        // A hook that removes itself waits for the other threads' calls of it, not for its own.
        OwnQueue own;
        std::promise<void> firstIn, gate;
        std::shared_future<void> open = gate.get_future().share();
        std::atomic<int> calls{0};
        std::atomic<bool> firstReturned{false}, removed{false};
        own.queue->SetWakeHook([&] {
            if (++calls == 1) {
                firstIn.set_value();
                open.wait();
                firstReturned = true;
                return;
            }
            own.queue->SetWakeHook(nullptr);
            EXPECT_TRUE(firstReturned) << "the hook was removed while another call of it ran";
            removed = true;
        });
        std::thread first([&] { own.Post([] {}); });
        firstIn.get_future().wait();
        std::thread opener([&] {
            std::this_thread::sleep_for(50ms);
            gate.set_value();
        });
        std::thread([&] { own.Post([] {}); }).join();
        std::thread([&] { own.Post([] {}); }).join();   // no hook any more
        first.join();
        opener.join();
        EXPECT_TRUE(removed);
        EXPECT_EQ(calls, 2);
    });
}

TEST(CallQueues, ACallThatEndsItsOwnersQueueLeavesItAliveUntilTheServicingEnds) {
    // The thread's slot holds the last reference: the call closes the queue and drops it
    // while a servicing pass (run directly, or by a wait) is still using it.
    for (const bool byWaiting : {false, true}) {
        std::weak_ptr<sys::CallQueue> weak;
        bool droppedRan = false;
        {
            auto queue = sys::CallQueue::CreateForCurrentThread();
            weak = queue;
            queue->Post({[] { sys::CallQueue::CloseCurrentThreadQueue(); }, {}, nullptr});
            queue->Post({[&] { droppedRan = true; }, {}, nullptr});
        }
        if (byWaiting)
            sys::Sleep(10);
        else
            sys::CallQueue::Current()->Service();
        EXPECT_EQ(sys::CallQueue::Current(), nullptr);
        EXPECT_FALSE(droppedRan) << "a call queued behind the close is dropped";
        EXPECT_TRUE(weak.expired()) << "the queue is freed once its servicing ends";
    }
}
