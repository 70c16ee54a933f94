// A USB module under the framing, through the seam usb::UsbBackend: requests go out on the
// bulk OUT endpoint, answers and hello frames come on bulk IN, status frames on interrupt IN.
#pragma once

#include <atomic>
#include <memory>

#include "LinkEngine.h"
#include "usb/usb.h"

namespace links {

inline constexpr std::uint16_t kModuleVendorId = 0x1209;
inline constexpr std::uint16_t kModuleProductId = 0x0001;
inline constexpr std::uint8_t kEndpointOut = 0x01;
inline constexpr std::uint8_t kEndpointIn = 0x81;
inline constexpr std::uint8_t kEndpointStatus = 0x82;

class UsbChannel final : public Channel {
public:
    ~UsbChannel() override;

    // Opens the module chosen by byte 2 of the module address (0 and 1: the first present).
    // S_OK, LINK_E_NODEVICE, LINK_E_BUSY, E_ACCESSDENIED or E_FAIL.
    HRESULT Open(std::uint32_t moduleAddress);

    HRESULT Write(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) override;
    int Read(std::uint8_t* buffer, std::size_t size, int& stream, int timeoutMs) override;
    void Wake() override { m_wake = true; }
    void BeginClose() override { m_closing = true; }
    void Close() override;
    unsigned BitsPerSecond() const override { return 0; }
    HRESULT SetSpeed(unsigned) override { return E_NOTIMPL; }

private:
    std::unique_ptr<usb::UsbBackend> m_device;
    std::atomic<bool> m_wake{false};
    std::atomic<bool> m_closing{false};
};

}  // namespace links
