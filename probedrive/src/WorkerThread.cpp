/*
 * Starts, queries and stops one reusable thread; the mutex guards the thread handle, and Stop
 * joins outside it so that an ending task can still call IsRunning.
 */
#include "WorkerThread.h"

namespace probedrive {

HRESULT WorkerThread::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.Running()) return E_FAIL;
    if (m_thread.Joinable()) m_thread.Join();   // a finished task: its thread ends at once
    m_stopRequested = false;
    return m_thread.Start(m_task) ? S_OK : E_FAIL;
}

bool WorkerThread::IsRunning() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread.Running();
}

void WorkerThread::Stop() {
    // Set before taking the lock, so the task can see it while Stop waits.
    m_stopRequested = true;
    sys::Thread finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.Joinable()) return;
        if (m_thread.IsCurrent()) {
            m_thread.Join();   // detaches
            return;
        }
        finished = std::move(m_thread);
    }
    finished.Join();
}

}  // namespace probedrive
