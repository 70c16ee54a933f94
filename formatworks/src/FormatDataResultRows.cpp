// The data rows of the result tables: the power, loss and ORL tables (one row per record or
// per A-to-B record followed by its B-to-A partner) and the Bisweep table (one row per
// wavelength of the cable, A to B and B to A side by side).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FormatDataResult.h"
#include "Units.h"
#include "ValueText.h"
#include "com/bstr.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"
#include "tallyworks/wavelength.h"

namespace formatworks {
namespace {

bool IsTrue(VARIANT_BOOL b) { return b != VARIANT_FALSE; }
bool IsNumber(double v) { return !std::isnan(v); }

// The texts read once per fibre test, in the order the rows use them.
struct FiberTexts {
    std::u16string id;
    std::u16string comment;   // cleaned: no line break, tab or comma
    DateTimeText date;
};

FiberTexts ReadFiberTexts(IFiberTest* pIFiber) {
    FiberTexts t;
    com::Bstr text;
    XCHECK_HR(pIFiber->get_Comment(&text));
    t.comment = CleanedComment(text.View(), true);
    XCHECK_HR(pIFiber->get_FiberId(&text));
    t.id = text.ToU16();
    DATE date = 0;
    XCHECK_HR(pIFiber->get_Date(&date));
    t.date = DateAndTime(date);
    return t;
}

const char* BranchText(LONG branch) {
    switch (branch) {
    case EBRANCH_LOOPBACK: return "Loop Back";
    case EBRANCH_SIDE_BY_SIDE: return "Side by Side";
    default: return "Unknown";
    }
}

// The last two Bisweep columns.
const char* FiberTypeText(LONG type) {
    static constexpr const char* kTexts[] = {"Multimode Fiber", "50 microns", "62.5 microns", "9/125 microns"};
    return type >= 0 && type <= 3 ? kTexts[type] : kNotAvailableText;
}
const char* ReferenceTypeText(LONG type) {
    static constexpr const char* kTexts[] = {"No ref", "Loop Back", "Side by Side"};
    return type >= 0 && type <= 2 ? kTexts[type] : kNotAvailableText;
}

// A temperature: "N/A" when not measured, empty for the preset or any other value that is
// not a number, else "%.10e".
std::string TemperatureText(double celsius, bool notAvailable) {
    if (notAvailable || IsNotMeasured(celsius)) return kNotAvailableText;
    if (IsNoValue(celsius) || std::isnan(celsius)) return std::string();
    return ScientificText(celsius);
}

// A source wavelength: empty for the preset or a value that is not a number.
std::string SourceWavelengthText(double metres) {
    if (IsNoValue(metres) || std::isnan(metres)) return std::string();
    return ScientificText(metres);
}

struct ResultIndex {
    LONG x;
    LONG y;
};

}  // namespace

void FormatDataResult::WriteResultRows(IFiberTest* pIFiber) {
    com::ComPtr<IFiberTest> fiber(pIFiber);
    com::ComPtr<IResult> pIResult;
    const HRESULT qi = fiber.As(pIResult);
    if (FAILED(qi) && qi != E_NOINTERFACE) throw com::ComError(qi);

    LONG lNbResult = 0, lType = 0, lBranch = 0;
    double dTempA = NO_VALUE;
    XCHECK_HR(fiber->get_ResultCount(&lNbResult));
    XCHECK_HR(fiber->get_Type(&lType));
    XCHECK_HR(fiber->get_TemperatureA(&dTempA));
    XCHECK_HR(fiber->get_BranchCfg(&lBranch));
    const FiberTexts texts = ReadFiberTexts(fiber.Get());

    // Each record's direction and display wavelength, read once.
    std::vector<LONG> directions(static_cast<std::size_t>(std::max<LONG>(lNbResult, 0)));
    std::vector<double> displays(directions.size());
    for (LONG i = 0; i < lNbResult; ++i) {
        XCHECK_HR(pIResult->get_Direction(i, &directions[static_cast<std::size_t>(i)]));
        XCHECK_HR(pIResult->get_DisplayWavelength(i, &displays[static_cast<std::size_t>(i)]));
    }

    // Only an A-to-B record directly followed by a B-to-A record of exactly the same display
    // wavelength makes one row (with the A-to-B values); every other record is a row alone.
    std::vector<ResultIndex> vResultIndex;
    for (LONG lCount = 0; lCount < lNbResult;) {
        const auto i = static_cast<std::size_t>(lCount);
        if (lCount + 1 < lNbResult && directions[i] == EDIR_A_TO_B && directions[i + 1] == EDIR_B_TO_A &&
            displays[i] == displays[i + 1]) {
            vResultIndex.push_back({lCount, lCount + 1});
            lCount += 2;
        } else {
            vResultIndex.push_back({lCount, lCount});
            lCount += 1;
        }
    }

    std::u16string rows;
    for (const ResultIndex& index : vResultIndex) {
        const LONG k = index.x;
        const double dWave = displays[static_cast<std::size_t>(k)];
        double dSrcA = NO_VALUE;
        XCHECK_HR(pIResult->get_SourceWavelength(k, &dSrcA));
        double power = NO_VALUE, orl = NO_VALUE, sensitivity = NO_VALUE, loss = NO_VALUE, gd = NO_VALUE;
        WriteResultValue(k, pIResult.Get(), &power, &orl, &sensitivity, &loss, &gd);

        AddField(rows, std::u16string_view(texts.id));
        AddSeparator(rows);
        AddField(rows, WavelengthText(dWave));
        AddSeparator(rows);
        switch (lType) {
        case ETYPE_POWER_TEST:
            AddField(rows, PowerText(power));
            AddSeparator(rows);
            break;
        case ETYPE_IL_TEST: {
            // As a ratio the loss table shows received over reference, the inverse of the model's.
            const double shown = m_lLossUnit == units::kDb || IsNoValue(loss) ? loss : 1.0 / loss;
            AddField(rows, LossText(shown));
            AddSeparator(rows);
            VARIANT_BOOL bValid = VARIANT_FALSE;
            XCHECK_HR(pIResult->get_IsInsertionLossResult(k, &bValid));
            if (IsTrue(bValid)) {
                double dReference = NO_VALUE;
                XCHECK_HR(pIResult->get_Reference(k, &dReference));
                AddField(rows, PowerText(dReference));
            } else {
                AddField(rows, BranchText(lBranch));
            }
            AddSeparator(rows);
            break;
        }
        case ETYPE_ORL_TEST: {
            AddField(rows, OrlRuleText(orl));
            AddSeparator(rows);
            AddField(rows, LossText(sensitivity));
            AddSeparator(rows);
            double q = NO_VALUE;
            pIResult->get_OrlReference(k, &q);   // a failure leaves the preset
            if (IsNotMeasured(q)) {
                AddField(rows, kNotAvailableText);
            } else if (!IsNoValue(q) && std::isfinite(q)) {
                AddField(rows, FixedText(q == 0.0 ? 0.0 : (q - 1.0) * 100.0, 2));
            }
            AddSeparator(rows);
            break;
        }
        default: break;
        }
        AddField(rows, std::u16string_view(texts.comment));
        AddSeparator(rows);
        AddField(rows, ScientificText(dSrcA));
        AddSeparator(rows);
        AddField(rows, TemperatureText(dTempA, false));
        AddSeparator(rows);
        AddField(rows, texts.date.date);
        AddSeparator(rows);
        AddField(rows, texts.date.time);
        AddLineEnd(rows);
    }
    if (!rows.empty()) Emit(rows);
}

void FormatDataResult::WriteBisweepRows(IFiberTest* pIFiber) {
    com::ComPtr<IFiberTest> fiber(pIFiber);
    com::ComPtr<IResult> pIResult;
    const HRESULT qi = fiber.As(pIResult);
    if (FAILED(qi) && qi != E_NOINTERFACE) throw com::ComError(qi);

    LONG lNbResult = 0, lIsMeasure616 = 0;
    double dTempA = NO_VALUE, dTempB = NO_VALUE;
    XCHECK_HR(fiber->get_ResultCount(&lNbResult));
    XCHECK_HR(fiber->get_TemperatureA(&dTempA));
    XCHECK_HR(fiber->get_TemperatureB(&dTempB));
    if (FAILED(fiber->get_IsMeasure616(&lIsMeasure616))) lIsMeasure616 = 0;
    const bool is616 = lIsMeasure616 != 0;
    const FiberTexts texts = ReadFiberTexts(fiber.Get());

    // One entry per wavelength of the cable: the fibre's last A-to-B and last B-to-A record
    // in the same whole nanometre.
    std::vector<ResultIndex> vResultIndex(m_vWavelengths.size(), ResultIndex{-1, -1});
    std::vector<double> displays(static_cast<std::size_t>(std::max<LONG>(lNbResult, 0)));
    for (LONG i = 0; i < lNbResult; ++i) {
        double& dWave = displays[static_cast<std::size_t>(i)];
        XCHECK_HR(pIResult->get_DisplayWavelength(i, &dWave));
        const auto nm = tallyworks::WholeNanometres(dWave);
        bool directionRead = false;
        LONG lDir = 0;
        for (std::size_t w = 0; w < m_vWavelengths.size(); ++w) {
            if (!nm || tallyworks::WholeNanometres(m_vWavelengths[w]) != nm) continue;
            if (!directionRead) {
                XCHECK_HR(pIResult->get_Direction(i, &lDir));
                directionRead = true;
            }
            (lDir == EDIR_A_TO_B ? vResultIndex[w].x : vResultIndex[w].y) = i;
        }
    }

    VARIANT_BOOL vbHasLength = VARIANT_FALSE;
    if (FAILED(fiber->get_HasLength(&vbHasLength))) vbHasLength = VARIANT_FALSE;
    double dLength = NO_VALUE;
    if (IsTrue(vbHasLength)) {
        double lambda0 = 0.0, slope0 = 0.0, length = NO_VALUE, cd = 0.0;
        if (SUCCEEDED(fiber->GetChromaticalDispertionAt1550(&lambda0, &slope0, &length, &cd))) dLength = length;
    }

    struct Side {
        double src = NO_VALUE, orl = NO_VALUE, sensitivity = NO_VALUE, loss = NO_VALUE, lossRef = NO_VALUE,
               orlRef = NO_VALUE;
    };
    // One side of a row from record k: the values the row shows, loss and ORL (with their
    // references) only when the record holds that result, valid and requested.
    auto readSide = [&](LONG k, Side& side, double& dWave) {
        dWave = displays[static_cast<std::size_t>(k)];
        XCHECK_HR(pIResult->get_SourceWavelength(k, &side.src));
        VARIANT_BOOL bValid = VARIANT_FALSE;
        XCHECK_HR(pIResult->get_IsInsertionLossResult(k, &bValid));
        if (IsTrue(bValid)) {
            XCHECK_HR(pIResult->get_InsertionLoss(k, &side.loss));
            XCHECK_HR(pIResult->get_IlOffset(k, &side.lossRef));
        }
        XCHECK_HR(pIResult->get_IsOrlResult(k, &bValid));
        if (IsTrue(bValid)) {
            XCHECK_HR(pIResult->get_Orl(k, &side.orl));
            XCHECK_HR(pIResult->get_OrlSensitivity(k, &side.sensitivity));
            XCHECK_HR(pIResult->get_OrlReference(k, &side.orlRef));
        }
    };

    std::u16string rows;
    auto field = [&](std::u16string_view text) {
        AddField(rows, text);
        AddSeparator(rows);
    };
    auto ascii = [&](std::string_view text) {
        AddField(rows, text);
        AddSeparator(rows);
    };
    auto orl = [&](double v) {
        if (IsNoValue(v) || std::isnan(v)) return AddSeparator(rows);
        ascii(OrlRuleText(v));
    };
    auto orlReference = [&](double v) { ascii(IsNotMeasured(v) ? std::string(kNotAvailableText) : LossText(v)); };
    auto lossReference = [&](double v) { ascii(is616 ? std::string(kNotAvailableText) : LossText(v)); };
    for (const ResultIndex& index : vResultIndex) {
        if (index.x == -1 && index.y == -1) continue;
        Side a, b;
        double dWave = 0.0;
        if (index.x != -1) readSide(index.x, a, dWave);
        if (index.y != -1) readSide(index.y, b, dWave);
        double dAverageLoss = NO_VALUE;
        if (IsNumber(a.loss) && !IsNoValue(a.loss) && IsNumber(b.loss) && !IsNoValue(b.loss))
            XCHECK_HR(fiber->get_LossAvegrage(dWave, &dAverageLoss));
        LONG lFiberType = 0, lRefType = 0;
        XCHECK_HR(fiber->get_FiberType(&lFiberType));
        XCHECK_HR(fiber->get_ReferenceType(&lRefType));

        // The 23 columns, each followed by the separator (the last one too).
        field(texts.id);
        ascii(WavelengthText(dWave));
        ascii(LossText(a.loss));
        lossReference(a.lossRef);
        ascii(LossText(b.loss));
        lossReference(b.lossRef);
        ascii(LossText(dAverageLoss));
        orl(a.orl);
        ascii(LossText(a.sensitivity));
        orlReference(a.orlRef);
        orl(b.orl);
        ascii(LossText(b.sensitivity));
        orlReference(b.orlRef);
        ascii(IsTrue(vbHasLength) ? LengthText(dLength) : std::string(kNotAvailableText));
        field(texts.comment);
        ascii(SourceWavelengthText(a.src));
        ascii(SourceWavelengthText(b.src));
        ascii(TemperatureText(dTempA, false));
        ascii(TemperatureText(dTempB, is616));
        ascii(texts.date.date);
        ascii(texts.date.time);
        ascii(FiberTypeText(lFiberType));
        ascii(ReferenceTypeText(lRefType));
        AddLineEnd(rows);
    }
    if (!rows.empty()) Emit(rows);
}

}  // namespace formatworks
