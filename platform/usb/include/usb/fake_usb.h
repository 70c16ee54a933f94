// A scripted USB device for tests: every backend made while it is installed opens it. It
// records every transfer in order, answers control requests through a handler, hands the bytes
// of OUT transfers to a handler (which may queue replies) and serves IN transfers from queues.
//
//   auto dev = std::make_shared<usb::FakeUsbDevice>();
//   dev->OnControl([](const usb::FakeUsbDevice::Transfer& t, std::vector<std::uint8_t>& in) {
//       in = {0x35, 0x13};   // what a read returns
//       return usb::Ok;      // or a negative code
//   });
//   usb::FakeUsbDevice::Install(dev);   // usb::CreateBackend() now opens `dev`
//   ...
//   usb::FakeUsbDevice::Uninstall();
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "usb/usb.h"

namespace usb {

class FakeUsbDevice {
public:
    struct Transfer {
        enum class Kind { Control, Bulk, Interrupt };
        Kind kind = Kind::Control;
        std::uint8_t requestType = 0;   // control
        std::uint8_t request = 0;
        std::uint16_t value = 0;
        std::uint16_t index = 0;
        std::uint8_t endpoint = 0;      // bulk and interrupt
        int length = 0;                 // the length asked for
        std::vector<std::uint8_t> data; // OUT: the bytes sent; IN: the bytes returned
        int result = 0;                 // what the transfer returned
    };

    // For a control transfer: fills `in` for a read (cut to the length asked) and returns 0
    // or a negative code. Without a handler, reads return no bytes and writes succeed.
    using ControlHandler = std::function<int(const Transfer& request, std::vector<std::uint8_t>& in)>;
    // For a bulk or interrupt OUT transfer: the bytes sent; returns 0 or a negative code.
    using OutHandler = std::function<int(std::uint8_t endpoint, const std::vector<std::uint8_t>& out)>;

    // Makes usb::CreateBackend() open this device until Uninstall.
    static void Install(const std::shared_ptr<FakeUsbDevice>& device);
    static void Uninstall();

    // Open answers `code` (NotFound: no such device present); 0 by default.
    void SetOpenResult(int code);
    void OnControl(ControlHandler handler);
    void OnOut(OutHandler handler);
    // Queues the bytes for one IN transfer on `endpoint` (bit 7 set). An IN transfer waits up
    // to its time-out for queued bytes, takes at most its length of the first entry (the rest
    // stays queued) and records itself only when it moved bytes.
    void PushIn(std::uint8_t endpoint, std::vector<std::uint8_t> bytes);
    // Every later transfer and open fails with `code` (NoDevice: unplugged); 0 restores.
    void FailAll(int code);

    std::vector<Transfer> Transfers() const;
    void ClearTransfers();
    int OpenCount() const;
    int OpenHandles() const;   // backends open on this device now
    DeviceSelector LastSelector() const;

    // Used by the fake backend.
    int DoOpen(const DeviceSelector& selector);
    void DoClose();
    int DoControl(Transfer t, std::uint8_t* data);
    int DoTransfer(Transfer::Kind kind, std::uint8_t endpoint, std::uint8_t* data, int length,
                   int& transferred, unsigned timeoutMs);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_inArrived;
    ControlHandler m_control;
    OutHandler m_out;
    std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> m_in;
    std::vector<Transfer> m_transfers;
    DeviceSelector m_lastSelector;
    int m_openResult = 0;
    int m_failAll = 0;
    int m_openCount = 0;
    int m_openHandles = 0;
};

}  // namespace usb
