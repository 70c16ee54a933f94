/*
 * Holds a file name and a folder for clients, converting BSTR to ANSI text when they are set and
 * the name back when it is read. The event log use taken in FinalConstruct is given back in
 * FinalRelease.
 */
#include "Editor7716.h"

#include "Classes.h"
#include "TextHelpers.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks {

HRESULT CreateEditor7716(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CEditor7716>(outer, riid, ppv);
}

HRESULT CEditor7716::FinalConstruct() {
    XCREATE_LOG(m_eventLog);
    return S_OK;
}

void CEditor7716::FinalRelease() { XRELEASE_LOG(m_eventLog); }

HRESULT CEditor7716::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(this, [&] { GiveAnsiAsBstr(m_fileName, pVal); });
}

HRESULT CEditor7716::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_fileName = AnsiFromBstr(newVal); });
}

HRESULT CEditor7716::put_EditSection(LONG) { return E_NOTIMPL; }

HRESULT CEditor7716::put_Directory(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_directory = AnsiFromBstr(newVal); });
}

// The refusal is returned through the frame, whereas put_EditSection answers directly without
// entering it.
HRESULT CEditor7716::Edit(ICable*) {
    return QuorvelError::MethodFrame(this, [] { return E_NOTIMPL; });
}

}  // namespace formatworks
