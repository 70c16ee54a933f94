// The shipped sample as Tallyworks reads it back: 24 fibres, Bisweep at two wavelengths both
// ways with group delays, the texts, and a threshold set that exactly two fibres fail.

#include <QFileInfo>

#include <cmath>
#include <set>

#include "com/bstr.h"
#include "com/runtime.h"
#include "lossdesk_test_support.h"
#include "shell_fixtures.h"
#include "tallyworks/tallyworks.h"

namespace {

// Reads a copy of the sample file into a fresh cable through the bypass object, then checks the
// cable's texts and each fibre's results. Every result is judged by the threshold set that came
// with the cable, and the failures are gathered as "fibre wavelength" strings and compared with an
// exact set, so a missing failure and an extra one both break the test. The ASSERT checks stop the
// run where later steps need what was just obtained.
QString SamplePath() { return lossdesktest::SampleCopy(); }

TEST(Sample, WhatItHolds) {
    ASSERT_TRUE(QFileInfo::exists(SamplePath())) << SamplePath().toStdString();
    com::ComPtr<ICable> cable;
    ASSERT_EQ(com::CreateInstance(CLSID_Cable, &cable), S_OK);
    com::ComPtr<ITesselBypass> bypass;
    ASSERT_EQ(com::CreateInstance(CLSID_TesselBypass, &bypass), S_OK);
    ASSERT_EQ(bypass->ReadData(com::Bstr::FromUtf8(SamplePath().toStdString()), com::Bstr(u"OLTS7740"), cable.Get(),
                               VARIANT_FALSE),
              S_OK);
    LONG count = 0;
    cable->get_Count(&count);
    ASSERT_EQ(count, 24);
    com::ComPtr<ICableInformation> info;
    cable->get_CableInformation(&info);
    com::Bstr id;
    info->get_CableId(&id);
    EXPECT_EQ(id.ToUtf8(), "North Campus Backbone");
    com::ComPtr<IJobInformation> job;
    cable->get_JobInformation(&job);
    com::Bstr jobId;
    job->get_JobId(&jobId);
    EXPECT_EQ(jobId.ToUtf8(), "JOB-2024-117");
    com::ComPtr<IThreshold> threshold;
    cable->get_Threshold(&threshold);
    LONG limits = 0;
    threshold->get_Count(&limits);
    EXPECT_EQ(limits, 2);

    std::set<std::string> failing;
    // Fibres are numbered from 1 to count, while the results inside a fibre are keyed from 0.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IFiberTest> test;
        ASSERT_EQ(cable->get_Item(i, &test), S_OK);
        LONG type = 0, results = 0;
        test->get_Type(&type);
        test->get_ResultCount(&results);
        EXPECT_EQ(type, ETYPE_BISWEEP_TEST);
        ASSERT_EQ(results, 4);
        com::ComPtr<IResult> result;
        ASSERT_EQ(test.As(result), S_OK);
        com::Bstr fiber;
        test->get_FiberId(&fiber);
        std::set<std::pair<long, long>> seen;
        for (LONG key = 0; key < results; ++key) {
            double wavelength = 0, loss = 0, orl = 0;
            // The starting values of direction, delay and orlPass would fail the checks below if a
            // getter left them unwritten.
            LONG direction = -1;
            VARIANT_BOOL delay = VARIANT_FALSE, pass = VARIANT_TRUE, orlPass = VARIANT_FALSE;
            result->get_DisplayWavelength(key, &wavelength);
            result->get_Direction(key, &direction);
            result->get_IsGroupDelayResult(key, &delay);
            EXPECT_EQ(delay, VARIANT_TRUE);
            // Metres become whole nanometres, so 1.55e-6 gives 1550 despite floating-point error.
            // Four results and four distinct pairs below also mean that no pair occurs twice.
            seen.insert({std::lround(wavelength * 1e9), direction});
            result->get_InsertionLoss(key, &loss);
            threshold->ValidateInsertionLoss(wavelength, loss, &pass);
            result->get_Orl(key, &orl);
            threshold->ValidateOrl(wavelength, orl, &orlPass);
            EXPECT_EQ(orlPass, VARIANT_TRUE) << fiber.ToUtf8();
            // The direction is not part of the text, so a fibre failing one wavelength both ways
            // gives a single entry.
            if (pass != VARIANT_TRUE) failing.insert(fiber.ToUtf8() + " " + std::to_string(std::lround(wavelength * 1e9)));
        }
        EXPECT_EQ(seen, (std::set<std::pair<long, long>>{{1310, 0}, {1550, 0}, {1310, 1}, {1550, 1}}));
    }
    EXPECT_EQ(failing, (std::set<std::string>{"Fiber007 1550", "Fiber018 1310"}));
}

}  // namespace
