#include "Editor7716.h"

#include "Classes.h"
#include "errorhandling/MethodFrame.h"
#include "system/codepage.h"

namespace formatworks {

HRESULT CreateEditor7716(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditor7716>(outer, riid, ppv);
}

namespace {
// A character the code page cannot hold becomes its default character; null stores nothing.
std::string ToAnsiText(BSTR value) {
    return value ? sys::ToAnsi(std::u16string_view(value, SysStringLen(value))) : std::string();
}

void GiveAnsiText(const std::string& stored, BSTR* out) {
    XCHECK_COND(out, E_POINTER);
    *out = com::Bstr(std::u16string_view(sys::FromAnsi(stored))).Detach();
}
}  // namespace

HRESULT CEditor7716::FinalConstruct() {
    XCREATE_LOG(m_eventLog);
    return S_OK;
}

void CEditor7716::FinalRelease() { XRELEASE_LOG(m_eventLog); }

HRESULT CEditor7716::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(this, [&] { GiveAnsiText(m_fileName, pVal); });
}

HRESULT CEditor7716::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_fileName = ToAnsiText(newVal); });
}

HRESULT CEditor7716::put_EditSection(LONG) { return E_NOTIMPL; }

HRESULT CEditor7716::put_Directory(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_directory = ToAnsiText(newVal); });
}

HRESULT CEditor7716::Edit(ICable*) {
    return QuorvelError::MethodFrame(this, [] { return E_NOTIMPL; });
}

}  // namespace formatworks
