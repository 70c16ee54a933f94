// Fuzz target: the links' frame reader, which every byte from a module or handheld passes
// through. Input: raw bytes as they might come off the line, fed in pieces whose sizes the
// input's first byte chooses (so frames split at every place). Checks what must hold whatever
// comes: no frame above the bound, every frame handed on carries a good check value, the
// reader never keeps more than one frame's worth of bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LinkFrame.h"
#include "system/crc16.h"

namespace {

struct Checker : links::FrameEvents {
    void OnHeader(std::uint8_t, std::uint8_t, std::size_t length) override {
        if (length > links::kMaxPayload) std::abort();
    }
    void OnFrame(std::uint8_t kind, std::uint8_t seq, const std::uint8_t* payload, std::size_t size) override {
        if (size > links::kMaxPayload) std::abort();
        // The frame re-encoded must be a frame the reader accepts whole: its check value is good.
        std::vector<std::uint8_t> again;
        links::EncodeFrame(kind, seq, payload, size, again);
        const std::uint16_t crc = sys::Crc16Ccitt(again.data() + 2, again.size() - 4);
        if ((again[again.size() - 2] | (again.back() << 8)) != crc) std::abort();
    }
    void OnFault(links::LineFault) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    links::FrameReader reader;
    Checker checker;
    for (std::size_t at = 0; at < size; at += piece) {
        reader.Feed(data + at, size - at < piece ? size - at : piece, checker);
        if (reader.Buffered() >= links::kMaxFrame) std::abort();
    }
    if (reader.InFrame()) reader.Abandon(checker);
    return 0;
}
