// The small cable every export test renders, built through Tallyworks as a client builds one:
//   - job and cable texts holding a comma, a quote, TAB, CR LF, "&", "<" and a control character;
//   - fibre tests added out of identifier order, one identifier empty:
//       "F10"  Bisweep, 1310 and 1550 nm both ways, with a length (5123.4 m from its group
//              delays), records added out of order, one record at its ORL sensitivity limit;
//       "F02"  Bisweep measured by the 616, no length, a third record at 1310 nm that holds no
//              result, an ORL ratio above 1, a record with ORL only;
//       "F07"  insertion loss;  ""  power;  "F01"  ORL;  "F03"  ORL without any record;
//   - a threshold set at 1310 and 1550 nm, plain or per length.
// xml_report_check.py holds the same inputs and computes the expected report numbers from
// them; keep both in step.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "tallyworks/tallyworks.h"

namespace reportfixture {

enum class ThresholdKind { Plain, PerLength };

struct BisweepIl {
    double emitted, received, offset;
};
struct BisweepOrl {
    double transmit, reflect, parasitic, calibOffset;
};
struct BisweepRecord {
    double wavelength;
    LONG direction;
    std::optional<BisweepIl> il;
    std::optional<BisweepOrl> orl;
    double deltaGroupDelay;
};

// The texts of the job and cable information.
inline const std::u16string kJobId = u"Job 7, \"north\"\tA&B<C\r\nend\x01";
inline const std::u16string kCableId = u"Cable, \"A\"\t1&2<3\r\n\x02x";

inline constexpr double kMeanGroupDelay = 2.509127821092932e-05;   // 5123.4 m at 1550 nm
inline constexpr double kDelay1310 = -1.0552636872129387e-08;       // 5123.4 m at 1310 nm
// 2024-03-05 14:07:08.6, which the report rounds to 14:07:09.
inline constexpr DATE kTestDate = 45356.588293981484;

inline com::ComPtr<IFiberTest> NewFiberTest(ICable* cable, const char16_t* id, LONG type) {
    com::ComPtr<IFiberTest> test;
    EXPECT_EQ(com::CreateInstance(CLSID_FiberTest, test.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(test->put_FiberId(id[0] ? com::Bstr(id).Get() : nullptr), S_OK);
    EXPECT_EQ(test->put_Type(type), S_OK);
    EXPECT_EQ(cable->AddFiberTest(test.Get()), S_OK);
    return test;
}

inline com::ComPtr<IResult> ResultsOf(const com::ComPtr<IFiberTest>& test) {
    com::ComPtr<IResult> results;
    EXPECT_EQ(test.As(results), S_OK);
    return results;
}

inline LONG NewRecord(IResult* results, double wavelength, LONG direction) {
    LONG key = -1;
    EXPECT_EQ(results->CreateNewResult(&key), S_OK);
    EXPECT_EQ(results->put_SourceWavelength(key, wavelength), S_OK);
    EXPECT_EQ(results->put_DisplayWavelength(key, wavelength), S_OK);
    EXPECT_EQ(results->put_Direction(key, direction), S_OK);
    return key;
}

inline void AddBisweepRecords(const com::ComPtr<IFiberTest>& test, const std::vector<BisweepRecord>& records) {
    com::ComPtr<IResult> results = ResultsOf(test);
    for (const BisweepRecord& r : records) {
        const LONG key = NewRecord(results.Get(), r.wavelength, r.direction);
        if (r.il) {
            EXPECT_EQ(results->SetInsertionLossBisweepResult(key, r.il->emitted, r.il->received, r.il->offset,
                                                             VARIANT_TRUE, VARIANT_TRUE),
                      S_OK);
        }
        if (r.orl) {
            EXPECT_EQ(results->SetOrlBisweepResult(key, r.orl->transmit, r.orl->reflect, r.orl->parasitic,
                                                   r.orl->calibOffset, VARIANT_TRUE, VARIANT_TRUE),
                      S_OK);
        }
        EXPECT_EQ(results->SetGroupDelayResult(key, r.deltaGroupDelay, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    }
}

inline void SetTexts(IJobInformation* job) {
    const struct {
        HRESULT (IJobInformation::*put)(BSTR);
        std::u16string text;
    } texts[] = {
        {&IJobInformation::put_JobId, kJobId},
        {&IJobInformation::put_Contractor, u"Fibre & Co"},
        {&IJobInformation::put_Customer, u"City <net>"},
        {&IJobInformation::put_Reason, u"Acceptance"},
        {&IJobInformation::put_OperatorA, u"Ann"},
        {&IJobInformation::put_OperatorB, u"Bo \"B\""},
        {&IJobInformation::put_UnitA, u"HLT-640"},
        {&IJobInformation::put_UnitB, u"QMB-7740"},
        {&IJobInformation::put_SerialNumberA, u"SN-1"},
        {&IJobInformation::put_SerialNumberB, u"SN-2"},
        {&IJobInformation::put_CustomTitle3, u"Lot"},
        {&IJobInformation::put_CustomField3, u"12,5"},
        {&IJobInformation::put_CustomTitle4, u"Note"},
        {&IJobInformation::put_CustomField4, u"x\ty"},
    };
    for (const auto& t : texts) EXPECT_EQ((job->*t.put)(com::Bstr(t.text)), S_OK);
    EXPECT_EQ(job->put_TestDate(kTestDate), S_OK);
}

inline void SetTexts(ICableInformation* info) {
    const struct {
        HRESULT (ICableInformation::*put)(BSTR);
        std::u16string text;
    } texts[] = {
        {&ICableInformation::put_CableId, kCableId},
        {&ICableInformation::put_CableMfg, u"Maker"},
        {&ICableInformation::put_CableType, u"SM G.652"},
        {&ICableInformation::put_Comment, u"line 1\r\nline 2"},
        {&ICableInformation::put_LocationA, u"Site A"},
        {&ICableInformation::put_LocationB, u"Site B"},
        {&ICableInformation::put_CustomTitle1, u"T1"},
        {&ICableInformation::put_CustomField1, u"F1"},
        {&ICableInformation::put_CustomTitle2, u"T2"},
        {&ICableInformation::put_CustomField2, u"F2"},
    };
    for (const auto& t : texts) EXPECT_EQ((info->*t.put)(com::Bstr(t.text)), S_OK);
}

inline void SetThresholds(IThreshold* threshold, ThresholdKind kind) {
    const bool perLength = kind == ThresholdKind::PerLength;
    EXPECT_EQ(threshold->put_Title(com::Bstr(perLength ? u"Per km" : u"Plain")), S_OK);
    EXPECT_EQ(threshold->put_ThresholdPerLength(perLength ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    // wavelength, insertion loss (per km when per length), ORL (ratios), power (W)
    const struct {
        double wavelength, il, ilPerKm, orl, power;
    } items[] = {
        {1.31e-6, 0.45, 0.9, 3.1622776601683795e-05, 1e-4},
        {1.55e-6, 0.6, 0.95, 1e-05, 5e-4},
    };
    for (const auto& i : items) {
        com::ComPtr<IThresholdValues> values;
        EXPECT_EQ(threshold->NewWavelengthThreshold(&values), S_OK);
        EXPECT_EQ(values->put_Wavelength(i.wavelength), S_OK);
        EXPECT_EQ(values->put_InsertionLoss(perLength ? i.ilPerKm : i.il), S_OK);
        EXPECT_EQ(values->put_Orl(i.orl), S_OK);
        EXPECT_EQ(values->put_Power(i.power), S_OK);
    }
}

inline com::ComPtr<ICable> BuildCable(ThresholdKind kind) {
    com::ComPtr<ICable> cable;
    EXPECT_EQ(com::CreateInstance(CLSID_Cable, cable.ReleaseAndGetAddressOf()), S_OK);
    if (!cable) return cable;
    com::ComPtr<IJobInformation> job;
    EXPECT_EQ(cable->get_JobInformation(&job), S_OK);
    SetTexts(job.Get());
    com::ComPtr<ICableInformation> info;
    EXPECT_EQ(cable->get_CableInformation(&info), S_OK);
    SetTexts(info.Get());
    com::ComPtr<IThreshold> threshold;
    EXPECT_EQ(cable->get_Threshold(&threshold), S_OK);
    SetThresholds(threshold.Get(), kind);

    const double notMeasured = tallyworks::NotMeasuredValue();

    // "F10": a Bisweep fibre with a length.
    {
        com::ComPtr<IFiberTest> f = NewFiberTest(cable.Get(), u"F10", ETYPE_BISWEEP_TEST);
        EXPECT_EQ(f->put_Comment(com::Bstr(u"a\r\nb\tc")), S_OK);
        EXPECT_EQ(f->put_TemperatureA(23.5), S_OK);
        EXPECT_EQ(f->put_TemperatureB(notMeasured), S_OK);
        EXPECT_EQ(f->put_BranchCfg(EBRANCH_SIDE_BY_SIDE), S_OK);
        EXPECT_EQ(f->put_ReferenceType(1), S_OK);
        EXPECT_EQ(f->put_DeltaTimer(12.25), S_OK);
        EXPECT_EQ(f->put_RequestedTest(0x01), S_OK);   // length requested
        EXPECT_EQ(f->put_MeanGroupDelay(kMeanGroupDelay), S_OK);
        EXPECT_EQ(f->put_DelayRef(0.0), S_OK);
        EXPECT_EQ(f->put_CyclesPerBurst(10), S_OK);
        EXPECT_EQ(f->put_BurstPerFrame(10), S_OK);
        AddBisweepRecords(f, {
            {1.55e-6, EDIR_B_TO_A, BisweepIl{1e-3, 6.5e-4, 1.0}, BisweepOrl{1e-3, 1.2e-9, 1e-9, 1.0}, 0.0},
            {1.31e-6, EDIR_A_TO_B, BisweepIl{1e-3, 5e-4, 1.0}, BisweepOrl{1e-3, 2e-8, 1e-9, 1.0}, kDelay1310},
            {1.55e-6, EDIR_A_TO_B, BisweepIl{1.2e-3, 6e-4, 0.8}, BisweepOrl{1e-3, 1.05e-8, 1e-9, 1.0}, 0.0},
            {1.31e-6, EDIR_B_TO_A, BisweepIl{1e-3, 4e-4, 1.0}, BisweepOrl{2e-3, 8e-8, 2e-9, 1.0}, kDelay1310},
        });
    }
    // "F02": a Bisweep fibre measured by the 616, without length.
    {
        com::ComPtr<IFiberTest> f = NewFiberTest(cable.Get(), u"F02", ETYPE_BISWEEP_TEST);
        EXPECT_EQ(f->put_IsMeasure616(2), S_OK);
        EXPECT_EQ(f->put_Comment(com::Bstr(u"second, \"616\"")), S_OK);
        EXPECT_EQ(f->put_TemperatureA(notMeasured), S_OK);
        EXPECT_EQ(f->put_TemperatureB(-5.0), S_OK);
        EXPECT_EQ(f->put_BranchCfg(EBRANCH_LOOPBACK), S_OK);
        EXPECT_EQ(f->put_ReferenceType(-1), S_OK);
        EXPECT_EQ(f->put_DeltaTimer(0.1), S_OK);
        AddBisweepRecords(f, {
            {1.31e-6, EDIR_A_TO_B, BisweepIl{1e-3, 4.6e-4, 1.0}, BisweepOrl{1e-3, 2e-3, 1e-9, 1.0}, 0.0},
            {1.31e-6, EDIR_B_TO_A, BisweepIl{1e-3, 4.4e-4, 1.0}, BisweepOrl{1e-3, 5e-8, 1e-9, 1.0}, 0.0},
            {1.31e-6, EDIR_A_TO_B, std::nullopt, std::nullopt, 0.0},
            {1.55e-6, EDIR_A_TO_B, BisweepIl{1e-3, 7e-4, 1.0}, BisweepOrl{1e-3, 9e-9, 1e-9, 1.0}, 0.0},
            {1.55e-6, EDIR_B_TO_A, std::nullopt, BisweepOrl{1e-3, 3e-8, 1e-9, 1.0}, 0.0},
        });
    }
    // "F07": insertion loss (the ratio is the reference over the power).
    {
        com::ComPtr<IFiberTest> f = NewFiberTest(cable.Get(), u"F07", ETYPE_IL_TEST);
        EXPECT_EQ(f->put_Comment(com::Bstr(u"il")), S_OK);
        com::ComPtr<IResult> results = ResultsOf(f);
        const LONG key = NewRecord(results.Get(), 1.31e-6, EDIR_A_TO_B);
        EXPECT_EQ(results->SetInsertionLossResult(key, 2e-4, 1e-3, 1.9e-4, 2.1e-4, (4 << 8) | 4, VARIANT_TRUE,
                                                  VARIANT_TRUE),
                  S_OK);
    }
    // "": power.
    {
        com::ComPtr<IFiberTest> f = NewFiberTest(cable.Get(), u"", ETYPE_POWER_TEST);
        com::ComPtr<IResult> results = ResultsOf(f);
        const LONG key = NewRecord(results.Get(), 1.55e-6, EDIR_A_TO_B);
        EXPECT_EQ(results->SetPowerResult(key, 2.5e-4, 2.4e-4, 2.6e-4, (3 << 8) | 4, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    }
    // "F03": ORL without any record.
    NewFiberTest(cable.Get(), u"F03", ETYPE_ORL_TEST);
    // "F01": ORL.
    {
        com::ComPtr<IFiberTest> f = NewFiberTest(cable.Get(), u"F01", ETYPE_ORL_TEST);
        com::ComPtr<IResult> results = ResultsOf(f);
        const LONG key = NewRecord(results.Get(), 1.31e-6, EDIR_A_TO_B);
        EXPECT_EQ(results->SetOrlResult(key, 1e-3, 3e-8, 1e-9, 1.0, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    }
    return cable;
}

}  // namespace reportfixture
