// The libusb backend and the backend factory.

#include "usb/usb.h"

#include <libusb.h>

#include <mutex>
#include <utility>

namespace usb {

namespace {

// Guards g_factory, which tests may replace while another thread creates a backend.
std::mutex g_factoryMutex;
BackendFactory g_factory;

// Counts and libusb's codes from -1 to -12 pass unchanged, since Error has the same values;
// anything lower becomes Other.
int FromLibusb(int r) { return r >= 0 ? r : (r >= LIBUSB_ERROR_NOT_SUPPORTED ? r : Other); }

// One libusb context per backend: backends do not share state, and a context ends with its
// device.
class LibusbBackend final : public UsbBackend {
public:
    ~LibusbBackend() override { Close(); }

    int Open(const DeviceSelector& selector) override {
        Close();
        if (int r = libusb_init(&m_context); r < 0) {
            // Keeps Close from passing libusb_exit a context that was never set up.
            m_context = nullptr;
            return FromLibusb(r);
        }
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_context, &list);
        if (n < 0) {
            Close();
            return FromLibusb(static_cast<int>(n));
        }
        int result = NotFound;
        unsigned seen = 0;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) < 0) continue;
            if (d.idVendor != selector.vendorId || d.idProduct != selector.productId) continue;
            // Counts matching devices only: with index 1 the first match is passed over and the
            // second opened. A device whose descriptor cannot be read is not counted.
            if (seen++ != selector.index) continue;
            result = FromLibusb(libusb_open(list[i], &m_handle));
            break;
        }
        // Drops the list's references to the devices; an opened handle holds its own, so its
        // device stays valid.
        libusb_free_device_list(list, 1);
        if (result == Ok && selector.interfaceNumber >= 0) {
            // Has libusb detach a kernel driver when the interface is claimed and reattach it on
            // release. The result is ignored, as the claim below decides whether Open succeeds.
            libusb_set_auto_detach_kernel_driver(m_handle, 1);
            result = FromLibusb(libusb_claim_interface(m_handle, selector.interfaceNumber));
            if (result == Ok) m_claimed = selector.interfaceNumber;
        }
        // A failed claim also closes the handle just opened, so IsOpen is true only after a
        // complete Open.
        if (result != Ok) Close();
        return result;
    }

    void Close() override {
        // The order matters: the interface is released through the open handle, and the handle is
        // closed before its context ends. Resetting the fields makes a second Close harmless.
        if (m_handle) {
            if (m_claimed >= 0) libusb_release_interface(m_handle, m_claimed);
            libusb_close(m_handle);
        }
        m_handle = nullptr;
        m_claimed = -1;
        if (m_context) libusb_exit(m_context);
        m_context = nullptr;
    }

    bool IsOpen() const override { return m_handle != nullptr; }

    int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::uint8_t* data, std::uint16_t length, unsigned timeoutMs) override {
        if (!m_handle) return NoDevice;
        // Unlike the bulk and interrupt calls, this one returns the number of bytes moved, which
        // FromLibusb leaves as it is.
        return FromLibusb(libusb_control_transfer(m_handle, requestType, request, value, index, data, length, timeoutMs));
    }

    int Bulk(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred, unsigned timeoutMs) override {
        transferred = 0;
        if (!m_handle) return NoDevice;
        return FromLibusb(libusb_bulk_transfer(m_handle, endpoint, data, length, &transferred, timeoutMs));
    }

    int Interrupt(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred, unsigned timeoutMs) override {
        transferred = 0;
        if (!m_handle) return NoDevice;
        return FromLibusb(libusb_interrupt_transfer(m_handle, endpoint, data, length, &transferred, timeoutMs));
    }

private:
    libusb_context* m_context = nullptr;
    libusb_device_handle* m_handle = nullptr;
    int m_claimed = -1;
};

}  // namespace

const char* ErrorName(int code) {
    switch (code) {
    case Ok: return "ok";
    case ErrorIo: return "input/output error";
    case InvalidParam: return "invalid parameter";
    case Access: return "access denied";
    case NoDevice: return "no device";
    case NotFound: return "not found";
    case Busy: return "busy";
    case Timeout: return "timeout";
    case Overflow: return "overflow";
    case Pipe: return "pipe error";
    case Interrupted: return "interrupted";
    case NoMem: return "out of memory";
    case NotSupported: return "not supported";
    // Positive values are byte counts, so 12 reads as "ok"; an unlisted negative code gives "other
    // error", as Other does.
    default: return code > 0 ? "ok" : "other error";
    }
}

std::unique_ptr<UsbBackend> CreateBackend() {
    BackendFactory factory;
    {
        std::lock_guard<std::mutex> hold(g_factoryMutex);
        // Copied so that the factory runs without the lock and may itself call CreateBackend or
        // replace the factory.
        factory = g_factory;
    }
    if (factory) return factory();
    return std::make_unique<LibusbBackend>();
}

void SetBackendFactoryForTesting(BackendFactory factory) {
    std::lock_guard<std::mutex> hold(g_factoryMutex);
    // Affects later CreateBackend calls only; backends already made stay as they are.
    g_factory = std::move(factory);
}

}  // namespace usb
