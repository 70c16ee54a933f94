/*
 * Keeps one shared event log alive for as long as somebody is using it, as a counted reference.
 * The first Take creates the log and switches it to central logging, later ones only add to the
 * count, and the last Give releases it. Each successful Take therefore needs one Give, and m_lock
 * guards the count, the pointer and the creator.
 */
#include "errorhandling/EventLogHook.h"

#include <mutex>

#include "Trace.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace QuorvelError {

EventLogHook& EventLogHook::Instance() {
    // Never destroyed: objects may still be released while static objects are torn down.
    static EventLogHook* const hook = new EventLogHook();
    return *hook;
}

// Reads m_creator without locking, so the caller must already hold m_lock, as Take does.
HRESULT EventLogHook::Create(com::ComPtr<IEventLog>& out) {
    if (m_creator) return m_creator(&out);
    return CoCreateInstance(CLSID_EventLog, nullptr, CLSCTX_ALL, IID_IEventLog, out.ReleaseAndGetVoidAddress());
}

bool EventLogHook::Take() noexcept {
    try {
        std::lock_guard<sys::CriticalSection> hold(m_lock);
        if (m_count > 0) {
            ++m_count;
            return true;
        }
        com::ComPtr<IEventLog> log;
        try {
            XCHECK_HR(Create(log));
            com::ComPtr<ICentralizedEventLog> pCentralizedEventLog;
            XCHECK_HR(log.As(pCentralizedEventLog));
            XCHECK_HR(pCentralizedEventLog->put_UseCentralizedLog(VARIANT_TRUE));
        } catch (const ECOMError& e) {
            XTRACE("\nXCREATE_LOG macro failed to initialize Quillet central logging for debugging traces.%s",
                   e.what());
            return false;   // the reference made, if any, is released here
        }
        // Stored only after each step has succeeded, so a failed Take leaves the count at 0 and
        // the next one tries again.
        m_log = std::move(log);
        m_count = 1;
        return true;
    } catch (...) {
        return false;
    }
}

void EventLogHook::Give() noexcept {
    try {
        std::lock_guard<sys::CriticalSection> hold(m_lock);
        if (m_count <= 0) return;
        // Released under the lock, so that two instances are never alive at once.
        if (--m_count == 0) m_log.Reset();
    } catch (...) {
    }
}

LONG EventLogHook::Count() const {
    std::lock_guard<sys::CriticalSection> hold(m_lock);
    return m_count;
}

com::ComPtr<IEventLog> EventLogHook::Current() const {
    std::lock_guard<sys::CriticalSection> hold(m_lock);
    return m_log;
}

void EventLogHook::SetCreatorForTesting(Creator creator) {
    std::lock_guard<sys::CriticalSection> hold(m_lock);
    m_creator = std::move(creator);
}

// Gives the pointer up without releasing it. The count stays as it is, so later Give calls still
// count down.
void EventLogHook::Abandon() noexcept {
    try {
        std::lock_guard<sys::CriticalSection> hold(m_lock);
        (void)m_log.Detach();
    } catch (...) {
    }
}

}  // namespace QuorvelError
