// A thread that runs one task at a time for its owner.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "com/types.h"
#include "system/thread.h"

namespace probedrive {

class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> task) : m_task(std::move(task)) {}
    // Stops (waits for) a running task.
    virtual ~WorkerThread() { Stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // E_FAIL when a task still runs or no thread can be made; S_OK once the task has started.
    // The task must touch nothing of its owner once its last statement may have released it.
    HRESULT Start();
    bool IsRunning();
    // Sets the stop request and waits, without a time limit, for the task to end; on the task's
    // own thread it returns at once (a thread never joins itself).
    void Stop();
    bool StopRequested() const { return m_stopRequested.load(); }

private:
    std::function<void()> m_task;
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_mutex;
    sys::Thread m_thread;
};

}  // namespace probedrive
