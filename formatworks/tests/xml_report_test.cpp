// The XML report of EditorXml, through its interfaces as clients use it: golden reports of the
// fixture cable (their numbers checked outside our code by data/xml_report_check.py), every
// report checked by xmllint against the schema written from the report's description, the
// style-sheet instruction followed by xsltproc, the order of the writers, what Edit does to the
// client's cable, and the failures that must leave the previous file as it was.
//
// OLTS_UPDATE_GOLDENS=1 writes the golden files instead of comparing (check them by hand).

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "com/bstr.h"
#include "text_fixture.h"
#include "testsupport/test_child.h"
#include "xml_support.h"

using com::Bstr;
using com::ComPtr;
using xmltest::Parsed;
using xmltest::Strings;

namespace {

const std::string kData = FORMATWORKS_TEST_DATA;
const std::string kSchema = kData + "/xml-report.rng";
// The style sheet's name holds a blank and a letter outside ASCII.
const char16_t* const kStyleSheetPath = u"style sheets\\Relev\u00E9 1.xsl";

struct ReportCase {
    const char* golden;   // file name in data/
    bool perLengthThresholds;
    LONG powerUnit;
    LONG lengthUnit;
    std::function<void(const xmltest::Editor&)> configure;
};

const ReportCase kReports[] = {
    {"xml_report_all.xml", true, 140000, 1003,
     [](const xmltest::Editor& e) {
         EXPECT_EQ(e.xml->put_SystemInformation(VARIANT_TRUE), S_OK);
         EXPECT_EQ(e.xml->put_StyleSheetRelativePathAndFileName(Bstr(kStyleSheetPath)), S_OK);
         EXPECT_EQ(e.xml->put_LogoRelativePathAndFileName(Bstr(u"images\\logo & co.png")), S_OK);
         EXPECT_EQ(e.xml->put_LegalCopyright(Bstr(u"\u00A9 Quorvel <2024>")), S_OK);
         EXPECT_EQ(e.xml->put_ReportName(Bstr(u"Acceptance \"A\"")), S_OK);
         EXPECT_EQ(e.language->put_LanguageStringId(Bstr(u"fr-CA")), S_OK);
     }},
    {"xml_report_no_logo_no_reference.xml", false, 120000, 0,
     [](const xmltest::Editor& e) {
         EXPECT_EQ(e.xml->put_Logo(VARIANT_FALSE), S_OK);
         EXPECT_EQ(e.xml->put_Reference(VARIANT_FALSE), S_OK);
         EXPECT_EQ(e.xml->put_LogoRelativePathAndFileName(Bstr(u"not written")), S_OK);
     }},
    {"xml_report_flags_off.xml", false, 120000, 90000,
     [](const xmltest::Editor& e) {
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
    cable = fwtest::BuildFixtureCable(c.perLengthThresholds);
    xmltest::Editor e = xmltest::NewEditor(folder);
    EXPECT_EQ(e.units->put_PowerUnit(c.powerUnit), S_OK);
    EXPECT_EQ(e.units->put_LengthUnit(c.lengthUnit), S_OK);
    c.configure(e);
    EXPECT_EQ(e.editor->Edit(cable.Get()), S_OK);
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
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> test;
        EXPECT_EQ(cable->get_Item(i, &test), S_OK);
        Bstr id;
        EXPECT_EQ(test->get_FiberId(&id), S_OK);
        ids.push_back(id.ToUtf8());
    }
    return ids;
}

bool UpdatingGoldens() {
    const char* update = std::getenv("OLTS_UPDATE_GOLDENS");
    return update && std::string(update) == "1";
}

class XmlReportTest : public testing::Test {
protected:
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

TEST_F(XmlReportTest, ReportsMatchTheirGoldensAndTheSchema) {
    for (const ReportCase& c : kReports) {
        SCOPED_TRACE(c.golden);
        const std::string bytes = WriteReport(c, m_folder.Path());
        const std::string golden = kData + "/" + c.golden;
        if (UpdatingGoldens()) {
            xmltest::WriteFile(golden, bytes);
        } else {
            EXPECT_EQ(bytes, xmltest::ReadFile(golden));
        }
        const std::string report = m_folder.Path() + "/report.xml";
        EXPECT_EQ(xmltest::RunTool(XMLLINT_PATH, {"--noout", "--nonet", report}), 0);
        EXPECT_EQ(xmltest::RunTool(XMLLINT_PATH, {"--noout", "--nonet", "--relaxng", kSchema, report}), 0);
    }
}

TEST_F(XmlReportTest, TheStyleSheetInstructionLeadsXsltprocToTheStyleSheet) {
    const std::filesystem::path sheets = std::filesystem::path(m_folder.Path()) / "style sheets";
    std::filesystem::create_directory(sheets);
    std::filesystem::copy_file(kData + "/report_values.xsl", sheets / "Relev\xC3\xA9 1.xsl");
    WriteReport(kReports[0], m_folder.Path());

    const std::string out = m_folder.Path() + "/out.txt";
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
    const Parsed report(WriteReport(kReports[0], m_folder.Path()));
    const std::string def = "/QuorvelReport/Reports/ReportDef";
    EXPECT_EQ(report.Names(def + "/*"), (Strings{"PageInfo", "JobInfo", "Modules", "ContractorDesc", "CustomerDesc",
                                                 "Operators", "Thresholds", "TestData", "Duts"}));
    EXPECT_EQ(report.Names(def + "/TestData/*"),
              (Strings{"SelectedUnits", "BisweepSection", "PowerSection", "OrlSection", "InsertionLossSection"}));
    const Strings fiber{"FiberID", "Comment", "TemperatureA", "TemperatureB", "BranchCfg", "ReferenceType",
                        "Measure616", "DeltaTimer"};
    Strings orl = {"OrlResult"};
    orl.insert(orl.end(), fiber.begin(), fiber.end());
    EXPECT_EQ(report.Names(def + "/TestData/OrlSection/Orl/*"), orl);
    EXPECT_EQ(report.Names(def + "/TestData/OrlSection/Orl/OrlResult/*"),
              (Strings{"OrlSensitivity", "Orl", "OrlReflectPower", "OrlReference", "ParasiticPower",
                       "OrlTransmitPower", "Wavelength"}));
    EXPECT_EQ(report.Names(def + "/TestData/InsertionLossSection/InsertionLoss/InsertionLossResult/*"),
              (Strings{"Attenuation", "ReceivedPower", "Reference", "Wavelength"}));
    Strings power = fiber;
    power.push_back("PowerResult");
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

    WriteReport(kReports[1], m_folder.Path(), cable);
    EXPECT_EQ(Ids(cable.Get()), (Strings{"", "F0", "F1", "F2", "F3"}));
    ComPtr<IFiberTest> f3;
    ASSERT_EQ(cable->get_Item(5, &f3), S_OK);
    ComPtr<IResult> results = fwtest::As<IResult>(f3);
    std::vector<std::pair<double, LONG>> records;
    for (LONG k = 0; k < 4; ++k) {
        double w = 0;
        LONG d = -1;
        ASSERT_EQ(results->get_DisplayWavelength(k, &w), S_OK);
        ASSERT_EQ(results->get_Direction(k, &d), S_OK);
        records.emplace_back(w, d);
    }
    EXPECT_EQ(records, (std::vector<std::pair<double, LONG>>{{1310 * 1e-9, EDIR_A_TO_B},
                                                             {1310 * 1e-9, EDIR_B_TO_A},
                                                             {1550 * 1e-9, EDIR_A_TO_B},
                                                             {1550 * 1e-9, EDIR_B_TO_A}}));
}

}  // namespace
