/*
 * Draws the optical return losses, one block of columns per wavelength with a cell for each
 * direction and, if the settings ask for it, a sensitivity cell beside each. FillHeader records
 * the wavelength list and the block width; FillFiberRow passes the row to FillItems, which places
 * each result by them, and reports a failure under its own name. The sensitivity setting is read
 * again for each result, so the header has to be redrawn when it changes, or the offsets no longer
 * fit the blocks.
 */
#include "data/CFillOrl.h"

#include "CAppConfig.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

std::vector<double> CFillOrl::CurrentWavelengths() {
    SAFEARRAY* list = nullptr;
    Check(m_results->ListOfWavelength(ETYPE_ORL, &list));
    return TakeDoubles(list);
}

void CFillOrl::FillHeader(ui::FlexGrid& grid) {
    m_wavelengths = CurrentWavelengths();
    const std::vector<double>& list = *m_wavelengths;
    const bool sensitivity = m_shell.Config().DisplayOrlMax();
    m_columnsPerWavelength = sensitivity ? 4 : 2;
    grid.SetColWidth(0, 1700);
    DrawCorner(grid, !list.empty());
    grid.SetCols(static_cast<int>(list.size()) * m_columnsPerWavelength + 1);
    const QString sens = ModGlobal::TranslateText(QStringLiteral("Sens."));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // With sensitivities the second block starts at 1 * 4 + 1 = 5, giving A, Sens., B, Sens.
        // in columns 5 to 8; without them it starts at 3 and holds A and B.
        const int b = static_cast<int>(i) * m_columnsPerWavelength + 1;
        DrawBlockTitle(grid, b, m_columnsPerWavelength, list[i]);
        int c = b;
        // Captures c by reference and advances it, so the order of the calls below is the order of
        // the columns.
        auto label = [&](const QString& text, int width) {
            grid.SetColAlignment(c, ui::FlexGrid::AlignCenterCenter);
            grid.SetTextMatrix(1, c, text);
            grid.SetColWidth(c, width);
            ++c;
        };
        label(QStringLiteral("A"), 925);
        if (sensitivity) label(sens, 785);
        label(QStringLiteral("B"), 925);
        if (sensitivity) label(sens, 785);
    }
}

void CFillOrl::FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    // Any failure here makes the whole row's drawing fail, in an insertion as in a full fill.
    try {
        FillItems(grid, result, fiber);
    } catch (...) {
        FailFill(grid, "CFillOrl::FillFiberRow");
    }
}

void CFillOrl::FillItems(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    LONG count = 0;
    Check(fiber->get_ResultCount(&count));
    const std::vector<double>& list = *m_wavelengths;
    com::ComPtr<IThreshold> threshold;
    for (LONG k = 0; k < count; ++k) {
        VARIANT_BOOL isOrl = VARIANT_FALSE;
        Check(result->get_IsOrlResult(k, &isOrl));
        if (!isOrl) continue;
        double wavelength = 0;
        Check(result->get_DisplayWavelength(k, &wavelength));
        // The index counts from 1, hence the subtraction. The row relies on the wavelength being
        // in the list the header was drawn from.
        const int b = (modResults::IndexOfValue(list, wavelength) - 1) * m_columnsPerWavelength + 1;
        LONG direction = 0;
        Check(result->get_Direction(k, &direction));
        // A direction other than A to B counts as B. For b = 5 its value goes to column 7 with
        // sensitivities shown, and to column 6 without.
        grid.SetCol(direction == EDIR_A_TO_B ? b : (m_shell.Config().DisplayOrlMax() ? b + 2 : b + 1));
        grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
        double orl = 0;
        Check(result->get_Orl(k, &orl));
        QString text = ModuleAutoDigit::FormatMeasureValue(orl, Metrand::EUNITS_WattRatio, -1.0);
        bool ok = false;
        double shown = 0;
        // A text that is not a number has nothing to judge and stays unmarked.
        if (!IsNumericText(text, &shown)) {
            ok = true;
        } else if (shown < 0) {
            text = QStringLiteral("- - - -");
            grid.SetCellForeColor(kRed);
        } else {
            VARIANT_BOOL beyond = VARIANT_FALSE;
            Check(result->get_OrlMaxReached(k, &beyond));
            if (beyond) {
                double sensitivity = 0;
                Check(result->get_OrlSensitivity(k, &sensitivity));
                // The instrument's limit is shown in place of the measured value, as a lower
                // bound.
                text = QStringLiteral(">") + ModuleAutoDigit::FormatMeasureValue(sensitivity, Metrand::EUNITS_WattRatio, -1.0);
            } else {
                // Loaded when the first result needs judging, then shared by the rest of the row.
                // ValidateOrl gets the raw value, not the formatted one.
                if (!threshold) Check(m_results->get_Threshold(&threshold));
                VARIANT_BOOL pass = VARIANT_TRUE;
                Check(threshold->ValidateOrl(wavelength, orl, &pass));
                ok = pass != VARIANT_FALSE;
            }
        }
        grid.SetText(text);
        if (!ok) {
            // The dashes are already red on the plain background and stay so; turning the
            // background red as well would hide them. Other marked cells become white on red.
            if (grid.CellForeColor() != kRed) {
                grid.SetCellBackColor(kRed);
                grid.SetCellForeColor(kWhite);
            }
            grid.SetCellFontBold(true);
            // The fibre name turns red too, so that a marked row stands out. This moves the
            // current column, which is why the sensitivity code below selects its own.
            grid.SetCol(0);
            grid.SetCellForeColor(kRed);
        }
        if (m_shell.Config().DisplayOrlMax()) {
            grid.SetCol(direction == EDIR_A_TO_B ? b + 1 : b + 3);
            grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
            double sensitivity = 0;
            // A sensitivity that cannot be read is shown as such, never as another item's.
            if (FAILED(result->get_OrlSensitivity(k, &sensitivity)))
                grid.SetText(ModGlobal::Texts().InvalidValueText);
            else
                grid.SetText(ModuleAutoDigit::FormatMeasureValue(sensitivity, Metrand::EUNITS_WattRatio, -1.0));
        }
    }
}

}  // namespace lossdesk
