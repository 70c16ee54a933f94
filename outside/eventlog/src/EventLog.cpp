/*
 * Turns each logging call into one Entry and hands it to the instance's sink, provided the
 * instance's switch is on. The four log methods differ only in what they pass to Write, where the
 * switch, the text conversion and the lock are handled. The dispatch tables at the end offer the
 * same methods by name and number.
 */
#include "EventLog.h"

#include <mutex>

#include "com/bstr.h"

namespace quillet {


HRESULT CEventLog::LogError(LONG instanceId, BSTR text) { return Write(Severity::Error, instanceId, 0, text); }
HRESULT CEventLog::LogWarning(LONG instanceId, BSTR text) { return Write(Severity::Warning, instanceId, 0, text); }
HRESULT CEventLog::LogMessage(LONG instanceId, BSTR text) { return Write(Severity::Message, instanceId, 0, text); }
HRESULT CEventLog::LogEvent(LONG eventNumber, LONG category, BSTR text) {
    // The event number takes the place that the instance identifier has in the other entries.
    return Write(Severity::Event, eventNumber, category, text);
}

HRESULT CEventLog::get_UseCentralizedLog(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = m_centralized.load() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CEventLog::put_UseCentralizedLog(VARIANT_BOOL newVal) {
    // Any value but VARIANT_FALSE switches on, and the getter then gives VARIANT_TRUE: 1 put in
    // reads back as -1.
    m_centralized.store(newVal != VARIANT_FALSE);
    return S_OK;
}

HRESULT CEventLog::Write(Severity severity, LONG id, LONG category, BSTR text) {
    try {
        // Until centralised logging is switched on the instance has nowhere to write.
        if (!m_centralized.load()) return S_OK;
        // A null BSTR counts as an empty text. Converting before the lock is taken keeps the
        // locked part to the sink's write.
        Entry e{severity, id, category, com::Utf16ToUtf8(text ? std::u16string_view(text, SysStringLen(text))
                                                              : std::u16string_view())};
        // Lines of one instance keep their call order.
        std::lock_guard<sys::CriticalSection> hold(ObjectLock());
        return m_sink.Write(e);
    } catch (...) {
        // Exceptions must not cross a COM interface, so they become a result code.
        return E_UNEXPECTED;
    }
}

}  // namespace quillet

const com::DispatchTable& DispatchTableFor(IEventLog*) {
    static const com::DispatchTable t{
        com::Method<&IEventLog::LogError>(u"LogError", 1),
        com::Method<&IEventLog::LogWarning>(u"LogWarning", 2),
        com::Method<&IEventLog::LogMessage>(u"LogMessage", 3),
        com::Method<&IEventLog::LogEvent>(u"LogEvent", 4),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(ICentralizedEventLog*) {
    // Getter and setter share number 1 because they are one property.
    static const com::DispatchTable t{
        com::Get<&ICentralizedEventLog::get_UseCentralizedLog>(u"UseCentralizedLog", 1),
        com::Put<&ICentralizedEventLog::put_UseCentralizedLog>(u"UseCentralizedLog", 1),
    };
    return t;
}
