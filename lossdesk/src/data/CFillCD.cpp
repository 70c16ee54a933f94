/*
 * Draws the chromatic-dispersion table: a name column and four value columns, with one row per
 * fibre test. FillFlexGrid runs the whole fill. It has FillHeader lay out the two title rows, then
 * FillFiberRow writes each test into the row the grid has selected at that moment. The length
 * title and the length cells both read the configured measurement unit, so a change of that
 * setting needs a full refill to keep them in step.
 */
#include "data/CFillCD.h"

#include "CAppConfig.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

std::vector<double> CFillCD::CurrentWavelengths() {
    // The grid's columns do not depend on it: it only decides when a row may be inserted.
    SAFEARRAY* list = nullptr;
    Check(m_results->ListOfWavelength(ETYPE_IL, &list));
    return TakeDoubles(list);
}

void CFillCD::FillFlexGrid(ui::FlexGrid& grid) {
    try {
        grid.SetRedraw(false);
        grid.Clear();
        FillHeader(grid);
        ForEachTest(grid, [&](int, IResult* result, IFiberTest* fiber) { FillFiberRow(grid, result, fiber); });
        // FillHeader leaves just the two title rows, so a count still at two after the loop means
        // that no test got a row. The titles are then removed too and the grid ends up with no
        // rows at all.
        if (grid.Cols() == 1 || grid.Rows() == 2) {
            grid.Clear();
            grid.SetRows(0);
        }
        grid.SetRedraw(true);
    } catch (...) {
        FailFill(grid, "CFillCD::FillFlexGrid");
    }
}

void CFillCD::FillHeader(ui::FlexGrid& grid) {
    m_wavelengths = CurrentWavelengths();
    grid.SetCols(5);
    grid.SetRows(3);
    grid.SetFixedRows(2);
    grid.SetFixedCols(1);
    // Drops the third row that was present while the two rows were made fixed. Data rows come
    // later, and FillFlexGrid relies on this count of two to recognise an empty table.
    grid.SetRows(2);
    grid.SetColWidth(0, 1700);
    grid.SetColWidth(1, 1100);
    grid.SetColWidth(2, 1100);
    grid.SetColWidth(3, 1190);
    grid.SetMergeCells(4);
    grid.SetMergeRow(0, true);
    grid.SetMergeRow(1, true);
    grid.SetMergeCol(0, true);
    grid.SetTextMatrix(1, 0, QStringLiteral(" "));
    grid.SetTextMatrix(0, 0, QStringLiteral(" "));
    grid.SetRow(0);
    // All four cells get the same text; with merging on for row 0 they can appear as one title
    // above the value columns.
    for (int c = 1; c <= 4; ++c) {
        grid.SetCol(c);
        grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
        grid.SetText(QStringLiteral("1550 nm"));
    }
    // Twice the height of a plain row: the titles take two lines. Taken from the plain height,
    // not from the row's present one, so that refills do not make it grow.
    grid.SetRowHeight(1, grid.DefaultRowHeight() * 2 + 15);
    IMetrand* metrand = ModuleAutoDigit::SharedMetrand();
    com::Bstr unitName;
    Check(metrand->NameFromUnit(m_shell.Config().MeasurmentSystem(), &unitName));
    const QString titles[] = {
        ModGlobal::TranslateText(QStringLiteral("Lambda 0%nl%(nm)")),
        ModGlobal::TranslateText(QString::fromUtf8("Slope 0%nl%(fs/nm\u00B2/km)")),
        ModGlobal::TranslateText(QStringLiteral("CD Value%nl%(ps/(nm*km))")),
        ModGlobal::TranslateText(QStringLiteral("Length%nl%(%1%)"), ModGlobal::TranslateText(ToQString(unitName))),
    };
    grid.SetRow(1);
    for (int c = 1; c <= 4; ++c) {
        grid.SetCol(c);
        grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
        grid.SetText(titles[c - 1]);
    }
    grid.SetColWidth(0, 1700);
}

void CFillCD::FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    const int row = grid.Row();
    double lambda0 = 0, slope = 0, length = 0, dispersion = 0;
    // The fit hands over length before dispersion, whereas the grid shows dispersion in column 3
    // and length in column 4.
    Check(fiber->GetChromaticalDispertionAt1550(&lambda0, &slope, &length, &dispersion));
    com::Bstr id;
    Check(fiber->get_FiberId(&id));
    grid.SetTextMatrix(row, 0, ToQString(id));
    VARIANT_BOOL requested = VARIANT_FALSE;
    // The fibre name is already written here, so a test without a valid dispersion result keeps a
    // row with its name alone.
    Check(result->get_IsValidCdResult(0, &requested));
    if (!requested) return;
    // A fit that gave no number shows the special texts, in every column alike.
    grid.SetTextMatrix(row, 1, ModuleAutoDigit::FormatSpecialValue(lambda0 * 1e9, QStringLiteral("0")));
    // The slope needs no factor: 1 fs/nm²/km is 1e-15 / (1e-18 * 1e3) = 1 in SI units.
    grid.SetTextMatrix(row, 2, ModuleAutoDigit::FormatSpecialValue(slope, QStringLiteral("0.00")));
    // From s/m² to ps/(nm*km): 1.7e-5 * 1e6 shows as 17.00.
    grid.SetTextMatrix(row, 3, ModuleAutoDigit::FormatSpecialValue(dispersion * 1e6, QStringLiteral("0.00")));
    if (!ModuleAutoDigit::IsValidNumber(length)) return;
    IMetrand* metrand = ModuleAutoDigit::SharedMetrand();
    double converted = 0;
    Check(metrand->Convert(length, Metrand::EUNITS_m, m_shell.Config().MeasurmentSystem(), &converted));
    grid.SetTextMatrix(row, 4, ModuleAutoDigit::FormatSpecialValue(converted, QStringLiteral("0.000")));
}

}  // namespace lossdesk
