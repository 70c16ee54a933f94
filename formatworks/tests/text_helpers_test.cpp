// The small text and value helpers: one character replaced by a text, and the two marker
// patterns, told apart by their bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "TextHelpers.h"

namespace {

TEST(ReplaceCharByString, Cases) {
    // The expected column fixes the contract: the character must be exactly one byte long, and any
    // other length gives an empty result, not the text unchanged. So "a,b" with ",," becomes "".
    // The text is scanned once, which keeps a replacement that holds the character from growing
    // without end.
    const struct {
        const char* name;
        std::string text, character, replacement, expected;
    } cases[] = {
        {"commas to semicolons", "a,b,c", ",", ";", "a;b;c"},
        {"an empty replacement removes", "a,b,c", ",", "", "abc"},
        {"a longer replacement", ",x,", ",", "<>", "<>x<>"},
        {"nothing to replace", "abc", ",", ";", "abc"},
        {"an empty text", "", ",", ";", ""},
        {"a character of two gives nothing", "a,b", ",,", ";", ""},
        {"an empty character gives nothing", "a,b", "", ";", ""},
        {"a replacement holding the character is not replaced again", "a,b", ",", ",,", "a,,b"},
        {"bytes above 127 are bytes", "caf\xc3\xa9\n", "\n", " ", "caf\xc3\xa9 "},
        {"a NUL character", std::string("a\0b", 3), std::string(1, '\0'), "-", "a-b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatworks::ReplaceCharByString(c.text, c.character, c.replacement), c.expected) << c.name;
    }
}

TEST(Markers, AreTheResultsModelsPatternsBitForBit) {
    // Both start at 0, so a marker function that wrote nothing would fail the bit comparison
    // below.
    double invalid = 0, notMeasured = 0;
    formatworks::InvalidValueMarker(&invalid);
    formatworks::NotMeasuredMarker(&notMeasured);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(invalid), 0xFFF8000000000001ull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(notMeasured), 0xFFF8000500000001ull);
    // Both are NaNs: only their bits tell them apart.
    EXPECT_FALSE(invalid == invalid);
    EXPECT_FALSE(notMeasured == notMeasured);
    // The integers are compared because a NaN is unequal even to itself: EXPECT_NE on the two
    // doubles would pass for identical markers too.
    EXPECT_NE(std::bit_cast<std::uint64_t>(invalid), std::bit_cast<std::uint64_t>(notMeasured));
}

}  // namespace
