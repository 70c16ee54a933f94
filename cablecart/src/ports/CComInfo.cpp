/*
 * Finds out which serial ports exist and can be opened by briefly opening the device mapped to
 * each name. Probe sorts a name into absent, busy or ready, CheckPort turns that into the answer
 * to one question, and EnumerateComPorts keeps the names that exist. No probe result is cached, so
 * two calls in a row may differ.
 */
#include "ports/CComInfo.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "app/DebugTrace.h"
#include "registry/serialports.h"
#include "system/filelock.h"

namespace {

enum class PortState { Absent, Busy, Ready };

// The number of "COM<n>"; 0 when the name is not one.
unsigned PortNumber(const QString& name) {
    if (!name.startsWith(QLatin1String("COM")) || name.size() < 4) return 0;
    bool ok = false;
    const unsigned n = name.mid(3).toUInt(&ok);
    // toUInt also accepts a sign or surrounding blanks, so "COM+3" is turned away here.
    for (QChar c : name.mid(3))
        if (!c.isDigit()) return 0;
    return ok ? n : 0;
}

PortState Probe(const QString& name) {
    const unsigned number = PortNumber(name);
    std::string device;
    if (number == 0 || reg::SerialPortDevice(number, device) != reg::Ok) return PortState::Absent;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied first, since later calls may overwrite it.
        const int err = errno;
        if (err == EBUSY) return PortState::Busy;
        if (err == EACCES || err == EPERM) {
            modMain::DebugTrace(name + " (" + QString::fromStdString(device) + "): " + QString::fromLocal8Bit(::strerror(err)));
            return PortState::Busy;
        }
        return PortState::Absent;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {   // not a terminal, or one without hardware (EIO)
        ::close(fd);
        return PortState::Absent;
    }
    serial_struct serial{};
    // A driver that does not answer TIOCGSERIAL is not held against the port; the lock decides
    // then.
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN) {
        ::close(fd);
        return PortState::Absent;
    }
    // The lock a serial link holds while open; closing the descriptor drops the probe's own.
    sys::FileLock lock;
    if (!lock.Attach(fd, sys::FileLock::Mode::Exclusive)) return PortState::Busy;
    return PortState::Ready;
}

}  // namespace

bool CComInfo::CheckPort(int query) const {
    const PortState state = Probe(m_name);
    if (state == PortState::Ready) return true;
    return state == PortState::Busy && query == kExists;
}

const CComInfo* CComPorts::Find(const QString& name) const {
    for (const CComInfo& port : m_ports)
        if (port.ComPortName() == name) return &port;
    return nullptr;
}

CComPorts EnumerateComPorts() {
    CComPorts ports;
    // Ports are added in rising number, so At(0) is the lowest; CSettings::LoadSettings takes its
    // default port from it.
    for (unsigned n = 1; n <= reg::kMaxComPort; ++n) {
        CComInfo info;
        info.Init(QStringLiteral("COM%1").arg(n));
        if (info.Exists()) ports.Add(info);
    }
    return ports;
}
