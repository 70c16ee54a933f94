/*
 * Opens a serial or USB link, hands the caller a transport over a started engine, and keeps the
 * one configuration the configurator remembers. Both Open methods check and clear the out pointer,
 * open a channel and pass it to Serve, which starts the engine before MakeTransport wraps it.
 * Guarded turns an exception on that path into an HRESULT, so none crosses the interface.
 */
#include "Links.h"

#include <mutex>
#include <new>

#include "LinkTransport.h"
#include "SerialChannel.h"
#include "UsbChannel.h"
#include "registry/serialports.h"

namespace links {

namespace {

// Starts an engine over an opened channel and hands out its transport.
HRESULT Serve(std::unique_ptr<Channel> channel, bool serial, ILinkTransport** transport) {
    auto engine = std::make_shared<LinkEngine>(std::move(channel));
    HRESULT hr = engine->Start();
    if (SUCCEEDED(hr)) hr = MakeTransport(engine, serial, transport);
    // Covers a failed Start as well as a failed MakeTransport.
    if (FAILED(hr)) engine->Close();
    return hr;
}

template <class F>
HRESULT Guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace

HRESULT CSerialLink::Open(LONG comPort, LONG speedIndex, ILinkTransport** transport) {
    if (!transport) return E_POINTER;
    *transport = nullptr;
    // Speed index 3 gives 9600, while 4 gives 0 and ends in E_INVALIDARG before any device is
    // looked up.
    const unsigned bps = SpeedOfIndex(speedIndex);
    if (comPort < 1 || comPort > static_cast<LONG>(reg::kMaxComPort) || !bps) return E_INVALIDARG;
    return Guarded([&] {
        std::string device;
        if (reg::SerialPortDevice(static_cast<unsigned>(comPort), device) != reg::Ok) return LINK_E_NODEVICE;
        auto channel = std::make_unique<SerialChannel>();
        if (HRESULT hr = channel->Open(device, bps); FAILED(hr)) return hr;
        return Serve(std::move(channel), true, transport);
    });
}

HRESULT CUsbLink::Open(ULONG moduleAddress, ILinkTransport** transport) {
    if (!transport) return E_POINTER;
    *transport = nullptr;
    return Guarded([&] {
        auto channel = std::make_unique<UsbChannel>();
        if (HRESULT hr = channel->Open(moduleAddress); FAILED(hr)) return hr;
        return Serve(std::move(channel), false, transport);
    });
}

HRESULT CLinkConfigurator::Configure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) {
    const Configuration c{number, {flag1, flag2, flag3, flag4}};
    for (ULONG f : c.flags)
        if (f > 1) return E_INVALIDARG;
    std::lock_guard<sys::CriticalSection> hold(ObjectLock());
    // A second Configure is refused even with equal values, until a matching Unconfigure has
    // succeeded.
    if (m_configured) return E_UNEXPECTED;
    m_configuration = c;
    m_configured = true;
    return S_OK;
}

HRESULT CLinkConfigurator::Unconfigure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) {
    const Configuration c{number, {flag1, flag2, flag3, flag4}};
    std::lock_guard<sys::CriticalSection> hold(ObjectLock());
    if (!m_configured) return S_FALSE;
    // The number and all four flags must match; a mismatch leaves the configuration in force.
    if (!(c == m_configuration)) return E_INVALIDARG;
    m_configured = false;
    return S_OK;
}

}  // namespace links
