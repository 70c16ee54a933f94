/*
 * Writes a cable to a results file by delegating to a TesselBypass object, which Edit creates anew
 * for each call and hands the target path and the cable. The ExportJob property works outside
 * MethodFrame and touches no member.
 */
#include "Editor7740.h"

#include <string>

#include "Classes.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CreateEditor7740(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditor7740>(outer, riid, ppv);
}

HRESULT CEditor7740::FinalConstruct() {
    XCREATE_LOG(m_eventLog);
    return S_OK;
}

void CEditor7740::FinalRelease() { XRELEASE_LOG(m_eventLog); }

HRESULT CEditor7740::Edit(ICable* pICable) {
    return QuorvelError::MethodFrame(this, [&] {
        const std::u16string path = TargetPath();
        com::ComPtr<ITesselBypass> bypass;
        XCHECK_HR(com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf()));
        // Both temporary Bstr objects live until the end of this full expression, so their texts
        // stay valid throughout the call.
        XCHECK_HR(bypass->WriteData(com::Bstr(path), com::Bstr(u"OLTS7740"), pICable, VARIANT_TRUE));
        // Releasing the TesselBypass ends its lock on the file.
    });
}

HRESULT CEditor7740::get_ExportJob(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    return S_OK;
}

HRESULT CEditor7740::put_ExportJob(VARIANT_BOOL) { return S_OK; }

}  // namespace formatworks
