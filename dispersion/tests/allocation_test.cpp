// A fit is run for every fibre test of a cable: it must not touch the heap. This file
// replaces the global allocation functions of the test program with counting ones.
#include <gtest/gtest.h>

#include "counting_new.h"
#include "dispersion/dispersion_fitter.h"
#include "synthetic.h"

namespace dispersion {
namespace {

TEST(DispersionFitter, AWholeFitAllocatesNothing) {
    const testing::Sellmeier fibre = testing::Sellmeier::FromLambda0(1.313e-6, 86.0, 1.4682, 1.55e-6);
    const std::vector<double> wavelengths = {1.31e-6, 1.55e-6, 1.625e-6};
    const testing::Measurement m = testing::Measure(fibre, 1e4, wavelengths, wavelengths);

    const long before = countingnew::Allocations();
    FitResult result;
    double dispersion = 0.0, uncertainty = 0.0;
    Status status = kStatusBadSetting;
    for (std::uint16_t preset = 0; preset < kPresetCount; ++preset) {
        DispersionFitter fitter;
        fitter.SelectFiberPreset(preset);
        DispersionModel* model = fitter.GetModel();
        testing::Feed(*model, m);
        model->ComputeFiberLength();
        status = model->Compute();
        model->GetFitResult(result);
        dispersion = model->DispersionAt(1.55e-6f);
        uncertainty = model->DispersionUncertaintyAt(1.55e-6f);
        if (preset == kPresetSingleMode) {
            EXPECT_EQ(status, kStatusOk);
        }
    }
    EXPECT_EQ(countingnew::Allocations() - before, 0);
    (void)dispersion;
    (void)uncertainty;
}

}  // namespace
}  // namespace dispersion
