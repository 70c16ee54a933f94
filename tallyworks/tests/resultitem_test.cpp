// The result record itself: its stored form (20, 19 or 17 doubles), the integers it stores as
// doubles, and its order. Golden values were made outside this code with Python:
//   struct.pack('<20d', 1.5502e-6, 1.55e-6, -1.0, 1.25e-3, 2.5e-9, 9.5e-4, 4.75e-4, 1.125, NM,
//               2e-3, 0.5, 4294967295.0, 5.0, 0.91, INV, 0.93, -3.0, 1e-4, 2e-3, 770.0)
// with NM and INV the two marker patterns, read back as '<20Q'.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "ResultItem.h"
#include "tallyworks/tallyworks.h"

namespace {

using tallyworks::CResultItem;

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
double FromBits(std::uint64_t b) { return std::bit_cast<double>(b); }

const std::uint64_t kGolden[20] = {
    0x3EBA020EECE5988Cull, 0x3EBA013305E6C9CEull, 0xBFF0000000000000ull, 0x3F547AE147AE147Bull,
    0x3E25798EE2308C3Aull, 0x3F4F212D77318FC5ull, 0x3F3F212D77318FC5ull, 0x3FF2000000000000ull,
    0xFFF8000500000001ull, 0x3F60624DD2F1A9FCull, 0x3FE0000000000000ull, 0x41EFFFFFFFE00000ull,
    0x4014000000000000ull, 0x3FED1EB851EB851Full, 0xFFF8000000000001ull, 0x3FEDC28F5C28F5C3ull,
    0xC008000000000000ull, 0x3F1A36E2EB1C432Dull, 0x3F60624DD2F1A9FCull, 0x4088100000000000ull,
};

// The record the golden doubles describe.
CResultItem GoldenRecord() {
    CResultItem r;
    r.m_dWavelengthDisplay = 1.5502e-6;
    r.m_dWavelengthSource = 1.55e-6;
    r.m_lDirection = -1;
    r.m_dPower = 1.25e-3;
    r.m_dDeltaGroupDelay = 2.5e-9;
    r.m_dILEmitted = 9.5e-4;
    r.m_dILReceived = 4.75e-4;
    r.m_dORLCalibOffset = 1.125;
    r.m_dORLParasiticPower = FromBits(tallyworks::NotMeasuredMarker);
    r.m_dORLReflectPower = 2e-3;
    r.m_dORLTransmitPower = 0.5;
    r.m_dwValidBits = 0xFFFFFFFFu;
    r.m_dwRequestedBits = 5;
    r.m_dILOffset = 0.91;
    r.m_dReference = FromBits(tallyworks::InvalidValueMarker);
    r.m_dORLReference = 0.93;
    r.m_lPhaseStandardDeviation = -3;
    r.m_dMinPower = 1e-4;
    r.m_dMaxPower = 2e-3;
    r.m_lResolution = 770;
    return r;
}

// Every field, compared by bits.
std::vector<std::uint64_t> Fields(const CResultItem& r) {
    return {Bits(r.m_dWavelengthDisplay), Bits(r.m_dWavelengthSource), static_cast<std::uint32_t>(r.m_lDirection),
            Bits(r.m_dPower), Bits(r.m_dDeltaGroupDelay), Bits(r.m_dILEmitted), Bits(r.m_dILReceived),
            Bits(r.m_dORLCalibOffset), Bits(r.m_dORLParasiticPower), Bits(r.m_dORLReflectPower),
            Bits(r.m_dORLTransmitPower), r.m_dwValidBits, r.m_dwRequestedBits, Bits(r.m_dILOffset),
            Bits(r.m_dReference), Bits(r.m_dORLReference), static_cast<std::uint32_t>(r.m_lPhaseStandardDeviation),
            Bits(r.m_dMinPower), Bits(r.m_dMaxPower), static_cast<std::uint32_t>(r.m_lResolution)};
}

TEST(ResultItem, DefaultsAndStoredForm) {
    const CResultItem fresh;
    std::vector<double> out;
    fresh.WriteDoubles(out);
    ASSERT_EQ(out.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(Bits(out[i]), i == 19 ? Bits(5.0) : 0u) << i;

    out.assign(1, 42.0);   // appends
    GoldenRecord().WriteDoubles(out);
    ASSERT_EQ(out.size(), 21u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(Bits(out[i + 1]), kGolden[i]) << i;
}

// Data of version 1 holds 17 doubles per record, of version 2 19, of 3 (and above) 20; versions
// below 1 read like 1. Fields the version does not carry keep the values the record had.
TEST(ResultItem, ReadsEachStoredVersion) {
    struct Case {
        LONG version;
        std::size_t taken;
    };
    std::vector<double> data;
    for (std::uint64_t b : kGolden) data.push_back(FromBits(b));
    data.push_back(123.0);   // the start of the next record
    const std::vector<std::uint64_t> golden = Fields(GoldenRecord());
    for (const Case& c : {Case{3, 20}, Case{4, 20}, Case{2, 19}, Case{1, 17}, Case{0, 17}, Case{-7, 17}}) {
        SCOPED_TRACE(c.version);
        CResultItem r;
        r.m_dMinPower = 7.0;
        r.m_dMaxPower = 8.0;
        r.m_lResolution = 9;
        std::span<const double> in(data);
        ASSERT_TRUE(r.ReadDoubles(in, c.version));
        EXPECT_EQ(in.size(), data.size() - c.taken);
        EXPECT_EQ(in.front(), data[c.taken]);
        const std::vector<std::uint64_t> got = Fields(r);
        for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(got[i], golden[i]) << i;
        EXPECT_EQ(got[17], c.taken >= 19 ? golden[17] : Bits(7.0));
        EXPECT_EQ(got[18], c.taken >= 19 ? golden[18] : Bits(8.0));
        EXPECT_EQ(r.m_lResolution, c.taken >= 20 ? 770 : 9);
    }
    // Too few values for one record: nothing taken.
    CResultItem r;
    std::span<const double> shortData(data.data(), 16);
    EXPECT_FALSE(r.ReadDoubles(shortData, 1));
    EXPECT_EQ(shortData.size(), 16u);
    EXPECT_EQ(Fields(r), Fields(CResultItem()));
}

// Integers are stored as doubles and read back truncated toward zero, keeping the low 32 bits.
// A NaN or a value beyond the 64-bit range reads as 0.
TEST(ResultItem, StoredIntegers) {
    struct Case {
        double stored;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {4294967295.0, 0xFFFFFFFFu}, {-1.0, 0xFFFFFFFFu}, {2.9, 2u},           {-2.9, 0xFFFFFFFEu},
        {4294967301.0, 5u},          {-4294967297.0, 0xFFFFFFFFu},            {0x1p62, 0u},
        {std::nan(""), 0u},          {FromBits(tallyworks::NotMeasuredMarker), 0u},
        {1e30, 0u},                  {-1e30, 0u}, {-0x1p63, 0u},              {INFINITY, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(tallyworks::StoredIntegerBits(c.stored), c.bits);
        std::vector<double> data(20, 0.0);
        data[2] = data[11] = data[12] = data[16] = data[19] = c.stored;
        CResultItem r;
        std::span<const double> in(data);
        ASSERT_TRUE(r.ReadDoubles(in, 3));
        EXPECT_EQ(static_cast<std::uint32_t>(r.m_lDirection), c.bits);
        EXPECT_EQ(r.m_dwValidBits, c.bits);
        EXPECT_EQ(r.m_dwRequestedBits, c.bits);
        EXPECT_EQ(static_cast<std::uint32_t>(r.m_lPhaseStandardDeviation), c.bits);
        EXPECT_EQ(static_cast<std::uint32_t>(r.m_lResolution), c.bits);
    }
}

// Records order by source wavelength, then direction. Marker wavelengths (NaNs) sort after every
// number, so a sort of any mix is a sort: it ends, keeps every record and orders the numbers.
TEST(ResultItem, OrderIsTotalWithMarkerWavelengths) {
    auto rec = [](double w, LONG dir, double display = 0.0) {
        CResultItem r;
        r.m_dWavelengthSource = w;
        r.m_lDirection = dir;
        r.m_dWavelengthDisplay = display;
        return r;
    };
    const double nm = FromBits(tallyworks::NotMeasuredMarker);
    EXPECT_TRUE(rec(1.31e-6, 1) < rec(1.55e-6, 0));
    EXPECT_TRUE(rec(1.55e-6, 0, 9.0) < rec(1.55e-6, 1, 1.0));
    EXPECT_FALSE(rec(1.55e-6, 1) < rec(1.55e-6, 0));
    EXPECT_FALSE(rec(1.55e-6, 0, 1.0) < rec(1.55e-6, 0, 2.0));   // the display takes no part
    EXPECT_FALSE(rec(-0.0, 0) < rec(0.0, 0));
    EXPECT_FALSE(rec(0.0, 0) < rec(-0.0, 0));
    EXPECT_TRUE(rec(1e300, 1) < rec(nm, 0));
    EXPECT_FALSE(rec(nm, 0) < rec(1e300, 1));
    EXPECT_FALSE(rec(nm, 0) < rec(nm, 0));
    EXPECT_TRUE(rec(nm, 0) < rec(nm, 1));

    std::mt19937 random(1234);
    const double pool[] = {1.31e-6, 1.55e-6, 1.625e-6, 8.5e-7, nm, FromBits(tallyworks::InvalidValueMarker),
                           std::nan(""), -std::nan("")};
    std::vector<CResultItem> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back(rec(pool[random() % std::size(pool)], static_cast<LONG>(random() % 2), i));
    std::sort(records.begin(), records.end());
    ASSERT_EQ(records.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
    const auto firstNaN = std::find_if(records.begin(), records.end(),
                                       [](const CResultItem& r) { return std::isnan(r.m_dWavelengthSource); });
    EXPECT_TRUE(std::all_of(firstNaN, records.end(), [](const CResultItem& r) { return std::isnan(r.m_dWavelengthSource); }));
    EXPECT_TRUE(std::is_sorted(records.begin(), firstNaN, [](const CResultItem& a, const CResultItem& b) {
        return a.m_dWavelengthSource < b.m_dWavelengthSource;
    }));
    std::vector<double> displays;
    for (const CResultItem& r : records) displays.push_back(r.m_dWavelengthDisplay);
    std::sort(displays.begin(), displays.end());
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(displays[i], i);
}

}  // namespace
