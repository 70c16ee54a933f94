// The thread holder of a reader: at most one worker thread at a time, which runs the owner's
// conversion body.
//
// The holder counts as running from a successful StartThread until the worker has returned
// from the body and let go of the holder; Convert checks it before it takes the reader's lock,
// so a second conversion is refused at once instead of waiting for the first. The worker is
// told apart from every other thread by its thread id (IsWorkerThread), never by IsRunning,
// which is already true on the caller before the worker starts.
//
// The worker keeps its reader alive: StartThread is handed a reference on the reader's object,
// which the worker gives back as its very last act, after it has let go of the holder. So a
// client's last release never waits for a worker, and a reader whose last reference the worker
// gives back is destroyed on the worker, whose thread then detaches instead of joining itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "com/ptr.h"
#include "com/unknown.h"
#include "system/thread.h"

namespace formatworks {

// What a worker runs: the reader's conversion body.
class CThreadMngOwner {
public:
    virtual void RunConversion() = 0;

protected:
    ~CThreadMngOwner() = default;
};

class CThreadMng {
public:
    explicit CThreadMng(CThreadMngOwner& owner) : m_owner(owner) {}
    // StopThread, letting no failure out.
    virtual ~CThreadMng();
    CThreadMng(const CThreadMng&) = delete;
    CThreadMng& operator=(const CThreadMng&) = delete;

    // E_FAIL while a worker exists, or when no thread could be made; otherwise clears the stop
    // flag and starts a worker that runs the owner's RunConversion and then gives back
    // `keepAlive` (a reference on the owner's object) as its last act. S_OK once started.
    HRESULT StartThread(com::ComPtr<IUnknown> keepAlive);
    // True from a successful StartThread until the worker has returned from RunConversion.
    bool IsRunning() const;
    // True on the worker thread while it runs for this holder.
    bool IsWorkerThread() const;
    // When a worker exists: sets the stop flag and waits for the worker's end (on the worker
    // itself it only sets the flag). Nothing reads the stop flag: a stop waits for the end of
    // the conversion.
    void StopThread();
    bool StopRequested() const;

private:
    void ThreadProc(com::ComPtr<IUnknown> keepAlive);

    CThreadMngOwner& m_owner;
    mutable std::mutex m_mutex;           // guards every field below, never held while waiting
    std::int32_t m_stop = 0;
    bool m_running = false;
    std::thread::id m_workerId;           // the worker's id while it runs its body
    sys::Thread m_thread;                 // the last worker started (joined by the next start)
};

}  // namespace formatworks
