/*
 * Passes the driver's InitCompleted event on to the reader through a sink whose handler shares a
 * Link with the subscriber. Subscribe makes both, Detach cuts the link, and Unsubscribe also
 * disconnects the sink.
 */
#include "ProbedriveSubscriber.h"

#include <mutex>

#include "com/connection.h"
#include "com/object.h"
#include "com/variant.h"
#include "probedrive/probedrive.h"

namespace formatworks {

// Both pointers are uncounted and guarded by the mutex. Shared ownership keeps the link valid for
// a handler that outlives the subscriber.
struct CProbedriveSubscriber::Link {
    std::mutex mutex;
    CConnectionNotify* reader = nullptr;   // null once detached
    IUnknown* identity = nullptr;
};

namespace {

// InitCompleted's argument, the driver's HRESULT.
bool ResultArgument(const DISPPARAMS& params, LONG& hr) {
    if (params.cArgs != 1 || !params.rgvarg) return false;
    com::Variant value;
    // Follows a by-reference argument to its value, so the tests below see a plain type.
    if (FAILED(VariantCopyInd(&value, &params.rgvarg[0]))) return false;
    // Read directly, because VariantChangeType does not convert VT_ERROR.
    if (value.vt == VT_ERROR) {
        hr = value.scode;
        return true;
    }
    if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return false;
    hr = value.lVal;
    return true;
}

}  // namespace

HRESULT CProbedriveSubscriber::Subscribe(IUnknown* driver, CConnectionNotify& reader, IUnknown* readerIdentity) {
    Detach();
    auto link = std::make_shared<Link>();
    link->reader = &reader;
    link->identity = readerIdentity;
    // Free-threaded: the driver calls it directly on the thread that raises the event.
    com::ComPtr<com::EventSink> sink = com::EventSink::Create(DIID__IProbedriveEvents, /*freeThreaded=*/true);
    sink->On(DISPID_InitCompleted, [link](DISPPARAMS& params) -> HRESULT {
        LONG hr = S_OK;
        if (!ResultArgument(params, hr)) return DISP_E_TYPEMISMATCH;
        CConnectionNotify* reader = nullptr;
        IUnknown* identity = nullptr;
        {
            std::lock_guard<std::mutex> hold(link->mutex);
            if (!link->reader) return S_OK;
            if (!com::AddRefIfAlive(link->identity)) {
                link->reader = nullptr;   // being destroyed: nothing reaches it any more
                return S_OK;
            }
            // Copied out so that the mutex is free during the raise: a client handler that leads
            // to Detach on this thread would otherwise lock it twice.
            reader = link->reader;
            identity = link->identity;
        }
        // Given back last: this may be the reader's final release.
        const auto keep = com::ComPtr<IUnknown>::Attach(identity);
        reader->NotifyConnectionCompleted(hr);
        return S_OK;
    });
    DWORD cookie = 0;
    const HRESULT hr = com::ConnectSink(driver, sink.Get(), DIID__IProbedriveEvents, &cookie);
    if (FAILED(hr)) {
        std::lock_guard<std::mutex> hold(link->mutex);
        link->reader = nullptr;
        return hr;
    }
    // Kept only after success, yet the handler has its own copy, so an event raised during
    // ConnectSink already reaches the reader.
    m_link = std::move(link);
    m_cookie = cookie;
    return S_OK;
}

void CProbedriveSubscriber::Detach() {
    // The link and cookie stay after a Detach, so Unsubscribe can still disconnect later.
    if (!m_link) return;
    std::lock_guard<std::mutex> hold(m_link->mutex);
    m_link->reader = nullptr;
}

void CProbedriveSubscriber::Unsubscribe(IUnknown* driver) {
    Detach();
    if (m_cookie != kNoCookie && driver) com::DisconnectSink(driver, DIID__IProbedriveEvents, m_cookie);
    m_cookie = kNoCookie;
    m_link.reset();
}

}  // namespace formatworks
