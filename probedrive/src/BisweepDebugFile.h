// The text file of the Bisweep debug buffer (IEngineering::SaveBisweepDebugDatas).
//
// Format: the buffer's bytes taken four at a time as little-endian unsigned 32-bit values, each
// written as an unsigned decimal number (no sign, no leading zeros, "0" for zero). After the
// k-th value (counting from 1) comes a line feed (LF, 0x0A) when the column count is positive
// and k is a multiple of it, else a tab (0x09). So a count of values that is not a multiple of
// the columns leaves a tab after the last value and no final line feed, and a column count of 0
// or less puts every value on one line, each followed by a tab. Example, 5 values, 2 columns:
//     "1\t2\n3\t4\n5\t"
// Bytes left over after the last whole value are not written.
//
// The file is written whole or not at all: into a temporary file in the same folder, flushed,
// then renamed over the name (sys::WriteFileAtomic). Its name is the caller's text as UTF-8,
// "\" and "/" both separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace probedrive {

class BisweepDebugText {
public:
    explicit BisweepDebugText(int columns) : m_columns(columns) {}

    // Adds the values of a slice of the buffer.
    void Append(const std::vector<std::uint8_t>& bytes);
    const std::string& Text() const { return m_text; }
    // Writes the file; a file that cannot be created or written throws a DriverError whose
    // HRESULT names the file error (access denied, path not found, disk full, ...) and whose
    // description names the file, and leaves no file behind (an earlier one stays intact).
    void WriteTo(const std::string& name) const;

private:
    int m_columns;
    std::uint64_t m_values = 0;
    std::vector<std::uint8_t> m_pending;   // the bytes of a value split between two slices
    std::string m_text;
};

}  // namespace probedrive
