// The seam below libusb: the few USB operations our components make (open a device, control,
// bulk and interrupt transfers), behind an interface so that tests run them on a scripted fake
// device (usb/fake_usb.h). No USB device is needed by any test.
//
// Every backend comes from CreateBackend: the libusb one, unless a test installed a factory.
// The factory is process-wide (this library is shared), so a component server loaded by the
// runtime gets the test's fake too.
//
// Codes: 0 or a count of bytes for success, a negative Error otherwise (libusb's values).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace usb {

enum Error : int {
    Ok = 0,
    ErrorIo = -1,
    InvalidParam = -2,
    Access = -3,
    NoDevice = -4,      // the device went away (or was never opened)
    NotFound = -5,      // no such device present
    Busy = -6,
    Timeout = -7,
    Overflow = -8,
    Pipe = -9,          // the endpoint stalled, or the device refused a control request
    Interrupted = -10,
    NoMem = -11,
    NotSupported = -12,
    Other = -99,
};

// A short name of a code, for traces ("timeout", "no device", ...).
const char* ErrorName(int code);

// Which device to open.
struct DeviceSelector {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    unsigned index = 0;            // the index-th present device with these identifiers, from 0
    int interfaceNumber = -1;      // claimed while open when >= 0 (needed for bulk and interrupt)
};

// Control request types the components use.
inline constexpr std::uint8_t kVendorDeviceIn = 0xC0;    // vendor request, device to host
inline constexpr std::uint8_t kVendorDeviceOut = 0x40;   // vendor request, host to device

// One open device. Transfers on different endpoints may run on different threads at once;
// Open and Close are not to be called while a transfer runs.
class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // Opens the selected device: 0, NotFound, Access, Busy or another code.
    virtual int Open(const DeviceSelector& selector) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // A control transfer. With bit 7 of requestType set it reads up to `length` bytes into
    // `data`, else it writes `length` bytes from it. The bytes moved, or a negative code.
    virtual int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                        unsigned timeoutMs) = 0;
    // A bulk or interrupt transfer on `endpoint` (bit 7 set: IN). 0 or a negative code;
    // `transferred` receives the bytes moved (Timeout may come with some bytes moved).
    virtual int Bulk(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                     unsigned timeoutMs) = 0;
    virtual int Interrupt(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred,
                          unsigned timeoutMs) = 0;
};

using BackendFactory = std::function<std::unique_ptr<UsbBackend>()>;

// A new, closed backend: libusb's, or what the installed factory makes.
std::unique_ptr<UsbBackend> CreateBackend();
// Installs a factory for the whole process; an empty function restores libusb.
void SetBackendFactoryForTesting(BackendFactory factory);

}  // namespace usb
