// The link frames: the encoder against bytes computed by hand with Python (docs/link-framing.md),
// and the reader's reassembly and resynchronisation as tables of byte streams and the events
// they must give, fed whole and byte by byte.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LinkFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads space-separated hex bytes; an empty text gives no bytes, which is how the tables write an
// empty payload.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

// The inverse of Hex. The buffer holds a space, two digits and the terminating null; the first
// byte gets no leading space, so the result compares equal to the table texts.
std::string HexOf(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Records what the reader reports as short texts.
struct Recorder : links::FrameEvents {
    std::vector<std::string> events;
    // Kind and sequence are in hex but the length is decimal, so a length field of 0A 00 is
    // recorded as header 82/01/10.
    void OnHeader(std::uint8_t kind, std::uint8_t seq, std::size_t length) override {
        events.push_back("header " + HexOf(&kind, 1) + "/" + HexOf(&seq, 1) + "/" + std::to_string(length));
    }
    // An empty payload leaves the text ending in a colon and a space, as the expected "frame
    // 04/07: " does.
    void OnFrame(std::uint8_t kind, std::uint8_t seq, const std::uint8_t* payload, std::size_t size) override {
        events.push_back("frame " + HexOf(&kind, 1) + "/" + HexOf(&seq, 1) + ": " + HexOf(payload, size));
    }
    void OnFault(links::LineFault f) override {
        // Indexed by the numeric value of LineFault, so the order must follow the enum, and a new
        // fault needs a name here.
        static const char* names[] = {"garbage", "bad check", "oversized", "abandoned"};
        events.push_back(names[static_cast<int>(f)]);
    }
};

// Each expected frame is A5 5A, kind, sequence, two length bytes, payload and two check bytes,
// with the low byte first in both pairs. In the speed change, the payload 00 C2 01 00 is
// 0x0001C200, which is 115200.
TEST(LinkFrame, EncoderGivesTheDocumentedBytes) {
    // Bytes computed with a bit-by-bit CRC in Python.
    const struct {
        const char* name;
        std::uint8_t kind, seq;
        const char* payload;
        const char* frame;
    } cases[] = {
        {"query of the version command", 0x02, 1, "3A", "A5 5A 02 01 01 00 3A 12 83"},
        {"command FB 98 0F 00", 0x01, 0xFF, "FB 98 0F 00", "A5 5A 01 FF 04 00 FB 98 0F 00 C9 95"},
        {"empty identity request", 0x04, 7, "", "A5 5A 04 07 00 00 A1 CB"},
        {"reply holding the sync bytes", 0x82, 1, "A5 5A 00", "A5 5A 82 01 03 00 A5 5A 00 BE 26"},
        {"status byte 84", 0x07, 0, "84", "A5 5A 07 00 01 00 84 E4 90"},
        {"speed change to 115200", 0x05, 2, "00 C2 01 00", "A5 5A 05 02 04 00 00 C2 01 00 64 64"},
    };
    for (const auto& c : cases) {
        const Bytes payload = Hex(c.payload);
        Bytes out = {0xEE};   // encoding appends
        links::EncodeFrame(c.kind, c.seq, payload.data(), payload.size(), out);
        // Skips the 0xEE put in beforehand. An encoder that cleared the vector would lose its own
        // first sync byte here and fail the comparison.
        EXPECT_EQ(HexOf(out.data() + 1, out.size() - 1), c.frame) << c.name;
    }
}

// Pins the order of events as well as the frames. A header is reported once its length is known
// and within the bound, before the payload is complete; an oversized length gives no header event.
// In the swallowing case the damaged header claims 10 bytes, which run through the whole good
// frame and one more A5, so 5A 04 is taken as the check value. After that fails, the reader must
// search the swallowed bytes again to find the good frame.
TEST(LinkFrame, ReaderReassemblesAndResynchronises) {
    const struct {
        const char* name;
        const char* stream;
        std::vector<std::string> events;
    } cases[] = {
        {"one frame", "A5 5A 02 01 01 00 3A 12 83", {"header 02/01/1", "frame 02/01: 3A"}},
        {"garbage before a frame",
         "11 A5 5A 02 01 01 00 3A 12 83",
         {"garbage", "header 02/01/1", "frame 02/01: 3A"}},
        {"a first sync byte alone",
         "A5 00 A5 5A 07 00 01 00 84 E4 90",
         {"garbage", "header 07/00/1", "frame 07/00: 84"}},
        {"bad check value, then a good frame",
         "A5 5A 02 01 01 00 3A 12 84 A5 5A 07 00 01 00 84 E4 90",
         {"header 02/01/1", "bad check", "garbage", "header 07/00/1", "frame 07/00: 84"}},
        {"length above the bound, then a good frame",
         "A5 5A 82 01 01 04 A5 5A 07 00 01 00 84 E4 90",
         {"oversized", "garbage", "header 07/00/1", "frame 07/00: 84"}},
        {"a damaged frame whose length swallows a good one",
         "A5 5A 82 01 0A 00 A5 5A 07 00 01 00 84 E4 90 A5 5A 04",
         {"header 82/01/10", "bad check", "garbage", "header 07/00/1", "frame 07/00: 84"}},
        {"payload holding the sync bytes, two frames back to back",
         "A5 5A 82 01 03 00 A5 5A 00 BE 26 A5 5A 04 07 00 00 A1 CB",
         {"header 82/01/3", "frame 82/01: A5 5A 00", "header 04/07/0", "frame 04/07: "}},
        {"an unfinished frame waits", "A5 5A 82 01 03 00 A5", {"header 82/01/3"}},
    };
    for (const auto& c : cases) {
        const Bytes stream = Hex(c.stream);
        for (bool byteByByte : {false, true}) {
            // A fresh reader for each pass, because some streams end inside a frame and would
            // leave bytes behind for the next.
            links::FrameReader reader;
            Recorder r;
            if (byteByByte)
                for (std::uint8_t b : stream) reader.Feed(&b, 1, r);
            else
                reader.Feed(stream.data(), stream.size(), r);
            EXPECT_EQ(r.events, c.events) << c.name << (byteByByte ? ", byte by byte" : ", whole");
        }
    }
}

TEST(LinkFrame, LargestFrameInPiecesAndAnAbandonedFrame) {
    Bytes payload(links::kMaxPayload);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    Bytes stream;
    links::EncodeFrame(0x82, 9, payload.data(), payload.size(), stream);
    EXPECT_EQ(HexOf(stream.data() + stream.size() - 2, 2), "CC A1");   // Python: 0xA1CC
    links::FrameReader reader;
    Recorder r;
    // The frame is 6 + 1024 + 2 = 1032 bytes, so 147 feeds of 7 are followed by a last one of 3.
    for (std::size_t at = 0; at < stream.size(); at += 7)
        reader.Feed(stream.data() + at, std::min<std::size_t>(7, stream.size() - at), r);
    // Asserted, not just expected, because the next lines index into the events.
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "header 82/09/1024");
    EXPECT_EQ(r.events[1].substr(0, 21), "frame 82/09: 00 01 02");
    EXPECT_EQ(reader.Buffered(), 0u);

    // A reply cut short is given up; the reader finds the next frame.
    Recorder a;
    // Gives the header and 94 payload bytes, 00 to 5D. None of them is A5, so once the frame is
    // abandoned nothing left over can look like a new start.
    reader.Feed(stream.data(), 100, a);
    EXPECT_TRUE(reader.InFrame());
    EXPECT_EQ(reader.FrameLength(), 1024u);
    reader.Abandon(a);
    EXPECT_FALSE(reader.InFrame());
    const Bytes status = Hex("A5 5A 07 00 01 00 84 E4 90");
    reader.Feed(status.data(), status.size(), a);
    // Only the last event and the one after the header are checked, which leaves open whether the
    // dropped bytes are also reported as garbage.
    EXPECT_EQ(a.events.back(), "frame 07/00: 84");
    EXPECT_EQ(a.events[1], "abandoned");
}

// The fixed seed repeats the same noise on each run. At least about a third of the bytes are the
// first sync byte, so false starts are frequent.
TEST(LinkFrame, ReaderNeverHoldsMoreThanAFrame) {
    std::mt19937 rng(7);
    Bytes noise(1 << 20);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? links::kSync0 : rng());
    links::FrameReader reader;
    Recorder r;
    // 1 << 20 bytes is exactly 256 pieces of 4096, so the last piece does not run past the end.
    for (std::size_t at = 0; at < noise.size(); at += 4096) {
        reader.Feed(noise.data() + at, 4096, r);
        // Strictly less, because a whole frame's worth of bytes must already have been handed on
        // or rejected when Feed returns.
        ASSERT_LT(reader.Buffered(), links::kMaxFrame);
    }
}

}  // namespace
