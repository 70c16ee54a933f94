// The command builders: golden frames, reply decoding, and the failures of frames and replies.
// Float bytes come from Python (struct.pack('<f', value)); days of the week from Python's
// datetime (2004-05-11 is a Tuesday, 2005-05-11 a Wednesday).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "probedrive_commands/Commands.h"
#include "probedrive_commands/RecordingLink.h"

namespace probedrive {
namespace {

using testing::Bytes;
using testing::RecordingLink;

// Joins byte strings in order, so that an expected frame can be written as its code, its arguments
// and the named float constants below.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Single-precision floats as they travel, low byte first: 1000.0f is 0x447A0000 and becomes 00 00
// 7A 44.
const Bytes kF1000 = {0x00, 0x00, 0x7A, 0x44};
const Bytes kF2000 = {0x00, 0x00, 0xFA, 0x44};
const Bytes kFHalf = {0x00, 0x00, 0x00, 0x3F};
const Bytes kFOne = {0x00, 0x00, 0x80, 0x3F};
const Bytes kFZero = {0x00, 0x00, 0x00, 0x00};
const Bytes kF1310nm = {0x42, 0xD3, 0xAF, 0x35};  // 1.31e-6
const Bytes kF14682 = {0xFA, 0xED, 0xBB, 0x3F};   // 1.4682

// The 16 bytes of a date at midnight: year, month, day of the week and day as words, then four
// zero words for the time. Only the year needs its high byte; the other values stay below 256.
Bytes DateWords(std::uint16_t year, std::uint16_t month, std::uint16_t dayOfWeek, std::uint16_t day) {
    return {static_cast<std::uint8_t>(year), static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(month), 0,
            static_cast<std::uint8_t>(dayOfWeek), 0, static_cast<std::uint8_t>(day), 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Compares the complete frame of each builder with bytes written out by hand, so a change in a
// code, an argument's width or the argument order is caught. Editing an expected frame to match
// new output would defeat this. The commands here expect no reply.
TEST(Commands, GoldenFrames) {
    const std::uint8_t i2cData[] = {0x01, 0x02};
    // Nine pairs of zeros. A pair takes one byte and a four-byte float, so the table adds 9 * 5 =
    // 45 bytes to the frame.
    std::array<std::pair<std::uint8_t, float>, 9> digits{};
    struct Case {
        const char* name;
        std::function<void(ModuleLink&)> send;
        Bytes expected;
    };
    const Case cases[] = {
        {"keyboard key 15", [](auto& l) { CmdKeyboardKey(l, 15); }, {0xFB, 0x98, 0x0F, 0x00}},
        {"beeper on both places, 3 cycles",
         [](auto& l) { CmdActivateBeeper(l, 3, 1000.0f, 2000.0f, 0.5f, 0.5f, 3); },
         Concat({{0xA6, 0x03}, kF1000, kF2000, kFHalf, kFHalf, {0x03, 0x00}})},
        {"ORL zero measurement parameters",
         [](auto& l) { CmdSetOrlParameters(l, 0x0018, 1.31e-6f, 0.0f, 1.0f); },
         Concat({{0xB0, 0x18, 0x00}, kF1310nm, kFZero, kFOne})},
        {"fiber type of port B", [](auto& l) { CmdSetFiberType(l, 0x0002, 2); }, {0xFF, 0x69, 0x02, 0x00, 0x02}},
        {"save the lasers 1 and 3 of port A", [](auto& l) { CmdSaveSourceLaserStruct(l, 0x0004, 0x0005); },
         {0xFF, 0xFB, 0x7A, 0x04, 0x00, 0x05, 0x00}},
        {"I2C write of two bytes to channel ABC",
         [&](auto& l) { CmdCommunicateI2CChannelWrite(l, "ABC", i2cData); },
         {0xFF, 0xFE, 0x18, 0x41, 0x42, 0x43, 0x00, 0x02, 0x00, 0x01, 0x02}},
        {"electrical calibration dates of the sensor on channel 3",
         [](auto& l) {
             // Channel 3 is passed as a mask, 1 << 3 = 0x0008, which is sent as 08 00 ahead of the
             // two dates.
             CmdWrDateElecCalib(l, ChannelMask(3), SYSTEMTIME{2004, 5, 2, 11, 0, 0, 0, 0},
                                SYSTEMTIME{2005, 5, 3, 11, 0, 0, 0, 0});
         },
         Concat({{0xFF, 0x88, 0x08, 0x00}, DateWords(2004, 5, 2, 11), DateWords(2005, 5, 3, 11)})},
        {"IOR label IOR1 at index 2", [](auto& l) { CmdSetIorLabel(l, 2, "IOR1"); },
         {0xFF, 0xFB, 0xA0, 0x02, 0x49, 0x4F, 0x52, 0x31, 0x00}},
        {"empty IOR label", [](auto& l) { CmdSetIorLabel(l, 2, ""); }, {0xFF, 0xFB, 0xA0, 0x02, 0x00}},
        {"IOR label cut at its first 0 byte", [](auto& l) { CmdSetIorLabel(l, 2, std::string_view("IO\0R1", 5)); },
         {0xFF, 0xFB, 0xA0, 0x02, 0x49, 0x4F, 0x00}},
        {"IOR parameter 3 of index 1", [](auto& l) { CmdSetIorParameter(l, 1, 3, 1.4682f); },
         Concat({{0xFF, 0xFB, 0xA4, 0x01, 0x03}, kF14682})},
        {"flash size", [](auto& l) { CmdSetFlashSizeTotal(l, 1048576); }, {0xFF, 0xD4, 0x00, 0x00, 0x10, 0x00}},
        {"serial number AB", [](auto& l) { CmdSetDeviceSerialNumber(l, "AB"); }, {0xFF, 0xD0, 0x41, 0x42, 0x00}},
        {"nominal power of laser 3", [](auto& l) { CmdSetLaserPowerNominal(l, 3, 0.001f); },
         {0xFF, 0xFB, 0x6C, 0x03, 0x6F, 0x12, 0x83, 0x3A}},
        {"nominal wavelength of laser 1", [](auto& l) { CmdSetLaserWavelengthNominal(l, 1, 1.55e-6f); },
         {0xFF, 0xFB, 0x6A, 0x01, 0x98, 0x09, 0xD0, 0x35}},
        {"u8 argument keeps its low byte", [](auto& l) { CmdSetLaserType(l, static_cast<std::uint8_t>(0x1234), 1); },
         {0xFF, 0xFB, 0x68, 0x34, 0x01}},
        {"dBm digit table: two code bytes, a mask and nine pairs",
         [&](auto& l) { CmdWrAutoDigitTableDbm(l, 0x0002, digits); },
         Concat({{0xFF, 0xC0, 0x02, 0x00}, Bytes(45, 0x00)})},
        {"drive command", [](auto& l) { CmdDriveCommand(l, "A", "B", 1); }, {0xFF, 0x31, 0x41, 0x00, 0x42, 0x00, 0x01}},
        {"empty list", [](auto& l) { CmdCommunicateI2CChannelWrite(l, "", {}); }, {0xFF, 0xFE, 0x18, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // A new link for each case, so the frame under test is the first and only one recorded. No
        // reply is queued, so a builder that wrongly asked for one would throw.
        RecordingLink link;
        c.send(link);
        // Has to be an ASSERT: without a recorded frame the next lines would index an empty
        // vector.
        ASSERT_EQ(link.sent.size(), 1u) << c.name;
        EXPECT_EQ(link.sent[0].bytes, c.expected) << c.name;
        EXPECT_FALSE(link.sent[0].replyExpected) << c.name;
    }
    // Two code bytes, two mask bytes and the 45 bytes of the table.
    EXPECT_EQ(Concat({{0xFF, 0xC0, 0x02, 0x00}, Bytes(45, 0x00)}).size(), 49u);
}

TEST(Commands, GettersSendTheirArgumentsAndDecodeTheirReply) {
    RecordingLink link;

    // The debug buffer read in slices of at most 150 values: 0/150, 150/150, 300/100.
    GrowableCommandFrame slice;
    // Pairs of start and count, each sent as a 32-bit number: 300 is 0x012C and goes out as 2C 01
    // 00 00.
    const std::uint32_t slices[][2] = {{0, 150}, {150, 150}, {300, 100}};
    for (const auto& s : slices) {
        link.QueueReply({0x04, 0x00, 1, 2, 3, 4});
        CmdReadBisweepDebugData(link, s[0], s[1], slice);
    }
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[0].bytes, (Bytes{0xFF, 0xFF, 0x85, 0, 0, 0, 0, 150, 0, 0, 0}));
    EXPECT_EQ(link.sent[1].bytes, (Bytes{0xFF, 0xFF, 0x85, 150, 0, 0, 0, 150, 0, 0, 0}));
    EXPECT_EQ(link.sent[2].bytes, (Bytes{0xFF, 0xFF, 0x85, 0x2C, 0x01, 0, 0, 100, 0, 0, 0}));
    EXPECT_TRUE(link.sent[2].replyExpected);
    // The two count bytes of the reply are not part of the list. The same frame served three calls
    // and holds four bytes, so each call replaces the content of the one before.
    EXPECT_EQ(slice, GrowableCommandFrame(Bytes{1, 2, 3, 4}));

    // A single float widened back: 98 09 D0 35 is 1.5499999790336005e-06.
    link.QueueReply({0x98, 0x09, 0xD0, 0x35});
    float wavelength = 0;
    CmdGetLaserWavelengthNominal(link, 1, wavelength);
    EXPECT_EQ(link.sent.back().bytes, (Bytes{0xFF, 0xFB, 0x6B, 0x01}));
    EXPECT_EQ(static_cast<double>(wavelength), 1.5499999790336005e-06);

    // A text reply and the fields after it.
    link.QueueReply({'7', '7', '4', '0', 0x00});
    // Holds other text beforehand to show that the reply replaces it.
    std::string serial = "old";
    CmdGetDeviceSerialNumber(link, serial);
    EXPECT_EQ(serial, "7740");
    EXPECT_EQ(link.sent.back().bytes, (Bytes{0xFF, 0xD1}));

    link.QueueReply(Concat({{0x18, 0x00}, kF1310nm, kFZero, kFOne}));
    std::uint16_t word = 0;
    // Starting from 9 proves that all three are written, including the one whose expected value is
    // 0.
    float a = 9, b = 9, c = 9;
    CmdGetOrlParameters(link, word, a, b, c);
    EXPECT_EQ(word, 0x0018);
    EXPECT_EQ(a, 1.31e-6f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

TEST(Commands, MaskGetterReadsTheEchoThenTheGroupOfEachRequestedBit) {
    RecordingLink link;

    // Fiber type of port B: the echo, then bit 1's byte.
    link.QueueReply({0x02, 0x00, 0x02});
    std::uint16_t echo = 0;
    std::array<std::uint8_t, 16> types{};
    CmdGetFiberType(link, 0x0002, echo, types);
    EXPECT_EQ(link.sent[0].bytes, (Bytes{0x9E, 0x02, 0x00}));
    EXPECT_TRUE(link.sent[0].replyExpected);
    EXPECT_EQ(echo, 0x0002);
    // The array is indexed by bit number, not by position in the reply: the first group received
    // lands in entry 1 because the mask 0x0002 has only bit 1 set.
    EXPECT_EQ(types[1], 2);

    // Ports A and B (0x0024): the echo, then bit 2's group, then bit 5's; only entries 2 and 5
    // are written. The echo is handed back as it came, even when it differs from the request.
    link.QueueReply(Concat({{0x25, 0x00}, kF1000, kFHalf, kF2000, kFOne}));
    // Filled with a value the reply does not contain, so that a write to the entry of a bit nobody
    // asked for would show.
    std::array<float, 16> first, second;
    first.fill(-1.0f);
    second.fill(-1.0f);
    CmdGetPortOpticalCalibLimit(link, 0x0024, echo, first, second);
    EXPECT_EQ(link.sent.back().bytes, (Bytes{0xFF, 0x72, 0x24, 0x00}));
    // The echo 0x0025 has bit 0 set as well, which the request did not. Following the echo would
    // call for three groups of 8 bytes where only two were received, so decoding has to go by the
    // request.
    EXPECT_EQ(echo, 0x0025);
    for (int bit = 0; bit < 16; ++bit) {
        if (bit == 2 || bit == 5) continue;
        EXPECT_EQ(first[bit], -1.0f) << bit;
        EXPECT_EQ(second[bit], -1.0f) << bit;
    }
    // The groups come in ascending bit order, each with both of its floats together: 1000 and 0.5
    // for bit 2, then 2000 and 1 for bit 5.
    EXPECT_EQ(first[2], 1000.0f);
    EXPECT_EQ(second[2], 0.5f);
    EXPECT_EQ(first[5], 2000.0f);
    EXPECT_EQ(second[5], 1.0f);

    // Two dates for bit 3 only.
    link.QueueReply(Concat({{0x08, 0x00}, DateWords(2004, 5, 2, 11), DateWords(2005, 5, 3, 11)}));
    std::array<SYSTEMTIME, 16> calibrated{}, next{};
    CmdReDateElecCalib(link, 0x0008, echo, calibrated, next);
    EXPECT_EQ(calibrated[3].wYear, 2004);
    // The third word of a date is the day of the week, counted from Sunday as 0, so 2 is a
    // Tuesday.
    EXPECT_EQ(calibrated[3].wDayOfWeek, 2);
    EXPECT_EQ(next[3].wYear, 2005);
    EXPECT_EQ(next[3].wDay, 11);
    // The arrays began zeroed, and the entry next to the requested one is still zero.
    EXPECT_EQ(calibrated[2].wYear, 0);

    // The wavelength list of port A: a list of 12 bytes holds three wavelengths.
    link.QueueReply(Concat({{0x04, 0x00, 12, 0}, kF1310nm, kF1000, kF2000}));
    std::array<GrowableCommandFrame, 16> lists;
    CmdGetSourceWavelengthList(link, ChannelMask(kChannelPortA), echo, lists);
    // An ASSERT, because the loop below relies on the list having arrived; the list is in entry 2,
    // the bit of port A.
    ASSERT_EQ(lists[2].Size(), 12u);
    std::vector<float> wavelengths;
    // ReadFloat advances the position itself, so the loop has no step: it runs at 0, 4 and 8 and
    // stops at 12. The condition asks for four whole bytes, so a shorter tail would end the loop
    // and not throw.
    for (std::uint32_t at = 0; at + 4 <= lists[2].Size();) {
        float f = 0;
        ReadFloat(lists[2], at, f);
        wavelengths.push_back(f);
    }
    EXPECT_EQ(wavelengths, (std::vector<float>{1.31e-6f, 1000.0f, 2000.0f}));

    // The display digits of the dBm unit: nine pairs per bit.
    Bytes pairs = {0x02, 0x00};
    // Each round adds an index byte and a float, which brings the reply to 2 + 9 * 5 = 47 bytes.
    for (std::uint8_t i = 0; i < 9; ++i) pairs = Concat({pairs, {i}, kFHalf});
    link.QueueReply(pairs);
    std::array<std::array<std::pair<std::uint8_t, float>, 9>, 16> table{};
    CmdReAutoDigitTableDbm(link, 0x0002, echo, table);
    // Entry 1 is the requested bit and 8 the last of its nine pairs; it comes out right only if
    // the pairs before it were consumed at 5 bytes each.
    EXPECT_EQ(table[1][8].first, 8);
    EXPECT_EQ(table[1][8].second, 0.5f);

    // A mask of 0 addresses no channel: only the echo comes back.
    link.QueueReply({0x00, 0x00});
    types.fill(7);
    // Channel id 16 lies outside the mask and yields 0. The command is still sent, and its
    // two-byte reply counts as whole.
    CmdGetFiberType(link, ChannelMask(16), echo, types);
    EXPECT_EQ(echo, 0);
    EXPECT_EQ(types[0], 7);
}

// No state may be carried from one call to the next: bytes left over from the first frame would
// make the second one longer.
TEST(Commands, TheSameBuilderCalledTwiceSendsTheSameFrame) {
    RecordingLink link;
    CmdSetOrlParameters(link, 0x0018, 1.31e-6f, 0.0f, 1.0f);
    CmdSetOrlParameters(link, 0x0018, 1.31e-6f, 0.0f, 1.0f);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].bytes, link.sent[1].bytes);
}

TEST(Commands, AFrameOverOneThousandBytesIsRefusedBeforeSending) {
    RecordingLink link;
    // Three code bytes, the index, the text and its 0 byte: 995 letters make exactly 1000 bytes.
    const std::string fits(995, 'x');
    CmdSetIorLabel(link, 1, fits);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].bytes.size(), 1000u);

    // One letter more gives 3 + 1 + 996 + 1 = 1001 bytes.
    const std::string tooLong(996, 'x');
    try {
        CmdSetIorLabel(link, 1, tooLong);
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        // The error has to name the builder and its code in hex, since E_INVALIDARG alone would
        // not tell which command failed.
        EXPECT_NE(std::string(e.Description()).find("CmdSetIorLabel (FF FB A0)"), std::string::npos) << e.Description();
    }
    // A text cut at its first 0 byte is measured as cut.
    std::string cut(2000, 'x');
    // Leaves 10 letters of the 2000, so the frame takes only 3 + 1 + 10 + 1 = 15 bytes and is
    // sent.
    cut[10] = '\0';
    CmdSetIorLabel(link, 1, cut);

    // Too long for the list's 16-bit count as well as for the frame; both limits are reported as
    // CommandError.
    const std::vector<std::uint8_t> bigList(70000, 0x55);
    EXPECT_THROW(CmdCommunicateI2CChannelWrite(link, "A", bigList), CommandError);
    // Counts the text that just fits and the one that was cut; neither refused command reached the
    // link.
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST(Commands, AShortReplyFailsNamingTheCommandAndWritesNothing) {
    RecordingLink link;
    // Bit 2's group is whole, bit 5's lacks its last byte: neither is written.
    link.QueueReply(Concat({{0x24, 0x00}, kF1000, kFHalf, kF2000, {0x00, 0x00, 0x80}}));
    // A value the reply does not hold. Its echo arrives intact, yet must not be stored, because
    // the reply as a whole is one byte short: 17 of 2 + 2 * 8 = 18.
    std::uint16_t echo = 0x7777;
    std::array<float, 16> first{}, second{};
    try {
        CmdGetPortOpticalCalibLimit(link, 0x0024, echo, first, second);
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.Error(), kModuleErrorHResult);
        EXPECT_STREQ(e.Description(), "The reply to CmdGetPortOpticalCalibLimit (FF 72) is shorter than its fields.");
    }
    EXPECT_EQ(echo, 0x7777);
    // Bit 2's group was complete, so this entry stays 0 only if the length is checked before the
    // first value is stored.
    EXPECT_EQ(first[2], 0.0f);

    // A text without its 0 byte, and an empty reply.
    link.QueueReply({'A', 'B'});
    std::string text = "kept";
    EXPECT_THROW(CmdGetIorLabel(link, 1, text), CommandError);
    EXPECT_EQ(text, "kept");
    // Queues a reply of no bytes, which differs from queueing none: the link delivers it, and the
    // failure comes from the missing fields and not from a silent module.
    link.QueueReply({});
    float temperature = 3.0f;
    EXPECT_THROW(CmdGetInternalTemperature(link, temperature), CommandError);
    EXPECT_EQ(temperature, 3.0f);
}

TEST(Commands, ALinkFailurePassesThroughUnchanged) {
    RecordingLink link;
    // The link throws before it records the frame or looks for a reply, so none needs to be
    // queued.
    link.FailNext(MakeHResult(0x80070079));
    float value = 4.0f;
    try {
        CmdGetLaserPowerNominal(link, 3, value);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        // Comparing the code matters because CommandError is also a ComError: an error replaced on
        // the way by one of the builder's own would be caught here too.
        EXPECT_EQ(e.Error(), MakeHResult(0x80070079));
    }
    // With no reply to decode, the caller's variable keeps its value.
    EXPECT_EQ(value, 4.0f);
}

}  // namespace
}  // namespace probedrive
