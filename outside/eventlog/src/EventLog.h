// Class EventLog of QuilletLib.
#pragma once

#include <atomic>

#include "EventLogSink.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "eventlog/eventlog.h"

// The member tables that serve IDispatch of the two dual interfaces.
const com::DispatchTable& DispatchTableFor(IEventLog*);
const com::DispatchTable& DispatchTableFor(ICentralizedEventLog*);

namespace quillet {

class CEventLog : public com::ObjectRoot,
                  public com::DispatchImpl<IEventLog>,
                  public com::DispatchImpl<ICentralizedEventLog>,
                  public com::SupportErrorInfoImpl<IEventLog, ICentralizedEventLog> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEventLog>, com::Iface<IDispatch, IEventLog>,
                                         com::Iface<ICentralizedEventLog>, com::Iface<ISupportErrorInfo>>;

    // The destination is the one configured when the instance is created.
    CEventLog() : m_sink(ConfiguredLogFile()) {}

    // IEventLog
    HRESULT LogError(LONG instanceId, BSTR text) override;
    HRESULT LogWarning(LONG instanceId, BSTR text) override;
    HRESULT LogMessage(LONG instanceId, BSTR text) override;
    HRESULT LogEvent(LONG eventNumber, LONG category, BSTR text) override;

    // ICentralizedEventLog
    HRESULT get_UseCentralizedLog(VARIANT_BOOL* pVal) override;
    HRESULT put_UseCentralizedLog(VARIANT_BOOL newVal) override;

private:
    HRESULT Write(Severity severity, LONG id, LONG category, BSTR text);

    Sink m_sink;
    std::atomic<bool> m_centralized{false};
};

}  // namespace quillet
