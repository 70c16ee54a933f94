// The field codec: each kind's bytes, the readers' bounds, the frames' limits, the masks.
// Float bytes come from Python: struct.pack('<f', value).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "probedrive_commands/FieldCodec.h"

namespace probedrive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the frame into a plain vector, so that a whole frame can be compared with a literal list
// of bytes.
Bytes Of(const GrowableCommandFrame& frame) {
    return Bytes(frame.Bytes().begin(), frame.Bytes().end());
}

TEST(FieldCodec, EachWriterAppendsItsKindLowByteFirst) {
    const std::uint8_t listBytes[] = {0x01, 0x02};
    // The eight values all differ, so two words written in the wrong order would show. The year
    // 2004 is 0x07D4 and goes out as D4 07.
    const SYSTEMTIME date{2004, 5, 2, 11, 13, 14, 15, 16};
    struct Case {
        const char* name;
        std::function<void(GrowableCommandFrame&)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"u8 keeps the low 8 bits", [](auto& f) { AppendByte(f, static_cast<std::uint8_t>(0x1234)); }, {0x34}},
        {"u16", [](auto& f) { AppendWord(f, 0x0102); }, {0x02, 0x01}},
        {"u32", [](auto& f) { AppendDword(f, 0x01020304u); }, {0x04, 0x03, 0x02, 0x01}},
        {"f32 0.001", [](auto& f) { AppendFloat(f, 0.001f); }, {0x6F, 0x12, 0x83, 0x3A}},
        {"f32 1.55e-6", [](auto& f) { AppendFloat(f, 1.55e-6f); }, {0x98, 0x09, 0xD0, 0x35}},
        {"text", [](auto& f) { AppendString(f, "AB"); }, {0x41, 0x42, 0x00}},
        {"empty text is one 0 byte", [](auto& f) { AppendString(f, ""); }, {0x00}},
        {"text is cut at its first 0 byte",
         [](auto& f) { AppendString(f, std::string_view("A\0B", 3)); }, {0x41, 0x00}},
        {"list", [&](auto& f) { AppendCountedBytes(f, listBytes); }, {0x02, 0x00, 0x01, 0x02}},
        {"empty list is its count", [](auto& f) { AppendCountedBytes(f, {}); }, {0x00, 0x00}},
        {"date as eight words", [&](auto& f) { AppendDate(f, date); },
         {0xD4, 0x07, 5, 0, 2, 0, 11, 0, 13, 0, 14, 0, 15, 0, 16, 0}},
    };
    for (const Case& c : cases) {
        // A fresh frame for each case keeps the expected bytes free of what an earlier writer
        // appended.
        GrowableCommandFrame frame;
        c.write(frame);
        EXPECT_EQ(Of(frame), c.expected) << c.name;
    }
}

TEST(FieldCodec, AListOfMoreThan65535BytesIsRefusedAndNothingAppended) {
    // One byte more than the 16-bit count in front of a list can express.
    const std::vector<std::uint8_t> big(65536, 0xAA);
    GrowableCommandFrame frame;
    try {
        AppendCountedBytes(frame, big);
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
    // The length has to be checked before the count is written; otherwise two stray bytes would
    // remain in the frame.
    EXPECT_EQ(frame.Size(), 0u);
    AppendCountedBytes(frame, ByteSpan(big).first(65535));
    // The largest list passes: 2 count bytes and 65535 bytes of content. The growable frame is not
    // held to the 1000 bytes of a CommandFrame.
    EXPECT_EQ(frame.Size(), 65537u);
}

TEST(FieldCodec, ReadersMoveTheCursorPastWhatTheyConsumed) {
    // A text of three letters followed by further fields: the cursor lands after its 0 byte.
    const Bytes reply = {'A', 'B', 'C', 0, 0x34, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x6F, 0x12, 0x83, 0x3A};
    std::uint32_t cursor = 0;
    // Starts with other content to show that the reader replaces the text and does not append to
    // it.
    std::string text = "old";
    ReadString(reply, cursor, text);
    EXPECT_EQ(text, "ABC");
    EXPECT_EQ(cursor, 4u);
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    float f = 0;
    ReadByte(reply, cursor, b);
    ReadWord(reply, cursor, w);
    ReadDword(reply, cursor, d);
    ReadFloat(reply, cursor, f);
    EXPECT_EQ(b, 0x34);
    EXPECT_EQ(w, 0x0102);
    EXPECT_EQ(d, 0x01020304u);
    EXPECT_EQ(f, 0.001f);
    // The cursor goes from 4 to 5, 7, 11 and 15, which is the whole reply.
    EXPECT_EQ(cursor, reply.size());
}

TEST(FieldCodec, AReceivedListOfEightBytesDecodesAsTwoFloats) {
    const Bytes reply = {0x08, 0x00, 0x98, 0x09, 0xD0, 0x35, 0x00, 0x00, 0x80, 0x3F, 0xEE};
    std::uint32_t cursor = 0;
    // The three old bytes must be gone after the read, since the list is cleared before it is
    // filled.
    GrowableCommandFrame list(Bytes{9, 9, 9});
    ReadCountedBytes(reply, cursor, list);
    // Two count bytes and eight content bytes; the trailing 0xEE belongs to no field and stays
    // unread.
    EXPECT_EQ(cursor, 10u);
    ASSERT_EQ(list.Size(), 8u);
    // The list holds the content without its count, so decoding starts at 0 with a cursor of its
    // own.
    std::uint32_t at = 0;
    float first = 0, second = 0;
    ReadFloat(list, at, first);
    ReadFloat(list, at, second);
    EXPECT_EQ(first, 1.55e-6f);
    EXPECT_EQ(second, 1.0f);
    // Widening to double keeps the rounding of the single-precision value, so the result is not
    // the double nearest to 1.55e-6.
    EXPECT_EQ(static_cast<double>(first), 1.5499999790336005e-06);
}

// Each reader given one byte fewer than its field: it fails, and neither the destination nor
// the cursor moves.
TEST(FieldCodec, AReaderNeverPassesTheBytesReceived) {
    struct Case {
        const char* name;
        Bytes reply;
        std::function<void(ByteSpan, std::uint32_t&)> read;
    };
    // Every destination starts with a recognisable value, so that a partial write by a failing
    // reader would be seen below.
    std::uint8_t b = 7;
    std::uint16_t w = 7;
    std::uint32_t d = 7;
    float f = 7;
    std::string text = "kept";
    GrowableCommandFrame list(Bytes{7});
    SYSTEMTIME date{7, 7, 7, 7, 7, 7, 7, 7};
    const Case cases[] = {
        {"u8 at the end", {}, [&](ByteSpan r, std::uint32_t& c) { ReadByte(r, c, b); }},
        {"u16 of one byte", {1}, [&](ByteSpan r, std::uint32_t& c) { ReadWord(r, c, w); }},
        {"u32 of three bytes", {1, 2, 3}, [&](ByteSpan r, std::uint32_t& c) { ReadDword(r, c, d); }},
        {"f32 of three bytes", {1, 2, 3}, [&](ByteSpan r, std::uint32_t& c) { ReadFloat(r, c, f); }},
        {"text without its 0 byte", {'A', 'B'}, [&](ByteSpan r, std::uint32_t& c) { ReadString(r, c, text); }},
        {"text at the end", {}, [&](ByteSpan r, std::uint32_t& c) { ReadString(r, c, text); }},
        {"list count of one byte", {3}, [&](ByteSpan r, std::uint32_t& c) { ReadCountedBytes(r, c, list); }},
        {"list count past the end", {3, 0, 1, 2}, [&](ByteSpan r, std::uint32_t& c) { ReadCountedBytes(r, c, list); }},
        {"date of fifteen bytes", Bytes(15, 1), [&](ByteSpan r, std::uint32_t& c) { ReadDate(r, c, date); }},
    };
    for (const Case& c : cases) {
        std::uint32_t cursor = 0;
        try {
            c.read(c.reply, cursor);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CommandError& e) {
            EXPECT_EQ(e.Error(), kModuleErrorHResult) << c.name;
        }
        // The case with a list count past the end matters most here: its two count bytes are
        // readable, yet the caller's cursor must not keep that progress.
        EXPECT_EQ(cursor, 0u) << c.name;
    }
    EXPECT_EQ(b, 7);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(d, 7u);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(Of(list), Bytes{7});
    EXPECT_EQ(date.wYear, 7);

    // A cursor already past the bytes (a caller's mistake) reads nothing either.
    std::uint32_t cursor = 5;
    // The cursor lies beyond both bytes, so a check that only subtracted it from the size would
    // wrap around and let the read through.
    EXPECT_THROW(ReadByte(Bytes{1, 2}, cursor, b), CommandError);
}

TEST(CommandFrame, HoldsAtMostOneThousandBytes) {
    CommandFrame frame;
    EXPECT_EQ(frame.Size(), 0u);
    for (int i = 0; i < 1000; ++i) frame.Append(static_cast<std::uint8_t>(i));
    // Only the low byte of each number is stored: 999 is 0x3E7, so the last position holds 0xE7.
    EXPECT_EQ(frame.ByteAt(999), static_cast<std::uint8_t>(999));
    EXPECT_THROW(frame.Append(0), CommandError);
    // The refused byte must not have been counted.
    EXPECT_EQ(frame.Size(), 1000u);
    EXPECT_THROW(frame.SetSize(1001), CommandError);
    frame.SetSize(3);
    // Position 3 was filled earlier, but the limit is the current size and not what the array once
    // held.
    EXPECT_THROW(frame.ByteAt(3), CommandError);
    frame.Clear();
    EXPECT_EQ(frame.Bytes().size(), 0u);
}

TEST(ChannelMask, OneBitPerChannelIdAndNoneOutsideZeroToFifteen) {
    struct Case {
        std::int16_t id;
        std::uint16_t mask;
    };
    // Ids outside 0 to 15 give an empty mask instead of a shift by an invalid amount; -32768 is
    // the lowest value an id can take. The named channels show their ids through their bits:
    // 0x0004 is bit 2, 0x0020 bit 5 and 0x0100 bit 8.
    const Case cases[] = {{0, 0x0001}, {15, 0x8000}, {16, 0}, {-1, 0}, {-32768, 0},
                          {kChannelPortA, 0x0004}, {kChannelPortB, 0x0020}, {kChannelVfl, 0x0100}};
    for (const Case& c : cases) EXPECT_EQ(ChannelMask(c.id), c.mask) << c.id;

    // 0x0024 is 0x0004 + 0x0020, so exactly bits 2 and 5 are set.
    EXPECT_TRUE(TestMaskBit(0x0024, 2));
    EXPECT_TRUE(TestMaskBit(0x0024, 5));
    EXPECT_FALSE(TestMaskBit(0x0024, 3));
    EXPECT_TRUE(TestMaskBit(0x8000, 15));
    // Even with all sixteen bits set, a position outside the mask answers false.
    EXPECT_FALSE(TestMaskBit(0xFFFF, 16));
    EXPECT_FALSE(TestMaskBit(0xFFFF, -1));
}

TEST(ModuleAddress, FourNumbersOfTheInitialisationTextLowByteFirst) {
    EXPECT_EQ(ModuleAddress(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(ModuleAddress(0, 0, 1, 0), 0x00010000u);
    // Each number is cut to its low 8 bits before it is placed: 0x1FF leaves 0xFF and 0x100 leaves
    // 0, and neither spills into a neighbouring byte.
    EXPECT_EQ(ModuleAddress(0x1FF, 0, 0, 0x100), 0x000000FFu);
}

}  // namespace
}  // namespace probedrive
