/*
 * Plays a scripted USB device in memory behind the UsbBackend interface. Install puts in place a
 * factory whose backends share one FakeUsbDevice; a backend keeps just its own open flag and
 * passes its transfers to that device, which holds the script, the IN queues and the log under one
 * mutex. Handlers run with the mutex released, so they may call back into the device, for example
 * to queue a reply with PushIn. Bulk and interrupt reads sleep on a condition variable that PushIn
 * and FailAll signal.
 */
#include "usb/fake_usb.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace usb {

namespace {

// Shares ownership of the device, so a backend that outlives Uninstall still has a live device to
// close.
class FakeBackend final : public UsbBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeUsbDevice> device) : m_device(std::move(device)) {}
    ~FakeBackend() override { Close(); }

    int Open(const DeviceSelector& selector) override {
        // Gives back an earlier handle first, so that reopening does not count twice in
        // OpenHandles.
        Close();
        const int r = m_device->DoOpen(selector);
        m_open = r == Ok;
        return r;
    }
    void Close() override {
        // Only a successful open raised the handle count, so only that is undone; a Close followed
        // by the destructor lowers it once.
        if (m_open) m_device->DoClose();
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }

    int Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::uint8_t* data, std::uint16_t length, unsigned) override {
        if (!m_open) return NoDevice;
        FakeUsbDevice::Transfer t;
        t.kind = FakeUsbDevice::Transfer::Kind::Control;
        t.requestType = requestType;
        t.request = request;
        t.value = value;
        t.index = index;
        t.length = length;
        // Bytes to send are copied here so that the handler can see them; for a read, DoControl
        // fills the data afterwards.
        if (!(requestType & 0x80) && data) t.data.assign(data, data + length);
        return m_device->DoControl(std::move(t), data);
    }
    int Bulk(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred, unsigned timeoutMs) override {
        transferred = 0;
        if (!m_open) return NoDevice;
        return m_device->DoTransfer(FakeUsbDevice::Transfer::Kind::Bulk, endpoint, data, length, transferred, timeoutMs);
    }
    int Interrupt(std::uint8_t endpoint, std::uint8_t* data, int length, int& transferred, unsigned timeoutMs) override {
        transferred = 0;
        if (!m_open) return NoDevice;
        return m_device->DoTransfer(FakeUsbDevice::Transfer::Kind::Interrupt, endpoint, data, length, transferred,
                                    timeoutMs);
    }

private:
    std::shared_ptr<FakeUsbDevice> m_device;
    bool m_open = false;
};

}  // namespace

void FakeUsbDevice::Install(const std::shared_ptr<FakeUsbDevice>& device) {
    // The lambda's copy of the pointer keeps the device alive for as long as the factory stays
    // installed.
    SetBackendFactoryForTesting([device] { return std::make_unique<FakeBackend>(device); });
}

void FakeUsbDevice::Uninstall() { SetBackendFactoryForTesting({}); }

void FakeUsbDevice::SetOpenResult(int code) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_openResult = code;
}

void FakeUsbDevice::OnControl(ControlHandler handler) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_control = std::move(handler);
}

void FakeUsbDevice::OnOut(OutHandler handler) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_out = std::move(handler);
}

void FakeUsbDevice::PushIn(std::uint8_t endpoint, std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_in[endpoint].push_back(std::move(bytes));
    }
    // Wakes all waiters because reads on every endpoint share this one condition variable; waking
    // a single one might pick a read on another endpoint.
    m_inArrived.notify_all();
}

void FakeUsbDevice::FailAll(int code) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_failAll = code;
    }
    // Lets reads that are already waiting end with the code at once instead of sitting out their
    // time-out.
    m_inArrived.notify_all();
}

std::vector<FakeUsbDevice::Transfer> FakeUsbDevice::Transfers() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_transfers;
}

void FakeUsbDevice::ClearTransfers() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_transfers.clear();
}

int FakeUsbDevice::OpenCount() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_openCount;
}

int FakeUsbDevice::OpenHandles() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_openHandles;
}

DeviceSelector FakeUsbDevice::LastSelector() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lastSelector;
}

int FakeUsbDevice::DoOpen(const DeviceSelector& selector) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Stored before the failure checks, so LastSelector also shows refused opens, while OpenCount
    // counts successful ones. FailAll's code wins over SetOpenResult's.
    m_lastSelector = selector;
    if (m_failAll) return m_failAll;
    if (m_openResult) return m_openResult;
    ++m_openCount;
    ++m_openHandles;
    return Ok;
}

void FakeUsbDevice::DoClose() {
    std::lock_guard<std::mutex> hold(m_mutex);
    --m_openHandles;
}

int FakeUsbDevice::DoControl(Transfer t, std::uint8_t* data) {
    ControlHandler handler;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_failAll) {
            t.result = m_failAll;
            m_transfers.push_back(t);
            return m_failAll;
        }
        // Copied out and called without the lock: the mutex is not recursive, so a handler calling
        // PushIn would otherwise deadlock.
        handler = m_control;
    }
    std::vector<std::uint8_t> in;
    int r = handler ? handler(t, in) : Ok;
    // A non-negative handler result is replaced by the byte count. A read of length 2 whose
    // handler fills 3 bytes copies, logs and returns 2; a write returns its full length.
    if (r >= 0) {
        if (t.requestType & 0x80) {
            const std::size_t n = std::min<std::size_t>(in.size(), static_cast<std::size_t>(t.length));
            if (n && data) std::memcpy(data, in.data(), n);
            t.data.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
            r = static_cast<int>(n);
        } else {
            r = t.length;
        }
    }
    t.result = r;
    std::lock_guard<std::mutex> hold(m_mutex);
    m_transfers.push_back(std::move(t));
    return r;
}

int FakeUsbDevice::DoTransfer(Transfer::Kind kind, std::uint8_t endpoint, std::uint8_t* data, int length,
                              int& transferred, unsigned timeoutMs) {
    transferred = 0;
    Transfer t;
    t.kind = kind;
    t.endpoint = endpoint;
    t.length = length;
    if (!(endpoint & 0x80)) {
        OutHandler handler;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_failAll) return m_failAll;
            handler = m_out;
        }
        t.data.assign(data, data + length);
        int r = handler ? handler(endpoint, t.data) : Ok;
        // A refused write reports 0 bytes moved, yet it is still logged with the handler's code.
        if (r == Ok) transferred = length;
        t.result = r;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_transfers.push_back(std::move(t));
        return r;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // This reference survives the wait, during which PushIn may add other endpoints: inserting
    // into a std::map does not move its existing entries.
    auto& queue = m_in[endpoint];
    const bool ready = m_inArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [&] { return m_failAll != 0 || !queue.empty(); });
    if (m_failAll) return m_failAll;
    if (!ready) return Timeout;
    auto& front = queue.front();
    // One read never joins two entries. A 10-byte entry read with length 4 gives 4, 4 and then 2
    // bytes, and is dropped once used up; an empty entry gives one successful read of 0 bytes.
    const std::size_t n = std::min<std::size_t>(front.size(), static_cast<std::size_t>(std::max(length, 0)));
    if (n) std::memcpy(data, front.data(), n);
    t.data.assign(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty()) queue.pop_front();
    transferred = static_cast<int>(n);
    m_transfers.push_back(std::move(t));
    return Ok;
}

}  // namespace usb
