/*
 * Carries a link's bytes to and from a USB module through a usb::UsbBackend. Open must succeed
 * before Write or Read, which use m_device without checking it. Wake and BeginClose only set
 * atomic flags and do not interrupt a transfer under way: Read looks at them at the start of each
 * round, and Write tests the closing flag between transfers.
 */
#include "UsbChannel.h"

#include <algorithm>

namespace links {

namespace {

// How long one bulk read waits before the reader looks at the status endpoint, a wake-up and
// the close again.
constexpr unsigned kAnswerPollMs = 20;
constexpr unsigned kStatusPollMs = 1;

}  // namespace

UsbChannel::~UsbChannel() { Close(); }

HRESULT UsbChannel::Open(std::uint32_t moduleAddress) {
    m_device = usb::CreateBackend();
    if (!m_device) return E_OUTOFMEMORY;
    // Address 0x00030000 gives chosen 3 and index 2; chosen 0 and 1 both give index 0.
    const unsigned chosen = (moduleAddress >> 16) & 0xFF;
    const usb::DeviceSelector selector{kModuleVendorId, kModuleProductId, chosen ? chosen - 1 : 0, 0};
    switch (m_device->Open(selector)) {
    case usb::Ok: return S_OK;
    case usb::NotFound:
    case usb::NoDevice: return LINK_E_NODEVICE;
    case usb::Busy: return LINK_E_BUSY;
    case usb::Access: return E_ACCESSDENIED;
    default: return E_FAIL;
    }
}

HRESULT UsbChannel::Write(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    std::vector<std::uint8_t> copy(data, data + size);   // the transfer takes a writable buffer
    std::size_t done = 0;
    while (done < size) {
        if (m_closing) return LINK_E_CLOSED;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return LINK_E_TIMEOUT;
        int moved = 0;
        const int r = m_device->Bulk(kEndpointOut, copy.data() + done, static_cast<int>(size - done), moved,
                                     static_cast<unsigned>(std::min<long long>(left, 60000)));
        // A timed-out transfer may have moved some bytes, so they are counted before r is judged:
        // 64 of 100 moved leaves 36 for the next round.
        done += static_cast<std::size_t>(std::max(moved, 0));
        if (r == usb::Ok || r == usb::Timeout) continue;
        return r == usb::NoDevice ? LINK_E_HANGUP : E_FAIL;
    }
    return S_OK;
}

int UsbChannel::Read(std::uint8_t* buffer, std::size_t size, int& stream, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The exchange uses up the wake-up, so several Wake calls before this point end only one
        // Read.
        if (m_closing || m_wake.exchange(false)) return 0;
        int moved = 0;
        int r = m_device->Bulk(kEndpointIn, buffer, static_cast<int>(size), moved, kAnswerPollMs);
        if (r == usb::NoDevice) return -1;
        if (moved > 0) {
            stream = 0;
            return moved;
        }
        r = m_device->Interrupt(kEndpointStatus, buffer, static_cast<int>(size), moved, kStatusPollMs);
        if (r == usb::NoDevice) return -1;
        if (moved > 0) {
            stream = 1;
            return moved;
        }
        // Tested after both endpoints, so a timeout of 0 still makes one full round; a negative
        // one sets no time limit.
        if (timeoutMs >= 0 && Clock::now() >= until) return 0;
    }
}

void UsbChannel::Close() {
    if (m_device) m_device->Close();
}

}  // namespace links
