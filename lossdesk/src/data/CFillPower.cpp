/*
 * Draws power results and the losses of insertion-loss tests in one table, with a value and a
 * reference column per wavelength. FillFiberRow hands each result to FillItem, which looks for its
 * wavelength in the list stored by FillHeader and fills the cells there. The Format functions turn
 * watts into text and report through valid whether there is a number fit for judging. ModifyFiber
 * replaces a single row while the wavelength list is unchanged, and otherwise redraws the whole
 * grid.
 */
#include "data/CFillPower.h"

#include "CAppConfig.h"
#include "ModGlobal.h"
#include "ModuleAutoDigit.h"
#include "data/ComText.h"
#include "data/ResultsShell.h"
#include "tallyworks/tallyworks.h"
#include "unitconverter/metrand.h"

namespace lossdesk {

std::vector<double> CFillPower::CurrentWavelengths() {
    SAFEARRAY* list = nullptr;
    // The two kinds are combined as flags, so one list covers the columns of both power and loss
    // results.
    Check(m_results->ListOfWavelength(ETYPE_POWER | ETYPE_IL, &list));
    return TakeDoubles(list);
}

void CFillPower::FillHeader(ui::FlexGrid& grid) {
    m_wavelengths = CurrentWavelengths();
    const std::vector<double>& list = *m_wavelengths;
    grid.SetCols(2 * static_cast<int>(list.size()) + 1);
    grid.SetColWidth(0, 1700);
    grid.SetTextMatrix(0, 0, QStringLiteral(" "));
    grid.SetTextMatrix(1, 0, QStringLiteral(" "));
    const QString value = ModGlobal::TranslateText(QStringLiteral("Value"));
    const QString reference = ModGlobal::TranslateText(QStringLiteral("Ref."));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString title = WavelengthTitle(list[i]);
        // Column 0 holds the fibre name; the second wavelength (i = 1) gets its value in column 3
        // and its reference in column 4.
        const int first = 2 * static_cast<int>(i) + 1;
        for (int c : {first, first + 1}) {
            grid.SetRow(0);
            grid.SetCol(c);
            grid.SetCellAlignment(ui::FlexGrid::AlignCenterCenter);
            grid.SetColWidth(c, 1275);
            grid.SetText(title);
            grid.SetColAlignment(c, ui::FlexGrid::AlignCenterCenter);
            grid.SetTextMatrix(1, c, c == first ? value : reference);
        }
    }
}

void CFillPower::FillFiberRow(ui::FlexGrid& grid, IResult* result, IFiberTest* fiber) {
    LONG count = 0;
    Check(fiber->get_ResultCount(&count));
    for (LONG k = 0; k < count; ++k) FillItem(grid, k, result, fiber);
}

void CFillPower::FillItem(ui::FlexGrid& grid, LONG key, IResult* result, IFiberTest* fiber) {
    // The header's list: the cable does not change while a row is drawn, and an insertion
    // draws a row only while the cable's list still equals it.
    const std::vector<double>& list = *m_wavelengths;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A failure while the item is drawn leaves the rest of its cells as they were.
        try {
            double wavelength = 0;
            Check(result->get_DisplayWavelength(key, &wavelength));
            VARIANT_BOOL isPower = VARIANT_FALSE;
            Check(result->get_IsPowerResult(key, &isPower));
            bool lossItem = false;
            if (isPower) {
                // An exact comparison of doubles: a result is drawn only when its wavelength is
                // identical to the header's entry, with no tolerance. The same holds for losses
                // below.
                if (wavelength != list[i]) continue;
            } else {
                LONG type = 0;
                Check(fiber->get_Type(&type));
                VARIANT_BOOL isLoss = VARIANT_FALSE;
                // Losses count only in plain insertion-loss tests. In other tests isLoss stays
                // false and the result is passed over.
                if (type == ETYPE_IL_TEST) Check(result->get_IsInsertionLossResult(key, &isLoss));
                if (!isLoss || wavelength != list[i]) continue;
                lossItem = true;
            }
            const int valueCol = 2 * static_cast<int>(i) + 1;
            grid.SetCol(valueCol);
            grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
            if (!lossItem) {
                double power = 0;
                Check(result->get_Power(key, &power));
                LONG digits = 0;
                // The resolution has to belong to the unit that FormatPower will choose, so both
                // go by the same setting.
                if (m_shell.Config().ResultPowerUnit() == Metrand::EUNITS_W)
                    Check(result->get_PowerWattResolution(key, &digits));
                else
                    Check(result->get_PowerdBmResolution(key, &digits));
                bool valid = false;
                grid.SetText(FormatPower(power, valid, static_cast<int>(digits)));
                // A power that cannot be shown is not judged either. The limit check gets the
                // power in watts whatever unit is displayed, since FormatPower works on a copy.
                if (valid) {
                    com::ComPtr<IThreshold> threshold;
                    Check(m_results->get_Threshold(&threshold));
                    VARIANT_BOOL pass = VARIANT_TRUE;
                    Check(threshold->ValidatePower(wavelength, power, &pass));
                    if (!pass) MarkFailed(grid);
                }
            } else {
                double loss = 0;
                Check(result->get_InsertionLoss(key, &loss));
                LONG digits = 0;
                Check(result->get_LossdBResolution(key, &digits));
                QString text = ModuleAutoDigit::FormatMeasureValue(loss, Metrand::EUNITS_WattRatio, -1.0, static_cast<int>(digits));
                // The unit is added only to numbers; special texts stand alone.
                if (IsNumericText(text)) text += QStringLiteral(" ") + ModGlobal::TranslateText(QStringLiteral("dB"));
                grid.SetText(text);
                grid.SetCol(valueCol + 1);
                grid.SetCellAlignment(ui::FlexGrid::AlignRightCenter);
                double reference = 0;
                Check(result->get_Reference(key, &reference));
                bool valid = false;
                // The reference is given in dBm even when the settings ask for watts, and its
                // valid flag is not used because references are not judged.
                grid.SetText(FormatPowerDbm(reference, valid));
            }
            // A result belongs to one wavelength, so the search ends once its cells are drawn.
            return;
        } catch (...) {
            continue;
        }
    }
}

// Converts in place: 0.001 W becomes 0 dBm and 1e-6 W becomes -30 dBm. On false, value may already
// hold a result that is not a valid number, so callers must not use it then.
bool CFillPower::ConvertToDbm(double& value) {
    // Errors are ignored here: a power the converter cannot take has no dBm.
    try {
        double dbm = 0;
        if (FAILED(ModuleAutoDigit::SharedMetrand()->Convert(value, Metrand::EUNITS_W, Metrand::EUNITS_dBm, &dbm)))
            return false;
        value = dbm;
        return ModuleAutoDigit::IsValidNumber(dbm);
    } catch (...) {
        return false;
    }
}

QString CFillPower::FormatPower(double value, bool& valid, int digits) {
    if (m_shell.Config().ResultPowerUnit() == Metrand::EUNITS_W) return FormatPowerWatt(value, valid, digits);
    valid = false;
    // The conversion comes last because it overwrites value; the tests before it need the watts. A
    // negative power has no logarithm and is refused here, while zero is left to ConvertToDbm.
    if (!ModuleAutoDigit::IsValidNumber(value) || value < 0 || !ConvertToDbm(value)) return ModGlobal::Texts().InvalidValueText;
    valid = true;
    int integerDigits = 0;
    return ModuleAutoDigit::FormatToDigits(value, digits, integerDigits) + QStringLiteral(" dBm");
}

QString CFillPower::FormatPowerWatt(double value, bool& valid, int digits) {
    valid = false;
    if (!ModuleAutoDigit::IsValidNumber(value)) return ModGlobal::Texts().InvalidValueText;
    LONG unit = 0;
    double inUnit = 0;
    com::Bstr name;
    // A sub-unit conversion that fails leaves a power that cannot be shown: it is not judged.
    try {
        IMetrand* metrand = ModuleAutoDigit::SharedMetrand();
        if (FAILED(metrand->ConvertToBestUnit(value, Metrand::EUNITS_W, Metrand::EUNITS_W, &unit, &inUnit)) ||
            FAILED(metrand->NameFromUnit(unit, &name)))
            return ModGlobal::Texts().InvalidValueText;
    } catch (...) {
        return ModGlobal::Texts().InvalidValueText;
    }
    valid = true;
    int integerDigits = 0;
    // The digits apply to the number in the unit the converter picked, not to the watts passed in,
    // and the name appended is that unit's.
    return ModuleAutoDigit::FormatToDigits(inUnit, digits, integerDigits) + QStringLiteral(" ") + ToQString(name);
}

// Unlike FormatPower it takes no resolution and ignores the unit setting, with two decimals
// throughout: 0.002 W gives 3.01 and the unit.
QString CFillPower::FormatPowerDbm(double value, bool& valid) {
    valid = false;
    if (!ModuleAutoDigit::IsValidNumber(value) || value < 0 || !ConvertToDbm(value)) return ModGlobal::Texts().InvalidValueText;
    valid = true;
    return ModuleAutoDigit::FormatSpecialValue(value, QStringLiteral("0.00")) + QStringLiteral(" dBm");
}

// Comparing the stored list with a fresh one tells whether the existing columns still fit the
// results. If they do not, or the results hold fewer than three entries, the whole grid is filled
// again, which also renews the header.
void CFillPower::ModifyFiber(ui::FlexGrid& grid, int index, IResult* result, IFiberTest* fiber) {
    LONG count = 0;
    Check(m_results->get_Count(&count));
    if (modResults::AreArraysEqual(m_wavelengths, CurrentWavelengths()) && count >= 3) {
        // Rows 0 and 1 are titles, so index counts from 1 and fibre 1 sits in row 2. The old row
        // goes first, or the fibre would appear twice.
        grid.RemoveItem(index + 1);
        InsertFiber(grid, result, fiber);
    } else {
        FillFlexGrid(grid);
    }
}

}  // namespace lossdesk
