// Writes the seed corpus of the frame reader's fuzz target, made by our own encoder:
//   link_frame_seeds <folder>
// Each seed starts with the byte that chooses the piece size, then the bytes of the line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "LinkFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a complete frame with a good check value; the damaged seeds below start from one and spoil
// it.
Bytes Frame(std::uint8_t kind, std::uint8_t seq, const Bytes& payload) {
    Bytes f;
    links::EncodeFrame(kind, seq, payload.data(), payload.size(), f);
    return f;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_frame_seeds <folder>\n");
        return 2;
    }
    // 540 is 0x021C, so both length bytes of this frame are nonzero.
    Bytes fiber(540);
    for (std::size_t i = 0; i < fiber.size(); ++i) fiber[i] = static_cast<std::uint8_t>(i * 7);
    // Every payload byte equals the first sync byte, so each one looks like the possible start of
    // a frame.
    Bytes largest(links::kMaxPayload, 0xA5);
    Bytes badCheck = Frame(0x82, 3, {1, 2, 3});
    // Inverts the high byte of the check value, which is stored last, so the check cannot match.
    badCheck.back() ^= 0xFF;
    // The length bytes 01 04, low byte first, say 1025, one above the largest payload of 1024.
    const Bytes oversized = {0xA5, 0x5A, 0x82, 0x04, 0x01, 0x04, 0, 0, 0};
    Bytes truncated = Frame(0x82, 5, fiber);
    // Keeps the 6 header bytes and 94 of 540 payload bytes. The 9-byte frame joined on later is
    // too short to complete it, so the input ends inside a frame.
    truncated.resize(100);

    // The target feeds pieces of 1 + piece % 64 bytes: 0 means byte by byte, 63 means 64 at a
    // time.
    const struct {
        const char* name;
        std::uint8_t piece;
        Bytes line;
    } seeds[] = {
        {"query", 0, Frame(0x02, 1, {0x3A})},
        {"reply", 3, Frame(0x82, 1, {'A', 'B', 'v', '.', '1', 0})},
        {"status", 0, Frame(0x07, 0, {0x84})},
        {"hello", 1, Frame(0x06, 0, {})},
        {"identity", 17, Frame(0x84, 2, Bytes(127, 0x11))},
        {"version", 5, Frame(0x8A, 9, {1, 'v', '0', '.', '3'})},
        {"fiber_reply", 63, Frame(0x82, 200, fiber)},
        {"largest", 31, Frame(0x82, 255, largest)},
        {"garbage_then_frame", 2, Join({{0x00, 0x11, 0xA5, 0x00}, Frame(0x82, 1, {7})})},
        {"bad_check_then_frame", 0, Join({badCheck, Frame(0x07, 0, {0x08})})},
        {"oversized_then_frame", 4, Join({oversized, Frame(0x82, 6, {9, 9})})},
        {"truncated_then_frame", 9, Join({truncated, Frame(0x82, 6, {1})})},
        {"several", 7, Join({Frame(0x82, 1, {1}), Frame(0x07, 0, {0x84}), Frame(0x83, 2, {}), Frame(0x89, 3, {0})})},
    };
    // The folder must already exist, since fopen does not create it; seeds of the same name are
    // overwritten.
    for (const auto& s : seeds) {
        const std::string path = std::string(argv[1]) + "/" + s.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            return 1;
        }
        std::fputc(s.piece, f);
        std::fwrite(s.line.data(), 1, s.line.size(), f);
        std::fclose(f);
    }
    return 0;
}
