#include "SerialChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace links {

namespace {

speed_t SpeedConstant(unsigned bps) {
    switch (bps) {
    case 9600: return B9600;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool Signalled(int eventFd) {
    pollfd p{eventFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

unsigned SpeedOfIndex(long speedIndex) {
    switch (speedIndex) {
    case LINK_SPEED_9600:
    case LINK_SPEED_9600_ALT: return 9600;
    case LINK_SPEED_57600: return 57600;
    case LINK_SPEED_115200: return 115200;
    default: return 0;
    }
}

SerialChannel::~SerialChannel() { Close(); }

HRESULT SerialChannel::Configure(unsigned speed) {
    if (!::isatty(m_fd)) return LINK_E_NODEVICE;
    // The lock sits on the device's open file description (through a duplicate descriptor), so
    // it lasts until the line is closed.
    if (!m_lock.Attach(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0), sys::FileLock::Mode::Exclusive))
        return errno == EAGAIN ? LINK_E_BUSY : E_FAIL;
    if (::ioctl(m_fd, TIOCEXCL) != 0) return E_FAIL;
    m_exclusive = true;
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) return E_FAIL;
    // Raw 8N1: no echo, no line editing, no character translation, no signals; no flow control;
    // modem lines ignored. Reads are waited on with poll(), so VMIN and VTIME play no part.
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, static_cast<speed_t>(speed));
    ::cfsetospeed(&t, static_cast<speed_t>(speed));
    return ::tcsetattr(m_fd, TCSANOW, &t) == 0 ? S_OK : E_FAIL;
}

HRESULT SerialChannel::Open(const std::string& device, unsigned bitsPerSecond) {
    const speed_t speed = SpeedConstant(bitsPerSecond);
    if (speed == B0) return E_INVALIDARG;
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENXIO:
        case ENODEV: return LINK_E_NODEVICE;
        case EBUSY: return LINK_E_BUSY;
        case EACCES:
        case EPERM: return E_ACCESSDENIED;
        default: return E_FAIL;
        }
    }
    HRESULT hr = Configure(speed);
    if (SUCCEEDED(hr)) {
        ::tcflush(m_fd, TCIOFLUSH);   // nothing from before the link owned the line
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_closeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0 || m_closeFd < 0) hr = E_FAIL;
    }
    if (FAILED(hr)) {
        Close();
        return hr;
    }
    m_bps = bitsPerSecond;
    return S_OK;
}

HRESULT SerialChannel::Write(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    while (size) {
        if (Signalled(m_closeFd)) return LINK_E_CLOSED;
        const ssize_t n = ::write(m_fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return LINK_E_HANGUP;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return LINK_E_TIMEOUT;
        pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_closeFd, POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(std::min<long long>(left, 60000))) < 0 && errno != EINTR) return E_FAIL;
        if (p[0].revents & (POLLHUP | POLLERR)) return LINK_E_HANGUP;
    }
    return S_OK;
}

int SerialChannel::Read(std::uint8_t* buffer, std::size_t size, int& stream, int timeoutMs) {
    stream = 0;
    pollfd p[3] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_closeFd, POLLIN, 0}};
    const int r = ::poll(p, 3, timeoutMs);
    if (r <= 0) return 0;
    if (p[2].revents) return 0;
    if (p[1].revents) {
        std::uint64_t v;
        (void)!::read(m_wakeFd, &v, sizeof v);
    }
    if (p[0].revents & POLLIN) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return -1;   // end of file: the other side hung up
        if (errno == EAGAIN || errno == EINTR) return 0;
        return -1;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
    return 0;
}

void SerialChannel::Wake() {
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0) (void)!::write(m_wakeFd, &one, sizeof one);
}

void SerialChannel::BeginClose() {
    const std::uint64_t one = 1;
    if (m_closeFd >= 0) (void)!::write(m_closeFd, &one, sizeof one);
}

void SerialChannel::Close() {
    // The exclusive mode outlives the descriptor on some terminals (a pseudo-terminal's slave
    // keeps it while its master is open): give it back for the next opener. Only a channel that
    // set it clears it: a refused second opener must not end the first one's exclusivity.
    if (m_fd >= 0 && m_exclusive) ::ioctl(m_fd, TIOCNXCL);
    m_exclusive = false;
    m_lock.Unlock();
    CloseFd(m_fd);
    CloseFd(m_wakeFd);
    CloseFd(m_closeFd);
}

HRESULT SerialChannel::SetSpeed(unsigned bitsPerSecond) {
    const speed_t speed = SpeedConstant(bitsPerSecond);
    if (speed == B0) return E_INVALIDARG;
    termios t{};
    ::tcdrain(m_fd);
    if (::tcgetattr(m_fd, &t) != 0) return LINK_E_HANGUP;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) return LINK_E_HANGUP;
    m_bps = bitsPerSecond;
    return S_OK;
}

}  // namespace links
