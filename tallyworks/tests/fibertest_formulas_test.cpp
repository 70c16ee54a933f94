// The derived values of a record, bit for bit: ORL, ORL sensitivity, OrlMaxReached, insertion
// loss, loss average and mean insertion loss. The formulas round every input to single
// precision and evaluate in double precision.
//
// Expected values were computed outside this code with Python (no numpy), rounding to float32
// with struct, e.g. for an ORL:
//   f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
//   v = f(((f(refl) - f(para)) * f(ref)) / f(emit));  struct.pack('<d', v)[::-1].hex()
// and for a sensitivity v = f(f(para) / f(emit) * f(0.5011872) * f(ref)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

constexpr std::uint64_t kInv = tallyworks::InvalidValueMarker;
constexpr std::uint64_t kNM = tallyworks::NotMeasuredMarker;
constexpr std::uint64_t kAnyNaN = 1;   // in the tables below: any NaN will do
constexpr std::uint64_t kPlusInf = 0x7FF0000000000000ull;

void ExpectBits(double value, std::uint64_t expected) {
    if (expected == kAnyNaN) {
        EXPECT_TRUE(std::isnan(value));
    } else {
        EXPECT_EQ(Bits(value), expected) << value;
    }
}

// A fibre test of the given type holding one ORL record: SetOrlBisweepResult (the fourth
// value is the calibration offset) for a Bisweep test, SetOrlResult (the ORL reference)
// otherwise.
Fiber OrlRecord(LONG type, double emitted, double reflected, double parasitic, double fourth) {
    Fiber f = Fiber::Create();
    EXPECT_EQ(f.test->put_Type(type), S_OK);
    const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
    if (type == ETYPE_BISWEEP_TEST) {
        EXPECT_EQ(f.result->SetOrlBisweepResult(k, emitted, reflected, parasitic, fourth, T, T), S_OK);
    } else {
        EXPECT_EQ(f.result->SetOrlResult(k, emitted, reflected, parasitic, fourth, T, T), S_OK);
    }
    return f;
}

struct OrlCase {
    const char* what;
    LONG type;
    double emitted, reflected, parasitic, fourth;
    std::uint64_t orl, sensitivity;
    VARIANT_BOOL maxReached;
};

TEST(FiberTestFormulas, OrlSensitivityAndMaxReached) {
    const double nan = FromBits(0x7FF8000000000000ull);
    const OrlCase cases[] = {
        // A non-Bisweep record: a reference not measured counts as 1.0, a parasitic power not
        // measured as 0.0 (and makes the sensitivity "not measured").
        {"reference and parasitic not measured", 2, 1.0, 0.01, kNotMeasured, kNotMeasured,
         0x3F847AE140000000ull /* 0.009999999776482582 */, kNM, F},
        {"plain ORL test", 2, 0.37, 0.0123, 0.0011, 0.93, 0x3F9CD3B520000000ull, 0x3F56B41C00000000ull, F},
        {"sensitivity example", 2, 1.0, 0.012, 0.002, 1.0, 0x3F847AE140000000ull,
         0x3F506C4360000000ull /* 0.0010023744544014335 */, F},
        {"reference not measured", 2, 3.3e-3, 1.7e-6, 2.1e-7, kNotMeasured, 0x3F3D972AC0000000ull,
         0x3F00B8B440000000ull, F},
        {"ORL beyond the sensitivity", 2, 1.0, 1e-4, 0.00009, 1.0, 0x3EE4F8B500000000ull, 0x3F07A62380000000ull, T},
        // A Bisweep test takes the calibration offset as the reference, unchanged.
        {"Bisweep", 1, 0.5, 0.002, 0.0001, 1.2, 0x3F72AD81C0000000ull, 0x3F1F882F60000000ull, F},
        {"Bisweep, parasitic not measured", 1, 2.5e-4, 3.1e-9, kNotMeasured, 0.87, 0x3EE69FC360000000ull, kNM, F},
        {"Bisweep, offset not measured", 1, 0.5, 0.002, 0.0001, kNotMeasured, kAnyNaN, kAnyNaN, T},
        // The 616 Bisweep is not a Bisweep test for the formulas: it uses the ORL reference.
        {"616 Bisweep", 7, 0.5, 0.002, 0.0001, 0.8, 0x3F68E757A0000000ull, 0x3F150574E0000000ull, F},
        // No emitted power (zero or NaN): no ORL and no sensitivity.
        {"emitted 0", 2, 0.0, 0.01, 0.001, 1.0, kInv, kInv, T},
        {"emitted -0", 2, -0.0, 0.01, 0.001, 1.0, kInv, kInv, T},
        {"emitted not measured", 2, kNotMeasured, 0.01, 0.001, 1.0, kInv, kInv, T},
        {"emitted NaN", 1, nan, 0.01, 0.001, 1.0, kInv, kInv, T},
        {"emitted 0, parasitic not measured", 2, 0.0, 0.01, kNotMeasured, 1.0, kInv, kNM, F},
        // An ORL beyond the range of single precision rounds to infinity.
        {"overflow", 2, 1e-40, 1.0, 0.0, 1.0, kPlusInf, 0, F},
    };
    for (const OrlCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fiber f = OrlRecord(c.type, c.emitted, c.reflected, c.parasitic, c.fourth);
        double v = 0;
        ASSERT_EQ(f.result->get_Orl(0, &v), S_OK);
        ExpectBits(v, c.orl);
        ASSERT_EQ(f.result->get_OrlSensitivity(0, &v), S_OK);
        ExpectBits(v, c.sensitivity);
        VARIANT_BOOL max = 7;
        ASSERT_EQ(f.result->get_OrlMaxReached(0, &max), S_OK);
        EXPECT_EQ(max, c.maxReached);
        EXPECT_TRUE(f.Errors().empty());
    }
}

// The ORL values read the record's ORL result through the kind-checked getters: a record whose
// ORL is not both valid and requested has none (and a valid-but-not-requested one says so in
// the error list, once per read).
TEST(FiberTestFormulas, OrlNeedsAValidRequestedOrlResult) {
    Fiber f = Fiber::Create();
    const LONG il = f.AddRecord(1.55e-6, EDIR_A_TO_B);
    ASSERT_EQ(f.result->SetInsertionLossBisweepResult(il, 1, 0.5, 1, T, T), S_OK);
    const LONG unrequested = f.AddRecord(1.31e-6, EDIR_A_TO_B);
    ASSERT_EQ(f.result->SetOrlResult(unrequested, 1.0, 0.01, 0.001, 1.0, T, F), S_OK);
    for (LONG k : {il, unrequested}) {
        double v = 42;
        VARIANT_BOOL b = 42;
        EXPECT_EQ(f.result->get_Orl(k, &v), kDataNotValid);
        EXPECT_EQ(f.result->get_OrlSensitivity(k, &v), kDataNotValid);
        EXPECT_EQ(v, 42);
        EXPECT_EQ(f.result->get_OrlMaxReached(k, &b), kDataNotValid);
        EXPECT_EQ(b, VARIANT_FALSE);
    }
    EXPECT_EQ(f.Errors(), std::vector<std::string>(3, "The measure is not of type ORL."));
}

struct IlCase {
    const char* what;
    LONG type;
    bool bisweep;   // SetInsertionLossBisweepResult(emitted, received, offset), else
                    // SetInsertionLossResult(power = a, reference = b)
    double a, b, c;
    std::uint64_t expected;
};

// Insertion loss: received / emitted / offset for a Bisweep test (type 1 only), reference /
// power otherwise; -1.0 for a negative or NaN reference, 0.0 for a zero (or NaN) divisor guard.
// No kind bit is consulted.
TEST(FiberTestFormulas, InsertionLoss) {
    const IlCase cases[] = {
        {"Bisweep", 1, true, 1.0, 0.5, 0.25, Bits(2.0)},
        {"Bisweep, emitted 0", 1, true, 0.0, 0.5, 0.25, Bits(0.0)},
        {"Bisweep, emitted not measured", 1, true, kNotMeasured, 0.5, 0.25, Bits(0.0)},
        {"Bisweep, rounded operands", 1, true, 7.7e-4, 3.1e-4, 0.91, 0x3FDC5085DDEF63E1ull},
        {"Bisweep, offset 0", 1, true, 1.0, 0.5, 0.0, kPlusInf},
        {"ORL test, reference -3", 2, false, 0.5, -3.0, 0, Bits(-1.0)},
        {"ORL test, reference not measured", 2, false, 0.5, kNotMeasured, 0, Bits(-1.0)},
        {"IL test, reference invalid", 3, false, 0.5, kInvalid, 0, Bits(-1.0)},
        {"ORL test, reference 0", 2, false, 0.5, 0.0, 0, Bits(0.0)},
        {"ORL test, reference -0", 2, false, 0.5, -0.0, 0, Bits(0.0)},
        {"ORL test, 2 / 0.5", 2, false, 0.5, 2.0, 0, Bits(4.0)},
        {"IL test, rounded operands", 3, false, 3.3e-4, 1e-3, 0, 0x40083E0F8B0D8456ull},
        {"power test, power 0", 4, false, 0.0, 1.0, 0, kPlusInf},
        // The same record in a 616 Bisweep test divides reference by power...
        {"616 Bisweep", 7, false, 0.5, 2.0, 0, Bits(4.0)},
        // ...and in a Bisweep test uses the (zeroed) Bisweep fields.
        {"Bisweep reading a reference/power record", 1, false, 0.5, 2.0, 0, Bits(0.0)},
    };
    for (const IlCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fiber f = Fiber::Create();
        ASSERT_EQ(f.test->put_Type(c.type), S_OK);
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        if (c.bisweep) {
            ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, c.a, c.b, c.c, F, F), S_OK);
        } else {
            ASSERT_EQ(f.result->SetInsertionLossResult(k, c.a, c.b, 0, 0, 5, F, F), S_OK);
        }
        double v = 42;
        ASSERT_EQ(f.result->get_InsertionLoss(k, &v), S_OK);
        ExpectBits(v, c.expected);
        double reference = 42;
        ASSERT_EQ(f.result->get_Reference(k, &reference), S_OK);
        EXPECT_EQ(Bits(reference), c.bisweep ? 0u : Bits(c.b));
    }
}

// The loss average takes every record displayed exactly at the wavelength (both directions,
// whatever its kind bits); a NaN on either side counts as equal.
TEST(FiberTestFormulas, LossAverage) {
    Fiber f = Fiber::Create();
    ASSERT_EQ(f.test->put_Type(ETYPE_IL_TEST), S_OK);
    struct Rec {
        double wavelength;
        LONG direction;
        double reference;   // power 1.0: the loss is the reference
    };
    for (const Rec& r : {Rec{1.31e-6, EDIR_A_TO_B, 2.0}, Rec{1.31e-6, EDIR_B_TO_A, 4.0}, Rec{1.55e-6, EDIR_A_TO_B, 8.0}}) {
        const LONG k = f.AddRecord(r.wavelength, r.direction);
        ASSERT_EQ(f.result->SetInsertionLossResult(k, 1.0, r.reference, 0, 0, 5, F, F), S_OK);
    }
    struct Case {
        double wavelength;
        std::uint64_t expected;
    };
    // Python: struct.pack('<d', 14/3)[::-1].hex()
    for (const Case& c : {Case{1.31e-6, Bits(3.0)}, Case{1.55e-6, Bits(8.0)}, Case{1.625e-6, Bits(0.0)},
                          Case{1.3100000000000002e-6, Bits(0.0)}, Case{kNotMeasured, 0x4012AAAAAAAAAAABull}}) {
        SCOPED_TRACE(c.wavelength);
        double v = 42;
        ASSERT_EQ(f.test->get_LossAvegrage(c.wavelength, &v), S_OK);
        EXPECT_EQ(Bits(v), c.expected);
    }
    // A record displayed at a NaN counts for every wavelength.
    const LONG k = f.AddRecord(kInvalid, EDIR_A_TO_B);
    ASSERT_EQ(f.result->SetInsertionLossResult(k, 1.0, 5.0, 0, 0, 5, F, F), S_OK);
    double v = 0;
    ASSERT_EQ(f.test->get_LossAvegrage(1.625e-6, &v), S_OK);
    EXPECT_EQ(v, 5.0);
}

// The mean insertion loss takes only records whose insertion loss is valid and requested; each
// valid-but-not-requested one adds its text at every call. With none: the processor's default
// NaN of 0 / 0.
TEST(FiberTestFormulas, MeanInsertionLoss) {
    Fiber f = Fiber::Create();
    double mean = 0;
    ASSERT_EQ(f.test->GetMeanIlResults(&mean), S_OK);
    EXPECT_EQ(Bits(mean), 0xFFF8000000000000ull);

    ASSERT_EQ(f.test->put_Type(ETYPE_BISWEEP_TEST), S_OK);
    struct Rec {
        double received;
        VARIANT_BOOL requested;
    };
    for (const Rec& r : {Rec{2.0, T}, Rec{4.0, T}, Rec{100.0, F}}) {
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, 1.0, r.received, 1.0, T, r.requested), S_OK);
    }
    const LONG power = f.AddRecord(1.31e-6, EDIR_A_TO_B);
    ASSERT_EQ(f.result->SetPowerResult(power, 1e-3, 0, 0, 5, T, T), S_OK);
    for (std::size_t call = 1; call <= 2; ++call) {
        ASSERT_EQ(f.test->GetMeanIlResults(&mean), S_OK);
        EXPECT_EQ(mean, 3.0);
        EXPECT_EQ(f.Errors(), std::vector<std::string>(call, "The measure is not of type insertion loss."));
    }
}

}  // namespace
