// QuilletLib: the central event log, an outside component that collects log lines from the
// programs and servers of the suite.
//
// Clients create class EventLog by class identifier (any context) and talk to it only through
// the interfaces below. An instance writes nothing until centralised logging is switched on
// (ICentralizedEventLog::put_UseCentralizedLog with TRUE); from then on each call writes one
// line, in call order, to the system log (syslog, facility user) or, when the environment
// variable OLTS_EVENTLOG_FILE holds an absolute path, appended to that file instead.
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The main interface (dual). Each write operation takes the identifier of the writing
// program instance (any value that stays the same for one run of the program) and one line of
// text; the line is written with the operation's severity.
struct IEventLog : IDispatch {
    static constexpr IID iid = com::MakeGuid("129FA7A4-AF5C-4850-9DE9-15C4CC43B27E");
    virtual HRESULT LogError(LONG instanceId, BSTR text) = 0;     // slot 7
    virtual HRESULT LogWarning(LONG instanceId, BSTR text) = 0;   // slot 8
    virtual HRESULT LogMessage(LONG instanceId, BSTR text) = 0;   // slot 9
    // An informational entry that carries an event number; `category` is written beside it
    // (the servers' error library passes 0).
    virtual HRESULT LogEvent(LONG eventNumber, LONG category, BSTR text) = 0;   // slot 10
};

// The centralised-log switch (dual): UseCentralizedLog is FALSE for a new instance.
struct ICentralizedEventLog : IDispatch {
    static constexpr IID iid = com::MakeGuid("5C1E6CFE-2360-4D5C-88AC-96F94AE693F2");
    virtual HRESULT get_UseCentralizedLog(VARIANT_BOOL* pVal) = 0;   // slot 7
    virtual HRESULT put_UseCentralizedLog(VARIANT_BOOL newVal) = 0;  // slot 8
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr GUID LIBID_QuilletLib = com::MakeGuid("69184167-482E-499E-87D5-8355A3E32E81");
inline constexpr CLSID CLSID_EventLog = com::MakeGuid("2C30FA71-2BAD-4943-A23A-A27001A67824");
inline constexpr const IID& IID_IEventLog = IEventLog::iid;
inline constexpr const IID& IID_ICentralizedEventLog = ICentralizedEventLog::iid;

// Registration names.
inline constexpr const char* kEventLogProgId = "QuilletLib.EventLog";
inline constexpr const char* kEventLogVersionedProgId = "QuilletLib.EventLog.1";
// The setting that sends the lines to a file instead of the system log.
inline constexpr const char* kEventLogFileVariable = "OLTS_EVENTLOG_FILE";
