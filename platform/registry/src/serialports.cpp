/*
 * Turns a port number into a device path and checks what is there. The user's registry value is
 * taken first and must be an absolute path; without one the fixed table gives the name. Either way
 * the path then has to lead to a character device.
 */
#include "registry/serialports.h"

#include <sys/stat.h>

#include <cerrno>

namespace reg {

namespace {

struct TableRange {
    unsigned first, last;   // COM numbers
    const char* prefix;     // device name before its index
};

// The fixed table of docs/serial-ports.md.
constexpr TableRange kTable[] = {
    {1, 8, "/dev/ttyUSB"},
    {9, 16, "/dev/ttyACM"},
    {17, 48, "/dev/ttyS"},
};

std::string TableDevice(unsigned n) {
    for (const auto& r : kTable)
        if (n >= r.first && n <= r.last) return r.prefix + std::to_string(n - r.first);
    return {};
}

}  // namespace

Status SerialPortDevice(unsigned comNumber, std::string& devicePath) {
    devicePath.clear();
    if (comNumber < 1 || comNumber > kMaxComPort) return InvalidParameter;

    Key key;
    Value v;
    const bool mapped = Key::Open(Root::CurrentUser, kSerialPortsKey, key) == Ok &&
                        key.GetValue("COM" + std::to_string(comNumber), v) == Ok;
    if (mapped) {
        // An embedded null would cut the path short at c_str(), so the device examined would
        // differ from the text returned.
        if (v.type != ValueType::String || v.text.empty() || v.text.front() != '/' ||
            v.text.find('\0') != std::string::npos)
            return InvalidData;
        devicePath = v.text;
    } else {
        devicePath = TableDevice(comNumber);
        if (devicePath.empty()) return FileNotFound;
    }

    struct stat st {};
    // stat follows symbolic links, so a link to a character device is accepted. Failures other
    // than a missing path, such as a denied folder, give InvalidData.
    if (::stat(devicePath.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileNotFound : InvalidData;
    return S_ISCHR(st.st_mode) ? Ok : InvalidData;
}

}  // namespace reg
