// Fuzz target of the firmware file check: the Intel HEX records, then the trailer. A text is
// either taken whole or refused with one of the three codes of the check; what a taken text
// yields stays within its bounds. The sanitizers catch any read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace probedrive;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FirmwareTrailer trailer;
    const HRESULT hr = CheckFirmwareImage(text, trailer);
    if (hr == S_OK) {
        std::size_t trailerStart = 0;
        if (CheckHexRecords(text, trailerStart) != S_OK || trailerStart > size) __builtin_trap();
        // The records end with the end-of-file record (its digits in either case).
        if (trailerStart < 13) __builtin_trap();
        const std::string_view eof = text.substr(trailerStart - 13, 13);
        for (std::size_t i = 0; i < eof.size(); ++i) {
            const char c = eof[i] >= 'a' && eof[i] <= 'f' ? static_cast<char>(eof[i] - 'a' + 'A') : eof[i];
            if (c != ":00000001FF\r\n"[i]) __builtin_trap();
        }
        if (trailer.V.size() > 15 || trailer.N.size() > 9 || trailer.O.size() > 11) __builtin_trap();
        for (const std::string* byte : {&trailer.I, &trailer.C, &trailer.M, &trailer.B})
            if (byte->size() > 3) __builtin_trap();
    } else if (hr != E_FIRMWARE_MALFORMED && hr != E_FIRMWARE_CHECKSUM && hr != E_FIRMWARE_UNKNOWN_KEY) {
        __builtin_trap();
    }
    return 0;
}
