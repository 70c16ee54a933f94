/*
 * Draws the insertion losses of Bisweep tests in blocks of columns, one block per wavelength.
 * FillHeader fixes the wavelength list and the block width, and FillFiberRow finds the cells of
 * each result from these two, so the header must be drawn before any row. The row code also asks
 * the settings directly whether references are shown; that answer must still match the width
 * chosen by the header, so a change of the setting calls for a new header.
 */
#include "data/CFillLoss.h"

#include "CAppConfig.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

std::vector<double> CFillLoss::CurrentWavelengths() {
    SAFEARRAY* list = nullptr;
    Check(m_results->ListOfWavelengthTest(ETYPE_BISWEEP_TEST, &list));
    return TakeDoubles(list);
}

void CFillLoss::FillHeader(ui::FlexGrid& grid) {
    m_wavelengths = CurrentWavelengths();
    const std::vector<double>& list = *m_wavelengths;
    m_columnsPerWavelength = m_shell.Config().DisplayReference() ? 5 : 3;
    // The extra column is the fibre name. Two wavelengths give 2 * 5 + 1 = 11 columns with
    // references and 2 * 3 + 1 = 7 without.
    grid.SetCols(static_cast<int>(list.size()) * m_columnsPerWavelength + 1);
    DrawCorner(grid, !list.empty());
    grid.SetColWidth(0, 1700);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Column 0 is taken, so blocks start at 1; with five columns the second block covers
        // columns 6 to 10.
        const int b = static_cast<int>(i) * m_columnsPerWavelength + 1;
        DrawBlockTitle(grid, b, m_columnsPerWavelength, list[i]);
        struct Label {
            const char* text;
            int width;
            bool reference;
        };
        static constexpr Label kLabels[] = {
            {"A->B", 675, false}, {"Ref. A->B", 1024, true}, {"B->A", 675, false},
            {"Ref. B->A", 1024, true}, {"Avg.", 675, false},
        };
        const bool references = m_columnsPerWavelength == 5;
        int c = b;
        for (const Label& label : kLabels) {
            // A skipped label does not advance c, so the remaining titles close up: A->B, B->A and
            // Avg. land on b, b + 1 and b + 2.
            if (label.reference && !references) continue;
            grid.SetColAlignment(c, ui::FlexGrid::AlignCenterCenter);
            grid.SetTextMatrix(1, c, ModGlobal::TranslateText(QString::fromLatin1(label.text)));
            grid.SetColWidth(c, label.width);
            ++c;
        }
    }
}

void CFillLoss::FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    const int row = grid.Row();
    LONG count = 0;
    Check(fiber->get_ResultCount(&count));
    LONG type = 0;
    Check(fiber->get_Type(&type));
    // Other kinds of test leave the loss cells of their row untouched.
    if (type != ETYPE_BISWEEP_TEST) return;
    const std::vector<double>& list = *m_wavelengths;
    com::ComPtr<IThreshold> threshold;
    LONG by616 = -1;   // read once per row, when a reference is drawn
    for (LONG k = 0; k < count; ++k) {
        VARIANT_BOOL isLoss = VARIANT_FALSE;
        Check(result->get_IsInsertionLossResult(k, &isLoss));
        if (!isLoss) continue;
        double wavelength = 0;
        Check(result->get_DisplayWavelength(k, &wavelength));
        // IndexOfValue counts from 1. The third wavelength gives i = 2 and, with five columns, b =
        // 11. The wavelength has to be in the header's list for the column to be right.
        const int i = modResults::IndexOfValue(list, wavelength) - 1;
        const int b = i * m_columnsPerWavelength + 1;
        LONG direction = 0;
        Check(result->get_Direction(k, &direction));
        const int lossCol = direction == EDIR_A_TO_B ? b : (m_shell.Config().DisplayReference() ? b + 2 : b + 1);
        double loss = 0;
        Check(result->get_InsertionLoss(k, &loss));
        grid.SetCol(lossCol);
        grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
        const QString text = ModuleAutoDigit::FormatMeasureValue(loss, Metrand::EUNITS_WattRatio, -1.0);
        grid.SetText(text);
        if (IsNumericText(text)) {
            // Fetched at the first numeric loss and kept for the rest of the row, so a row without
            // one does not ask for the threshold set.
            if (!threshold) Check(m_results->get_Threshold(&threshold));
            VARIANT_BOOL pass = VARIANT_TRUE;
            VARIANT_BOOL perLength = VARIANT_FALSE;
            Check(threshold->get_ThresholdPerLength(&perLength));
            // With a limit per length, the fibre length comes from the dispersion fit. When that
            // length is not a valid number, pass keeps its initial true and the loss is not
            // marked.
            if (perLength) {
                double lambda0 = 0, slope = 0, length = 0, cd = 0;
                Check(fiber->GetChromaticalDispertionAt1550(&lambda0, &slope, &length, &cd));
                if (ModuleAutoDigit::IsValidNumber(length))
                    Check(threshold->ValidateInsertionLossPerLength(wavelength, loss, length, &pass));
            } else {
                Check(threshold->ValidateInsertionLoss(wavelength, loss, &pass));
            }
            // Must come before the average is drawn: MarkFailed is told no column, and the code
            // below moves the current one.
            if (!pass) MarkFailed(grid);
            const bool references = m_shell.Config().DisplayReference();
            const int averageCol = references ? b + 4 : b + 2;
            const int backCol = references ? b + 2 : b + 1;
            // The average needs both directions. The first of the two results finds the other cell
            // still empty and passes on; the second finds both filled, its own text having been
            // set just above, and draws the average.
            if (!grid.TextMatrix(row, b).isEmpty() && !grid.TextMatrix(row, backCol).isEmpty()) {
                double average = 0;
                Check(fiber->get_LossAvegrage(wavelength, &average));
                grid.SetCol(averageCol);
                grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
                grid.SetText(ModuleAutoDigit::FormatMeasureValue(average, Metrand::EUNITS_WattRatio, -1.0));
            }
        }
        if (m_shell.Config().DisplayReference()) {
            grid.SetCol(direction == EDIR_A_TO_B ? b + 1 : b + 3);
            grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
            if (by616 < 0) Check(fiber->get_IsMeasure616(&by616));
            // A property of the whole fibre test, not of one result: when set, each reference cell
            // of the row shows the not-available text instead of an offset.
            if (by616 != 0) {
                grid.SetText(ModGlobal::Texts().NotAvailableText);
            } else {
                double offset = 0;
                Check(result->get_IlOffset(k, &offset));
                grid.SetText(ModuleAutoDigit::FormatMeasureValue(offset, Metrand::EUNITS_WattRatio, -1.0));
            }
        }
    }
}

}  // namespace lossdesk
