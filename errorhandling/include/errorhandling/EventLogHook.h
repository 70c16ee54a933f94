// The central event-log hook: the objects of a server share one instance of the central event
// log (QuilletLib, class EventLog) for as long as at least one of them is alive.
//
//   class CCable : ... {
//       QuorvelError::EventLogUse m_eventLog;
//       HRESULT FinalConstruct() {
//           XCREATE_LOG(m_eventLog);    // first step; never fails the construction
//           ...
//       }
//       void FinalRelease() {
//           ...
//           XRELEASE_LOG(m_eventLog);   // last step
//       }
//   };
//
// The first object that takes part creates the event log, asks it for its centralised-log
// interface and switches UseCentralizedLog on; the last one to give its part back releases it;
// a later first object creates a new one. When the log cannot be created or switched on, any
// reference made is released at once, the object is not counted and nothing is reported: the
// next object tries again. An object that was not counted gives nothing back, so the count
// always equals the number of counted live objects, whatever failed. The count and the
// reference are changed under one lock.
#pragma once

#include <functional>

#include "com/ptr.h"
#include "com/types.h"
#include "eventlog/eventlog.h"
#include "system/sync.h"

namespace QuorvelError {

class EventLogHook {
public:
    // Creates an event log (the default: CoCreateInstance of CLSID_EventLog, any context).
    using Creator = std::function<HRESULT(IEventLog** out)>;

    // The hook of the server this library is compiled into.
    static EventLogHook& Instance();

    // Counts one object; the first creates and switches on the log. False when the object is
    // not counted (the log could not be set up). Never throws.
    bool Take() noexcept;
    // Gives back the count of an object that was counted; the last releases the log.
    void Give() noexcept;

    LONG Count() const;
    // The event log while it is held (null otherwise).
    com::ComPtr<IEventLog> Current() const;

    // For tests: replaces the creator (an empty function restores the default).
    void SetCreatorForTesting(Creator creator);
    // Unload step: a reference still held is left to the end of the process (the event log's
    // own library may already have been torn down by then).
    void Abandon() noexcept;

    EventLogHook() = default;
    EventLogHook(const EventLogHook&) = delete;
    EventLogHook& operator=(const EventLogHook&) = delete;

private:
    HRESULT Create(com::ComPtr<IEventLog>& out);

    mutable sys::CriticalSection m_lock;
    LONG m_count = 0;
    com::ComPtr<IEventLog> m_log;
    Creator m_creator;
};

// One object's part in the count: taken in FinalConstruct, given back in FinalRelease (or when
// the object is destroyed, if FinalRelease did not).
class EventLogUse {
public:
    EventLogUse() = default;
    ~EventLogUse() { Give(); }
    EventLogUse(const EventLogUse&) = delete;
    EventLogUse& operator=(const EventLogUse&) = delete;

    void Take() noexcept {
        if (!m_counted) m_counted = EventLogHook::Instance().Take();
    }
    void Give() noexcept {
        if (m_counted) {
            m_counted = false;
            EventLogHook::Instance().Give();
        }
    }
    bool Counted() const noexcept { return m_counted; }

private:
    bool m_counted = false;
};

}  // namespace QuorvelError

#define XCREATE_LOG(use) (use).Take()
#define XRELEASE_LOG(use) (use).Give()
