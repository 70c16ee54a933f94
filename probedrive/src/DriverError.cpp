/*
 * Carries error information from the point of failure to the COM caller. A description, or what a
 * called object posted, is packed into a DriverError; ReportComError later unpacks it, fills in
 * empty texts and posts a new error object for the thread. ReportError does the same from a bare
 * HRESULT. Both reporters swallow exceptions, so the result code gets through even when no
 * information can be built.
 */
#include "DriverError.h"

#include <cstdio>

#include "com/bstr.h"
#include "com/runtime.h"
#include "probedrive/probedrive.h"

namespace probedrive {

namespace {

// An empty pointer means the error object could not be made; the reporters then post nothing.
com::ComPtr<IErrorInfo> MakeErrorInfo(const GUID& iid, std::u16string_view source, std::u16string_view description) {
    com::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create) return {};
    // The setters take writable, zero-terminated strings, which a view does not guarantee, hence
    // the copies.
    std::u16string src(source), desc(description);
    create->SetGUID(iid);
    create->SetSource(src.data());
    create->SetDescription(desc.data());
    com::ComPtr<IErrorInfo> info;
    if (FAILED(create.As(info))) return {};
    return info;
}

std::u16string ProgIdText(const CLSID& clsid) {
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
        std::u16string text(progId);
        CoTaskMemFree(progId);
        return text;
    }
    return com::GuidToU16String(clsid);
}

std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

}  // namespace

DriverError DescribedError(HRESULT hr, std::u16string_view description) {
    return DriverError(hr, MakeErrorInfo(GUID_NULL, u"", description));
}

void ThrowModuleError(std::u16string_view description) {
    throw DriverError(E_MODULE_ERROR, MakeErrorInfo(GUID_NULL, u"Probedrive", description));
}

void ThrowModuleError(std::string_view description) { ThrowModuleError(com::Utf8ToUtf16(description)); }

void ThrowCallError(HRESULT hr, IUnknown* object, const IID& iid) {
    com::ComPtr<IErrorInfo> info;
    if (object) {
        com::ComPtr<ISupportErrorInfo> support;
        if (SUCCEEDED(object->QueryInterface(ISupportErrorInfo::iid, support.ReleaseAndGetVoidAddress())) && support &&
            support->InterfaceSupportsErrorInfo(iid) == S_OK) {
            // GetErrorInfo also clears the thread's error object. It is asked only after the
            // object vouches for this interface, since the information might otherwise stem from
            // an unrelated earlier call.
            if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
        }
    }
    throw DriverError(hr, std::move(info));
}

std::u16string DescriptionOf(HRESULT hr) {
    std::string text = com::SystemMessageText(hr);
    if (text.empty()) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "Application error.  Code: %08x", static_cast<unsigned>(hr));
        text = buffer;
    }
    // The order matters: a text ending in "\r\n" loses the line feed first, which exposes the
    // carriage return to the next test.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return com::Utf8ToUtf16(text);
}

HRESULT ReportComError(const CLSID& clsid, const IID& iid, const DriverError& error) noexcept {
    const HRESULT hr = error.Code();
    try {
        com::ComPtr<IErrorInfo> posted;
        if (IErrorInfo* info = error.Info()) {
            com::Bstr source, description;
            info->GetSource(&source);
            info->GetDescription(&description);
            GUID guid{};
            info->GetGUID(&guid);
            std::u16string src = Text(source), desc = Text(description);
            // The interface follows the source: an error from DescribedError gets both here, while
            // one from ThrowModuleError has a source and so keeps its null GUID.
            if (src.empty()) {
                src = ProgIdText(clsid);
                guid = iid;
            }
            if (desc.empty()) desc = DescriptionOf(hr);
            posted = MakeErrorInfo(guid, src, desc);
        } else {
            posted = MakeErrorInfo(iid, ProgIdText(clsid), DescriptionOf(hr));
        }
        if (posted) SetErrorInfo(0, posted.Get());
    } catch (...) {
        // Without memory for the texts the failure is still returned.
    }
    return hr;
}

HRESULT ReportError(const IID& iid, HRESULT hr) noexcept {
    try {
        if (auto info = MakeErrorInfo(iid, ProgIdText(CLSID_Probedrive), DescriptionOf(hr))) SetErrorInfo(0, info.Get());
    } catch (...) {
    }
    // Returning 0 would tell the caller that the member succeeded.
    return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

}  // namespace probedrive
