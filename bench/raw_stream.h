// The baseline of the benchmarks that read the handheld peer over a pseudo-terminal: the peer
// writes a reply raw (unframed), back to back, at its pacing, when it receives the query 01 02
// (a scenario rule with "raw_repeat"), and the bytes are read straight off the terminal; the
// line's rate as the pseudo-terminal delivers it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "system/crc16.h"

namespace rawstream {

inline speed_t SpeedOf(int baud) { return baud == 115200 ? B115200 : baud == 57600 ? B57600 : B9600; }

// Seconds for `bytes` bytes of the stream; 0 when the terminal cannot be opened.
inline double RawStreamSeconds(const std::string& slave, int baud, std::size_t bytes) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, SpeedOf(baud));
    ::tcsetattr(fd, TCSANOW, &t);
    // A query frame (kind 2, sequence 1, payload 01 02) that starts the stream.
    std::vector<std::uint8_t> frame{0xA5, 0x5A, 0x02, 0x01, 0x02, 0x00, 0x01, 0x02};
    const std::uint16_t crc = sys::Crc16Ccitt(frame.data() + 2, 6);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    const auto start = std::chrono::steady_clock::now();
    (void)!::write(fd, frame.data(), frame.size());
    std::size_t got = 0;
    std::uint8_t buffer[4096];
    while (got < bytes) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return seconds;
}

}  // namespace rawstream
