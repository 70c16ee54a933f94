// The insertion-loss grid: one block of columns per wavelength of the cable's Bisweep tests
// (A->B, [Ref. A->B,] B->A, [Ref. B->A,] Avg.), every loss judged against the cable's
// threshold set.
#pragma once

#include "data/GridFiller.h"

namespace lossdesk {

class CFillLoss : public GridFiller {
public:
    using GridFiller::GridFiller;
    int ColumnsPerWavelength() const { return m_columnsPerWavelength; }

protected:
    std::vector<double> CurrentWavelengths() override;
    void FillHeader(ui::FlexGrid& grid) override;
    void FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) override;

private:
    int m_columnsPerWavelength = 5;
};

}  // namespace lossdesk
