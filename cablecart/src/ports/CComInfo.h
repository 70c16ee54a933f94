// CComInfo: one serial port by its name ("COM3") and, asked anew each time, whether it exists
// and whether this program may open it now. CComPorts: the ports found at start-up, in port
// order, looked up by name.
//
// A port reaches a device only through the port mapping of platform/registry
// (reg::SerialPortDevice, docs/serial-ports.md). The probe never blocks and never keeps the
// port: it opens the device O_RDWR|O_NOCTTY|O_NONBLOCK and asks for the advisory lock that a
// serial link holds while open (released at once with the descriptor).
//   - no device, ENOENT/ENXIO/ENODEV, a terminal without hardware (tcgetattr fails, or the
//     driver reports an unknown UART), anything that is not a terminal: the port is absent;
//   - EBUSY (another opener holds the terminal exclusively) or the lock held elsewhere: the port
//     exists and is not ready;
//   - EACCES/EPERM: the port exists and is not ready; the reason is traced.
#pragma once

#include <QString>

#include <vector>

class CComInfo {
public:
    enum Query { kExists = 1, kIsReady = 2 };

    void Init(const QString& sComName) { m_name = sComName; }
    QString ComPortName() const { return m_name; }
    bool Exists() const { return CheckPort(kExists); }
    bool IsReady() const { return CheckPort(kIsReady); }

private:
    bool CheckPort(int query) const;
    QString m_name;
};

class CComPorts {
public:
    void Add(const CComInfo& port) { m_ports.push_back(port); }
    std::size_t Count() const { return m_ports.size(); }
    bool Empty() const { return m_ports.empty(); }
    const CComInfo& At(std::size_t index) const { return m_ports.at(index); }
    // The port stored under its name; null when there is none.
    const CComInfo* Find(const QString& name) const;
    auto begin() const { return m_ports.begin(); }
    auto end() const { return m_ports.end(); }

private:
    std::vector<CComInfo> m_ports;
};

// The ports "COM1" to "COM255" that exist now (held by another program or not).
CComPorts EnumerateComPorts();
