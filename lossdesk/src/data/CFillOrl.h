// The ORL grid: per wavelength of the cable's ORL results a column per direction ("A", "B"),
// each followed by its sensitivity ("Sens.") when the settings show them; every ORL judged.
#pragma once

#include "data/GridFiller.h"

namespace lossdesk {

class CFillOrl : public GridFiller {
public:
    using GridFiller::GridFiller;
    int ColumnsPerWavelength() const { return m_columnsPerWavelength; }

protected:
    std::vector<double> CurrentWavelengths() override;
    void FillHeader(ui::FlexGrid& grid) override;
    void FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) override;

private:
    void FillItems(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber);
    int m_columnsPerWavelength = 4;
};

}  // namespace lossdesk
