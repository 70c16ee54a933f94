// Writes the sample results file shipped with Lossdesk, through Tallyworks as any program of ours
// writes one: a cable of 24 fibres measured by Bisweep at 1310 nm and 1550 nm in both
// directions, with their group delays, the cable's and the job's texts, and the file's own
// threshold set, which fibres 7 and 18 fail on their loss.
//
//   lossdesk-make-sample <file.olts>     (the registry of OLTS_REGISTRY_DIR must hold Tallyworks)
#include <cmath>
#include <cstdio>
#include <string>

#include "com/bstr.h"
#include "com/runtime.h"
#include "tallyworks/tallyworks.h"

namespace {

constexpr int kFibres = 24;
constexpr double kWavelengths[] = {1.31e-6, 1.55e-6};
// Loss limits of the file's threshold set, in dB, and the ORL limit (a reflection above it fails).
constexpr double kMaxLossDb[] = {0.60, 0.70};
constexpr double kMaxOrlDb = -35.0;
// The power limit (W): -50 dBm, inside what the threshold editor accepts (-60 to +40 dBm), so
// that the set can be edited as shipped. The sample holds no power tests that it would judge.
constexpr double kMinPowerW = 1e-8;
// The loss of each fibre in dB, by wavelength: a little spread, and two fibres that fail.
double LossDb(int fibre, int wl, int direction) {
    double loss = (wl == 0 ? 0.38 : 0.27) + 0.011 * ((fibre * 7) % 11) + 0.004 * direction;
    if (fibre == 7 && wl == 1) loss = 0.94 + 0.01 * direction;   // a bend: 1550 nm suffers
    if (fibre == 18 && wl == 0) loss = 0.83 + 0.02 * direction;  // a bad splice
    return loss;
}
double OrlDb(int fibre, int wl, int direction) { return -(47.5 + 0.3 * ((fibre * 5) % 7) + wl + 0.5 * direction); }
double Ratio(double db) { return std::pow(10.0, db / 10.0); }

com::Bstr B(const char* s) { return com::Bstr::FromUtf8(s); }

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "lossdesk-make-sample: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

// 14 May 2024, 09:30, and one minute a fibre (an OLE date: days since 30 December 1899).
DATE TestDate(int fibre) { return 45426.0 + (9.5 * 60 + fibre) / (24.0 * 60); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lossdesk-make-sample <file.olts>\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        com::ComPtr<ICable> cable;
        Check(com::CreateInstance(CLSID_Cable, &cable), "creating the cable (is Tallyworks registered?)");

        com::ComPtr<ICableInformation> info;
        Check(cable->get_CableInformation(&info), "cable information");
        info->put_CableId(B("North Campus Backbone"));
        info->put_CableMfg(B("Quorvel Cables"));
        info->put_CableType(B("SMF 24F loose tube"));
        info->put_CodeBar(B("QC-24-000117"));
        info->put_LocationA(B("Building A, room 101"));
        info->put_LocationB(B("Building B, room 214"));
        info->put_Comment(B("Acceptance test after installation."));
        info->put_CustomTitle1(B("Duct"));
        info->put_CustomField1(B("D-7"));

        com::ComPtr<IJobInformation> job;
        Check(cable->get_JobInformation(&job), "job information");
        job->put_JobId(B("JOB-2024-117"));
        job->put_TestDate(TestDate(0));
        job->put_Contractor(B("Fibreworks Installation Ltd"));
        job->put_Customer(B("University of the North"));
        job->put_Reason(B("Acceptance"));
        job->put_OperatorA(B("M. Tremblay"));
        job->put_OperatorB(B("S. Gagnon"));
        job->put_UnitA(B("HLT-640"));
        job->put_UnitB(B("HLT-640"));
        job->put_SerialNumberA(B("640-10231"));
        job->put_SerialNumberB(B("640-10232"));

        com::ComPtr<IThreshold> threshold;
        Check(cable->get_Threshold(&threshold), "threshold");
        threshold->put_Title(B("Campus acceptance"));
        for (int wl = 0; wl < 2; ++wl) {
            com::ComPtr<IThresholdValues> values;
            Check(threshold->NewWavelengthThreshold(&values), "threshold values");   // appended to the set
            values->put_Wavelength(kWavelengths[wl]);
            values->put_InsertionLoss(Ratio(-kMaxLossDb[wl]));
            values->put_Orl(Ratio(kMaxOrlDb));
            values->put_Power(kMinPowerW);
        }

        for (int fibre = 1; fibre <= kFibres; ++fibre) {
            com::ComPtr<IFiberTest> test;
            Check(com::CreateInstance(CLSID_FiberTest, &test), "creating a fibre test");
            com::ComPtr<IResult> result;
            Check(test.As(result), "results of a fibre test");
            char id[16];
            std::snprintf(id, sizeof id, "Fiber%03d", fibre);
            test->put_FiberId(B(id));
            test->put_Date(TestDate(fibre));
            test->put_Type(ETYPE_BISWEEP_TEST);
            test->put_BranchCfg(EBRANCH_SIDE_BY_SIDE);
            test->put_RequestedTest(ETYPE_IL | ETYPE_ORL | ETYPE_GROUP_DELAY);
            test->put_ReferenceType(ETYPE_RefSideBySide_Test);
            test->put_TemperatureA(21.5);
            test->put_TemperatureB(19.0);
            test->put_MeanGroupDelay(4.9e-6 * (1.02 + 0.001 * fibre));   // about one kilometre
            for (int direction = 0; direction < 2; ++direction)
                for (int wl = 0; wl < 2; ++wl) {
                    LONG key = 0;
                    Check(result->CreateNewResult(&key), "a result record");
                    result->put_SourceWavelength(key, kWavelengths[wl]);
                    result->put_DisplayWavelength(key, kWavelengths[wl]);
                    result->put_Direction(key, direction);
                    const double emitted = 1.0e-3;
                    result->SetInsertionLossBisweepResult(key, emitted, emitted * Ratio(-LossDb(fibre, wl, direction)), 1.0,
                                                          VARIANT_TRUE, VARIANT_TRUE);
                    const double parasitic = 2.0e-10;
                    result->SetOrlBisweepResult(key, emitted, emitted * Ratio(OrlDb(fibre, wl, direction)) + parasitic,
                                                parasitic, 1.0, VARIANT_TRUE, VARIANT_TRUE);
                    // Dispersion: about 17 ps/nm at 1550 nm over the kilometre, none at 1310 nm.
                    result->SetGroupDelayResult(key, wl == 0 ? 0.0 : 4.1e-9 + 1e-12 * fibre, VARIANT_TRUE, VARIANT_TRUE);
                }
            Check(cable->AddFiberTest(test.Get()), "adding a fibre test");
        }

        com::ComPtr<ITesselBypass> bypass;
        Check(com::CreateInstance(CLSID_TesselBypass, &bypass), "creating the file writer");
        Check(bypass->WriteData(com::Bstr::FromUtf8(argv[1]), B("OLTS7740"), cable.Get(), VARIANT_FALSE),
              "writing the results file");
    }
    CoUninitialize();
    return 0;
}
