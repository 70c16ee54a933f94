#include "Reader7716.h"

#include "Classes.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CreateReader7716(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CReader7716>(outer, riid, ppv);
}

// The legacy file manager is not wired in yet: reading a legacy file is not implemented.
void CReader7716::ReadSource(ICable*) { XCHECK_HR(E_NOTIMPL); }

void CReader7716::ReadInto(ICable*) { XCHECK_HR(E_NOTIMPL); }

}  // namespace formatworks
