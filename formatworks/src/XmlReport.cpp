// The report's skeleton, its information elements (page, units, thresholds, job, cable,
// operators, modules) and the value texts every writer of the report shares.
#include "XmlReport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "Units.h"
#include "ValueText.h"
#include "XmlValueText.h"
#include "com/bstr.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/TextUtils.h"
#include "tallyworks/wavelength.h"

namespace formatworks {
namespace {

// A text property of a cable part; a getter that fails leaves it empty.
template <class Part>
std::u16string ReadText(Part* part, HRESULT (Part::*get)(BSTR*)) {
    // The getter's HRESULT is dropped, so a caller cannot tell a failed read from a property that
    // is empty; both give an empty string.
    com::Bstr text;
    (part->*get)(&text);
    return text.ToU16();
}

// The elements of a text table: the element's name and the part's getter.
template <class Part>
struct TextRow {
    const char* name;
    HRESULT (Part::*get)(BSTR*);   // null: an empty element
};

// N is deduced from the array, so a row added to a table needs no count updated. The element is
// appended before its getter runs, so a failing getter still leaves the element in its place, and
// the order of the table is the order in the report.
template <class Part, std::size_t N>
void AddTextRows(xml::Element parent, Part* part, const TextRow<Part> (&rows)[N]) {
    for (const TextRow<Part>& row : rows) {
        xml::Element element = parent.AppendElement(row.name);
        if (row.get) element.AppendText(std::u16string_view(ReadText(part, row.get)));
    }
}

// WriteCompanyDesc appends these names, without text, under both ContractorDesc and CustomerDesc.
constexpr const char* kCompanyDescElements[] = {"Company", "Address", "Phone",   "Fax",
                                                "Email",   "WebSite", "Contact", "Comments"};

}  // namespace

// The power unit is copied out of the settings because PowerUnitHold replaces it for a while;
// m_settings is const and keeps the client's choice. A null threshold is accepted here and first
// rejected in Threshold().
XmlReport::XmlReport(const XmlReportSettings& settings, ICable* cable, IThreshold* threshold)
    : m_settings(settings), m_powerUnit(settings.powerUnit), m_cable(cable), m_threshold(threshold) {}

// WriteSkeleton has to run first: it sets the element members the other writers append to. It
// creates the optional ones under the same settings that are tested here, so a condition changed
// in one place must be changed in the other. The order of the calls is also the order inside
// TestData: SelectedUnits, Bisweep, power, ORL, insertion loss.
void XmlReport::Build() {
    XCHECK_COND(m_cable, E_UNEXPECTED);
    // A new converter for each conversion, made through one class object for the whole report.
    const units::ConverterScope converters;
    WriteSkeleton();
    WritePageInfo();
    WriteSelectedUnits();
    if (m_settings.thresholds) WriteThresholds();
    if (m_settings.jobInformation) WriteJobInfo();
    if (m_settings.cableInformation) WriteCableInfo();
    if (m_settings.bisweepResults) WriteBisweepSection();
    // The operators' names come from the job information, so a cable without that part makes the
    // build fail even when the jobInformation setting is off.
    WriteOperators();
    if (m_settings.systemInformation) WriteModules();
    if (m_settings.powerResults) WritePowerSection();
    if (m_settings.orlResults) WriteOrlSection();
    if (m_settings.lossResults) WriteInsertionLossSection();
}

// ---------------------------------------------------------------------------------------
// Skeleton

void XmlReport::WriteSkeleton() {
    // An empty path leaves the instruction out. Otherwise it is appended before the root is
    // created, so that it stands ahead of the root element, where XML expects a style sheet
    // reference.
    if (!m_settings.styleSheetRelativePathAndFileName.empty()) {
        // The reference is percent-encoded, so no text of the path can end the instruction or
        // its pseudo-attribute.
        m_document.AppendProcessingInstruction(
            "xml-stylesheet",
            "type=\"text/xsl\" href=\"" + xml::RelativeUriReference(m_settings.styleSheetRelativePathAndFileName) +
                "\" ");
    }
    xml::Element root = m_document.CreateRoot("QuorvelReport");
    xml::Element reportInfo = root.AppendElement("ReportInfo");
    reportInfo.AppendElement("ProducedBy", "QUORVEL");
    reportInfo.AppendElement("ProdAppVersion", "version 1.0.0.0");
    reportInfo.AppendElement("ProdDate", "YYYY/MM/DD");
    xml::Element reportDef = root.AppendElement("Reports").AppendElement("ReportDef");
    // The appends from here on fix the order of ReportDef's children, whatever the order in which
    // they are filled later: Modules stands before Operators although WriteOperators runs before
    // WriteModules. An element whose setting is off is not created and its member stays unset.
    m_pageInfo = reportDef.AppendElement("PageInfo");
    if (m_settings.jobInformation) m_jobInfo = reportDef.AppendElement("JobInfo");
    if (m_settings.systemInformation) m_modules = reportDef.AppendElement("Modules");
    WriteCompanyDesc(reportDef.AppendElement("ContractorDesc"));
    WriteCompanyDesc(reportDef.AppendElement("CustomerDesc"));
    m_operators = reportDef.AppendElement("Operators");
    if (m_settings.thresholds) m_thresholds = reportDef.AppendElement("Thresholds");
    m_testData = reportDef.AppendElement("TestData");
    // These five names come first in CableInfo, without text; WriteCableInfo appends its rows
    // behind them.
    if (m_settings.cableInformation) {
        m_cableInfo = reportDef.AppendElement("Duts").AppendElement("Dut").AppendElement("CableInfo");
        for (const char* name : {"Notes", "CableLength", "CableLengthUnits", "SubsetID", "Fibers"})
            m_cableInfo.AppendElement(name);
    }
}

void XmlReport::WriteCompanyDesc(xml::Element parent) {
    for (const char* name : kCompanyDescElements) parent.AppendElement(name);
}

// ---------------------------------------------------------------------------------------
// Information elements

void XmlReport::WritePageInfo() {
    // The logo setting alone decides: with it on and no path set, LogoFileName is still written,
    // with an empty text.
    if (m_settings.logo) AddTextElement(m_pageInfo, "LogoFileName", m_settings.logoRelativePathAndFileName);
    AddTextElement(m_pageInfo, "ReportTitle", m_settings.reportName);
    AddTextElement(m_pageInfo, "CopyrightInfo", m_settings.legalCopyright);
    m_pageInfo.AppendElement("Notes");
    AddTextElement(m_pageInfo, "LanguageID", m_settings.languageStringId);
}

// This runs outside any PowerUnitHold, so m_powerUnit is still the client's unit. Powers written
// under a hold are in dBm even when the Power element here names W.
void XmlReport::WriteSelectedUnits() {
    xml::Element units = m_testData.AppendElement("SelectedUnits");
    AddTextElement(units, "Length", units::UnitName(m_settings.lengthUnit));
    AddTextElement(units, "Power", units::UnitName(m_powerUnit));
    AddTextElement(units, "Loss", units::UnitName(m_settings.lossUnit));
}

void XmlReport::WriteThresholds() {
    IThreshold& threshold = Threshold();
    // If the count cannot be read it stays 0, and the Thresholds element then holds no
    // ThresholdValues.
    LONG count = 0;
    threshold.get_Count(&count);
    VARIANT_BOOL perLength = VARIANT_FALSE;
    threshold.get_ThresholdPerLength(&perLength);
    // Despite its name the element carries the per-length flag, not a unit.
    AddTextElement(m_thresholds, "LossUnit", perLength != VARIANT_FALSE ? "1" : "0");
    // Items are numbered from 1, so the last index is the count itself.
    for (LONG i = 1; i <= count; ++i) {
        xml::Element values = m_thresholds.AppendElement("ThresholdValues");
        com::ComPtr<IThresholdValues> item;
        threshold.get_Item(i, &item);
        XCHECK_COND(item, E_UNEXPECTED);
        double orl = NO_VALUE, power = NO_VALUE, wavelength = NO_VALUE, il = NO_VALUE;
        item->get_Orl(&orl);
        item->get_Power(&power);
        item->get_Wavelength(&wavelength);
        item->get_InsertionLoss(&il);
        AddTextElement(values, "ThresholdOrl", FormatLoss(orl));
        // A threshold has no record to take display digits from, so the null result selects the
        // default of 4; false selects the power conversion instead of the loss one.
        AddTextElement(values, "ThresholdPower", FormatWithResolution(power, nullptr, false));
        AddTextElement(values, "ThresholdWavelength", ThresholdWavelengthText(wavelength));
        AddTextElement(values, "ThresholdIl", FormatLoss(il));
    }
}

void XmlReport::WriteJobInfo() {
    // TestDate is a DATE and not a BSTR, so it cannot be a row of a text table. The rows are split
    // in two around it to keep its place between Customer and Reason.
    static constexpr TextRow<IJobInformation> kBefore[] = {
        {"JobID", &IJobInformation::get_JobId},
        {"Contractor", &IJobInformation::get_Contractor},
        {"Customer", &IJobInformation::get_Customer},
    };
    static constexpr TextRow<IJobInformation> kAfter[] = {
        {"Reason", &IJobInformation::get_Reason},
        {"FileName", nullptr},
        {"OperatorA", &IJobInformation::get_OperatorA},
        {"OperatorB", &IJobInformation::get_OperatorB},
        {"CustomTitle3", &IJobInformation::get_CustomTitle3},
        {"CustomTitle4", &IJobInformation::get_CustomTitle4},
        {"CustomField3", &IJobInformation::get_CustomField3},
        {"CustomField4", &IJobInformation::get_CustomField4},
    };
    const com::ComPtr<IJobInformation> job = JobInformation();
    AddTextRows(m_jobInfo, job.Get(), kBefore);
    DATE testDate = 0;
    // The HRESULT decides and not the value, because a DATE of 0 is itself a day (30 December
    // 1899).
    const bool dated = SUCCEEDED(job->get_TestDate(&testDate));
    AddTextElement(m_jobInfo, "TestDate", dated ? ReportDateText(testDate) : std::string());
    AddTextRows(m_jobInfo, job.Get(), kAfter);
}

void XmlReport::WriteCableInfo() {
    static constexpr TextRow<ICableInformation> kRows[] = {
        {"CustomTitle1", &ICableInformation::get_CustomTitle1},
        {"CustomTitle2", &ICableInformation::get_CustomTitle2},
        {"CustomField1", &ICableInformation::get_CustomField1},
        {"CustomField2", &ICableInformation::get_CustomField2},
        {"CableMaker", &ICableInformation::get_CableMfg},
        {"CableType", &ICableInformation::get_CableType},
        {"CableID", &ICableInformation::get_CableId},
        {"Comment", &ICableInformation::get_Comment},
        {"LocationA", &ICableInformation::get_LocationA},
        {"LocationB", &ICableInformation::get_LocationB},
        {"CableSerialNumber", nullptr},
    };
    com::ComPtr<ICableInformation> cable;
    m_cable->get_CableInformation(&cable);
    // The call's HRESULT is not looked at; a pointer still null after it means the part is
    // missing, whatever the reason.
    XCHECK_COND(cable, E_UNEXPECTED);
    AddTextRows(m_cableInfo, cable.Get(), kRows);
}

void XmlReport::WriteOperators() {
    const com::ComPtr<IJobInformation> job = JobInformation();
    // The second operator's name element is named after the operator, not "OperatorName".
    const struct {
        const char* nameElement;
        HRESULT (IJobInformation::*get)(BSTR*);
        const char* description;
    } operators[] = {
        {"OperatorName", &IJobInformation::get_OperatorA, "OperatorA"},
        {"OperatorB", &IJobInformation::get_OperatorB, "OperatorB"},
    };
    // Both Operator elements are written even when the names are empty. The getters are called
    // through the raw pointer of job, which therefore has to live until the loop ends.
    for (const auto& op : operators) {
        xml::Element element = m_operators.AppendElement("Operator");
        AddTextElement(element, op.nameElement, ReadText(job.Get(), op.get));
        AddTextElement(element, "OperatorDescription", op.description);
        element.AppendElement("OperatorSecurityLevel");
        element.AppendElement("OperatorID");
    }
}

void XmlReport::WriteModules() {
    const com::ComPtr<IJobInformation> job = JobInformation();
    // One row ties a unit's name, serial number and label together, so the two ModuleInfo elements
    // cannot mix the data of A and B.
    const struct {
        HRESULT (IJobInformation::*name)(BSTR*);
        HRESULT (IJobInformation::*serialNumber)(BSTR*);
        const char* unit;
    } modules[] = {
        {&IJobInformation::get_UnitA, &IJobInformation::get_SerialNumberA, "Unit A"},
        {&IJobInformation::get_UnitB, &IJobInformation::get_SerialNumberB, "Unit B"},
    };
    for (const auto& module : modules) {
        xml::Element element = m_modules.AppendElement("ModuleInfo");
        AddTextElement(element, "ModuleLongName", ReadText(job.Get(), module.name));
        AddTextElement(element, "ModuleSerialNumber", ReadText(job.Get(), module.serialNumber));
        element.AppendElement("URL");
        AddTextElement(element, "ModuleUnit", module.unit);
    }
}

// Writers call this where they need the set, so a cable without one still gives a report as long
// as no Thresholds element and no judged value is written. The reference is borrowed from
// m_threshold and must not outlive the report.
IThreshold& XmlReport::Threshold() const {
    XCHECK_COND(m_threshold, E_UNEXPECTED);
    return *m_threshold.Get();
}

// Relies on Build having checked m_cable. The cable is asked again on each call, and the caller
// has to keep the returned pointer for as long as it uses the raw one taken from it.
com::ComPtr<IJobInformation> XmlReport::JobInformation() const {
    com::ComPtr<IJobInformation> job;
    m_cable->get_JobInformation(&job);
    XCHECK_COND(job, E_UNEXPECTED);
    return job;
}

// ---------------------------------------------------------------------------------------
// Element helpers

void XmlReport::AddTextElement(xml::Element parent, const char* name, std::string_view text) {
    parent.AppendElement(name, text);
}

void XmlReport::AddTextElement(xml::Element parent, const char* name, std::u16string_view text) {
    parent.AppendElement(name, text);
}

void XmlReport::AddJudgedElement(xml::Element parent, const char* name, std::string_view text, bool verdict,
                                 bool maximumReached) {
    // Reaching the maximum outranks the verdict: a value that passes but reached it gets "> Max",
    // not "TRUE".
    parent.AppendElement(name, text).SetAttribute("Valid", maximumReached ? "> Max" : verdict ? "TRUE" : "FALSE");
}

// Writers with no record to read pass a NaN on purpose: it gives no whole number, so the element
// is written empty and not left out.
void XmlReport::AddWavelengthElement(xml::Element parent, double metres) {
    const auto nanometres = tallyworks::WholeNanometres(metres);
    parent.AppendElement("Wavelength", nanometres ? TypedIntegerText(*nanometres) : std::string());
}

std::string XmlReport::ThresholdWavelengthText(double metres) {
    std::string text;
    if (const auto nanometres = tallyworks::WholeNanometres(metres))
        QuorvelError::FormatString(text, "%4d", static_cast<int>(*nanometres));
    else   // no number, or beyond 32 bits: the value's own digits
        QuorvelError::FormatString(text, "%4.0f", metres * 1e9);
    return text;
}

// ---------------------------------------------------------------------------------------
// Units and value texts

double XmlReport::ConvertPowerToDbm(double watts) const {
    // FormatLogWithResolution gets here only when the unit is not W. As an example, 0.001 W is 0
    // dBm and 1 W is 30 dBm.
    return m_powerUnit == units::kDbm ? units::WattToDbm(watts) : 0.0;
}

// A ratio below 1 gives a negative number, for instance 0.5 gives about -3.01 dB. Callers that
// show a loss change the sign.
double XmlReport::ConvertRatioToDb(double ratio) const {
    return m_settings.lossUnit == units::kDb ? units::WattRatioToDb(ratio) : 0.0;
}

std::string XmlReport::FormatPower(double watts) const {
    // Unlike FormatLoss and FormatWithResolution, a power that is infinite or not a number gives
    // an empty text here, not the invalid one.
    if (IsNoValue(watts) || !std::isfinite(watts)) return std::string();
    return PowerText(watts, m_powerUnit, 2);
}

std::string XmlReport::FormatLoss(double ratio) const {
    // The preset has to be tested by itself: 9999.0 is finite, so the next check would let it
    // through to be formatted as a ratio.
    if (IsNoValue(ratio)) return std::string();
    if (!std::isfinite(ratio)) return kInvalidText;
    return LossText(ratio, m_settings.lossUnit, 2);
}

std::string XmlReport::FormatLength(double metres) const { return LengthText(metres, m_settings.lengthUnit); }

// The unit is tested before the sign: in W a negative value can be written, while a logarithm has
// none for it. The W branch takes no notice of asLoss, so a caller that wants a loss in dB must
// first hold the power unit at dBm.
std::string XmlReport::FormatWithResolution(double value, IResult* result, bool asLoss) const {
    // An infinite value has no digits to cut either.
    if (!std::isfinite(value)) return kInvalidText;
    if (m_powerUnit == units::kWatt) return FormatWattWithResolution(value, result);
    if (value < 0.0) return kInvalidText;
    return FormatLogWithResolution(value, result, asLoss);
}

std::string XmlReport::FormatWattWithResolution(double value, IResult* result) const {
    // The preset of 4 applies without a result. With one, the digits are those of record 0,
    // whichever record the value came from.
    LONG digits = 4;
    if (result) result->get_PowerWattResolution(0, &digits);
    return CutToSignificantDigits(ScientificText(value), digits, DigitForm::Scientific);
}

std::string XmlReport::FormatLogWithResolution(double value, IResult* result, bool asLoss) const {
    LONG digits = 4;
    if (result) result->get_PowerdBmResolution(0, &digits);
    // The loss is the negated ratio in dB, so 0.5 becomes about 3.01. A value of 0 passes the sign
    // check in FormatWithResolution and turns infinite here, which the next check catches.
    const double v = asLoss ? -ConvertRatioToDb(value) : ConvertPowerToDbm(value);
    // The log of 0 W or of a ratio of 0 has no digits either.
    if (!std::isfinite(v)) return kInvalidText;
    // The ten decimals are more than is shown; the cut to significant digits comes after, on the
    // text.
    return CutToSignificantDigits(FixedText(v, 10), digits, DigitForm::Fixed);
}

std::string XmlReport::OrlText(double r, double shown) const {
    // Written as a negation so that a NaN, for which each comparison is false, is refused together
    // with 0 and negative ratios.
    if (!(r > 0.0)) return kInvalidText;
    const double db = ConvertRatioToDb(r);
    // In dB a ratio above 1 lands here. So does a failed read: its 9999.0 preset is about 40 dB,
    // so a missing ORL shows as invalid and not as empty.
    if (db > 0.0) return kInvalidText;
    // The ORL itself, finite and positive here: its loss text from the one conversion made.
    if (std::bit_cast<std::uint64_t>(shown) == std::bit_cast<std::uint64_t>(r) && m_settings.lossUnit == units::kDb)
        return FixedText(-db, 2);
    // Reached when another value, such as the sensitivity, stands in for the ORL. If that one is
    // the 9999.0 preset, the text is empty.
    return FormatLoss(shown);
}

}  // namespace formatworks
