// The threshold, job and cable information sections.
#include <charconv>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "FormatDataResult.h"
#include "ValueText.h"
#include "com/bstr.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"
#include "system/codepage.h"

namespace formatworks {
namespace {

// A number read back from one of our own texts as the C library's atof reads it, whatever
// the process locale: the longest number at its start, 0 when it starts with none ("Invld").
double ReadNumber(std::string_view text) {
    double v = 0.0;
    // from_chars ignores the locale and stops at the first character that cannot continue the
    // number, so "12.5 km" reads as 12.5 and what follows is dropped.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number too large or too small for a double also reports an error, and so reads as 0.0 like
    // a text without a number.
    return ec == std::errc() ? v : 0.0;
}

// The rows of an information section: a labelled value, a custom title (its field follows on
// the same line), a custom field, or the test date. `check` is the call as the failure trace
// names it.
enum class RowKind { Labelled, CustomTitle, CustomField, Date, Comment };
// One row of an information section. The getter is a member pointer of Info, so each COM interface
// needs its own table, and one walk in WriteInformation serves them both.
template <class Info>
struct InfoRow {
    RowKind kind;
    // Null for the custom titles and fields, whose rows write only the text read from the model.
    const char* label;
    // Null in the Date row, whose value is a DATE and not a BSTR. WriteInformation has to branch
    // on the kind before it calls through this pointer.
    HRESULT (Info::*getText)(BSTR*);
    const char* check;
};

// Builds the getter and its trace text from the same name, so the two cannot drift apart: JobId
// gives &IJobInformation::get_JobId and "pIJob->get_JobId(&bstrTemp)".
#define JOB_ROW(kind, label, name) \
    InfoRow<IJobInformation> { RowKind::kind, label, &IJobInformation::get_##name, "pIJob->get_" #name "(&bstrTemp)" }
#define CABLE_ROW(kind, label, name)                                                              \
    InfoRow<ICableInformation> {                                                                  \
        RowKind::kind, label, &ICableInformation::get_##name, "pICableInfo->get_" #name "(&bstrTemp)" \
    }

// The order here is the order in the output. A CustomTitle has to stand directly before its
// CustomField, because the title row does not end its line: title "Route" and field "North" share
// one line, with the separator between them.
const InfoRow<IJobInformation> kJobRows[] = {
    JOB_ROW(Labelled, "Id:", JobId),
    JOB_ROW(Labelled, "Contractor:", Contractor),
    JOB_ROW(Labelled, "Customer:", Customer),
    JOB_ROW(Labelled, "Reason:", Reason),
    JOB_ROW(CustomTitle, nullptr, CustomTitle3),
    JOB_ROW(CustomField, nullptr, CustomField3),
    JOB_ROW(CustomTitle, nullptr, CustomTitle4),
    JOB_ROW(CustomField, nullptr, CustomField4),
    JOB_ROW(Labelled, "Operator A:", OperatorA),
    JOB_ROW(Labelled, "Unit A:", UnitA),
    JOB_ROW(Labelled, "Serial Number A:", SerialNumberA),
    JOB_ROW(Labelled, "Operator B:", OperatorB),
    JOB_ROW(Labelled, "Unit B:", UnitB),
    JOB_ROW(Labelled, "Serial Number B:", SerialNumberB),
    InfoRow<IJobInformation>{RowKind::Date, "Date:", nullptr, "pIJob->get_TestDate(&dateJob)"},
};

// The same pairing rule holds here. Comment has a kind of its own because its text is cleaned
// before it is written, unlike the other labelled values.
const InfoRow<ICableInformation> kCableRows[] = {
    CABLE_ROW(Labelled, "Id:", CableId),
    CABLE_ROW(Labelled, "Manufacturer:", CableMfg),
    CABLE_ROW(Labelled, "Type:", CableType),
    CABLE_ROW(Comment, "Comment:", Comment),
    CABLE_ROW(CustomTitle, nullptr, CustomTitle1),
    CABLE_ROW(CustomField, nullptr, CustomField1),
    CABLE_ROW(CustomTitle, nullptr, CustomTitle2),
    CABLE_ROW(CustomField, nullptr, CustomField2),
    CABLE_ROW(Labelled, "Location A:", LocationA),
    CABLE_ROW(Labelled, "Location B:", LocationB),
};

#undef JOB_ROW
#undef CABLE_ROW

constexpr const char* kCheckSourceFile = __FILE__;

}  // namespace

// Collects the whole section in one string and emits it at the end, so an exception on the way
// leaves no half-written section in the output.
void FormatDataResult::WriteThresholds() {
    if (!m_pICable) throw com::ComError(E_POINTER);
    com::ComPtr<IThreshold> pIThreshold;
    XCHECK_HR(m_pICable->get_Threshold(&pIThreshold));
    if (!pIThreshold) throw com::ComError(E_POINTER);

    std::u16string section;
    AddLineEnd(section);
    AddField(section, "Threshold");
    AddLineEnd(section);
    AddLineEnd(section);
    com::Bstr title;
    XCHECK_HR(pIThreshold->get_Title(&title));
    AddField(section, "Name:");
    AddSeparator(section);
    AddField(section, title.View());
    AddLineEnd(section);
    LONG lNbData = 0;
    XCHECK_HR(pIThreshold->get_Count(&lNbData));

    // Per length, the limits are per kilometre in the set and written per the length unit:
    // the label names the unit the value was divided by.
    VARIANT_BOOL vbPerLength = VARIANT_FALSE;
    // The result is not checked: when the call fails without setting the flag, the limits are
    // written as plain values, not per length.
    pIThreshold->get_ThresholdPerLength(&vbPerLength);
    const bool perLength = vbPerLength != VARIANT_FALSE;
    std::u16string lossTitle = u"Insertion Loss";
    if (perLength) {
        // A length unit that is not found falls back to "km" in the title. With units named dB and
        // km the title reads "Insertion Loss (dB/km)".
        const LengthUnitInfo* unit = FindLengthUnit(m_lLengthUnit);
        lossTitle += u" (" + GetUnitName(m_lLossUnit, false) + u"/" + Widen(unit ? unit->name : "km") + u")";
    } else {
        lossTitle += GetUnitName(m_lLossUnit, true);
    }
    AddField(section, "Wavelength (nm)");
    AddSeparator(section);
    AddField(section, std::u16string_view(lossTitle));
    AddSeparator(section);
    AddField(section, std::u16string_view(u"ORL" + GetUnitName(m_lLossUnit, true)));
    AddSeparator(section);
    AddField(section, std::u16string_view(u"Power" + GetUnitName(m_lPowerUnit, true)));
    AddLineEnd(section);

    // The set counts its items from 1, the loop from 0. An empty set still gets its name and
    // column titles.
    for (LONG lItem = 0; lItem < lNbData; ++lItem) {
        com::ComPtr<IThresholdValues> pITV;
        XCHECK_HR(pIThreshold->get_Item(lItem + 1, &pITV));
        // A failing value getter leaves its 0.0, written as such.
        double wavelength = 0.0, loss = 0.0, orl = 0.0, power = 0.0;
        pITV->get_Wavelength(&wavelength);
        AddField(section, WavelengthText(wavelength));
        AddSeparator(section);
        pITV->get_InsertionLoss(&loss);
        if (!perLength) {
            AddField(section, LossText(loss));
        } else if (IsNoValue(loss) || !std::isfinite(loss)) {
            AddField(section, kInvalidText);
        } else {
            // The limit per kilometre divided by 1000 m written in the length unit, both read
            // back from their texts (C conventions).
            const std::string lossText = LossText(loss);
            // 1000 m in the length unit is the divisor that turns a limit per kilometre into one
            // per unit. A loss text of "0.35" gives 0.35 / 1 = "0.350000" in kilometres and 0.35 /
            // 1000 = "0.000350" in metres.
            const double length = ReadNumber(LengthText(1000.0));
            // ReadNumber turns a text without a number into 0.0. Without this test an unusable
            // loss would come out as a limit of zero, and an unusable length would be a division
            // by zero.
            if (lossText.empty() || lossText == kInvalidText || length == 0.0) {
                AddField(section, kInvalidText);
            } else {
                std::string perUnit;
                QuorvelError::FormatString(perUnit, "%f", ReadNumber(lossText) / length);
                AddField(section, perUnit);
            }
        }
        AddSeparator(section);
        // Only the insertion loss is divided by the length; ORL and power are written the same way
        // in both modes.
        pITV->get_Orl(&orl);
        AddField(section, LossText(orl));
        AddSeparator(section);
        pITV->get_Power(&power);
        AddField(section, PowerText(power));
        AddLineEnd(section);
    }
    Emit(section);
}

// Walks a row table and writes one section from it, emitted in one piece at the end. Row is a
// template parameter of its own, so the class declaration need not know InfoRow, which is local to
// this file; it must offer kind, label, getText and check.
template <class Info, class Row>
void FormatDataResult::WriteInformation(const com::ComPtr<Info>& info, const char* title, const Row* rows,
                                        std::size_t count) {
    std::u16string section;
    AddLineEnd(section);
    AddField(section, title);
    AddLineEnd(section);
    AddLineEnd(section);
    // One string serves all the rows, so a row's text must be in the section before the next
    // getter replaces it.
    com::Bstr bstrTemp;
    for (const Row* row = rows; row != rows + count; ++row) {
        // Has to come before the general getter call below, which would otherwise go through the
        // null getText of this row.
        if (row->kind == RowKind::Date) {
            // Only the job instantiation compiles the date call. A Date row in a table for another
            // interface would be skipped without output.
            if constexpr (std::is_same_v<Info, IJobInformation>) {
                DATE dateJob = 0;
                QuorvelError::CheckHResult(row->check, info->get_TestDate(&dateJob), kCheckSourceFile, __LINE__);
                const DateTimeText when = DateAndTime(dateJob);
                AddField(section, row->label);
                AddSeparator(section);
                AddField(section, when.date);
                AddSeparator(section);
                AddField(section, when.time);
                AddLineEnd(section);
            }
            continue;
        }
        // Calls CheckHResult directly because the call's text comes from the row. operator->()
        // supplies the raw pointer that the member pointer is applied to.
        QuorvelError::CheckHResult(row->check, (info.operator->()->*row->getText)(&bstrTemp), kCheckSourceFile,
                                   __LINE__);
        switch (row->kind) {
        case RowKind::Labelled:
        case RowKind::Comment:
            AddField(section, row->label);
            AddSeparator(section);
            // A comment may hold line breaks, tabs or commas, which would split its row in the
            // output.
            if (row->kind == RowKind::Comment) {
                AddField(section, std::u16string_view(CleanedComment(bstrTemp.View(), true)));
            } else {
                AddField(section, bstrTemp.View());
            }
            AddLineEnd(section);
            break;
        case RowKind::CustomTitle:
            AddField(section, bstrTemp.View());
            AddSeparator(section);
            break;
        case RowKind::CustomField:
            AddField(section, bstrTemp.View());
            AddLineEnd(section);
            break;
        // Date rows have already left through the continue above; the case keeps the switch
        // complete over RowKind.
        case RowKind::Date: break;
        }
    }
    Emit(section);
}

void FormatDataResult::WriteJobInformation() {
    if (!m_pICable) throw com::ComError(E_POINTER);
    com::ComPtr<IJobInformation> pIJob;
    XCHECK_HR(m_pICable->get_JobInformation(&pIJob));
    WriteInformation(pIJob, "Job Information", kJobRows, std::size(kJobRows));
}

void FormatDataResult::WriteCableInformation() {
    if (!m_pICable) throw com::ComError(E_POINTER);
    com::ComPtr<ICableInformation> pICableInfo;
    XCHECK_HR(m_pICable->get_CableInformation(&pICableInfo));
    WriteInformation(pICableInfo, "Cable Information", kCableRows, std::size(kCableRows));
}

}  // namespace formatworks
