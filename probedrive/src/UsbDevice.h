// The test module's USB device as the driver's vendor requests reach it (the link itself goes
// through the USB link component). It is opened at its first request, so an instrument that
// never asks (the simulator, the handheld on a serial port) never touches USB.
//
// Results are those the connection expects: 0 for success, 4000 when the request failed (no
// device, or the device refused it), 1020 for a read into a buffer smaller than the length
// asked (nothing is sent).
#pragma once

#include <cstdint>
#include <memory>

#include "usb/usb.h"

namespace probedrive {

// The module's USB identifiers (docs/link-framing.md).
inline constexpr std::uint16_t kModuleVendorId = 0x1209;
inline constexpr std::uint16_t kModuleProductId = 0x0001;

inline constexpr std::uint32_t kUsbRequestFailed = 4000;
inline constexpr std::uint32_t kUsbBufferTooSmall = 1020;

class UsbDevice {
public:
    UsbDevice() = default;
    virtual ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // Vendor request (host to device) carrying the two bytes a and b.
    std::uint32_t VendorWrite(std::uint16_t value, std::uint8_t request, std::uint8_t a, std::uint8_t b);
    // Vendor request (device to host) of up to `length` bytes into `buffer` (of `capacity`
    // bytes); `length` receives the bytes read.
    std::uint32_t VendorRead(std::uint16_t value, std::uint8_t request, std::uint8_t* buffer, std::size_t capacity,
                             std::uint32_t& length);

private:
    bool EnsureOpen();
    std::unique_ptr<usb::UsbBackend> m_backend;
    bool m_tried = false;
};

}  // namespace probedrive
