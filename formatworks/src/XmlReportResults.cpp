// The report's result sections: Bisweep, power, ORL and insertion loss, one element per fibre
// test of the section's types in the cable's identifier order, with its descriptive elements
// and its results judged against the cable's threshold set.
#include <limits>
#include <vector>

#include "Units.h"
#include "ValueText.h"
#include "XmlReport.h"
#include "XmlValueText.h"
#include "com/bstr.h"
#include "com/safearray.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"

namespace formatworks {

// A fibre test being written: the test and its records.
struct XmlReport::Fiber {
    // Both pointers are borrowed from the smart pointers of one pass through WriteSection's loop.
    // A Fiber must not be kept after the write call it was made for.
    IFiberTest* test;
    IResult* results;
};

// Some values are always shown in dBm: the writer holds the report's power unit at dBm and the
// unit set by the client comes back on every way out, a failure included.
class XmlReport::PowerUnitHold {
public:
    // Only m_powerUnit is changed, so FormatPower and FormatWithResolution follow the hold, while
    // FormatLoss, which reads the loss unit from the settings, does not.
    explicit PowerUnitHold(XmlReport& report) : m_report(report), m_kept(report.m_powerUnit) {
        m_report.m_powerUnit = units::kDbm;
    }
    ~PowerUnitHold() { m_report.m_powerUnit = m_kept; }
    // A copy would put the unit back a second time, possibly while another hold is active.
    PowerUnitHold(const PowerUnitHold&) = delete;
    PowerUnitHold& operator=(const PowerUnitHold&) = delete;

private:
    XmlReport& m_report;
    const LONG m_kept;
};

namespace {

// Reads of a record that are not checked: a failing read leaves the 9999.0 preset (written as an
// empty text) or FALSE.
double Read(IResult* results, HRESULT (IResult::*get)(LONG, DOUBLE*), LONG key) {
    double value = NO_VALUE;
    (results->*get)(key, &value);
    return value;
}

bool Is(IResult* results, HRESULT (IResult::*get)(LONG, VARIANT_BOOL*), LONG key) {
    VARIANT_BOOL value = VARIANT_FALSE;
    (results->*get)(key, &value);
    // Compared with VARIANT_FALSE and not VARIANT_TRUE, which is -1, so that a getter answering 1
    // also counts as true.
    return value != VARIANT_FALSE;
}

double ReadDouble(IFiberTest* test, HRESULT (IFiberTest::*get)(DOUBLE*)) {
    double value = NO_VALUE;
    (test->*get)(&value);
    return value;
}

// The preset is 0 here and not 9999.0, so a failed read cannot be told from a real 0.
LONG ReadLong(IFiberTest* test, HRESULT (IFiberTest::*get)(LONG*)) {
    LONG value = 0;
    (test->*get)(&value);
    return value;
}

// A count that cannot be read is 0, so the fibre test is then written as one without records.
bool HasRecords(IFiberTest* test) { return ReadLong(test, &IFiberTest::get_ResultCount) > 0; }

// A verdict of the threshold set, `validate` given the out value; a call that fails counts as
// a pass.
template <class Validate>
bool Verdict(Validate validate) {
    VARIANT_BOOL pass = VARIANT_TRUE;
    // The HRESULT that the callable returns is ignored, but an exception passes through: a missing
    // threshold set, raised by Threshold() inside the callable, still ends the report.
    validate(&pass);
    return pass != VARIANT_FALSE;
}

// Two test types share the Bisweep section. A type that none of these four predicates takes
// appears in no section.
bool IsBisweep(LONG type) { return type == ETYPE_BISWEEP_TEST || type == ETYPE_Bisweep616_Test; }
bool IsPower(LONG type) { return type == ETYPE_POWER_TEST; }
bool IsOrl(LONG type) { return type == ETYPE_ORL_TEST; }
bool IsInsertionLoss(LONG type) { return type == ETYPE_IL_TEST; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Sections

template <class Write>
xml::Element XmlReport::WriteSection(const char* name, bool (*takes)(LONG type), Write write) {
    // Sorting comes before the count and the items because get_Item goes by position. It is
    // repeated for each section that is written, since a section makes its own pass over the whole
    // cable.
    XCHECK_HR(m_cable->SortFiberTest());
    LONG lNbData = 0;
    XCHECK_HR(m_cable->get_Count(&lNbData));
    // The section element is appended before the fibre tests are looked at, so a section whose
    // type does not occur in the cable is still there, empty.
    xml::Element section = m_testData.AppendElement(name);
    for (LONG lCount = 1; lCount <= lNbData; ++lCount) {
        com::ComPtr<IFiberTest> pIFiber;
        XCHECK_HR(m_cable->get_Item(lCount, &pIFiber));
        XCHECK_COND(pIFiber, E_UNEXPECTED);
        com::ComPtr<IResult> pIResult;
        // The records are another interface of the same fibre test. A test that does not offer it
        // stops the report, even if its type belongs to another section.
        XCHECK_COND(SUCCEEDED(pIFiber.As(pIResult)) && pIResult, E_UNEXPECTED);
        // Every fibre test's records are sorted, whatever its type.
        XCHECK_HR(pIResult->SortResult());
        LONG lType = 0;
        // Checked, unlike most reads here, because the type decides whether the fibre test is
        // written at all; a silent 0 could drop it from its section.
        XCHECK_HR(pIFiber->get_Type(&lType));
        // The writer runs while both smart pointers are still in scope, which is what keeps the
        // raw pointers in Fiber valid.
        if (takes(lType)) write(Fiber{pIFiber.Get(), pIResult.Get()}, section);
    }
    return section;
}

// The section element is captured from WriteSection because the NoRef attribute belongs to the
// section as a whole, not to one fibre test.
void XmlReport::WriteBisweepSection() {
    xml::Element section =
        WriteSection("BisweepSection", &IsBisweep, [this](const Fiber& fiber, xml::Element sectionElement) {
            xml::Element element = sectionElement.AppendElement("Bisweep");
            WriteFiber(fiber, element);
            WriteBisweepResults(fiber, element);
        });
    // Only a report without references says so; "FALSE" is never written.
    if (!m_settings.reference) section.SetAttribute("NoRef", "TRUE");
}

void XmlReport::WritePowerSection() {
    WriteSection("PowerSection", &IsPower, [this](const Fiber& fiber, xml::Element section) {
        xml::Element element = section.AppendElement("Power");
        WriteFiber(fiber, element);
        WritePowerResult(fiber, element);
    });
}

void XmlReport::WriteOrlSection() {
    WriteSection("OrlSection", &IsOrl, [this](const Fiber& fiber, xml::Element section) {
        xml::Element element = section.AppendElement("Orl");
        // Created before WriteFiber runs, so OrlResult stands ahead of FiberID and the other
        // descriptive elements. In the Bisweep and power sections the results come after them.
        xml::Element result = element.AppendElement("OrlResult");
        WriteFiber(fiber, element);
        // A fibre test without records has only its empty wavelength: no record is read.
        const bool hasRecords = HasRecords(fiber.test);
        const double wavelength = hasRecords ? Read(fiber.results, &IResult::get_DisplayWavelength, 0)
                                             : std::numeric_limits<double>::quiet_NaN();
        // Record 0 is the only one this section writes. Its wavelength follows the values, so
        // Wavelength is the last child of OrlResult.
        if (hasRecords) WriteOrlValues(wavelength, fiber, result, 0);
        AddWavelengthElement(result, wavelength);
    });
}

// The result element is again created before the descriptive ones and its wavelength added last,
// as in the ORL section.
void XmlReport::WriteInsertionLossSection() {
    WriteSection("InsertionLossSection", &IsInsertionLoss, [this](const Fiber& fiber, xml::Element section) {
        xml::Element element = section.AppendElement("InsertionLoss");
        xml::Element result = element.AppendElement("InsertionLossResult");
        const bool hasRecords = HasRecords(fiber.test);
        const double wavelength = hasRecords ? Read(fiber.results, &IResult::get_DisplayWavelength, 0)
                                             : std::numeric_limits<double>::quiet_NaN();
        WriteFiber(fiber, element);
        if (hasRecords) WriteInsertionLossValues(fiber, result, 0);
        AddWavelengthElement(result, wavelength);
    });
}

// ---------------------------------------------------------------------------------------
// One fibre test

void XmlReport::WriteFiber(const Fiber& fiber, xml::Element element) {
    IFiberTest* test = fiber.test;
    com::Bstr id;
    test->get_FiberId(&id);
    // View() reads from id, so id has to stay in scope until the element is written.
    AddTextElement(element, "FiberID", id.View());
    if (m_settings.fiberComment) {
        com::Bstr comment;
        test->get_Comment(&comment);
        AddTextElement(element, "Comment", CleanedComment(comment.View(), false));
    }
    AddTextElement(element, "TemperatureA", TypedDoubleText(ReadDouble(test, &IFiberTest::get_TemperatureA)));
    AddTextElement(element, "TemperatureB", TypedDoubleText(ReadDouble(test, &IFiberTest::get_TemperatureB)));
    AddTextElement(element, "BranchCfg", TypedIntegerText(ReadLong(test, &IFiberTest::get_BranchCfg)));
    AddTextElement(element, "ReferenceType", TypedIntegerText(ReadLong(test, &IFiberTest::get_ReferenceType)));
    AddTextElement(element, "Measure616", ReadLong(test, &IFiberTest::get_IsMeasure616) != 0 ? "1" : "0");
    AddTextElement(element, "DeltaTimer", TypedDoubleText(ReadDouble(test, &IFiberTest::get_DeltaTimer)));
}

// Results are grouped by wavelength and then by record. Suppose the list holds 1310 and 1550 nm,
// with records 1310 A to B, 1310 B to A and 1550 A to B: this gives two BisweepResult elements,
// the first with DirectionA, DirectionB and a mean, the second with DirectionA alone.
void XmlReport::WriteBisweepResults(const Fiber& fiber, xml::Element element) {
    const LONG n = ReadLong(fiber.test, &IFiberTest::get_ResultCount);
    // The length the "FiberLength" element shows is the one the per-length verdicts use
    // (9999 m for a fibre without length).
    const double fiberLength = WriteFiberLength(element, fiber);

    std::vector<double> wavelengths;
    com::SafeArray list;
    // If the list cannot be had, the vector stays empty and the fibre test is written without a
    // BisweepResult, though its records may exist.
    if (SUCCEEDED(fiber.test->ListOfWavelengths(&list)) && list.Get())
        QuorvelError::SafeArrayToVector<double>(list.Get(), wavelengths);

    for (const double w : wavelengths) {
        xml::Element result = element.AppendElement("BisweepResult");
        AddWavelengthElement(result, w);
        int matches = 0;
        for (LONG k = 0; k < n; ++k) {
            const double display = Read(fiber.results, &IResult::get_DisplayWavelength, k);
            if (display != w) continue;   // exactly: records a bit apart are two wavelengths
            // The preset decides for a failed read, which is written as DirectionA. A direction
            // other than EDIR_A_TO_B becomes DirectionB.
            LONG direction = EDIR_A_TO_B;
            fiber.results->get_Direction(k, &direction);
            xml::Element directionElement = result.AppendElement(direction == EDIR_A_TO_B ? "DirectionA" : "DirectionB");
            ++matches;
            // The loss values are written under a dBm hold that ends when this call returns, so
            // the ORL powers of the next call are back in the client's unit.
            WriteBisweepLossValues(display, fiberLength, fiber, directionElement, k);
            WriteBisweepOrlValues(display, fiber, directionElement, k);
        }
        // The mean needs exactly two records at this wavelength; with one, or with more than two,
        // the element is left out.
        if (matches == 2) {
            double average = NO_VALUE;
            fiber.test->get_LossAvegrage(w, &average);
            AddTextElement(result, "MeanInsertionLoss", FormatLoss(average));
        }
    }
}

// Writes the element and also returns the length in metres, so that the report and the verdicts
// rest on a single read.
double XmlReport::WriteFiberLength(xml::Element element, const Fiber& fiber) {
    VARIANT_BOOL hasLength = VARIANT_FALSE;
    fiber.test->get_HasLength(&hasLength);
    if (hasLength == VARIANT_FALSE) {
        AddTextElement(element, "FiberLength", kNotAvailableText);
        return NO_VALUE;
    }
    // Only the length is used; the other three variables are there because the call fills four
    // values at once. If it fails, the length keeps its 9999.0 preset and that is returned.
    double lambdaZero = 0, slopeZero = 0, length = NO_VALUE, dispersionAt1550 = 0;
    fiber.test->GetChromaticalDispertionAt1550(&lambdaZero, &slopeZero, &length, &dispersionAt1550);
    AddTextElement(element, "FiberLength", FormatLength(length));
    return length;
}

void XmlReport::WriteBisweepLossValues(double wavelength, double fiberLength, const Fiber& fiber,
                                       xml::Element element, LONG key) {
    // Taken before the first return so that the whole method runs in dBm. It affects PowerEmitted
    // and ReceivedPower; Attenuation and Offset are ratios and follow the loss unit.
    PowerUnitHold dbm(*this);
    IResult* results = fiber.results;
    // A record without an insertion loss adds nothing to its direction element, and as the
    // threshold set is asked for after this line, such a record does not need one.
    if (!Is(results, &IResult::get_IsInsertionLossResult, key)) return;
    const double loss = Read(results, &IResult::get_InsertionLoss, key);
    IThreshold& threshold = Threshold();
    VARIANT_BOOL perLength = VARIANT_FALSE;
    threshold.get_ThresholdPerLength(&perLength);
    const bool verdict = Verdict([&](VARIANT_BOOL* pass) {
        // The per-length flag selects the method: the first also takes the fibre length, the
        // second judges the loss by wavelength alone.
        return perLength != VARIANT_FALSE
                   ? threshold.ValidateInsertionLossPerLength(wavelength, loss, fiberLength, pass)
                   : threshold.ValidateInsertionLoss(wavelength, loss, pass);
    });
    AddJudgedElement(element, "Attenuation", FormatLoss(loss), verdict, false);
    AddTextElement(element, "PowerEmitted", FormatPower(Read(results, &IResult::get_IlEmitted, key)));
    // A test with this flag shows the not-available text as Offset, and get_IlOffset is then not
    // read.
    const bool measured616 = ReadLong(fiber.test, &IFiberTest::get_IsMeasure616) != 0;
    AddTextElement(element, "Offset",
                   measured616 ? std::string(kNotAvailableText) : FormatLoss(Read(results, &IResult::get_IlOffset, key)));
    AddTextElement(element, "ReceivedPower", FormatPower(Read(results, &IResult::get_IlReceivedPower, key)));
}

// There is no unit hold here, so these powers are shown in the client's unit, next to loss powers
// of the same record in dBm.
void XmlReport::WriteBisweepOrlValues(double wavelength, const Fiber& fiber, xml::Element element, LONG key) {
    IResult* results = fiber.results;
    if (!Is(results, &IResult::get_IsOrlResult, key)) return;
    WriteJudgedOrl(wavelength, fiber, element, key, true);
    AddTextElement(element, "OrlReflectPower", FormatPower(Read(results, &IResult::get_OrlReflectPower, key)));
    AddTextElement(element, "OrlCalibOffset", FormatPower(Read(results, &IResult::get_OrlOffset, key)));
    AddTextElement(element, "ParasiticPower", FormatPower(Read(results, &IResult::get_OrlParasiticPower, key)));
    AddTextElement(element, "OrlTransmitPower", FormatPower(Read(results, &IResult::get_OrlEmittedPower, key)));
}

// Differs from the Bisweep writer in two ways: OrlReference takes the place of OrlCalibOffset, and
// the ORL's own value is shown even when the maximum was reached.
void XmlReport::WriteOrlValues(double wavelength, const Fiber& fiber, xml::Element element, LONG key) {
    IResult* results = fiber.results;
    if (!Is(results, &IResult::get_IsOrlResult, key)) return;
    WriteJudgedOrl(wavelength, fiber, element, key, false);
    AddTextElement(element, "OrlReflectPower", FormatPower(Read(results, &IResult::get_OrlReflectPower, key)));
    AddTextElement(element, "OrlReference", FormatPower(Read(results, &IResult::get_OrlReference, key)));
    AddTextElement(element, "ParasiticPower", FormatPower(Read(results, &IResult::get_OrlParasiticPower, key)));
    AddTextElement(element, "OrlTransmitPower", FormatPower(Read(results, &IResult::get_OrlEmittedPower, key)));
}

void XmlReport::WriteJudgedOrl(double wavelength, const Fiber& fiber, xml::Element element, LONG key,
                               bool showSensitivity) {
    IResult* results = fiber.results;
    const double sensitivity = Read(results, &IResult::get_OrlSensitivity, key);
    AddTextElement(element, "OrlSensitivity", FormatLoss(sensitivity));
    // The ratio goes to the threshold set as it was read, before OrlText decides whether it can be
    // shown.
    const double r = Read(results, &IResult::get_Orl, key);
    const bool verdict = Verdict([&](VARIANT_BOOL* pass) { return Threshold().ValidateOrl(wavelength, r, pass); });
    // With the maximum reached, a Bisweep shows the sensitivity as its ORL: for a sensitivity of
    // 1e-7, a loss of 70 dB, with Valid set to "> Max". The ORL section sets the same attribute
    // but keeps the text of r.
    const bool maximumReached = Is(results, &IResult::get_OrlMaxReached, key);
    // The verdict is the ORL's own, also when its text is "Invld" or the sensitivity's.
    AddJudgedElement(element, "Orl", OrlText(r, showSensitivity && maximumReached ? sensitivity : r), verdict,
                     maximumReached);
}

void XmlReport::WriteInsertionLossValues(const Fiber& fiber, xml::Element element, LONG key) {
    // Needed for more than the powers: with the unit at W, FormatWithResolution would ignore its
    // asLoss argument and write the loss ratio as a number of watts.
    PowerUnitHold dbm(*this);
    IResult* results = fiber.results;
    if (!Is(results, &IResult::get_IsInsertionLossResult, key)) return;
    // An insertion-loss test's ratio is the reference over the power, the inverse of the
    // thresholds' convention: it is shown, not judged.
    AddJudgedElement(element, "Attenuation",
                     FormatWithResolution(Read(results, &IResult::get_InsertionLoss, key), results, true), true, false);
    // The received power is cut to the display digits of record 0, whereas Reference below goes
    // through FormatPower with its fixed precision argument of 2.
    AddTextElement(element, "ReceivedPower",
                   FormatWithResolution(Read(results, &IResult::get_Power, key), results, false));
    AddTextElement(element, "Reference", FormatPower(Read(results, &IResult::get_Reference, key)));
}

void XmlReport::WritePowerResult(const Fiber& fiber, xml::Element element) {
    xml::Element result = element.AppendElement("PowerResult");
    // Without records the PowerResult keeps an empty Wavelength and has no Power element, and the
    // threshold set is not asked for.
    if (!HasRecords(fiber.test)) {
        AddWavelengthElement(result, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const double wavelength = Read(fiber.results, &IResult::get_DisplayWavelength, 0);
    AddWavelengthElement(result, wavelength);
    // Record 0's power is written whether or not it is a valid power result.
    const double power = Read(fiber.results, &IResult::get_Power, 0);
    const bool verdict = Verdict([&](VARIANT_BOOL* pass) { return Threshold().ValidatePower(wavelength, power, pass); });
    // No hold is active, so the client's unit picks the form: scientific in W, fixed-point in dBm.
    AddJudgedElement(result, "Power", FormatWithResolution(power, fiber.results, false), verdict, false);
}

}  // namespace formatworks
