// The project's CRC-16: published check values and values of a bit-by-bit Python computation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/crc16.h"

namespace {

TEST(Crc16Ccitt, PublishedAndIndependentValues) {
    std::vector<std::uint8_t> all(256);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    const struct {
        const char* name;
        // A string with its own length, so that the four zero bytes count as data and do not end
        // the text.
        std::string bytes;
        std::uint16_t crc;
    } cases[] = {
        {"catalogue check value", "123456789", 0x29B1},
        {"nothing", "", 0xFFFF},
        {"one letter", "A", 0xB915},
        {"zero bytes", std::string(4, '\0'), 0x84C0},
        {"all ones", std::string(4, '\xFF'), 0x1D0F},
        {"every byte value", std::string(all.begin(), all.end()), 0x3FBD},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::Crc16Ccitt(c.bytes.data(), c.bytes.size()), c.crc) << c.name;
}

TEST(Crc16Ccitt, TakenInPiecesGivesTheWhole) {
    const std::string s = "123456789";
    // Both ends are included: at cut 0 the first piece is empty and at cut 9 the second, so an
    // empty piece must hand on the CRC it was given.
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
        const std::uint16_t first = sys::Crc16Ccitt(s.data(), cut);
        EXPECT_EQ(sys::Crc16Ccitt(s.data() + cut, s.size() - cut, first), 0x29B1) << cut;
    }
}

}  // namespace
