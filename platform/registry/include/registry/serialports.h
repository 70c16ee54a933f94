// The one mapping from a serial port name "COM<n>" to a device, used by the serial link and by
// the port probe of the transfer program (docs/serial-ports.md).
//
// A per-user value "COM<n>" under HKEY_CURRENT_USER\Software\Quorvel\SerialPorts names the
// device; without one, a fixed table does: COM1-8 are /dev/ttyUSB0-7, COM9-16 /dev/ttyACM0-7,
// COM17-48 /dev/ttyS0-31, higher ports have no device. The device must be given by an absolute
// path and be a character device (the serial link checks that it is a terminal once open). A
// path never comes from anywhere else: callers pass only the port number.
//
// It lives here, above platform/system, because it reads the registry.
#pragma once

#include <string>
#include <string_view>

#include "registry/registry.h"

namespace reg {

inline constexpr std::string_view kSerialPortsKey = "Software\\Quorvel\\SerialPorts";
inline constexpr unsigned kMaxComPort = 255;

// The device of "COM<comNumber>". Ok when it exists as a character device. Otherwise:
// InvalidParameter for a number outside 1 to kMaxComPort; InvalidData when the registry value
// is not a text holding an absolute path, or names something that is not a character device;
// FileNotFound when the port has no device or its device does not exist. `devicePath`
// receives the device looked for (empty when there is none), also on FileNotFound.
Status SerialPortDevice(unsigned comNumber, std::string& devicePath);

}  // namespace reg
