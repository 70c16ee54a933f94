// Firmware files for the tests, made by outside tools in a folder of the test's own: the Intel
// HEX records by objcopy (binutils) or srec_cat (srecord), the trailer by make_firmware.py with
// Python's binascii CRC. Paths of the tools come from the build (OBJCOPY_PATH, SREC_CAT_PATH,
// OLTS_PYTHON3, MAKE_FIRMWARE_PATH).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/process.h"

namespace fwtest {

using Bytes = std::vector<std::uint8_t>;

// Runs a program with its arguments (no shell) and answers its exit code (-1: not started or
// not ended within a minute).
inline int Run(const std::string& program, const std::vector<std::string>& args) {
    int error = 0, code = -1;
    const pid_t pid = sys::StartProcess(program, args, error);
    if (pid <= 0) return -1;
    if (!sys::WaitProcess(pid, 60000, code)) return -1;
    return code;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// `size` bytes of a fixed pseudo-random series.
inline std::string RandomBytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    return data;
}

// A folder of the test's own, removed with the object.
class Folder {
public:
    Folder() {
        char dir[] = "/tmp/probedrive-firmware-XXXXXX";
        if (::mkdtemp(dir)) m_path = dir;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

    // The Intel HEX file objcopy makes of `data`.
    std::string Objcopy(const std::string& data, const std::string& name) {
        const std::string bin = *this / (name + ".bin"), hex = *this / name;
        WriteAll(bin, data);
        EXPECT_EQ(Run(OBJCOPY_PATH, {"-I", "binary", "-O", "ihex", bin, hex}), 0) << "objcopy";
        return hex;
    }
    // srec_cat's conversion of an Intel HEX file (further srec_cat options after the output).
    std::string SrecCat(const std::string& hex, const std::string& name, std::vector<std::string> options) {
        const std::string out = *this / name;
        std::vector<std::string> args = {hex, "-intel", "-o", out, "-intel"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(SREC_CAT_PATH, args), 0) << "srec_cat";
        return out;
    }
    // The firmware file of `hex` with the trailer `lines` (make_firmware.py's LINE arguments,
    // options first).
    std::string Firmware(const std::string& hex, const std::string& name, std::vector<std::string> lines) {
        const std::string out = *this / name;
        std::vector<std::string> args = {"-B", MAKE_FIRMWARE_PATH};
        std::vector<std::string> options;
        while (!lines.empty() && lines.front().rfind("--", 0) == 0) {
            args.push_back(lines.front());
            lines.erase(lines.begin());
            if (args.back() != "--lower") {
                args.push_back(lines.front());
                lines.erase(lines.begin());
            }
        }
        args.push_back(hex);
        args.push_back(out);
        args.insert(args.end(), lines.begin(), lines.end());
        EXPECT_EQ(Run(OLTS_PYTHON3, args), 0) << "make_firmware.py";
        return out;
    }

private:
    std::string m_path;
};

}  // namespace fwtest
