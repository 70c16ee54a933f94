// The XML report of EditorXml, through its interfaces as clients use it: golden reports of the
// fixture cable (their numbers checked outside our code by data/xml_report_check.py), every
// report checked by xmllint against the schema of docs/xml-report.md (data/xml-report.rng), the
// style-sheet instruction followed by xsltproc, the order of the writers, what Edit does to the
// client's cable, and the failures that must leave the previous file as it was.
//
// OLTS_UPDATE_GOLDENS=1 writes the golden files instead of comparing (check them by hand).

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "com/bstr.h"
#include "fake_converter.h"
#include "text_fixture.h"
#include "testsupport/test_child.h"
#include "xml_support.h"

using com::Bstr;
using com::ComPtr;
using fwtest::FakeConverterTest;
using fwtest::kConverterFailure;
using xmltest::Parsed;
using xmltest::Strings;

namespace {

// kSchema is built from kData, so kData has to stay above it: objects of one source file are
// initialised in the order of their definitions.
const std::string kData = FORMATWORKS_TEST_DATA;
const std::string kSchema = kData + "/xml-report.rng";
// The style sheet's name holds a blank and a letter outside ASCII.
const char16_t* const kStyleSheetPath = u"style sheets\\Relev\u00E9 1.xsl";

// One report to render: how the cable is built, the units, and the remaining editor properties.
// WriteReport applies the units first and then configure, so configure can override them, and both
// take effect before Edit.
struct ReportCase {
    const char* golden;   // file name in data/
    bool perLengthThresholds;
    LONG powerUnit;
    LONG lengthUnit;
    std::function<void(const xmltest::Editor&)> configure;
};

// Tests pick entries by position, so the order matters. Entry 0 carries the style sheet, the texts
// and all four result sections, entry 1 keeps the result sections with the reference off, and
// entry 2 turns every result section off. Add new cases at the end.
const ReportCase kReports[] = {
    {"xml_report_all.xml", true, 140000, 1003,
     [](const xmltest::Editor& e) {
         // This flag starts as VARIANT_FALSE, unlike the other eleven, so it has to be switched on
         // for the report to show its part.
         EXPECT_EQ(e.xml->put_SystemInformation(VARIANT_TRUE), S_OK);
         EXPECT_EQ(e.xml->put_StyleSheetRelativePathAndFileName(Bstr(kStyleSheetPath)), S_OK);
         // The backslash and the "&" must both survive: the style-sheet test reads this text back
         // through xsltproc exactly as it is given here.
         EXPECT_EQ(e.xml->put_LogoRelativePathAndFileName(Bstr(u"images\\logo & co.png")), S_OK);
         EXPECT_EQ(e.xml->put_LegalCopyright(Bstr(u"\u00A9 Quorvel <2024>")), S_OK);
         EXPECT_EQ(e.xml->put_ReportName(Bstr(u"Acceptance \"A\"")), S_OK);
         EXPECT_EQ(e.language->put_LanguageStringId(Bstr(u"fr-CA")), S_OK);
     }},
    {"xml_report_no_logo_no_reference.xml", false, 120000, 0,
     [](const xmltest::Editor& e) {
         EXPECT_EQ(e.xml->put_Logo(VARIANT_FALSE), S_OK);
         EXPECT_EQ(e.xml->put_Reference(VARIANT_FALSE), S_OK);
         // A path is given although the logo is off, so the outcome rests on the flag and not on
         // an empty path.
         EXPECT_EQ(e.xml->put_LogoRelativePathAndFileName(Bstr(u"not written")), S_OK);
     }},
    {"xml_report_flags_off.xml", false, 120000, 90000,
     [](const xmltest::Editor& e) {
         // The braced list compiles only while all its setters share one signature. It names the
         // same twelve flags as the table in the properties test; a flag added to the interface
         // belongs in both places.
         for (auto put : {&IEditorXml::put_JobInformation, &IEditorXml::put_CableInformation,
                          &IEditorXml::put_Thresholds, &IEditorXml::put_FiberInformation, &IEditorXml::put_OrlResults,
                          &IEditorXml::put_BisweepResults, &IEditorXml::put_LossResults,
                          &IEditorXml::put_PowerResults, &IEditorXml::put_SystemInformation, &IEditorXml::put_Logo,
                          &IEditorXml::put_FiberComment, &IEditorXml::put_Reference})
             EXPECT_EQ((e.xml.Get()->*put)(VARIANT_FALSE), S_OK);
     }},
};

// The report of one case, written into `folder`; `cable` receives the fixture cable rendered.
std::string WriteReport(const ReportCase& c, const std::string& folder, ComPtr<ICable>& cable) {
    // Each call builds a new cable, because Edit sorts the one it renders. A cable carried over
    // from an earlier case would arrive already sorted and hide what this case does to the order.
    cable = fwtest::BuildFixtureCable(c.perLengthThresholds);
    xmltest::Editor e = xmltest::NewEditor(folder);
    // EXPECT is used because gtest allows ASSERT only in functions returning void. A failed step
    // is therefore recorded and the function still goes on to read the file.
    EXPECT_EQ(e.units->put_PowerUnit(c.powerUnit), S_OK);
    EXPECT_EQ(e.units->put_LengthUnit(c.lengthUnit), S_OK);
    c.configure(e);
    EXPECT_EQ(e.editor->Edit(cable.Get()), S_OK);
    // The report is read back under a fixed name, so a configure function must leave the editor's
    // directory and file name alone.
    return xmltest::ReadFile(folder + "/report.xml");
}

std::string WriteReport(const ReportCase& c, const std::string& folder) {
    ComPtr<ICable> cable;
    return WriteReport(c, folder, cable);
}

// The identifiers of a cable's fibre tests, in its order.
Strings Ids(ICable* cable) {
    Strings ids;
    LONG count = 0;
    EXPECT_EQ(cable->get_Count(&count), S_OK);
    // Fibre tests are counted from 1 up to and including the count, whereas the records of a test
    // are read with keys from 0.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        EXPECT_EQ(cable->get_Item(i, &test), S_OK);
        Bstr id;
        EXPECT_EQ(test->get_FiberId(&id), S_OK);
        ids.push_back(id.ToUtf8());
    }
    return ids;
}

// Only the exact value "1" switches to writing. With the variable unset, empty or set to something
// like "true", the reports are compared as usual.
bool UpdatingGoldens() {
    const char* update = std::getenv("OLTS_UPDATE_GOLDENS");
    return update && std::string(update) == "1";
}

// gtest makes a new fixture object for each test, so no file passes from one test to the next. The
// fixture outlives the test body, which means interface pointers local to a test are released
// while m_com still exists; m_folder goes before m_com, in reverse order of declaration.
class XmlReportTest : public testing::Test {
protected:
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

TEST_F(XmlReportTest, ReportsMatchTheirGoldensAndTheSchema) {
    for (const ReportCase& c : kReports) {
        SCOPED_TRACE(c.golden);
        // All cases share one folder, so from the second case on Edit also has to replace the
        // report of the case before.
        const std::string bytes = WriteReport(c, m_folder.Path());
        const std::string golden = kData + "/" + c.golden;
        if (UpdatingGoldens()) {
            // Only the comparison is skipped when goldens are written; the two xmllint runs below
            // still check the new report.
            xmltest::WriteFile(golden, bytes);
        } else {
            EXPECT_EQ(bytes, xmltest::ReadFile(golden));
        }
        const std::string report = m_folder.Path() + "/report.xml";
        // The first run checks well-formedness alone, so a failure here tells broken XML apart
        // from XML that merely departs from the schema.
        EXPECT_EQ(xmltest::RunTool(XMLLINT_PATH, {"--noout", "--nonet", report}), 0);
        EXPECT_EQ(xmltest::RunTool(XMLLINT_PATH, {"--noout", "--nonet", "--relaxng", kSchema, report}), 0);
    }
}

TEST_F(XmlReportTest, TheStyleSheetInstructionLeadsXsltprocToTheStyleSheet) {
    // The report names its style sheet by a relative path, so the sheet has to lie in this
    // subfolder next to report.xml. The path in the report has a backslash where the file system
    // has a directory level.
    const std::filesystem::path sheets = std::filesystem::path(m_folder.Path()) / "style sheets";
    std::filesystem::create_directory(sheets);
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so this is the file name that kStyleSheetPath
    // gives in UTF-16.
    std::filesystem::copy_file(kData + "/report_values.xsl", sheets / "Relev\xC3\xA9 1.xsl");
    WriteReport(kReports[0], m_folder.Path());

    const std::string out = m_folder.Path() + "/out.txt";
    // No style sheet is passed, so xsltproc must find it through the instruction in the report.
    // Some expected values by hand: the loss of F3 at 1310A is 10 log10(1e-3 * 0.9 / 4.8e-4) =
    // 2.73, its ORL is 10 log10(0.5 / ((1e-4 - 1e-6) * 1.1)) = 36.62, and the ORL of F0 is 10
    // log10(1e-3 / ((2e-6 - 1e-8) * 1.05)) = 26.80. The ORL of "" at 1310A has a ratio of 1e-3 /
    // 2e-3, below 1, and comes out as "Invld".
    ASSERT_EQ(xmltest::RunTool(XSLTPROC_PATH, {"--nonet", "-o", out, m_folder.Path() + "/report.xml"}), 0);
    // Every text comes back whole: a control character as U+FFFD, CR LF as it was.
    EXPECT_EQ(xmltest::ReadFile(out),
              "LogoFileName=images\\logo & co.png\n"
              "ReportTitle=Acceptance \"A\"\n"
              "CopyrightInfo=\xC2\xA9 Quorvel <2024>\n"
              "Notes=\n"
              "LanguageID=fr-CA\n"
              "JobID=Job 12, north\n"
              "Contractor=Acme \"Fibre\" Ltd\n"
              "Customer=City\tNet\n"
              "TestDate=6/15/2004 2:03:28 PM\n"
              "Reason=Acceptance\r\nsecond line\n"
              "FileName=\n"
              "OperatorA=Ana\n"
              "OperatorB=\n"
              "CustomTitle3=A&B\n"
              "CustomTitle4=Bell\xEF\xBF\xBD\n"
              "CustomField3=<x>\n"
              "CustomField4=\n"
              "CustomTitle1=T1\n"
              "CustomTitle2=<T2>\n"
              "CustomField1=F&1\n"
              "CustomField2=x\r\ny\n"
              "CableMaker=Mfg \"Q\"\n"
              "CableType=Type\tX\n"
              "CableID=Cable,1\n"
              "Comment=a,b\r\nc\td \"e\"\n"
              "LocationA=Here\n"
              "LocationB=There\n"
              "CableSerialNumber=\n"
              "bisweep [] length=N/A 1310A:-0.00/TRUE,Invld/FALSE 1550B:3.01/FALSE,/\n"
              "bisweep [F3] length=10.0073 1310A:2.73/TRUE,36.62/TRUE 1310B:2.91/TRUE,34.84/TRUE "
              "1550A:3.11/FALSE,33.59/FALSE 1550B:3.31/FALSE,31.82/FALSE\n"
              "power [F1] 0.0000000000/TRUE\n"
              "orl [F0] 26.80@1310\n"
              "il [F2] -3.01\n");
}

TEST_F(XmlReportTest, WritersAppendInTheirOrder) {
    // Names gives the element names an XPath selects and Select gives their texts. The lists are
    // compared whole, so an element that is missing, added or moved fails the test.
    const Parsed report(WriteReport(kReports[0], m_folder.Path()));
    const std::string def = "/QuorvelReport/Reports/ReportDef";
    EXPECT_EQ(report.Names(def + "/*"), (Strings{"PageInfo", "JobInfo", "Modules", "ContractorDesc", "CustomerDesc",
                                                 "Operators", "Thresholds", "TestData", "Duts"}));
    EXPECT_EQ(report.Names(def + "/TestData/*"),
              (Strings{"SelectedUnits", "BisweepSection", "PowerSection", "OrlSection", "InsertionLossSection"}));
    // These elements are common to the fibre tests of the sections, but the result stands on
    // different sides of them: OrlResult comes before them and PowerResult after them.
    const Strings fiber{"FiberID", "Comment", "TemperatureA", "TemperatureB", "BranchCfg", "ReferenceType",
                        "Measure616", "DeltaTimer"};
    Strings orl = {"OrlResult"};
    orl.insert(orl.end(), fiber.begin(), fiber.end());
    // F0 has two records, yet OrlResult appears once. Outside the Bisweep section a fibre test
    // shows one record, the first after sorting: 1310 nm for F0, and for F2 the A to B record at
    // 1310 nm, whose value is 10 log10(5e-4 / 1e-3) = -3.01.
    EXPECT_EQ(report.Names(def + "/TestData/OrlSection/Orl/*"), orl);
    EXPECT_EQ(report.Names(def + "/TestData/OrlSection/Orl/OrlResult/*"),
              (Strings{"OrlSensitivity", "Orl", "OrlReflectPower", "OrlReference", "ParasiticPower",
                       "OrlTransmitPower", "Wavelength"}));
    EXPECT_EQ(report.Names(def + "/TestData/InsertionLossSection/InsertionLoss/InsertionLossResult/*"),
              (Strings{"Attenuation", "ReceivedPower", "Reference", "Wavelength"}));
    Strings power = fiber;
    power.push_back("PowerResult");
    // F1 was given its 1550 nm record first, but the single PowerResult is the one at 1310 nm,
    // whose 1e-3 W the style-sheet test sees as 0 dBm.
    EXPECT_EQ(report.Names(def + "/TestData/PowerSection/Power/*"), power);
    EXPECT_EQ(report.Names(def + "/TestData/PowerSection/Power/PowerResult/*"), (Strings{"Wavelength", "Power"}));
    // Fibre tests in identifier order (an empty one first) within each section.
    EXPECT_EQ(report.Select(def + "/TestData/*/*/FiberID"), (Strings{"", "F3", "F1", "F0", "F2"}));
    EXPECT_EQ(report.Names(def + "/Duts/Dut/CableInfo/*"),
              (Strings{"Notes", "CableLength", "CableLengthUnits", "SubsetID", "Fibers", "CustomTitle1",
                       "CustomTitle2", "CustomField1", "CustomField2", "CableMaker", "CableType", "CableID", "Comment",
                       "LocationA", "LocationB", "CableSerialNumber"}));
}

TEST_F(XmlReportTest, ResultSectionsSortTheClientsCable) {
    ComPtr<ICable> cable;
    WriteReport(kReports[2], m_folder.Path(), cable);   // no result section: nothing is sorted
    EXPECT_EQ(Ids(cable.Get()), (Strings{"F3", "", "F1", "F2", "F0"}));

    // WriteReport puts a new cable into the variable, so the order below comes from this one Edit
    // and owes nothing to the call before.
    WriteReport(kReports[1], m_folder.Path(), cable);
    EXPECT_EQ(Ids(cable.Get()), (Strings{"", "F0", "F1", "F2", "F3"}));
    ComPtr<IFiberTest> f3;
    // After sorting, F3 is the last of the five tests; before, it was the first. Without the sort
    // this would fetch F0.
    ASSERT_EQ(cable->get_Item(5, &f3), S_OK);
    ComPtr<IResult> results = fwtest::As<IResult>(f3);
    std::vector<std::pair<double, LONG>> records;
    // The records were added as 1550 B to A, 1550 A to B, 1310 B to A and 1310 A to B. Keys 0 to 3
    // now read them by wavelength and then with A to B first, which here is exactly the reverse.
    for (LONG k = 0; k < 4; ++k) {
        double w = 0;
        LONG d = -1;
        ASSERT_EQ(results->get_DisplayWavelength(k, &w), S_OK);
        ASSERT_EQ(results->get_Direction(k, &d), S_OK);
        records.emplace_back(w, d);
    }
    // The wavelengths are written as the same product that NewRecord computes. The doubles are
    // compared exactly, and a literal such as 1.31e-6 could differ from the product in its last
    // bit.
    EXPECT_EQ(records, (std::vector<std::pair<double, LONG>>{{1310 * 1e-9, EDIR_A_TO_B},
                                                             {1310 * 1e-9, EDIR_B_TO_A},
                                                             {1550 * 1e-9, EDIR_A_TO_B},
                                                             {1550 * 1e-9, EDIR_B_TO_A}}));
}

}  // namespace

namespace {

TEST_F(XmlReportTest, PropertiesStartAsClientsExpectAndKeepWhatTheyAreGiven) {
    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    // Pointers to the getter and setter let one loop run the same checks on each flag. A new
    // VARIANT_BOOL property needs only a row here, with the value clients see before they set it.
    const struct {
        const char* name;
        HRESULT (IEditorXml::*get)(VARIANT_BOOL*);
        HRESULT (IEditorXml::*put)(VARIANT_BOOL);
        VARIANT_BOOL initial;
    } flags[] = {
        {"JobInformation", &IEditorXml::get_JobInformation, &IEditorXml::put_JobInformation, VARIANT_TRUE},
        {"CableInformation", &IEditorXml::get_CableInformation, &IEditorXml::put_CableInformation, VARIANT_TRUE},
        {"Thresholds", &IEditorXml::get_Thresholds, &IEditorXml::put_Thresholds, VARIANT_TRUE},
        {"FiberInformation", &IEditorXml::get_FiberInformation, &IEditorXml::put_FiberInformation, VARIANT_TRUE},
        {"OrlResults", &IEditorXml::get_OrlResults, &IEditorXml::put_OrlResults, VARIANT_TRUE},
        {"BisweepResults", &IEditorXml::get_BisweepResults, &IEditorXml::put_BisweepResults, VARIANT_TRUE},
        {"LossResults", &IEditorXml::get_LossResults, &IEditorXml::put_LossResults, VARIANT_TRUE},
        {"PowerResults", &IEditorXml::get_PowerResults, &IEditorXml::put_PowerResults, VARIANT_TRUE},
        {"SystemInformation", &IEditorXml::get_SystemInformation, &IEditorXml::put_SystemInformation, VARIANT_FALSE},
        {"Logo", &IEditorXml::get_Logo, &IEditorXml::put_Logo, VARIANT_TRUE},
        {"FiberComment", &IEditorXml::get_FiberComment, &IEditorXml::put_FiberComment, VARIANT_TRUE},
        {"Reference", &IEditorXml::get_Reference, &IEditorXml::put_Reference, VARIANT_TRUE},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK
        // without writing would be noticed.
        VARIANT_BOOL value = 7;
        EXPECT_EQ((e.xml.Get()->*f.get)(&value), S_OK);
        EXPECT_EQ(value, f.initial);
        EXPECT_EQ((e.xml.Get()->*f.put)(5), S_OK);   // any 16-bit value, kept as it is
        EXPECT_EQ((e.xml.Get()->*f.get)(&value), S_OK);
        EXPECT_EQ(value, 5);
        EXPECT_EQ((e.xml.Get()->*f.get)(nullptr), E_POINTER);
    }
    const struct {
        const char* name;
        HRESULT (IEditorXml::*get)(BSTR*);
        HRESULT (IEditorXml::*put)(BSTR);
        const char16_t* initial;
    } texts[] = {
        {"ReportName", &IEditorXml::get_ReportName, &IEditorXml::put_ReportName, u"OLTS Report"},
        {"LogoRelativePathAndFileName", &IEditorXml::get_LogoRelativePathAndFileName,
         &IEditorXml::put_LogoRelativePathAndFileName, u""},
        {"LegalCopyright", &IEditorXml::get_LegalCopyright, &IEditorXml::put_LegalCopyright, u""},
        {"StyleSheetRelativePathAndFileName", &IEditorXml::get_StyleSheetRelativePathAndFileName,
         &IEditorXml::put_StyleSheetRelativePathAndFileName, u""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        Bstr value;
        EXPECT_EQ((e.xml.Get()->*t.get)(&value), S_OK);
        EXPECT_FALSE(value.IsNull());   // an empty text, not null
        EXPECT_EQ(value.View(), std::u16string_view(t.initial));
        EXPECT_EQ((e.xml.Get()->*t.put)(Bstr(u"x\u00E9")), S_OK);
        EXPECT_EQ((e.xml.Get()->*t.get)(&value), S_OK);
        EXPECT_EQ(value.View(), u"x\u00E9");
        // Storing null is accepted and reads back as an empty text that is not null, the same form
        // an unset text has; a client never has to tell the two apart.
        EXPECT_EQ((e.xml.Get()->*t.put)(nullptr), S_OK);
        EXPECT_EQ((e.xml.Get()->*t.get)(&value), S_OK);
        EXPECT_TRUE(!value.IsNull() && value.Empty());
        EXPECT_EQ((e.xml.Get()->*t.get)(nullptr), E_POINTER);
    }
    EXPECT_EQ(e.editor->put_EditSection(ESECTION_ALL), E_NOTIMPL);
    // Unlike the getters of IEditorXml above, this one accepts a null pointer and reports success.
    EXPECT_EQ(e.language->get_LanguageStringId(nullptr), S_OK);
    Bstr language;
    EXPECT_EQ(e.language->get_LanguageStringId(&language), S_OK);
    EXPECT_TRUE(!language.IsNull() && language.Empty());
    EXPECT_EQ(e.language->put_LanguageStringId(nullptr), S_OK);
    EXPECT_EQ(e.language->get_LanguageStringId(&language), S_OK);
    EXPECT_TRUE(!language.IsNull() && language.Empty()) << "a stored null comes back empty, as from the text editors";
    // The names as Editor7740 keeps them: null until set, a null name comes back null.
    ComPtr<IEditor> fresh = fwtest::Create<IEditor>(CLSID_EditorXml);
    // The variable starts with a text, so finding it null afterwards proves that the getter wrote
    // to it.
    Bstr name(u"x");
    EXPECT_EQ(fresh->get_FileName(&name), S_OK);
    EXPECT_TRUE(name.IsNull());
    ComPtr<ISupportErrorInfo> support = fwtest::As<ISupportErrorInfo>(e.editor);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEditorXml), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEditor), S_OK);
    // S_FALSE is the COM way of saying no here and is itself a success code. The result has to be
    // compared with S_OK, since SUCCEEDED would accept both answers.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnitUse), S_FALSE);
}

TEST_F(XmlReportTest, AFailedEditLeavesThePreviousFileAsItWas) {
    const std::string previous = m_folder.Path() + "/report.xml";
    xmltest::WriteFile(previous, "previous");
    // A folder takes the name that one of the cases below uses for its report. It also appears in
    // each listing of the folder's names.
    std::filesystem::create_directory(m_folder.Path() + "/folder.xml");
    // One cable serves all the cases of the table. Its order is checked after the loop, which
    // works because a cable that any of these edits had sorted would stay sorted.
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    const std::u16string tooLong = std::u16string(252, u'r') + u".xml";   // 256 bytes: above any folder's limit
    const struct {
        const char* name;
        std::string directory;
        std::u16string fileName;
        bool nullCable;
        HRESULT hr;
    } cases[] = {
        {"missing folder", m_folder.Path() + "/missing/", u"report.xml", false, E_UNEXPECTED},
        {"no file name", m_folder.Path() + "/", u"", false, E_UNEXPECTED},
        {"no cable", m_folder.Path() + "/", u"report.xml", true, E_UNEXPECTED},
        // The reasons a user can act on are said, with the codes every writer of ours gives them.
        {"a name too long", m_folder.Path() + "/", tooLong, false, HRESULT_FROM_WIN32(206)},
        {"a folder by the file's name", m_folder.Path() + "/", u"folder.xml", false, MakeHResult(0x80030050)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new editor, so the directory or name of a failed case cannot
        // reach the next one.
        xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
        ASSERT_EQ(e.editor->put_Directory(Bstr::FromUtf8(c.directory)), S_OK);
        ASSERT_EQ(e.editor->put_FileName(Bstr(std::u16string_view(c.fileName))), S_OK);
        EXPECT_EQ(e.editor->Edit(c.nullCable ? nullptr : cable.Get()), c.hr);
        EXPECT_EQ(xmltest::ReadFile(previous), "previous");
        EXPECT_EQ(m_folder.Names(), (Strings{"folder.xml", "report.xml"}));   // no temporary file left
    }
    // The cable was not touched either: no section ran.
    EXPECT_EQ(Ids(cable.Get()), (Strings{"F3", "", "F1", "F2", "F0"}));
    {   // The report does not fit: a file-size limit (as a full disk) makes its writes fail.
        struct rlimit saved {};
        // The old limit is kept for the restore below. Going past the limit also raises SIGXFSZ,
        // whose default action ends the process; with the signal ignored, the write fails with an
        // error that Edit can report.
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise
        // the soft one again without privileges.
        struct rlimit small = saved;
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
        ASSERT_EQ(e.editor->put_Directory(Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
        ASSERT_EQ(e.editor->put_FileName(Bstr(u"report.xml")), S_OK);
        // The result is kept and checked only after the limit is restored, because the limit holds
        // for the whole process and would also cut off test output that goes to a file.
        const HRESULT hr = e.editor->Edit(fwtest::BuildFixtureCable(false).Get());
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_DFL);
        EXPECT_EQ(hr, MakeHResult(0x80030070));   // STG_E_MEDIUMFULL
        EXPECT_EQ(xmltest::ReadFile(previous), "previous");
        EXPECT_EQ(m_folder.Names(), (Strings{"folder.xml", "report.xml"}));
    }
}

TEST_F(XmlReportTest, AReadOnlyReportIsRefusedAndKept) {
    // The superuser is not held back by a file's mode, so the refusal can be seen only without
    // privileges. When the helper returns true, this process has nothing left to do.
    if (testsupport::RanRestUnprivileged()) return;
    const std::string previous = m_folder.Path() + "/report.xml";
    xmltest::WriteFile(previous, "previous");
    // Only the file is made read-only and the folder stays writable. The system would let another
    // file be renamed over this one, so the refusal has to come from looking at the report's own
    // mode.
    ASSERT_EQ(::chmod(previous.c_str(), 0444), 0);
    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    EXPECT_EQ(e.editor->Edit(fwtest::BuildFixtureCable(false).Get()), MakeHResult(0x80030005));   // no permission
    EXPECT_EQ(xmltest::ReadFile(previous), "previous");
    EXPECT_EQ(m_folder.Names(), (Strings{"report.xml"}));
}

TEST_F(XmlReportTest, ASecondEditReplacesTheReportAndKeepsItsMode) {
    const ReportCase& c = kReports[1];
    WriteReport(c, m_folder.Path());
    const std::string path = m_folder.Path() + "/report.xml";
    // The mode is changed between the two edits to one that a newly created file would not
    // normally get, so finding it afterwards shows that it was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // An unrelated file in the same folder must still be there after the replacement.
    xmltest::WriteFile(m_folder.Path() + "/other.xml", "other");
    EXPECT_EQ(WriteReport(c, m_folder.Path()), xmltest::ReadFile(kData + "/" + c.golden));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(m_folder.Names(), (Strings{"other.xml", "report.xml"}));
}

// Editors on two threads, one editing while the other sets properties: every Edit succeeds
// and reads the properties once (run under ThreadSanitizer, this is a race check).
TEST_F(XmlReportTest, AccessorsAndEditOnTwoThreads) {
    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    std::atomic<bool> done{false};
    // The lambda holds the editor and the flag by reference, so the thread has to be joined before
    // either goes out of scope.
    std::thread setter([&] {
        // The new thread makes its own Com object; the fixture's belongs to the thread that runs
        // the test.
        fwtest::Com com;
        for (int i = 0; !done; ++i) {
            EXPECT_EQ(e.xml->put_ReportName(Bstr(i % 2 ? u"odd" : u"even")), S_OK);
            // Switching this flag changes which sections an Edit runs, so the edits on the other
            // thread meet both settings and not just a changing title.
            EXPECT_EQ(e.xml->put_BisweepResults(i % 2 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            Bstr name;
            EXPECT_EQ(e.xml->get_ReportName(&name), S_OK);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(e.editor->Edit(cable.Get()), S_OK);
        const Parsed report(xmltest::ReadFile(m_folder.Path() + "/report.xml"));
        const Strings title = report.Select("//ReportTitle");
        ASSERT_EQ(title.size(), 1u);
        // "OLTS Report" is the initial name, seen when an Edit reads the properties before the
        // setter's first call. Any other text would be a mixture of two names.
        EXPECT_TRUE(title[0] == "odd" || title[0] == "even" || title[0] == "OLTS Report") << title[0];
    }
    // The setter loops until it sees this flag, so the flag must be set before the join, which
    // would otherwise wait forever.
    done = true;
    setter.join();
}

// Cases the fixture cable does not show.
TEST_F(XmlReportTest, EdgesOfTheResultSections) {
    ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
    constexpr VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
    // Returns the results interface of the new test. The caller may drop it, as is done for O2, I2
    // and P2 below: the cable keeps the test and the report still shows it.
    const auto newFiber = [&](const char16_t* id, LONG type) {
        ComPtr<IFiberTest> fiber;
        EXPECT_EQ(cable->NewFiberTest(&fiber), S_OK);
        EXPECT_EQ(fiber->put_FiberId(Bstr(id)), S_OK);
        EXPECT_EQ(fiber->put_Type(type), S_OK);
        return fwtest::As<IResult>(fiber);
    };
    const auto record = [](IResult* r, double metres, LONG direction) {
        LONG key = -1;
        EXPECT_EQ(r->CreateNewResult(&key), S_OK);
        EXPECT_EQ(r->put_DisplayWavelength(key, metres), S_OK);
        EXPECT_EQ(r->put_SourceWavelength(key, metres), S_OK);
        EXPECT_EQ(r->put_Direction(key, direction), S_OK);
        return key;
    };
    {   // A Bisweep test of the 616: a wavelength 0.002 nm below 1310 nm, one a hair below it
        // (which counts as 1310 nm) and two a bit apart.
        ComPtr<IResult> r = newFiber(u"B7", ETYPE_Bisweep616_Test);
        // In nanometres these are 1309.998, 1309.9999999, 1310 and the next double above it. The
        // fraction is cut off, not rounded, so the first gives 1309, while the second is close
        // enough to 1310 to count as 1310.
        for (double metres : {1.309998e-6, 1.3099999999e-6, 1.31e-6, std::nextafter(1.31e-6, 1.0)})
            EXPECT_EQ(r->SetInsertionLossBisweepResult(record(r.Get(), metres, EDIR_A_TO_B), 1e-3, 5e-4, 1.0, T, T),
                      S_OK);
    }
    {   // Three records at one wavelength, at the ORL sensitivity limit.
        // The directions are added as A, B, A. The report gathers them under one wavelength with
        // both A entries before the B, so a repeated direction is kept and not merged.
        ComPtr<IResult> r = newFiber(u"B1", ETYPE_BISWEEP_TEST);
        for (LONG direction : {EDIR_A_TO_B, EDIR_B_TO_A, EDIR_A_TO_B})
            EXPECT_EQ(r->SetOrlBisweepResult(record(r.Get(), 1.55e-6, direction), 1e-3, 1.2e-9, 1e-9, 1.0, T, T),
                      S_OK);
    }
    {   // ORL at its sensitivity limit.
        ComPtr<IResult> r = newFiber(u"O1", ETYPE_ORL_TEST);
        // The ORL of these values is 10 log10(1e-3 / ((1.2e-9 - 1e-9) * 1.0)) = 66.99, the number
        // expected below. The Bisweep test B1 has the same four values but shows 63.00.
        EXPECT_EQ(r->SetOrlResult(record(r.Get(), 1.55e-6, EDIR_A_TO_B), 1e-3, 1.2e-9, 1e-9, 1.0, T, T), S_OK);
    }
    // Tests of types 2 to 4 without records, a power that is not valid, a reference.
    newFiber(u"O2", ETYPE_ORL_TEST);
    newFiber(u"I2", ETYPE_IL_TEST);
    newFiber(u"P2", ETYPE_POWER_TEST);
    {
        ComPtr<IResult> r = newFiber(u"P3", ETYPE_POWER_TEST);
        EXPECT_EQ(r->SetPowerResult(record(r.Get(), 1.55e-6, EDIR_A_TO_B), 1e-3, 1e-3, 1e-3, 0x404, F, T), S_OK);
    }
    // A test of this type has no section of its own: R5 is missing from the identifiers expected
    // below.
    newFiber(u"R5", ETYPE_RefSideBySide_Test);

    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    ASSERT_EQ(e.xml->put_Reference(VARIANT_FALSE), S_OK);
    ASSERT_EQ(e.editor->Edit(cable.Get()), S_OK);
    const std::string path = m_folder.Path() + "/report.xml";
    EXPECT_EQ(xmltest::RunTool(XMLLINT_PATH, {"--noout", "--nonet", "--relaxng", kSchema, path}), 0);
    const Parsed report(xmltest::ReadFile(path));
    const std::string data = "/QuorvelReport/Reports/ReportDef/TestData";
    const std::string bisweep = data + "/BisweepSection/Bisweep";
    // The sections come in their fixed order, Bisweep, power, ORL, insertion loss, and identifiers
    // are sorted only within a section. That is why P2 stands before O1.
    EXPECT_EQ(report.Select(data + "/*/*/FiberID"), (Strings{"B1", "B7", "P2", "P3", "O1", "O2", "I2"}));
    // Three results read 1310: wavelengths that print alike still get a result each when their
    // values differ, even by a single step of the double.
    EXPECT_EQ(report.Select(bisweep + "[FiberID='B7']/BisweepResult/Wavelength"), (Strings{"1309", "1310", "1310", "1310"}));
    // Wavelength appears once, so the three records share one BisweepResult element.
    EXPECT_EQ(report.Names(bisweep + "[FiberID='B1']/BisweepResult/*"),
              (Strings{"Wavelength", "DirectionA", "DirectionA", "DirectionB"}));
    // At the limit the Bisweep section shows the sensitivity, the ORL section the ORL itself.
    EXPECT_EQ(report.Select(bisweep + "[FiberID='B1']//Orl"), (Strings(3, "63.00")));
    // Valid is not a plain yes or no: at the sensitivity limit it holds the text "> Max", which a
    // reader of the report must expect beside TRUE and FALSE.
    EXPECT_EQ(report.Select(bisweep + "[FiberID='B1']//Orl/@Valid"), (Strings(3, "> Max")));
    EXPECT_EQ(report.Select(data + "/OrlSection/Orl[FiberID='O1']/OrlResult/Orl"), (Strings{"66.99"}));
    EXPECT_EQ(report.Select(data + "/OrlSection/Orl[FiberID='O1']/OrlResult/Orl/@Valid"), (Strings{"> Max"}));
    // Without records: the result element holds an empty wavelength alone.
    for (const char* result : {"/OrlSection/Orl[FiberID='O2']/OrlResult",
                               "/InsertionLossSection/InsertionLoss[FiberID='I2']/InsertionLossResult",
                               "/PowerSection/Power[FiberID='P2']/PowerResult"}) {
        EXPECT_EQ(report.Names(data + result + "/*"), (Strings{"Wavelength"})) << result;
        EXPECT_EQ(report.Select(data + result + "/Wavelength"), (Strings{""})) << result;
    }
    // The record was stored as not valid, yet its power is still written. The unit was left at its
    // default here, so the number is the 1e-3 that was set.
    EXPECT_EQ(report.Select(data + "/PowerSection/Power[FiberID='P3']/PowerResult/Power"), (Strings{"1.000e-003"}));
    EXPECT_EQ(report.Select(data + "/BisweepSection/@NoRef"), (Strings{"TRUE"}));

    // A section whose property is set and whose cable has no test of its type is empty, and
    // still says that there is no reference.
    ComPtr<ICable> empty = fwtest::Create<ICable>(CLSID_Cable);
    // The same editor is used again, so its Reference property is still off and NoRef is expected
    // once more.
    ASSERT_EQ(e.editor->Edit(empty.Get()), S_OK);
    const Parsed emptyReport(xmltest::ReadFile(path));
    EXPECT_EQ(emptyReport.Names(data + "/*"),
              (Strings{"SelectedUnits", "BisweepSection", "PowerSection", "OrlSection", "InsertionLossSection"}));
    // This path selects the children of everything under TestData. Only the three units of
    // SelectedUnits remain, which shows that the four sections hold nothing.
    EXPECT_EQ(emptyReport.Names(data + "/*/*"), (Strings{"Length", "Power", "Loss"}));
    EXPECT_EQ(emptyReport.Select(data + "/BisweepSection/@NoRef"), (Strings{"TRUE"}));
}

// A threshold set's wavelengths are whole nanometres by the rule of the result sections, at
// least four characters wide: the float of 850 nm (849.99999 nm) is " 850", 1310.9 nm is "1310".
TEST_F(XmlReportTest, ThresholdWavelengthsAreWholeNanometres) {
    ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
    ComPtr<IThreshold> threshold;
    ASSERT_EQ(cable->get_Threshold(&threshold), S_OK);
    // The float constants are widened to double so that the rounding error of a float reaches the
    // property. Cutting off the fraction alone would turn 849.99999 into 849.
    for (double metres : {static_cast<double>(850e-9f), 1310.9e-9, static_cast<double>(1.55e-6f)}) {
        ComPtr<IThresholdValues> item;
        ASSERT_EQ(threshold->NewWavelengthThreshold(&item), S_OK);
        ASSERT_EQ(item->put_Wavelength(metres), S_OK);
    }
    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    ASSERT_EQ(e.editor->Edit(cable.Get()), S_OK);
    const Parsed report(xmltest::ReadFile(m_folder.Path() + "/report.xml"));
    EXPECT_EQ(report.Select("/QuorvelReport/Reports/ReportDef/Thresholds/ThresholdValues/ThresholdWavelength"),
              (Strings{" 850", "1310", "1550"}));
}

// Whichever converter call fails, Edit returns its HRESULT and the previous report stays; once
// the converter works again the report is the one it was, in the units the client set (the
// dBm hold of the Bisweep and insertion-loss values has let go).
TEST_F(FakeConverterTest, AConverterFailingOnAnyCallFailsTheReportAndKeepsThePreviousOne) {
    const ReportCase& c = kReports[0];
    const std::string target = m_folder.Path() + "/report.xml";
    // One cable is used for all the edits. The first successful Edit sorts it, so the later ones
    // start from the sorted order and still have to give the same report.
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(c.perLengthThresholds);
    xmltest::Editor e = xmltest::NewEditor(m_folder.Path());
    ASSERT_EQ(e.units->put_PowerUnit(c.powerUnit), S_OK);
    ASSERT_EQ(e.units->put_LengthUnit(c.lengthUnit), S_OK);
    c.configure(e);

    // Position 0 with S_OK lets each converter call through, so this run only counts how many
    // calls a complete report makes.
    m_failAt(0, S_OK);
    ASSERT_EQ(e.editor->Edit(cable.Get()), S_OK);
    const long calls = m_calls();
    // Guards the loop below: if the editor did not go through the fake converter, the count would
    // be too small and the loop would prove little or nothing.
    ASSERT_GT(calls, 50);
    // Replaces the good report just written with a marker text, so that any later write to the
    // file shows.
    ASSERT_EQ(sys::WriteFileAtomic(target, "previous"), 0);
    for (long n = 1; n <= calls; ++n) {
        // The loop relies on the count starting anew here, so that n means the nth converter call
        // of the coming Edit. Running n up to the full count makes each call fail once.
        m_failAt(n, kConverterFailure);
        ASSERT_EQ(e.editor->Edit(cable.Get()), kConverterFailure) << "call " << n;
    }
    // One check after the loop is enough: a report written by any of the failed edits would have
    // replaced the marker text, and nothing in the loop puts it back.
    EXPECT_EQ(xmltest::ReadFile(target), "previous");
    EXPECT_EQ(m_folder.Names(), (Strings{"report.xml"}));

    m_failAt(0, S_OK);
    ASSERT_EQ(e.editor->Edit(cable.Get()), S_OK);
    // The golden file was made from a newly built cable in a new editor. Equal bytes show that
    // neither the failed edits nor the earlier sorting left a trace in this editor or cable.
    EXPECT_EQ(xmltest::ReadFile(target), xmltest::ReadFile(kData + "/" + c.golden));
}

}  // namespace
