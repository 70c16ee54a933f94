// A serial line under the framing: a terminal device opened raw 8N1 without flow control,
// exclusively, waited on with poll() and two eventfds (one wakes the reader, one ends every
// wait when the transport closes); never a terminal read time-out.
#pragma once

#include <atomic>
#include <string>

#include "LinkEngine.h"
#include "system/filelock.h"

namespace links {

class SerialChannel final : public Channel {
public:
    ~SerialChannel() override;

    // Opens `device` at `bitsPerSecond` (9600, 57600 or 115200). S_OK; LINK_E_NODEVICE (missing,
    // or not a terminal), LINK_E_BUSY (another holder), E_ACCESSDENIED, E_FAIL.
    HRESULT Open(const std::string& device, unsigned bitsPerSecond);

    HRESULT Write(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) override;
    int Read(std::uint8_t* buffer, std::size_t size, int& stream, int timeoutMs) override;
    void Wake() override;
    void BeginClose() override;
    void Close() override;
    unsigned BitsPerSecond() const override { return m_bps.load(); }
    HRESULT SetSpeed(unsigned bitsPerSecond) override;

private:
    HRESULT Configure(unsigned speed);

    int m_fd = -1;
    bool m_exclusive = false;   // TIOCEXCL set by this channel
    int m_wakeFd = -1;
    int m_closeFd = -1;
    sys::FileLock m_lock;
    std::atomic<unsigned> m_bps{9600};
};

// The speed of a speed index: 0 and 3 9600, 1 57600, 2 115200; 0 for any other index.
unsigned SpeedOfIndex(long speedIndex);

}  // namespace links
