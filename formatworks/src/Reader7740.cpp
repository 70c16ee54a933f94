#include "Reader7740.h"

#include "Classes.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CreateReader7740(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CReader7740>(outer, riid, ppv);
}

void CReader7740::ReadSource(ICable* work) {
    XCHECK_HR(work->Clear());
    ReadFile(work);
}

void CReader7740::ReadInto(ICable* fresh) { ReadFile(fresh); }

void CReader7740::ReadFile(ICable* cable) {
    com::ComPtr<ITesselBypass> bypass;
    XCHECK_HR(com::CreateInstance(CLSID_TesselBypass, bypass.ReleaseAndGetAddressOf()));
    // A name never set is read as the empty name, which no file has.
    const com::Bstr name = m_bstrFileToRead.IsNull() ? com::Bstr(u"") : m_bstrFileToRead;
    XCHECK_HR(bypass->ReadData(name, com::Bstr(u"OLTS7740"), cable, VARIANT_TRUE));
    // Releasing the TesselBypass ends its lock on the file.
}

}  // namespace formatworks
