/*
 * Turns the raw bytes of the debug buffer into lines of decimal numbers and saves them as one text
 * file. Append can be called repeatedly with slices of any length, and the text grows in memory
 * across the calls. WriteTo then hands the whole text to an atomic write and turns a failure into
 * a DescribedError carrying a Windows HRESULT. Nothing reaches the disk before WriteTo.
 */
#include "BisweepDebugFile.h"

#include <cerrno>
#include <charconv>

#include "DriverError.h"
#include "com/bstr.h"
#include "system/files.h"

namespace probedrive {

namespace {

// The Windows file error a failed write stands for.
HRESULT FileErrorOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return E_ACCESSDENIED;
        case ENOENT:
        case ENOTDIR: return HRESULT_FROM_WIN32(3);    // ERROR_PATH_NOT_FOUND
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return HRESULT_FROM_WIN32(112);    // ERROR_DISK_FULL
        case EROFS: return HRESULT_FROM_WIN32(19);     // ERROR_WRITE_PROTECT
        case ENAMETOOLONG: return HRESULT_FROM_WIN32(206);   // ERROR_FILENAME_EXCED_RANGE
        case EISDIR: return HRESULT_FROM_WIN32(123);   // ERROR_INVALID_NAME
        default: return HRESULT_FROM_WIN32(29);        // ERROR_WRITE_FAULT
    }
}

}  // namespace

void BisweepDebugText::Append(const std::vector<std::uint8_t>& bytes) {
    // Eleven characters a value is the most needed: ten digits for 4294967295 and one separator.
    m_text.reserve(m_text.size() + bytes.size() / 4 * 11);
    std::size_t at = 0;
    auto take = [&](const std::uint8_t* b) {
        const std::uint32_t value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        char digits[10];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_text.append(digits, end);
        ++m_values;
        m_text.push_back(m_columns > 0 && m_values % static_cast<std::uint64_t>(m_columns) == 0 ? '\n' : '\t');
    };
    // Finishes the value the last slice cut. Slices of 6 and 2 bytes give one value and 2 pending
    // bytes, then the second value. If this slice is too short to finish it, at reaches the end
    // and the steps below add nothing.
    while (!m_pending.empty() && at < bytes.size()) {
        m_pending.push_back(bytes[at++]);
        if (m_pending.size() == 4) {
            take(m_pending.data());
            m_pending.clear();
        }
    }
    for (; at + 4 <= bytes.size(); at += 4) take(bytes.data() + at);
    m_pending.insert(m_pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
}

void BisweepDebugText::WriteTo(const std::string& name) const {
    const std::string path = sys::NormalizePath(name);
    const int error = sys::WriteFileAtomic(path, m_text, 0644);
    if (error == 0) return;
    const std::string text = "The Bisweep debug file \"" + path + "\" could not be written: " + sys::FileErrorText(error) + ".";
    throw DescribedError(FileErrorOf(error), com::Utf8ToUtf16(text));
}

}  // namespace probedrive
