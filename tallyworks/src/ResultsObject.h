// What every results object of the server shares: its object lock and reference count
// (com::ObjectRoot), its change stamps, and its part in the central event log.
//
//   class CJobInformation : public ResultsObject, public com::DispatchImpl<IJobInformation>, ... {
//       HRESULT FinalConstruct() { return ResultsObject::Construct(); }   // hook, stamp, mark saved
//       void FinalRelease() { ResultsObject::Release(); }
//   };
#pragma once

#include "DateTime.h"
#include "com/object.h"
#include "com/oleauto.h"
#include "errorhandling/EventLogHook.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

class ResultsObject : public com::ObjectRoot {
protected:
    // The first steps of FinalConstruct: the event-log hook (which never fails the
    // construction), then mark saved, so a new object reports not modified. The stamps were
    // read from the clock when the object was made.
    HRESULT Construct() {
        m_eventLog.Take();
        m_stamps.MarkSaved();
        return S_OK;
    }
    // The last step of FinalRelease.
    void Release() { m_eventLog.Give(); }

    void Stamp() { m_stamps.Stamp(); }
    void MarkSaved() { m_stamps.MarkSaved(); }
    // -1 or 0, as IsModified answers.
    VARIANT_BOOL ModifiedFlag() const { return m_stamps.IsModified() ? VARIANT_TRUE : VARIANT_FALSE; }
    bool Modified() const { return m_stamps.IsModified(); }
    const ChangeStamps& Stamps() const { return m_stamps; }

private:
    ChangeStamps m_stamps;
    QuorvelError::EventLogUse m_eventLog;
};

// Clone of a results object: a new object of the class made in-process, filled by its own Copy
// from `self`, handed out with its only reference. A Copy that fails fails the Clone, so a
// half-filled object is never handed out as if it were whole. Runs inside the method frame.
template <class Class, class Interface>
void CloneInto(Interface* self, Interface** out) {
    com::ComObject<Class>* created = nullptr;
    XCHECK_HR(com::ComObject<Class>::CreateInstance(&created));
    const com::ComPtr<Interface> clone(static_cast<Interface*>(created));
    XCHECK_HR(clone->Copy(self));
    XCHECK_HR(clone.CopyTo(out));
}

}  // namespace tallyworks
