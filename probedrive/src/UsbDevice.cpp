/*
 * Sends vendor control requests to the module, opening the device on first use. Both request
 * methods go through EnsureOpen and translate the backend's result into the driver's codes. The
 * backend is owned here and closed by the destructor.
 */
#include "UsbDevice.h"

namespace probedrive {

namespace {
// A vendor request is a few bytes on the control pipe; a device that needs longer is not well.
constexpr unsigned kRequestTimeoutMs = 1000;
}  // namespace

UsbDevice::~UsbDevice() {
    if (m_backend && m_backend->IsOpen()) m_backend->Close();
}

bool UsbDevice::EnsureOpen() {
    if (!m_tried) {
        // Set before the attempt, so a failed open is not repeated: later requests on this object
        // fail at once.
        m_tried = true;
        m_backend = usb::CreateBackend();
        usb::DeviceSelector selector;
        selector.vendorId = kModuleVendorId;
        selector.productId = kModuleProductId;
        if (m_backend && m_backend->Open(selector) != usb::Ok) m_backend.reset();
    }
    return m_backend && m_backend->IsOpen();
}

std::uint32_t UsbDevice::VendorWrite(std::uint16_t value, std::uint8_t request, std::uint8_t a, std::uint8_t b) {
    if (!EnsureOpen()) return kUsbRequestFailed;
    std::uint8_t data[2] = {a, b};
    const int result = m_backend->Control(usb::kVendorDeviceOut, request, value, 0, data, 2, kRequestTimeoutMs);
    // A transfer of fewer than both bytes counts as failed.
    return result == 2 ? 0 : kUsbRequestFailed;
}

std::uint32_t UsbDevice::VendorRead(std::uint16_t value, std::uint8_t request, std::uint8_t* buffer,
                                    std::size_t capacity, std::uint32_t& length) {
    // Checked before the device is opened, and length keeps its value. The 0xFFFF bound protects
    // the 16-bit cast below.
    if (!buffer || capacity < length || length > 0xFFFF) return kUsbBufferTooSmall;
    if (!EnsureOpen()) {
        length = 0;
        return kUsbRequestFailed;
    }
    const int result = m_backend->Control(usb::kVendorDeviceIn, request, value, 0, buffer,
                                          static_cast<std::uint16_t>(length), kRequestTimeoutMs);
    if (result < 0) {
        length = 0;
        return kUsbRequestFailed;
    }
    // A short or empty read is a success; the caller must use the updated length.
    length = static_cast<std::uint32_t>(result);
    return 0;
}

}  // namespace probedrive
