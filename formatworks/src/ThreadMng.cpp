#include "ThreadMng.h"

#include <utility>

namespace formatworks {

CThreadMng::~CThreadMng() {
    try {
        StopThread();
    } catch (...) {
    }
}

HRESULT CThreadMng::StartThread(com::ComPtr<IUnknown> keepAlive) {
    sys::Thread previous;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_running) return E_FAIL;
        m_running = true;   // claims the holder before the worker exists
        m_stop = 0;
        previous = std::move(m_thread);
    }
    // An earlier worker has let go of the holder; at most it is giving back its reference.
    // Joined without the holder's lock: a single-threaded apartment runs its incoming calls
    // while it waits, and one of them may ask this holder.
    previous.Join();

    std::lock_guard<std::mutex> hold(m_mutex);
    const bool started = m_thread.Start([this, keep = std::move(keepAlive)]() mutable { ThreadProc(std::move(keep)); });
    if (!started) {
        m_running = false;
        return E_FAIL;
    }
    return S_OK;
}

void CThreadMng::ThreadProc(com::ComPtr<IUnknown> keepAlive) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_workerId = std::this_thread::get_id();
    }
    try {
        m_owner.RunConversion();
    } catch (...) {
        // The body reports its own failures; nothing may end the thread abnormally.
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_workerId = std::thread::id();
        m_running = false;
    }
    // The very last act: this may destroy the reader, and this holder with it.
    keepAlive.Reset();
}

bool CThreadMng::IsRunning() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_running;
}

bool CThreadMng::IsWorkerThread() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_running && m_workerId == std::this_thread::get_id();
}

bool CThreadMng::StopRequested() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_stop != 0;
}

void CThreadMng::StopThread() {
    sys::Thread worker;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_running) m_stop = 1;
        worker = std::move(m_thread);
    }
    // Waits for the worker's end; on the worker itself the thread detaches instead.
    worker.Join();
}

}  // namespace formatworks
