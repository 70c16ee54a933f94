// The chromatic-dispersion grid: for each fibre test its zero-dispersion wavelength, slope,
// dispersion at 1550 nm and length from the test's dispersion fit. No pass/fail marks.
#pragma once

#include "data/GridFiller.h"

namespace lossdesk {

class CFillCD : public GridFiller {
public:
    using GridFiller::GridFiller;

    void FillFlexGrid(ui::FlexGrid& grid) override;

protected:
    std::vector<double> CurrentWavelengths() override;
    void FillHeader(ui::FlexGrid& grid) override;
    void FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) override;
};

}  // namespace lossdesk
