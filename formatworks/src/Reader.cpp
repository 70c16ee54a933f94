#include "Reader.h"

#include <cstdint>

#include "com/runtime.h"
#include "com/variant.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"

namespace formatworks {

CReader::CReader() : m_oThreadMng(*this), m_events(Identity(), this, DIID__IReaderEvents) {
    AddConnectionPoint(&m_events);
}

CReader::~CReader() = default;

HRESULT CReader::ConstructReader(EventLogPart part) {
    return QuorvelError::MethodFrameNoLock([&] {
        m_pICable = NewCable();
        if (part == EventLogPart::Taken) XCREATE_LOG(m_eventLog);
    });
}

void CReader::ReleaseReader() {
    m_oThreadMng.StopThread();
    m_pIEditor = nullptr;
    m_pICableGive = nullptr;
    m_pICable = nullptr;
    m_events.DisconnectAll();
    XRELEASE_LOG(m_eventLog);
}

com::ComPtr<ICable> CReader::NewCable() {
    com::ComPtr<ICable> cable;
    XCHECK_HR(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()));
    XCHECK_COND(cable, E_UNEXPECTED);
    return cable;
}

// ---------------------------------------------------------------------------------------
// IReader

HRESULT CReader::get_FileName(BSTR* pVal) {
    return QuorvelError::MethodFrame(this, [&] { XCHECK_HR(QuorvelError::GetAnsiText(m_bstrFileToRead, pVal)); });
}

HRESULT CReader::put_FileName(BSTR newVal) {
    return QuorvelError::MethodFrame(this, [&] {
        m_bstrFileToRead = com::Bstr::Copy(newVal);
        // A new source: the next conversion reads it.
        if (m_pICableGive) BeforeDroppingGivenCable(m_pICableGive.Get());
        m_pICableGive = nullptr;
    });
}

HRESULT CReader::put_Editor(IEditor* newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_pIEditor = newVal; });
}

HRESULT CReader::put_DataCable(ICable* newVal) {
    return QuorvelError::MethodFrame(this, [&] { m_pICableGive = newVal; });
}

HRESULT CReader::Convert(BOOL bIsAsynchronous) {
    // While a worker exists no conversion starts, with either flag: asked before the lock,
    // which the worker holds, so the refusal comes at once.
    if (m_oThreadMng.IsRunning()) return E_FAIL;
    // Only the low half of the flag counts (a VARIANT_BOOL in the classic calling convention).
    const bool asynchronous = (static_cast<std::uint32_t>(bIsAsynchronous) & 0xFFFFu) != 0;
    // Keeps the reader alive while the success event runs: a handler may release the client's
    // last reference.
    const com::ComPtr<IUnknown> self(Identity());
    const HRESULT hr = QuorvelError::MethodFrame(this, [&] {
        if (asynchronous) {
            XCHECK_HR(m_oThreadMng.StartThread(self));
        } else {
            RunConversion();
        }
    });
    if (!asynchronous && SUCCEEDED(hr)) FireConvertionCompleted(S_OK);
    return hr;
}

HRESULT CReader::Read(ICable** ppICable) {
    if (!ppICable) return E_POINTER;
    return QuorvelError::MethodFrame(this, [&] {
        com::ComPtr<ICable> cable = NewCable();
        ReadInto(cable.Get());
        *ppICable = cable.Detach();
    });
}

// ---------------------------------------------------------------------------------------
// The conversion

void CReader::ConvertCable() {
    if (!m_pICableGive) ReadSource(m_pICable.Get());
    XCHECK_COND(m_pIEditor, E_UNEXPECTED);
    ICable* const cable = m_pICableGive ? m_pICableGive.Get() : m_pICable.Get();
    XCHECK_HR(m_pIEditor->Edit(cable));
}

void CReader::RunConversion() {
    if (!m_oThreadMng.IsWorkerThread()) {
        ConvertCable();
        return;
    }
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool inApartment = SUCCEEDED(hr);
    if (inApartment) hr = QuorvelError::MethodFrame(this, [&] { ConvertCable(); });
    // A successful conversion on the worker raises nothing.
    if (FAILED(hr)) FireConvertionCompleted(hr);
    if (inApartment) CoUninitialize();
}

void CReader::FireConvertionCompleted(HRESULT hr) {
    const com::ComPtr<IUnknown> self(Identity());
    m_events.Fire(DISPID_ConvertionCompleted, {com::Variant(static_cast<LONG>(hr))});
}

void CReader::FireConnectionCompleted(HRESULT hr) {
    const com::ComPtr<IUnknown> self(Identity());
    m_events.Fire(DISPID_ConnectionCompleted, {com::Variant(static_cast<LONG>(hr))});
}

}  // namespace formatworks
