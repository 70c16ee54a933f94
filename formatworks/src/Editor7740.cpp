#include "Editor7740.h"

#include <string>

#include "Classes.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"

namespace formatworks {

HRESULT CreateEditor7740(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditor7740>(outer, riid, ppv);
}

HRESULT CEditor7740::FinalConstruct() {
    XCREATE_LOG(m_eventLog);
    return S_OK;
}

void CEditor7740::FinalRelease() { XRELEASE_LOG(m_eventLog); }

HRESULT CEditor7740::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(this, [&] { XCHECK_HR(QuorvelError::GetAnsiText(m_fileName, pVal)); });
}

HRESULT CEditor7740::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_fileName = com::Bstr::Copy(newVal); });
}

HRESULT CEditor7740::put_EditSection(LONG) { return E_NOTIMPL; }

HRESULT CEditor7740::put_Directory(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_directory = com::Bstr::Copy(newVal); });
}

HRESULT CEditor7740::Edit(ICable* pICable) {
    return QuorvelError::MethodFrame(this, [&] {
        std::u16string path(m_directory.View());
        path += m_fileName.View();
        com::ComPtr<ITesselBypass> bypass;
        XCHECK_HR(com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf()));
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
