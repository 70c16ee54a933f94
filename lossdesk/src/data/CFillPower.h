// The power grid: the power tests and insertion-loss tests of the cable, two columns per
// wavelength ("Value" and "Ref."); powers in W or dBm after the settings, judged against the
// cable's threshold set; insertion losses in dB with their reference power, not judged.
#pragma once

#include "data/GridFiller.h"

namespace lossdesk {

class CFillPower : public GridFiller {
public:
    using GridFiller::GridFiller;

    void ModifyFiber(ui::FlexGrid& grid, int index, IResult* result, IFiberTest* fiber) override;

    // A power (W) in the unit of the settings; `valid` says whether it may be judged.
    QString FormatPower(double value, bool& valid, int digits);
    QString FormatPowerWatt(double value, bool& valid, int digits);
    QString FormatPowerDbm(double value, bool& valid);

protected:
    std::vector<double> CurrentWavelengths() override;
    void FillHeader(ui::FlexGrid& grid) override;
    void FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) override;

private:
    void FillItem(ui::FlexGrid& grid, LONG key, IResult* result, IFiberTest* fiber);
    bool ConvertToDbm(double& value);
};

}  // namespace lossdesk
