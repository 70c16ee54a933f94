// The stored results of the handheld through IResults, over a scripted handheld: cables, fibres
// of every body type, the faults a handheld's reply can have, and the write path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_support.h"
#include "stored_fiber.h"

using namespace pdtest;

namespace {

// A handheld whose fibre slot n answers stored[n].
class StoredResults : public ::testing::Test {
protected:
    // Initialization must finish before the interface is taken and the handler set. The setup
    // commands are then cleared so that a test sees just the traffic it causes.
    void SetUp() override {
        driver = std::make_unique<Driver>(module);
        ASSERT_EQ(driver->InitializeAndWait(u"RS232:COM4,115200,Sync"), 2);
        results = driver->As<IResults>();
        // The request is the two code bytes, then the slot number low byte first, so slot 300
        // arrives as 2C 01. The handler looks in `stored` at the time of the call, which lets a
        // test add or change fibres after SetUp.
        module->On({0xFB, 0xA7}, [this](const Bytes& c) {
            const std::size_t slot = c[2] | c[3] << 8;
            // A slot with no stored fibre behaves like a handheld that does not answer.
            if (slot >= stored.size()) return Reply{{}, LINK_E_TIMEOUT};
            return Reply{FiberReply(stored[slot])};
        });
        module->ClearSent();
    }
    // Appends a fibre, whose slot number is its position in the vector. A later Add may reallocate
    // the vector and leave the returned reference dangling, so change earlier fibres through
    // `stored[n]`.
    StoredFiber& Add(std::uint16_t testType, Bytes body) {
        stored.push_back(StoredFiber{});
        stored.back().testType = testType;
        stored.back().body = std::move(body);
        return stored.back();
    }

    // Members are destroyed in reverse order, so `results` is released before `driver`, and both
    // go before `module` and `mta`. Keep this order when adding members.
    Mta mta;
    std::shared_ptr<FakeModule> module = std::make_shared<FakeModule>();
    std::unique_ptr<Driver> driver;
    com::ComPtr<IResults> results;
    std::vector<StoredFiber> stored;
};

// The slots are read in a deliberate order, because the record keeps some values from one read to
// the next and several expectations depend on what an earlier slot left there.
TEST_F(StoredResults, FibresOfEveryBodyType) {
    Add(1, BisweepEntries(2));                                              // 0: 96 bytes, two entries
    Add(7, BisweepEntries(1));                                              // 1: a 616 Bisweep
    Add(1, {});                                                             // 2: no entry
    Add(2, Floats({1.55e-6f, 1.5503e-6f, 1e-3f, 1e-6f, 1e-9f, 5e-4f}));     // 3: ORL
    Add(3, Floats({1.31e-6f, 1.3102e-6f, 2e-4f, 1e-4f, 3e-4f, 9e-3f}) + Bytes{5, 0});   // 4: IL, reference below the minimum
    Add(3, Floats({1.55e-6f, 1.5501e-6f, 4e-4f, 5e-4f}));                   // 5: IL without its optional part
    Add(4, Floats({1.625e-6f, 1.6251e-6f, 7e-4f}));                         // 6: power, 12 bytes
    Add(4, Floats({1.625e-6f, 1.6251e-6f, 7e-4f, 1e-6f, 1e-2f}));           // 7: power, 20 bytes
    Add(4, Floats({1.625e-6f, 1.6251e-6f, 7e-4f, 1e-6f, 1e-2f}) + Bytes{2, 0});   // 8: power, resolution 2
    // 0x8000 is 32768 as an unsigned word and -32768 as a signed one, so this key shows which way
    // the driver widens it.
    stored[0].cableKey = 0x8000;
    // The date words run year, month, day of week, day, hour, minute, second. The next fibre's
    // month 13 and day 40 therefore fail the conversion itself, while this one is a real date that
    // is merely too early.
    stored[0].date = {1800, 1, 3, 1, 0, 0, 0};   // before 30 December 1899
    stored[3].date = {2010, 13, 0, 40, 0, 0, 0}; // no date at all

    LONG e, t, d, key, ft, rt, reft, tt, version, burst, cycles, count;
    com::Bstr id;
    DATE date;
    double ta, tb, gd, dt, dr, v[7];
    VARIANT_BOOL is616;
    LONG res;
    // Refills the shared locals from the current record. An ASSERT inside a lambda returns from
    // the lambda alone, so after a failure the test runs on with the locals of the previous call.
    auto info = [&] {
        ASSERT_EQ(results->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt,
                                        &is616, &version, &burst, &cycles, &count),
                  S_OK);
    };

    ASSERT_EQ(results->ReadFiber(0), S_OK);
    info();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tt, 1);
    EXPECT_EQ(is616, VARIANT_FALSE);
    EXPECT_EQ(key, -32768) << "16-bit values come out sign-extended";
    EXPECT_EQ(date, 0.0);
    EXPECT_EQ(id.ToUtf8(), "F-001");
    EXPECT_EQ(version, 2);
    EXPECT_EQ(ta, 21.5);
    double w[10];
    LONG x[4];
    // Entry indexes start at 0, so this is the second of the two entries. Each entry has ten
    // floats and four words, 10 * 4 + 4 * 2 = 48 bytes, which makes the body 96 bytes.
    ASSERT_EQ(results->GetFiberWavelengthBisweep(1, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8],
                                                 &w[9], &x[0], &x[1], &x[2], &x[3]),
              S_OK);
    // The comparison is exact, so the expected value is computed in float and then widened, as a
    // value that was stored as a float would be. A double literal would differ in its last digits.
    EXPECT_EQ(w[0], static_cast<double>(100.0f * 1e-9f));
    EXPECT_EQ(w[9], static_cast<double>(109.0f * 1e-9f));
    EXPECT_EQ(x[3], 13);

    ASSERT_EQ(results->ReadFiber(1), S_OK);
    info();
    EXPECT_EQ(tt, 1) << "a 616 Bisweep reads as a Bisweep";
    EXPECT_EQ(is616, VARIANT_TRUE);
    EXPECT_EQ(count, 1);
    SYSTEMTIME st{};
    VariantTimeToSystemTime(date, &st);
    EXPECT_EQ(st.wYear, 2010);
    EXPECT_EQ(st.wMinute, 30);

    // An empty body is a valid Bisweep with no entries, not a fault.
    ASSERT_EQ(results->ReadFiber(2), S_OK);
    info();
    EXPECT_EQ(count, 0);

    ASSERT_EQ(results->ReadFiber(3), S_OK);
    info();
    EXPECT_EQ(date, 0.0) << "words that form no date read as 0.0";
    ASSERT_EQ(results->GetFiberOrl(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), S_OK);
    EXPECT_EQ(v[0], static_cast<double>(1.5503e-6f)) << "the source wavelength is the second float";
    EXPECT_EQ(v[1], static_cast<double>(1.55e-6f));
    EXPECT_EQ(v[5], static_cast<double>(5e-4f));

    ASSERT_EQ(results->ReadFiber(4), S_OK);
    // The stored reference is 1e-4 and the stored minimum 3e-4, so the reference is raised to
    // 3e-4. The two trailing bytes, 5 and 0, give the resolution 5.
    ASSERT_EQ(results->GetFiberIl(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &res), S_OK);
    EXPECT_EQ(v[3], static_cast<double>(3e-4f)) << "a reference below the minimum power becomes the minimum";
    EXPECT_EQ(v[4], static_cast<double>(3e-4f));
    EXPECT_EQ(v[5], static_cast<double>(9e-3f));
    EXPECT_EQ(res, 5);

    ASSERT_EQ(results->ReadFiber(5), S_OK);
    // This body ends after its fourth float, the reference. The minimum 3e-4 and resolution 5 come
    // from slot 4, so this read has to follow that one.
    ASSERT_EQ(results->GetFiberIl(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &res), S_OK);
    EXPECT_EQ(v[2], static_cast<double>(4e-4f));
    EXPECT_EQ(v[4], static_cast<double>(3e-4f)) << "without its optional part, the earlier minimum stays";
    EXPECT_EQ(res, 5);

    // The 12-byte body has no power range, which reads as 0 to 0, and a body without the trailing
    // word reads as resolution 4. Just slot 8 carries its own resolution, 2.
    const struct {
        LONG slot;
        double min, max;
        LONG resolution;
    } powers[] = {{6, 0.0, 0.0, 4}, {7, 1e-6f, 1e-2f, 4}, {8, 1e-6f, 1e-2f, 2}};
    for (const auto& p : powers) {
        ASSERT_EQ(results->ReadFiber(p.slot), S_OK);
        ASSERT_EQ(results->GetFiberPower(&v[0], &v[1], &v[2], &v[3], &v[4], &res), S_OK);
        EXPECT_EQ(v[0], static_cast<double>(1.6251e-6f));
        EXPECT_EQ(v[3], p.min);
        EXPECT_EQ(v[4], p.max);
        EXPECT_EQ(res, p.resolution);
    }
    // An ORL fibre leaves the Bisweep entries of the earlier one in the record.
    ASSERT_EQ(results->ReadFiber(0), S_OK);
    ASSERT_EQ(results->ReadFiber(3), S_OK);
    EXPECT_EQ(results->GetFiberWavelengthBisweep(1, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8],
                                                 &w[9], &x[0], &x[1], &x[2], &x[3]),
              S_OK);
    EXPECT_EQ(x[3], 13);
    // Valid indexes are 0 to 9, as a record holds at most ten entries.
    EXPECT_EQ(results->GetFiberWavelengthBisweep(10, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8],
                                                 &w[9], &x[0], &x[1], &x[2], &x[3]),
              E_INVALIDARG);
}

// Each fault of a reply fails the read with a clear error, leaves the record as it was, and the
// next command works.
TEST_F(StoredResults, AFaultyReplyLeavesTheRecordAndTheNextReadWorks) {
    Add(1, BisweepEntries(3));   // 0: the good fibre
    // The bodies miss the valid sizes in different ways: 50 bytes is one 48-byte entry and 2 bytes
    // over, eleven entries is one above the limit, and 10 bytes is two and a half floats. The last
    // two rows fail in the link itself, and its error code must come through unchanged.
    const struct {
        const char* name;
        std::function<Reply()> reply;
        HRESULT hr;
        const char* described;   // a text the error's description holds
    } faults[] = {
        {"APartialBisweepEntry", [] { StoredFiber f; f.body = BisweepEntries(1); f.body.resize(50); return Reply{FiberReply(f)}; },
         probedrive::E_MODULE_ERROR, "FB A7"},
        {"ElevenBisweepEntries", [] { StoredFiber f; f.body = BisweepEntries(11); return Reply{FiberReply(f)}; },
         probedrive::E_MODULE_ERROR, "FB A7"},
        {"APartialIlBody", [] { StoredFiber f; f.testType = 3; f.body = Floats({1, 2}); f.body.resize(10); return Reply{FiberReply(f)}; },
         probedrive::E_MODULE_ERROR, "FB A7"},
        {"AReplyCutInItsHeader", [] { Bytes b = FiberReply(StoredFiber{}); b.resize(20); return Reply{b}; },
         probedrive::E_MODULE_ERROR, "FB A7"},
        {"AListLongerThanTheReply", [] { Bytes b = FiberReply(StoredFiber{}); b.resize(b.size() - 1); b.back() = 0; return Reply{b}; },
         probedrive::E_MODULE_ERROR, "FB A7"},
        {"ASilentHandheld", [] { return Reply{{}, LINK_E_TIMEOUT}; }, LINK_E_TIMEOUT, ""},
        {"GarbageOnTheLine", [] { return Reply{{}, LINK_E_FRAMING}; }, LINK_E_FRAMING, ""},
    };
    ASSERT_EQ(results->ReadFiber(0), S_OK);
    // The good fibre is the baseline. Each round ends by reading it again, so the baseline also
    // holds for the next fault.
    const std::vector<double> before = Snapshot(results.Get());
    for (const auto& f : faults) {
        // Replaces the fixture's handler, so the slot number 5 below has no effect on the reply.
        // Capturing `f` by reference works because the handler is replaced again before the
        // iteration ends.
        module->On({0xFB, 0xA7}, [&](const Bytes&) { return f.reply(); });
        EXPECT_EQ(results->ReadFiber(5), f.hr) << f.name;
        // The error is taken straight after the failing call, before Snapshot uses the interface
        // again and could disturb it.
        const ErrorSeen error = TakeErrorInfo();
        EXPECT_TRUE(error.present) << f.name;
        EXPECT_NE(com::Utf16ToUtf8(error.description).find(f.described), std::string::npos)
            << f.name << ": " << com::Utf16ToUtf8(error.description);
        EXPECT_EQ(Snapshot(results.Get()), before) << f.name << ": the record is unchanged";
        module->On({0xFB, 0xA7}, [&](const Bytes&) { return Reply{FiberReply(stored[0])}; });
        EXPECT_EQ(results->ReadFiber(0), S_OK) << f.name << ": the next read works";
    }
}

// What WriteFiber sends, read back as the handheld would store it, reads as the same record.
TEST_F(StoredResults, ReadWriteReadGivesTheSameRecordForEveryBodyType) {
    // The set covers bodies with and without their optional parts, and ten entries, the most a
    // record can hold.
    Add(1, BisweepEntries(2));
    Add(7, BisweepEntries(10));
    Add(2, Floats({1.55e-6f, 1.5503e-6f, 1e-3f, 1e-6f, 1e-9f, 5e-4f}));
    Add(3, Floats({1.31e-6f, 1.3102e-6f, 2e-4f, 1e-4f, 3e-4f, 9e-3f}) + Bytes{5, 0});
    Add(3, Floats({1.55e-6f, 1.5501e-6f, 4e-4f, 5e-4f}));
    Add(4, Floats({1.625e-6f, 1.6251e-6f, 7e-4f}));
    Add(4, Floats({1.625e-6f, 1.6251e-6f, 7e-4f, 1e-6f, 1e-2f}) + Bytes{2, 0});
    // Each round reads a slot, writes the record out, turns the written bytes into a reply and
    // reads that back. The slot numbers 40 and 99 are arbitrary, since the replies do not depend
    // on them.
    for (LONG slot = 0; slot < static_cast<LONG>(stored.size()); ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_EQ(results->ReadFiber(slot), S_OK);
        const std::vector<double> first = Snapshot(results.Get());
        // Clearing first makes the single write found below the one from this round.
        module->ClearSent();
        ASSERT_EQ(results->WriteFiber(40), S_OK);
        const auto written = module->SentWithCode({0xFB, 0xA6});
        ASSERT_EQ(written.size(), 1u);
        // The handheld keeps the written fields and adds its flags and version.
        const Bytes& w = written[0];
        EXPECT_EQ(w[2] | w[3] << 8, 40);
        // The id starts at byte 6, after two bytes each of code, slot and cable key, and ends at a
        // zero byte. For "F-001" the characters fill bytes 6 to 10 and `p` stops at 11.
        std::size_t p = 6;
        while (w[p] != 0) ++p;
        // Three words, 0, 1 and 0, stand for the flags that a reply has and a write command lacks.
        Bytes reply{0, 0, 1, 0, 0, 0};
        reply.insert(reply.end(), w.begin() + 4, w.begin() + 6);              // cable key
        reply.insert(reply.end(), w.begin() + 6, w.begin() + p + 1);          // fiber id
        reply.insert(reply.end(), w.begin() + p + 1, w.begin() + p + 1 + 14 + 8 + 20);   // date, 4 words, 5 floats
        // The version goes in after the 14 + 8 + 20 = 42 bytes that follow the id. The write
        // command does not carry it, so it is taken from the stored fibre.
        PutWord(reply, stored[static_cast<std::size_t>(slot)].version);
        reply.insert(reply.end(), w.begin() + p + 1 + 42, w.end());           // burst, cycles, body
        // `reply` is captured by copy because the handler outlives this block's use of it.
        module->On({0xFB, 0xA7}, [reply](const Bytes&) { return Reply{reply}; });
        ASSERT_EQ(results->ReadFiber(99), S_OK);
        EXPECT_EQ(Snapshot(results.Get()), first);
        // Puts the slot lookup back. Without it, the next round would read this round's reply
        // instead of its own fibre.
        module->On({0xFB, 0xA7}, [this](const Bytes& c) {
            return Reply{FiberReply(stored[static_cast<std::size_t>(c[2] | c[3] << 8)])};
        });
    }
}

TEST_F(StoredResults, TheSettersMakeTheRecordThatWriteFiberSends) {
    // The whole part counts days from 30 December 1899. The fraction is the time of day: 0.4375 *
    // 24 = 10.5 hours, or 10:30.
    const DATE date = 40252.4375;   // 2010-03-15 10:30:00
    ASSERT_EQ(results->SetInfoFiber(com::Bstr(u"B-2"), 9, date, 1, 2, 3, 20.0, 21.0, 0.0, 0.0, 0.0, 1, VARIANT_TRUE, 5,
                                    6, 7, 2),
              S_OK);
    // Fills both entries that the count of 2 above announces. The third word, 0x10001, does not
    // fit in 16 bits on purpose.
    for (LONG k = 0; k < 2; ++k)
        ASSERT_EQ(results->SetFiberWavelength(k, 1.31e-6, 1.31e-6, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 0x10001, 4), S_OK);
    ASSERT_EQ(results->WriteFiber(3), S_OK);
    auto sent = module->SentWithCode({0xFB, 0xA6});
    ASSERT_EQ(sent.size(), 1u);
    // Slot 3, key 9, the id with its zero byte, seven date words (2010 is 0x07DA, sent as DA 07),
    // then the words 1, 2, 3 and the test type. The version 5 given to the setter is not sent.
    const Bytes header{0xFB, 0xA6, 3, 0, 9, 0, 'B', '-', '2', 0, 0xDA, 0x07, 3, 0, 1, 0, 15, 0, 10, 0, 30, 0, 0, 0,
                       1, 0, 2, 0, 3, 0, 7, 0};
    ASSERT_GE(sent[0].size(), header.size());
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + header.size()), header)
        << "the test type of a 616 Bisweep is stored as 7";
    // After the 32-byte header come five floats (20), burst and cycles (4), two more bytes ahead
    // of the entries, and two 48-byte entries (96).
    EXPECT_EQ(sent[0].size(), header.size() + 20 + 4 + 2 + 96);
    // Byte 44 of the first entry is the low byte of its third word, after ten floats (40 bytes)
    // and two words (4). 0x10001 is sent as 1.
    EXPECT_EQ(sent[0][sent[0].size() - 96 + 44], 1) << "a word is cut to its low 16 bits";

    // An ORL record set by its setter is written, display wavelength first.
    module->ClearSent();
    ASSERT_EQ(results->SetInfoFiber(com::Bstr(u"O"), 9, date, 1, 2, 3, 0, 0, 0, 0, 0, 2, VARIANT_FALSE, 0, 0, 0, 0), S_OK);
    // The setter takes the source wavelength first, while the command has the display wavelength
    // first, so the first two values change places.
    ASSERT_EQ(results->SetFiberOrl(1.5503e-6, 1.55e-6, 1e-3, 1e-6, 1e-9, 5e-4), S_OK);
    ASSERT_EQ(results->WriteFiber(4), S_OK);
    sent = module->SentWithCode({0xFB, 0xA6});
    ASSERT_EQ(sent.size(), 1u);
    // An ORL body is six floats, the last 24 bytes of the command.
    EXPECT_EQ(Bytes(sent[0].end() - 24, sent[0].end()), Floats({1.55e-6f, 1.5503e-6f, 1e-3f, 1e-6f, 1e-9f, 5e-4f}));

    // Counts and indexes outside the record, and dates that convert to nothing, send nothing.
    module->ClearSent();
    // The setter accepts a count of 11, and WriteFiber is what refuses it, before anything goes
    // out.
    ASSERT_EQ(results->SetInfoFiber(com::Bstr(u"X"), 9, date, 1, 2, 3, 0, 0, 0, 0, 0, 1, VARIANT_FALSE, 0, 0, 0, 11), S_OK);
    EXPECT_EQ(results->WriteFiber(5), probedrive::E_DATA_NOT_VALID);
    EXPECT_EQ(results->SetFiberWavelength(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(results->SetFiberWavelength(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), E_INVALIDARG);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(results->SetInfoFiber(com::Bstr(u"Y"), 9, nan, 1, 2, 3, 0, 0, 0, 0, 0, 1, VARIANT_FALSE, 0, 0, 0, 0),
              E_INVALIDARG);
    // 1e9 days lies far beyond the year 9999, the last an Automation date can express.
    EXPECT_EQ(results->SetCable(1, com::Bstr(u"C"), 1, 1, 1, 1e9, com::Bstr(u"U"), com::Bstr(u"S")), E_INVALIDARG);
    EXPECT_TRUE(module->Sent().empty());
}

TEST_F(StoredResults, CablesCountsAndStatusBlocks) {
    // The reply is four words ending in the key, the id, two words, the seven date words, the unit
    // and the serial number. The serial depends on the requested cable, which shows that the right
    // number was sent.
    module->On({0xFB, 0xA1}, [](const Bytes& c) {
        Bytes b;
        for (std::uint16_t w : {0, 0, 0, 0x8001}) PutWord(b, w);
        PutText(b, "CABLE-9");
        for (std::uint16_t w : {3, 4}) PutWord(b, w);
        for (std::uint16_t w : {1899, 12, 0, 29, 23, 0, 0}) PutWord(b, w);   // the day before
        PutText(b, "HLT-640");
        PutText(b, c[2] == 1 ? "SN-B" : "");
        return Reply{b};
    });
    module->On({0xFB, 0xAC}, [](const Bytes& c) {
        Bytes list;
        // The first word checks sign extension. For cable 2 the last is 255 + 2 = 257, which needs
        // both of its bytes to read correctly.
        for (int i = 0; i < 256; ++i) PutWord(list, static_cast<std::uint16_t>(i == 0 ? 0xFFFF : i + c[2]));
        // Cable 9 answers 510 bytes, 255 words, one short of a full block.
        if (c[2] == 9) list.resize(510);
        Bytes b;
        PutList(b, list);
        return Reply{b};
    });
    // 2C 01 is 0x012C, low byte first, which is 300.
    module->On({0xFB, 0xAE}, [](const Bytes&) { return Reply{{0x2C, 0x01}}; });

    LONG e, t, d, key, ior, threshold;
    com::Bstr id, unit, serial;
    // Starts at a value other than 0.0, so the check below proves that GetCable wrote the date.
    DATE date = -1;
    ASSERT_EQ(results->GetCable(1, &e, &t, &d, &id, &key, &ior, &threshold, &date, &unit, &serial), S_OK);
    EXPECT_EQ(key, static_cast<std::int16_t>(0x8001));
    EXPECT_EQ(id.ToUtf8(), "CABLE-9");
    EXPECT_EQ(threshold, 4);
    EXPECT_EQ(date, 0.0) << "a date before 30 December 1899 reads as 0.0";
    EXPECT_EQ(serial.ToUtf8(), "SN-B");
    EXPECT_EQ(module->SentWithCode({0xFB, 0xA1})[0], (Bytes{0xFB, 0xA1, 1, 0}));

    com::SafeArray status;
    ASSERT_EQ(results->GetStatusOfCables(2, &status), S_OK);
    EXPECT_EQ(status.UBound() - status.LBound() + 1, 256);
    EXPECT_EQ(status.LBound(), 0);
    {
        com::SafeArrayAccess access(status.Get());
        EXPECT_EQ(access.Data<LONG>()[0], -1);
        EXPECT_EQ(access.Data<LONG>()[255], 257);
    }
    com::SafeArray shortStatus;
    EXPECT_EQ(results->GetStatusOfCables(9, &shortStatus), probedrive::E_MODULE_ERROR);
    // A failed call must leave the caller's array unset, not partly filled.
    EXPECT_EQ(shortStatus.Get(), nullptr);

    LONG fibers = 0;
    ASSERT_EQ(results->GetNumberOfFibers(&fibers), S_OK);
    EXPECT_EQ(fibers, 300);

    // The cable number is cut to its low 16 bits, 0x10002 to 2. The key 5 comes after the id in
    // the call but before it in the command.
    ASSERT_EQ(results->SetCable(0x10002, com::Bstr(u"C"), 5, 6, 7, 40252.4375, com::Bstr(u"U"), com::Bstr(u"")), S_OK);
    EXPECT_EQ(module->SentWithCode({0xFB, 0xA0})[0],
              (Bytes{0xFB, 0xA0, 2, 0, 5, 0, 'C', 0, 6, 0, 7, 0, 0xDA, 0x07, 3, 0, 1, 0, 15, 0, 10, 0, 30, 0, 0, 0, 'U',
                     0, 0}));
}

}  // namespace
