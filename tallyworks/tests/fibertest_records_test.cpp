// Result records through IResult/IResult2: keys, setters, typed getters with their kind checks
// and error texts, resolutions, reference values, sorting, and which calls stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fibertest_support.h"

namespace {

using namespace fibertest;

using DoubleGetter = HRESULT (IResult::*)(LONG, DOUBLE*);
// Ties a getter to its name, so one loop can check the defaults of many record values.
struct Field {
    const char* name;
    DoubleGetter get;
    LONG kind;
};
// Holds getters that check the kind of a record. get_Reference and get_Direction are left out
// because they answer S_OK for a record without a kind.
const Field kFields[] = {
    {"OrlEmittedPower", &IResult::get_OrlEmittedPower, ETYPE_ORL},
    {"OrlReflectPower", &IResult::get_OrlReflectPower, ETYPE_ORL},
    {"OrlParasiticPower", &IResult::get_OrlParasiticPower, ETYPE_ORL},
    {"OrlOffset", &IResult::get_OrlOffset, ETYPE_ORL},
    {"OrlReference", &IResult::get_OrlReference, ETYPE_ORL},
    {"IlReceivedPower", &IResult::get_IlReceivedPower, ETYPE_IL},
    {"IlEmitted", &IResult::get_IlEmitted, ETYPE_IL},
    {"IlOffset", &IResult::get_IlOffset, ETYPE_IL},
    {"DeltaGroupDelay", &IResult::get_DeltaGroupDelay, ETYPE_GROUP_DELAY},
    {"Power", &IResult::get_Power, ETYPE_POWER},
    {"MinPower", &IResult::get_MinPower, ETYPE_POWER},
    {"MaxPower", &IResult::get_MaxPower, ETYPE_POWER},
};

// Checks the result code and hands back the value whatever that code was, because these getters
// write the value even when they answer kDataNotValid. The start value -123.0 exposes a getter
// that wrote nothing. Some callers ignore the return value and want only the code check.
double Get(const Fiber& f, DoubleGetter get, LONG key, HRESULT expected = S_OK) {
    double v = -123.0;
    EXPECT_EQ((f.result.Get()->*get)(key, &v), expected);
    return v;
}

// Keys are positions counted from 0, so the two creations give 0 and 1. The defaults are then read
// from the second record, whose kind bits are all still clear.
TEST(FiberTestRecords, NewRecordsHoldDefaultsAndNoKind) {
    Fiber f = Fiber::Create();
    MarkSaved(f);
    LONG key = -1;
    ASSERT_EQ(f.result->CreateNewResult(&key), S_OK);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(f.result->CreateNewResult(&key), S_OK);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_FALSE(f.Modified());   // creating a record does not stamp

    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(Bits(Get(f, field.get, 1, kDataNotValid)), 0u);   // value written all the same
    }
    LONG l = -1;
    EXPECT_EQ(f.result->get_PowerWattResolution(1, &l), kDataNotValid);
    // The default packed resolution is 5: its low four bits give 5 digits in W, and 5 shifted
    // right by 8 gives 0 digits in dBm. Both are written although the code says the kind is not
    // valid.
    EXPECT_EQ(l, 5);
    EXPECT_EQ(f.result->get_PowerdBmResolution(1, &l), kDataNotValid);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(f.result->get_Direction(1, &l), S_OK);
    EXPECT_EQ(l, EDIR_A_TO_B);
    EXPECT_EQ(f.result->GetPhaseStandardDeviation(1, &l), S_OK);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(Bits(Get(f, &IResult::get_Reference, 1)), 0u);
    for (auto query : {&IResult::get_IsPowerResult, &IResult::get_IsOrlResult, &IResult::get_IsInsertionLossResult,
                       &IResult::get_IsGroupDelayResult}) {
        // Starts as true, so the false below must have been written by the query.
        VARIANT_BOOL v = T;
        EXPECT_EQ((f.result.Get()->*query)(1, &v), S_OK);
        EXPECT_EQ(v, F);
    }
    // The many kDataNotValid answers above add no text: a text is due only for a kind that is
    // valid but not requested, and here neither flag is set.
    EXPECT_TRUE(f.Errors().empty());
}

// A key below 0 or not below the record count: E_INVALIDARG, nothing read, written (but the
// FALSE that OrlMaxReached writes first), appended or stamped.
TEST(FiberTestRecords, KeysOutsideTheRecordsAreRefused) {
    Fiber f = Fiber::Create();
    IResult* r = f.result.Get();
    com::ComPtr<IResult2> r2;
    ASSERT_EQ(f.result.As(r2), S_OK);
    // Brings calls with different signatures under one shape: a key plus one out variable of each
    // type. Every lambda uses the variable it needs, and the loop can then check that the others
    // stayed untouched as well. A new method that takes a key belongs in this table.
    const std::vector<std::pair<const char*, std::function<HRESULT(LONG, double&, LONG&, VARIANT_BOOL&)>>> calls = {
        {"get_SourceWavelength", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_SourceWavelength(k, &d); }},
        {"put_SourceWavelength", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->put_SourceWavelength(k, 1.0); }},
        {"get_DisplayWavelength", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_DisplayWavelength(k, &d); }},
        {"put_DisplayWavelength", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->put_DisplayWavelength(k, 1.0); }},
        {"get_Direction", [&](LONG k, double&, LONG& l, VARIANT_BOOL&) { return r->get_Direction(k, &l); }},
        {"put_Direction", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->put_Direction(k, 1); }},
        {"get_Power", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_Power(k, &d); }},
        {"get_OrlReference", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_OrlReference(k, &d); }},
        {"get_Reference", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_Reference(k, &d); }},
        {"get_InsertionLoss", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_InsertionLoss(k, &d); }},
        {"get_Orl", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_Orl(k, &d); }},
        {"get_OrlSensitivity", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r->get_OrlSensitivity(k, &d); }},
        {"get_OrlMaxReached", [&](LONG k, double&, LONG&, VARIANT_BOOL& b) { return r->get_OrlMaxReached(k, &b); }},
        {"get_IsPowerResult", [&](LONG k, double&, LONG&, VARIANT_BOOL& b) { return r->get_IsPowerResult(k, &b); }},
        {"get_LossdBResolution", [&](LONG k, double&, LONG& l, VARIANT_BOOL&) { return r->get_LossdBResolution(k, &l); }},
        {"GetPhaseStandardDeviation", [&](LONG k, double&, LONG& l, VARIANT_BOOL&) { return r->GetPhaseStandardDeviation(k, &l); }},
        {"SetPhaseStandardDeviation", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetPhaseStandardDeviation(k, 3); }},
        {"SetPowerResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetPowerResult(k, 1, 1, 1, 1, T, T); }},
        {"SetInsertionLossResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetInsertionLossResult(k, 1, 1, 1, 1, 1, T, T); }},
        {"SetInsertionLossBisweepResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetInsertionLossBisweepResult(k, 1, 1, 1, T, T); }},
        {"SetOrlResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetOrlResult(k, 1, 1, 1, 1, T, T); }},
        {"SetOrlBisweepResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetOrlBisweepResult(k, 1, 1, 1, 1, T, T); }},
        {"SetGroupDelayResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->SetGroupDelayResult(k, 1, T, T); }},
        {"RemoveResult", [&](LONG k, double&, LONG&, VARIANT_BOOL&) { return r->RemoveResult(k); }},
        {"get_IlRef", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r2->get_IlRef(k, &d); }},
        {"get_OrlRef", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r2->get_OrlRef(k, &d); }},
        {"get_Ref", [&](LONG k, double& d, LONG&, VARIANT_BOOL&) { return r2->get_Ref(k, &d); }},
    };
    // With 0 records even key 0 is out of range; with 2 records the first refused key is 2. The
    // count itself as key catches a check written with > in place of >=.
    for (LONG records : {0, 2}) {
        while (f.Count() < records) f.AddRecord(1.55e-6, EDIR_A_TO_B);
        // Comes after the records are added, so Modified() at the end of the pass speaks only of
        // the refused calls.
        MarkSaved(f);
        for (const auto& [name, call] : calls) {
            for (LONG key : {-1, records, LONG{0x7FFFFFFF}}) {
                SCOPED_TRACE(std::string(name) + " key " + std::to_string(key));
                // 42 is not a default of these values, so any write, even of a zero, shows up.
                double d = 42.0;
                LONG l = 42;
                VARIANT_BOOL b = 42;
                EXPECT_EQ(call(key, d, l, b), E_INVALIDARG);
                EXPECT_EQ(d, 42.0);
                EXPECT_EQ(l, 42);
                // OrlMaxReached writes FALSE before it reads the ORL.
                EXPECT_EQ(b, std::string(name) == "get_OrlMaxReached" ? VARIANT_FALSE : 42);
            }
        }
        // Covers the refused RemoveResult and setter calls: none may drop a record or grow the
        // list to fit the key.
        EXPECT_EQ(f.Count(), records);
        EXPECT_TRUE(f.Errors().empty());
        EXPECT_FALSE(f.Modified());
    }
}

// Keys are positions and not lasting identities: after key 0 is removed, the record once at 1
// (1.55e-6) answers to 0. A caller that kept old keys would read the wrong record.
TEST(FiberTestRecords, RemoveMovesLaterRecordsDownWithoutStamping) {
    Fiber f = Fiber::Create();
    for (double w : {1.31e-6, 1.55e-6, 1.625e-6}) f.AddRecord(w, EDIR_A_TO_B);
    MarkSaved(f);
    ASSERT_EQ(f.result->RemoveResult(0), S_OK);
    EXPECT_EQ(f.Count(), 2);
    // Has to stand before the wavelength read below, because get_DisplayWavelength stamps the
    // object itself.
    EXPECT_FALSE(f.Modified());
    double w = 0;
    ASSERT_EQ(f.result->get_DisplayWavelength(0, &w), S_OK);
    EXPECT_EQ(w, 1.55e-6);
}

// Each setter stores its values unchanged, zeroes its partner's calibration field and ORs its
// kind's bit as the two flags say. Read back through the getters with S_OK.
TEST(FiberTestRecords, SettersStoreValuesAndZeroTheirPartnersField) {
    Fiber f = Fiber::Create();
    const LONG k = f.AddRecord(1.55e-6, EDIR_B_TO_A);
    MarkSaved(f);
    // The arguments are emitted power, received power and offset, in that order, as the three
    // reads below show.
    ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, 9.5e-4, 4.75e-4, 1.125, T, T), S_OK);
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(Get(f, &IResult::get_IlEmitted, k), 9.5e-4);
    EXPECT_EQ(Get(f, &IResult::get_IlReceivedPower, k), 4.75e-4);
    EXPECT_EQ(Get(f, &IResult::get_IlOffset, k), 1.125);
    // The other insertion-loss setter zeroes the Bisweep fields, keeps its own.
    ASSERT_EQ(f.result->SetInsertionLossResult(k, 1.25e-3, 2.5e-3, 1e-4, 2e-3, 0x302, T, T), S_OK);
    // These three held 9.5e-4, 4.75e-4 and 1.125 a moment ago, so the zeroes prove a reset and not
    // just an untouched default.
    EXPECT_EQ(Get(f, &IResult::get_IlEmitted, k), 0.0);
    EXPECT_EQ(Get(f, &IResult::get_IlReceivedPower, k), 0.0);
    EXPECT_EQ(Get(f, &IResult::get_IlOffset, k), 0.0);
    // The second argument of SetInsertionLossResult is the reference; the first is the power,
    // followed by minimum, maximum and packed resolution.
    EXPECT_EQ(Get(f, &IResult::get_Reference, k), 2.5e-3);
    // Power, range and resolution belong to the power kind's getters (IL is not power).
    EXPECT_EQ(Get(f, &IResult::get_Power, k, kDataNotValid), 1.25e-3);
    EXPECT_EQ(Get(f, &IResult::get_MinPower, k, kDataNotValid), 1e-4);
    EXPECT_EQ(Get(f, &IResult::get_MaxPower, k, kDataNotValid), 2e-3);
    // And back: the Bisweep setter zeroes the reference, keeps power, range and resolution.
    ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, kNotMeasured, kInvalid, -2.0, T, T), S_OK);
    // The reference was 2.5e-3 before this call, so a missing reset would show.
    EXPECT_EQ(Get(f, &IResult::get_Reference, k), 0.0);
    // Markers are compared by their bits, which shows that the setter passed them through without
    // converting or replacing them.
    EXPECT_EQ(Bits(Get(f, &IResult::get_IlEmitted, k)), Bits(kNotMeasured));
    EXPECT_EQ(Bits(Get(f, &IResult::get_IlReceivedPower, k)), Bits(kInvalid));
    EXPECT_EQ(Get(f, &IResult::get_Power, k, kDataNotValid), 1.25e-3);
    LONG l = 0;
    EXPECT_EQ(f.result->get_LossdBResolution(k, &l), S_OK);
    // 0x302 shifted right by 8 is 3. The value came from SetInsertionLossResult and outlived the
    // later Bisweep call, which takes no resolution of its own.
    EXPECT_EQ(l, 3);

    // Arguments: emitted, reflected and parasitic power, then the offset. SetOrlResult takes the
    // same three powers but the reference in the last place.
    ASSERT_EQ(f.result->SetOrlBisweepResult(k, 0.5, 0.002, kNotMeasured, 1.2, T, T), S_OK);
    EXPECT_EQ(Get(f, &IResult::get_OrlEmittedPower, k), 0.5);
    EXPECT_EQ(Get(f, &IResult::get_OrlReflectPower, k), 0.002);
    EXPECT_EQ(Bits(Get(f, &IResult::get_OrlParasiticPower, k)), Bits(kNotMeasured));
    EXPECT_EQ(Get(f, &IResult::get_OrlOffset, k), 1.2);
    // Not proof of a reset yet, since the reference of this record was never set. The second
    // Bisweep call further down does that, after 0.93 has been stored.
    EXPECT_EQ(Get(f, &IResult::get_OrlReference, k), 0.0);
    ASSERT_EQ(f.result->SetOrlResult(k, 0.25, 0.001, 1e-5, 0.93, T, T), S_OK);
    EXPECT_EQ(Get(f, &IResult::get_OrlOffset, k), 0.0);
    EXPECT_EQ(Get(f, &IResult::get_OrlReference, k), 0.93);
    // Repeats the Bisweep call now that the reference holds 0.93, so the zero read next can only
    // come from this setter.
    ASSERT_EQ(f.result->SetOrlBisweepResult(k, 0.5, 0.002, 1e-4, 1.1, T, T), S_OK);
    EXPECT_EQ(Get(f, &IResult::get_OrlReference, k), 0.0);

    ASSERT_EQ(f.result->SetGroupDelayResult(k, 2.5e-9, T, T), S_OK);
    EXPECT_EQ(Get(f, &IResult::get_DeltaGroupDelay, k), 2.5e-9);
    // Adds the power kind to those the record already has. get_Power answered kDataNotValid until
    // now and gives S_OK from here on; the fields it shares with insertion loss are overwritten.
    ASSERT_EQ(f.result->SetPowerResult(k, 0.001, -1.0, kNotMeasured, 0x302, T, T), S_OK);
    EXPECT_EQ(Get(f, &IResult::get_Power, k), 0.001);
    // A negative minimum is kept as given: the setter does no range check.
    EXPECT_EQ(Get(f, &IResult::get_MinPower, k), -1.0);
    EXPECT_EQ(Bits(Get(f, &IResult::get_MaxPower, k)), Bits(kNotMeasured));
    // The deviation belongs to no kind, so its getter answers S_OK without a check, and a negative
    // number is stored as it is.
    ASSERT_EQ(f.result->SetPhaseStandardDeviation(k, -7), S_OK);
    ASSERT_EQ(f.result->GetPhaseStandardDeviation(k, &l), S_OK);
    EXPECT_EQ(l, -7);
    // The power reads that failed earlier left no text, because power was neither valid nor
    // requested at that time.
    EXPECT_TRUE(f.Errors().empty());
}

// The packed resolution: low four bits digits in W, the value shifted right by 8 (sign kept)
// digits in dBm and dB. Each getter checks its own kind.
TEST(FiberTestRecords, PackedResolution) {
    // Worked through: 0x302 gives 2 and 3; 5 gives 5 and 0; -1 gives 15 and, as the shift keeps
    // the sign, -1. In 0x7FFF00F3 the low four bits are 3 and the shifted value is 0x7FFF00, so
    // the F in bits 4 to 7 reaches neither answer.
    struct Case {
        LONG packed;
        LONG watt, dbm;
    };
    for (const Case& c : {Case{0x302, 2, 3}, Case{-1, 15, -1}, Case{5, 5, 0}, Case{0x7FFF00F3, 3, 0x7FFF00}}) {
        SCOPED_TRACE(c.packed);
        Fiber f = Fiber::Create();
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        ASSERT_EQ(f.result->SetPowerResult(k, 0.001, 0, 0, c.packed, T, T), S_OK);
        LONG l = 0;
        EXPECT_EQ(f.result->get_PowerWattResolution(k, &l), S_OK);
        EXPECT_EQ(l, c.watt);
        EXPECT_EQ(f.result->get_PowerdBmResolution(k, &l), S_OK);
        EXPECT_EQ(l, c.dbm);
        // The dB digits come from the same shifted value as the dBm digits and are written too,
        // but this getter asks for the insertion-loss kind, which a power record lacks.
        EXPECT_EQ(f.result->get_LossdBResolution(k, &l), kDataNotValid);   // no insertion loss
        EXPECT_EQ(l, c.dbm);
    }
}

// A getter answers S_OK only for a kind both valid and requested. A kind valid but not requested
// appends its text at every such read (the kind queries included); one requested but not valid
// appends nothing. A flag of zero never clears a bit.
TEST(FiberTestRecords, KindChecksAndErrorTexts) {
    // One kind per case: the text it logs, a setter reduced to its two flags, a getter that checks
    // the kind, and the matching query. The same steps then run for each of the four kinds.
    struct Case {
        const char* text;
        std::function<HRESULT(IResult*, LONG, VARIANT_BOOL, VARIANT_BOOL)> set;
        DoubleGetter get;
        HRESULT (IResult::*query)(LONG, VARIANT_BOOL*);
    };
    const Case cases[] = {
        {"The measure is not of type power.",
         [](IResult* r, LONG k, VARIANT_BOOL v, VARIANT_BOOL q) { return r->SetPowerResult(k, 1e-3, 0, 0, 5, v, q); },
         &IResult::get_Power, &IResult::get_IsPowerResult},
        {"The measure is not of type ORL.",
         [](IResult* r, LONG k, VARIANT_BOOL v, VARIANT_BOOL q) { return r->SetOrlResult(k, 1, 1, 1, 1, v, q); },
         &IResult::get_OrlReflectPower, &IResult::get_IsOrlResult},
        {"The measure is not of type insertion loss.",
         [](IResult* r, LONG k, VARIANT_BOOL v, VARIANT_BOOL q) { return r->SetInsertionLossBisweepResult(k, 1, 1, 1, v, q); },
         &IResult::get_IlOffset, &IResult::get_IsInsertionLossResult},
        {"The measure is not of type group delay.",
         [](IResult* r, LONG k, VARIANT_BOOL v, VARIANT_BOOL q) { return r->SetGroupDelayResult(k, 2e-9, v, q); },
         &IResult::get_DeltaGroupDelay, &IResult::get_IsGroupDelayResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object per case, because the number of texts is counted exactly further down.
        Fiber f = Fiber::Create();
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        VARIANT_BOOL is = T;

        // Requested, not valid: not valid, nothing appended.
        ASSERT_EQ(c.set(f.result.Get(), k, F, T), S_OK);
        Get(f, c.get, k, kDataNotValid);
        EXPECT_EQ((f.result.Get()->*c.query)(k, &is), S_OK);
        EXPECT_EQ(is, F);
        EXPECT_TRUE(f.Errors().empty());

        // Valid, not requested (a second record): one text per read, queries included.
        const LONG k2 = f.AddRecord(1.31e-6, EDIR_A_TO_B);
        // -5 is neither 0 nor VARIANT_TRUE, so a setter that compared with VARIANT_TRUE would miss
        // the valid flag.
        ASSERT_EQ(c.set(f.result.Get(), k2, -5 /* any non-zero is TRUE */, F), S_OK);
        // Two reads in each of three passes make six texts. Comparing the reads with each other
        // also shows that a refused read gives the same value every time.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(f, c.get, k2, kDataNotValid), Get(f, c.get, k2, kDataNotValid));
        EXPECT_EQ((f.result.Get()->*c.query)(k2, &is), S_OK);
        EXPECT_EQ(is, F);
        // Six texts from the reads plus one from the query make seven. Repeats are kept: the list
        // does not merge equal texts.
        EXPECT_EQ(f.Errors(), std::vector<std::string>(7, c.text));

        // The first record's valid flag arrives later; zero flags clear nothing.
        ASSERT_EQ(c.set(f.result.Get(), k, T, F), S_OK);
        ASSERT_EQ(c.set(f.result.Get(), k, F, F), S_OK);
        Get(f, c.get, k);
        EXPECT_EQ((f.result.Get()->*c.query)(k, &is), S_OK);
        EXPECT_EQ(is, T);
        // Still 7: a read that succeeds adds nothing.
        EXPECT_EQ(f.Errors().size(), 7u);

        // Two reads of one text are two separate BSTRs.
        com::Bstr a, b;
        // Seven texts have the indices 0 to 6, so 6 is the last good one and 7 the first to be
        // refused.
        ASSERT_EQ(f.test->GetError(6, &a), S_OK);
        ASSERT_EQ(f.test->GetError(6, &b), S_OK);
        // Each call gives the caller a string of its own to free. Handing out a shared one would
        // lead to it being freed twice.
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_EQ(a.View(), b.View());
        EXPECT_EQ(f.test->GetError(7, &a), E_INVALIDARG);
        EXPECT_EQ(f.test->GetError(-1, &a), E_INVALIDARG);

        // Clear empties the list.
        ASSERT_EQ(f.test->Clear(), S_OK);
        EXPECT_TRUE(f.Errors().empty());
    }
}

// The reference values of IResult2 look at no kind bit: received / emitted, that quotient
// squared, or InvalidValueMarker when it cannot be computed; Ref is the received power as stored.
TEST(FiberTestRecords, ReferenceValuesFromTheInsertionLossPowers) {
    // The quotient is received / emitted, so 0.5 / 2.0 gives 0.25 and squared 0.0625. An emitted
    // power of zero, below zero, a marker or a NaN gives the marker, and so does a marker as
    // received power.
    struct Case {
        double received, emitted;
        // Expected results are kept as bit patterns, so the marker and the last digit of a
        // computed quotient are compared exactly.
        std::uint64_t ilRef, orlRef;
    };
    const std::uint64_t inv = tallyworks::InvalidValueMarker;
    // Python: struct.pack('<d', 0.3/0.7).hex() and the same of (0.3/0.7)*(0.3/0.7)
    const Case cases[] = {
        {0.5, 2.0, Bits(0.25), Bits(0.0625)},
        {0.3, 0.7, 0x3FDB6DB6DB6DB6DCull, 0x3FC7829CBC14E5E2ull},
        {0.5, 0.0, inv, inv},
        {0.5, -1.0, inv, inv},
        {0.5, kNotMeasured, inv, inv},
        {kNotMeasured, 2.0, inv, inv},
        {kInvalid, 2.0, inv, inv},
        {0.5, FromBits(0x7FF8000000000000ull), inv, inv},
    };
    com::ComPtr<IResult2> r2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        SCOPED_TRACE(c.emitted);
        Fiber f = Fiber::Create();
        ASSERT_EQ(f.result.As(r2), S_OK);
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        // The setter wants the emitted power first, whereas the case lists the received one first.
        // Both flags are false, so the record has no kind bit, and the S_OK answers below show
        // that none is needed.
        ASSERT_EQ(f.result->SetInsertionLossBisweepResult(k, c.emitted, c.received, 1.0, F, F), S_OK);
        double v = 0;
        EXPECT_EQ(r2->get_IlRef(k, &v), S_OK);
        EXPECT_EQ(Bits(v), c.ilRef);
        EXPECT_EQ(r2->get_OrlRef(k, &v), S_OK);
        EXPECT_EQ(Bits(v), c.orlRef);
        EXPECT_EQ(r2->get_Ref(k, &v), S_OK);
        // Ref hands the received power through untouched, even where it is a marker and the two
        // quotients could not be computed.
        EXPECT_EQ(Bits(v), Bits(c.received));
        EXPECT_TRUE(f.Errors().empty());
    }
}

// Sorting: source wavelength ascending, then direction; the display wavelength takes no part;
// marker wavelengths sort after every number and no record is lost. Sorting does not stamp.
TEST(FiberTestRecords, SortOrdersByWavelengthThenDirection) {
    // The display wavelength acts as a label: it is different for every record, so it tells after
    // sorting which record ended up where.
    struct Rec {
        double source, display;
        LONG direction;
    };
    // The record with the second largest numeric claim to the end, 1.625e-6, carries the smallest
    // label, 0.5. If the display wavelength took part in the order, it would move to the front.
    const Rec records[] = {
        {1.55e-6, 1.0, EDIR_B_TO_A}, {kNotMeasured, 2.0, EDIR_A_TO_B}, {1.31e-6, 3.0, EDIR_A_TO_B},
        {kInvalid, 4.0, EDIR_B_TO_A}, {1.55e-6, 5.0, EDIR_A_TO_B},     {kNotMeasured, 6.0, EDIR_B_TO_A},
        {1.625e-6, 0.5, EDIR_B_TO_A},
    };
    Fiber f = Fiber::Create();
    for (const Rec& r : records) {
        const LONG k = f.AddRecord(r.source, r.direction);
        // Replaces the display wavelength AddRecord left, and must happen before the sort, while k
        // still names this record.
        ASSERT_EQ(f.result->put_DisplayWavelength(k, r.display), S_OK);
    }
    MarkSaved(f);
    ASSERT_EQ(f.result->SortResult(), S_OK);
    // Checked before the loop below, whose display wavelength reads stamp the object.
    EXPECT_FALSE(f.Modified());
    ASSERT_EQ(f.Count(), 7);
    std::vector<double> displays;
    for (LONG k = 0; k < 7; ++k) {
        double d = 0;
        ASSERT_EQ(f.result->get_DisplayWavelength(k, &d), S_OK);
        displays.push_back(d);
    }
    // Expected start: 1.31e-6 (label 3), then the two at 1.55e-6 with A to B (5) ahead of B to A
    // (1), then 1.625e-6 (0.5).
    EXPECT_EQ(displays[0], 3.0);
    EXPECT_EQ(displays[1], 5.0);
    EXPECT_EQ(displays[2], 1.0);
    EXPECT_EQ(displays[3], 0.5);
    // The order among the three marker records is not pinned. Sorting their labels checks only
    // that they fill the last three places and that none is lost or doubled.
    std::vector<double> markers(displays.begin() + 4, displays.end());
    std::sort(markers.begin(), markers.end());
    EXPECT_EQ(markers, (std::vector<double>{2.0, 4.0, 6.0}));
}

// Reading the source or displayed wavelength or the direction stamps, as their puts do; the
// other reads, the kind queries, creating and removing records do not.
TEST(FiberTestRecords, WhichCallsStamp) {
    // Pairs a call with whether it must mark the object as modified. The lambdas drop the values
    // read; only the result code and the mark matter here.
    struct Case {
        const char* name;
        std::function<HRESULT(const Fiber&)> call;
        bool stamps;
    };
    const Case cases[] = {
        {"get_SourceWavelength", [](const Fiber& f) { double d; return f.result->get_SourceWavelength(0, &d); }, true},
        {"get_DisplayWavelength", [](const Fiber& f) { double d; return f.result->get_DisplayWavelength(0, &d); }, true},
        {"get_Direction", [](const Fiber& f) { LONG l; return f.result->get_Direction(0, &l); }, true},
        {"SetPhaseStandardDeviation", [](const Fiber& f) { return f.result->SetPhaseStandardDeviation(0, 0); }, true},
        {"get_Power", [](const Fiber& f) { double d; return f.result->get_Power(0, &d); }, false},
        {"GetPhaseStandardDeviation", [](const Fiber& f) { LONG l; return f.result->GetPhaseStandardDeviation(0, &l); }, false},
        {"get_IsPowerResult", [](const Fiber& f) { VARIANT_BOOL b; return f.result->get_IsPowerResult(0, &b); }, false},
        {"get_InsertionLoss", [](const Fiber& f) { double d; return f.result->get_InsertionLoss(0, &d); }, false},
        {"CreateNewResult", [](const Fiber& f) { LONG l; return f.result->CreateNewResult(&l); }, false},
        {"RemoveResult", [](const Fiber& f) { return f.result->RemoveResult(0); }, false},
        {"GetMeanIlResults", [](const Fiber& f) { double d; return f.test->GetMeanIlResults(&d); }, false},
        {"Clear", [](const Fiber& f) { return f.test->Clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case keeps them independent; one of the calls removes the very record
        // the others read.
        Fiber f = Fiber::Create();
        const LONG k = f.AddRecord(1.55e-6, EDIR_A_TO_B);
        // Gives record 0 a power kind that is valid and requested, so that get_Power can answer
        // S_OK below.
        ASSERT_EQ(f.result->SetPowerResult(k, 1e-3, 0, 0, 5, T, T), S_OK);
        // The setters used for the setup stamp too, so the mark is cleared right before the one
        // call being judged.
        MarkSaved(f);
        EXPECT_EQ(c.call(f), S_OK);
        EXPECT_EQ(f.Modified(), c.stamps);
    }
}

}  // namespace
