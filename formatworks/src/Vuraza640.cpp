#include "Vuraza640.h"

#include "Classes.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CreateVuraza640(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CVuraza640>(outer, riid, ppv);
}

HRESULT CVuraza640::Connect(BSTR) { return E_NOTIMPL; }
HRESULT CVuraza640::ReadInfo(LONG*) { return E_NOTIMPL; }
HRESULT CVuraza640::ReadCableInfo(SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) { return E_NOTIMPL; }

void CVuraza640::ReadSource(ICable* work) {
    XCHECK_HR(work->Clear());
    XCHECK_HR(E_NOTIMPL);
}

void CVuraza640::ReadInto(ICable*) { XCHECK_HR(E_NOTIMPL); }

void CVuraza640::BeforeDroppingGivenCable(ICable* given) { XCHECK_HR(given->Clear()); }

}  // namespace formatworks
