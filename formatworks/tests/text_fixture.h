// The small cable the text-export tests render, made through Tallyworks as a client makes it.
// tests/data/text_export/fixture.py holds the same values and computes, outside our code, the
// exports expected from it; keep the two in step.
//
//   fibre (in insertion order)  type               what it shows
//   "F3"                        Bisweep (640)      two wavelengths both ways, a length, a date
//                                                  of 23:59:59.6 (the next day at midnight)
//   ""                          Bisweep (616)      no length, a loss ratio of exactly 1 (-0 dB),
//                                                  an ORL above 1, one side missing per row
//   "F1"                        power              0 dBm and 2.5e-5 W, a negative OLE date
//   "F2"                        insertion loss     a pair, a record without loss (branch text),
//                                                  temperature not measured
//   "F0"                        ORL                reference 1.05 and not measured, a date
//                                                  outside the calendar (empty date and time)
// Job and cable texts hold a comma, a quote, a TAB, CR LF, "&", "<" and a control character.
#pragma once

#include <string>

#include "com/bstr.h"
#include "com/com.h"
#include "fw_support.h"
#include "tallyworks/tallyworks.h"

namespace fwtest {

struct JobTexts {
    const char16_t* jobId = u"Job 12, north";
    const char16_t* contractor = u"Acme \"Fibre\" Ltd";
    const char16_t* customer = u"City\tNet";
    const char16_t* reason = u"Acceptance\r\nsecond line";
    const char16_t* customTitle3 = u"A&B";
    const char16_t* customField3 = u"<x>";
    const char16_t* customTitle4 = u"Bell\x01";
    const char16_t* customField4 = u"";
    const char16_t* operatorA = u"Ana";
    const char16_t* unitA = u"QMB-7740";
    const char16_t* serialNumberA = u"SN,001";
    const char16_t* operatorB = u"";
    const char16_t* unitB = u"HLT-640";
    const char16_t* serialNumberB = u"SN\"002\"";
};

struct CableTexts {
    const char16_t* cableId = u"Cable,1";
    const char16_t* cableMfg = u"Mfg \"Q\"";
    const char16_t* cableType = u"Type\tX";
    const char16_t* comment = u"a,b\r\nc\td \"e\"";
    const char16_t* customTitle1 = u"T1";
    const char16_t* customField1 = u"F&1";
    const char16_t* customTitle2 = u"<T2>";
    const char16_t* customField2 = u"x\r\ny";
    const char16_t* locationA = u"Here";
    const char16_t* locationB = u"There";
};

// 2004-06-15 14:03:27.6, which the exports write as 14:03:28.
inline constexpr DATE kJobDate = 38153.0 + (14 * 3600 + 3 * 60 + 27.6) / 86400.0;

inline void Put(HRESULT hr) { ASSERT_EQ(hr, S_OK); }

// A record of `result` with its direction and wavelengths (the source a little above the
// display wavelength, so the two columns can be told apart).
inline LONG NewRecord(IResult* result, LONG direction, double displayNm) {
    LONG key = -1;
    EXPECT_EQ(result->CreateNewResult(&key), S_OK);
    EXPECT_EQ(result->put_Direction(key, direction), S_OK);
    EXPECT_EQ(result->put_DisplayWavelength(key, displayNm * 1e-9), S_OK);
    EXPECT_EQ(result->put_SourceWavelength(key, (displayNm + 0.25) * 1e-9), S_OK);
    return key;
}

inline com::ComPtr<ICable> BuildFixtureCable(bool perLengthThresholds) {
    com::ComPtr<ICable> cable = Create<ICable>(CLSID_Cable);

    com::ComPtr<IJobInformation> job;
    Put(cable->get_JobInformation(&job));
    const JobTexts j;
    Put(job->put_JobId(com::Bstr(j.jobId)));
    Put(job->put_Contractor(com::Bstr(j.contractor)));
    Put(job->put_Customer(com::Bstr(j.customer)));
    Put(job->put_Reason(com::Bstr(j.reason)));
    Put(job->put_CustomTitle3(com::Bstr(j.customTitle3)));
    Put(job->put_CustomField3(com::Bstr(j.customField3)));
    Put(job->put_CustomTitle4(com::Bstr(j.customTitle4)));
    Put(job->put_CustomField4(com::Bstr(j.customField4)));
    Put(job->put_OperatorA(com::Bstr(j.operatorA)));
    Put(job->put_UnitA(com::Bstr(j.unitA)));
    Put(job->put_SerialNumberA(com::Bstr(j.serialNumberA)));
    Put(job->put_OperatorB(com::Bstr(j.operatorB)));
    Put(job->put_UnitB(com::Bstr(j.unitB)));
    Put(job->put_SerialNumberB(com::Bstr(j.serialNumberB)));
    Put(job->put_TestDate(kJobDate));

    com::ComPtr<ICableInformation> info;
    Put(cable->get_CableInformation(&info));
    const CableTexts c;
    Put(info->put_CableId(com::Bstr(c.cableId)));
    Put(info->put_CableMfg(com::Bstr(c.cableMfg)));
    Put(info->put_CableType(com::Bstr(c.cableType)));
    Put(info->put_Comment(com::Bstr(c.comment)));
    Put(info->put_CustomTitle1(com::Bstr(c.customTitle1)));
    Put(info->put_CustomField1(com::Bstr(c.customField1)));
    Put(info->put_CustomTitle2(com::Bstr(c.customTitle2)));
    Put(info->put_CustomField2(com::Bstr(c.customField2)));
    Put(info->put_LocationA(com::Bstr(c.locationA)));
    Put(info->put_LocationB(com::Bstr(c.locationB)));

    com::ComPtr<IThreshold> threshold;
    Put(cable->get_Threshold(&threshold));
    Put(threshold->put_Title(com::Bstr(u"Acceptance, \"A\"")));
    Put(threshold->put_ThresholdPerLength(perLengthThresholds ? VARIANT_TRUE : VARIANT_FALSE));
    struct Limit {
        double wavelength, loss, orl, power;
    } limits[] = {{1.31e-6, 0.5, 1e-3, 1e-5}, {1.55e-6, 9999.0, 3.16e-4, 2e-5}};
    for (const Limit& l : limits) {
        com::ComPtr<IThresholdValues> v;
        Put(threshold->NewWavelengthThreshold(&v));
        Put(v->put_Wavelength(l.wavelength));
        Put(v->put_InsertionLoss(l.loss));
        Put(v->put_Orl(l.orl));
        Put(v->put_Power(l.power));
    }

    auto newFiber = [&](const char16_t* id, LONG type) {
        com::ComPtr<IFiberTest> fiber;
        EXPECT_EQ(cable->NewFiberTest(&fiber), S_OK);
        EXPECT_EQ(fiber->put_FiberId(com::Bstr(id)), S_OK);
        EXPECT_EQ(fiber->put_Type(type), S_OK);
        return fiber;
    };
    constexpr VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;

    {   // "F3": Bisweep of the 640 with a length; records added B to A first (the export sorts).
        com::ComPtr<IFiberTest> f = newFiber(u"F3", ETYPE_BISWEEP_TEST);
        Put(f->put_Comment(com::Bstr(u"end, A\r\nsplice\tok")));
        Put(f->put_Date(38153.0 + 86399.6 / 86400.0));
        Put(f->put_TemperatureA(21.5));
        Put(f->put_TemperatureB(22.25));
        Put(f->put_FiberType(3));
        Put(f->put_ReferenceType(1));
        Put(f->put_RequestedTest(1));
        Put(f->put_MeanGroupDelay(4.9e-5));
        Put(f->put_CyclesPerBurst(2));
        Put(f->put_BurstPerFrame(1));
        com::ComPtr<IResult> r = As<IResult>(f);
        struct Rec {
            LONG dir;
            double nm, received, reflect, delay;
        } recs[] = {
            {EDIR_B_TO_A, 1550, 4.2e-4, 3e-4, 1.1e-9},
            {EDIR_A_TO_B, 1550, 4.4e-4, 2e-4, 1.0e-9},
            {EDIR_B_TO_A, 1310, 4.6e-4, 1.5e-4, -1.9e-9},
            {EDIR_A_TO_B, 1310, 4.8e-4, 1e-4, -2.0e-9},
        };
        for (const Rec& x : recs) {
            const LONG k = NewRecord(r.Get(), x.dir, x.nm);
            Put(r->SetPowerResult(k, 3e-4, 2e-4, 4e-4, 0x304, T, T));
            Put(r->SetInsertionLossBisweepResult(k, 1e-3, x.received, 0.9, T, T));
            Put(r->SetOrlBisweepResult(k, 0.5, x.reflect, 1e-6, 1.1, T, T));
            Put(r->SetGroupDelayResult(k, x.delay, T, T));
            Put(r->SetPhaseStandardDeviation(k, 20));
        }
    }
    {   // "": Bisweep of the 616, no length.
        com::ComPtr<IFiberTest> f = newFiber(u"", ETYPE_BISWEEP_TEST);
        Put(f->put_IsMeasure616(1));
        Put(f->put_Date(38153.25));
        Put(f->put_TemperatureA(tallyworks::NotMeasuredValue()));
        Put(f->put_TemperatureB(20.0));
        Put(f->put_FiberType(-1));
        Put(f->put_ReferenceType(3));
        com::ComPtr<IResult> r = As<IResult>(f);
        const LONG a = NewRecord(r.Get(), EDIR_A_TO_B, 1310);
        Put(r->SetInsertionLossBisweepResult(a, 1e-3, 1e-3, 1.0, T, T));
        Put(r->SetOrlBisweepResult(a, 1e-3, 2e-3, 0.0, 1.0, T, T));
        const LONG b = NewRecord(r.Get(), EDIR_B_TO_A, 1550);
        Put(r->SetInsertionLossBisweepResult(b, 2e-3, 1e-3, 1.0, T, T));
    }
    {   // "F1": power.
        com::ComPtr<IFiberTest> f = newFiber(u"F1", ETYPE_POWER_TEST);
        Put(f->put_Comment(com::Bstr(u"pwr")));
        Put(f->put_Date(-1.25));
        Put(f->put_TemperatureA(23.0));
        com::ComPtr<IResult> r = As<IResult>(f);
        Put(r->SetPowerResult(NewRecord(r.Get(), EDIR_A_TO_B, 1550), 2.5e-5, 2e-5, 3e-5, 0x304, T, T));
        Put(r->SetPowerResult(NewRecord(r.Get(), EDIR_A_TO_B, 1310), 1e-3, 9e-4, 1.1e-3, 0x304, T, T));
    }
    {   // "F2": insertion loss.
        com::ComPtr<IFiberTest> f = newFiber(u"F2", ETYPE_IL_TEST);
        Put(f->put_BranchCfg(EBRANCH_SIDE_BY_SIDE));
        Put(f->put_Date(38153.5));
        Put(f->put_TemperatureA(tallyworks::NotMeasuredValue()));
        com::ComPtr<IResult> r = As<IResult>(f);
        Put(r->SetInsertionLossResult(NewRecord(r.Get(), EDIR_A_TO_B, 1310), 5e-4, 1e-3, 4e-4, 6e-4, 0x304, T, T));
        Put(r->SetInsertionLossResult(NewRecord(r.Get(), EDIR_B_TO_A, 1310), 4e-4, 1e-3, 3e-4, 5e-4, 0x304, T, T));
        Put(r->SetPowerResult(NewRecord(r.Get(), EDIR_A_TO_B, 1550), 7e-4, 6e-4, 8e-4, 0x304, F, T));
    }
    {   // "F0": ORL.
        com::ComPtr<IFiberTest> f = newFiber(u"F0", ETYPE_ORL_TEST);
        Put(f->put_Comment(com::Bstr(u"orl \"ok\"")));
        Put(f->put_Date(3.0e6));
        Put(f->put_TemperatureA(-5.0));
        com::ComPtr<IResult> r = As<IResult>(f);
        Put(r->SetOrlResult(NewRecord(r.Get(), EDIR_A_TO_B, 1310), 1e-3, 2e-6, 1e-8, 1.05, T, T));
        Put(r->SetOrlResult(NewRecord(r.Get(), EDIR_A_TO_B, 1550), 1e-3, 4e-6, 2e-8, tallyworks::NotMeasuredValue(), T, T));
    }
    return cable;
}

}  // namespace fwtest
