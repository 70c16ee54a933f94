// The XML report of one cable, built in memory for one EditorXml::Edit: the report's skeleton
// (the elements every report has, in their order), then the information elements and the
// result sections appended in the editor's fill order, then saved in one piece. See
// docs/xml-report.md for the report itself.
//
// The writers read the cable through its interfaces and never fail on a value: a read that
// fails leaves its value at the 9999.0 preset (an empty text) and the writer goes on. They fail
// (by throwing, as every Formatworks body does) only on what the report cannot do without:
//   - ECOMError with the call's HRESULT: sorting the fibre tests or their records, the fibre
//     count and items, a fibre test's type, and every unit conversion or unit name;
//   - ECOMError(E_UNEXPECTED): a missing cable part (job, cable information, threshold set or
//     one of its items) or a fibre test without IResult.
// Writing the result sections sorts the client's cable: its fibre tests by identifier and the
// records of every fibre test by source wavelength and direction.
//
// One object per Edit, used by the editing thread only.
#pragma once

#include <string>
#include <string_view>

#include "com/ptr.h"
#include "formatworks/formatworks.h"
#include "tallyworks/tallyworks.h"
#include "xml/document.h"

namespace formatworks {

// What the report is made of: the editor's properties as they were when Edit began.
struct XmlReportSettings {
    bool jobInformation = true;
    bool cableInformation = true;
    bool thresholds = true;
    bool orlResults = true;
    bool bisweepResults = true;
    bool lossResults = true;
    bool powerResults = true;
    bool systemInformation = false;
    bool logo = true;
    bool fiberComment = true;
    bool reference = true;
    std::u16string reportName = u"OLTS Report";
    std::u16string logoRelativePathAndFileName;
    std::u16string legalCopyright;
    std::u16string styleSheetRelativePathAndFileName;
    std::u16string languageStringId;
    LONG lengthUnit = 0;        // m
    LONG powerUnit = 120000;    // W
    LONG lossUnit = 130001;     // dB
};

class XmlReport {
public:
    // `threshold` is the cable's threshold set as Edit took it (possibly null: the report then
    // fails only where it needs it).
    XmlReport(const XmlReportSettings& settings, ICable* cable, IThreshold* threshold);

    // Builds the whole report.
    void Build();
    // The report's bytes in UTF-8 (see xml::Document::Save).
    bool Save(const xml::Document::Writer& write) const { return m_document.Save(write); }

    // Value texts in the report's current units (public for their tests).
    std::string FormatPower(double watts) const;
    std::string FormatLoss(double ratio) const;
    std::string FormatLength(double metres) const;
    // `value` (a power in W, or with `asLoss` a linear loss ratio) cut to the display digits of
    // record 0 of `result` (4 without one).
    std::string FormatWithResolution(double value, IResult* result, bool asLoss) const;

private:
    class PowerUnitHold;
    struct Fiber;

    void WriteSkeleton();
    static void WriteCompanyDesc(xml::Element parent);

    // Information elements.
    void WritePageInfo();
    void WriteSelectedUnits();
    void WriteThresholds();
    void WriteJobInfo();
    void WriteCableInfo();
    void WriteOperators();
    void WriteModules();

    // Result sections and the writers of one fibre test.
    void WriteBisweepSection();
    void WritePowerSection();
    void WriteOrlSection();
    void WriteInsertionLossSection();
    // The frame of every section: the cable sorted, the section element appended to
    // "TestData", each fibre test's records sorted and `write` called for the fibre tests whose
    // type the section takes. Returns the section element.
    template <class Write>
    xml::Element WriteSection(const char* name, bool (*takes)(LONG type), Write write);
    void WriteFiber(const Fiber& fiber, xml::Element element);
    void WriteBisweepResults(const Fiber& fiber, xml::Element element);
    double WriteFiberLength(xml::Element element, const Fiber& fiber);
    void WriteBisweepLossValues(double wavelength, double fiberLength, const Fiber& fiber, xml::Element element,
                                LONG key);
    void WriteBisweepOrlValues(double wavelength, const Fiber& fiber, xml::Element element, LONG key);
    void WriteOrlValues(double wavelength, const Fiber& fiber, xml::Element element, LONG key);
    void WriteInsertionLossValues(const Fiber& fiber, xml::Element element, LONG key);
    void WritePowerResult(const Fiber& fiber, xml::Element element);
    // The "Orl" element of both ORL writers.
    void WriteJudgedOrl(double wavelength, const Fiber& fiber, xml::Element element, LONG key, bool showSensitivity);

    // Element helpers.
    static void AddTextElement(xml::Element parent, const char* name, std::string_view text);
    static void AddTextElement(xml::Element parent, const char* name, std::u16string_view text);
    static void AddJudgedElement(xml::Element parent, const char* name, std::string_view text, bool verdict,
                                 bool maximumReached);
    // A wavelength in whole nanometres as a typed integer; empty when there is none.
    static void AddWavelengthElement(xml::Element parent, double metres);
    // A threshold's wavelength in whole nanometres, at least four characters ("1550", " 850").
    static std::string ThresholdWavelengthText(double metres);

    // Units.
    double ConvertPowerToDbm(double watts) const;
    double ConvertRatioToDb(double ratio) const;
    std::string FormatWattWithResolution(double value, IResult* result) const;
    std::string FormatLogWithResolution(double value, IResult* result, bool asLoss) const;
    // The ORL text of a ratio r: "Invld" for a ratio not above 0, not a number or above 1,
    // else the loss text of `shown`.
    std::string OrlText(double r, double shown) const;

    IThreshold& Threshold() const;
    com::ComPtr<IJobInformation> JobInformation() const;

    const XmlReportSettings m_settings;
    LONG m_powerUnit;   // the settings' unit, held at dBm by some writers
    com::ComPtr<ICable> m_cable;
    com::ComPtr<IThreshold> m_threshold;

    xml::Document m_document;
    xml::Element m_pageInfo;
    xml::Element m_jobInfo;
    xml::Element m_modules;
    xml::Element m_operators;
    xml::Element m_thresholds;
    xml::Element m_testData;
    xml::Element m_cableInfo;
};

}  // namespace formatworks
