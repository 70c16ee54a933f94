// The exporter with the real Formatworks readers and editors: the format chosen by extension,
// the two refusals that write nothing, the HTML report through the style sheet, the XML report
// without the sections the cable has nothing for, failures reaching the caller, and the
// clipboard text.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "report/CConverter.h"
#include "report/FormatworksObjects.h"
#include "report/ReportHtml.h"
#include "report_support.h"
#include "ui/qt_clipboard.h"

namespace {

using namespace lossdesktest;

// Each test gets a fresh shell, report folder, output folder and cable. Exports go into the output
// folder, and refusals are read back from the messages the shell records.
class Converter : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        cable = NewCable();
        ComPtr<ICableInformation> info;
        cable->get_CableInformation(&info);
        // The angle brackets are deliberate: text output must keep them as they are, while XML and
        // HTML must turn them into &lt; and &gt;.
        info->put_CableId(Bstr(u"Cable <7>").Get());
        // The wavelength is in metres, so 1.31e-6 appears as 1310 in the reports. This is the
        // cable's only test, which is why the other sections can be expected to be absent.
        Record power{1.31e-6, EDIR_A_TO_B};
        power.power = 1e-4;
        power.hasPower = true;
        power.resolution = 2;
        cable->AddFiberTest(NewFiber(QStringLiteral("P01"), ETYPE_POWER_TEST, {power}).Get());
        // A fatal failure in SetUp keeps the test body from running, so no export is tried without
        // an output folder.
        ASSERT_TRUE(out.isValid());
    }
    QString Out(const QString& name) const { return QDir(out.path()).filePath(name); }
    // Hidden files are listed too, so a leftover dot file would also be counted.
    QStringList OutFiles() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    FakeSetupShell shell;
    lossdesk::FormatworksObjects objects;
    // Members are initialized in declaration order, and this one takes its path from the shell's
    // settings, so it must stay below the shell.
    ReportFolder report{shell.Config().ReportPath()};
    QTemporaryDir out;
    ComPtr<ICable> cable;
};

TEST_F(Converter, ChoosesTheFormatByExtension) {
    lossdesk::CConverter converter(shell, objects);
    struct Case {
        const char* name;
        const char* contains;   // in the file written, "" when none is written
    };
    // The mixed case shows that case is ignored, and "a.b.csv" that only the part after the last
    // dot decides.
    const Case cases[] = {
        {"Report.TXT", "Id:\tCable <7>"},
        {"a.b.csv", "Id:,Cable <7>"},
        {"report.Xml", "<CableID>Cable &lt;7&gt;</CableID>"},
        {"report", ""},
        {"report.olts", ""},
    };
    for (const Case& c : cases) {
        const QString path = Out(QString::fromLatin1(c.name));
        // Messages pile up over the loop, so each case is measured against the count just before
        // its own export.
        const size_t messages = shell.shell.messages.size();
        converter.ExportToFile(cable.Get(), path);
        // An empty string has the terminator as its first character, so this is false for the
        // refused names.
        if (*c.contains) {
            EXPECT_NE(ReadBytes(path).find(c.contains), std::string::npos) << c.name;
            EXPECT_EQ(shell.shell.messages.size(), messages) << c.name;
        } else {
            EXPECT_FALSE(QFile::exists(path)) << c.name;
            // Fatal, because back() below needs at least one message.
            ASSERT_EQ(shell.shell.messages.size(), messages + 1) << c.name;
            // Section -1 is the text after the last dot: "report.olts" gives "olts", while
            // "report" has no dot and gives the whole name, which the message then quotes.
            const QString extension = QString::fromLatin1(c.name).section(QLatin1Char('.'), -1);
            EXPECT_EQ(shell.shell.messages.back().text,
                      QStringLiteral("Unknown file format extension: %1!\r\nValid file extensions are: olts, xml, csv, "
                                     "txt, html, htm.")
                          .arg(extension));
            EXPECT_EQ(shell.shell.messages.back().icon, lossdesk::ResultsShell::Icon::Exclamation);
        }
    }
    // Three of the five names are written. The count must come before the bare name below, which
    // adds a fourth file to the same folder.
    EXPECT_EQ(OutFiles().size(), 3);

    // A bare name goes into the current folder.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked. If it cannot be changed, the test stops here rather than write the file elsewhere.
    ASSERT_TRUE(QDir::setCurrent(out.path()));
    converter.ExportToFile(cable.Get(), QStringLiteral("bare.csv"));
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(Out(QStringLiteral("bare.csv"))));
}

TEST_F(Converter, TheXmlReportLeavesOutWhatTheCableHasNothingFor) {
    // Differs from the fake shell's default "en", so finding "fr" in the report proves that the
    // language came from the shell.
    shell.reportLanguage = QStringLiteral("fr");
    lossdesk::CConverter converter(shell, objects);
    converter.ExportToFile(cable.Get(), Out(QStringLiteral("r.xml")));
    const std::string xml = ReadBytes(Out(QStringLiteral("r.xml")));
    EXPECT_NE(xml.find("<PowerSection>"), std::string::npos);
    // The names are searched without a closing bracket, so an empty element or one with attributes
    // would be found as well.
    for (const char* absent : {"BisweepSection", "OrlSection", "InsertionLossSection", "<Thresholds", "xml-stylesheet"})
        EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
    EXPECT_NE(xml.find("<LogoFileName/><ReportTitle>OLTS Report</ReportTitle>"), std::string::npos) << "no logo";
    EXPECT_NE(xml.find("<CopyrightInfo>Copyright (c) QUORVEL</CopyrightInfo>"), std::string::npos);
    EXPECT_NE(xml.find("<LanguageID>fr</LanguageID>"), std::string::npos);
    EXPECT_NE(xml.find("<Length>km</Length><Power>dBm</Power>"), std::string::npos);
    // With threshold rows, the thresholds are in.
    AddThreshold(cable.Get(), 1.31e-6, 0.5, 1e-4, 1e-3);
    // The same converter writes over the same path, so the rows added since the first export must
    // be picked up at export time.
    converter.ExportToFile(cable.Get(), Out(QStringLiteral("r.xml")));
    EXPECT_NE(ReadBytes(Out(QStringLiteral("r.xml"))).find("<ThresholdWavelength>1310</ThresholdWavelength>"), std::string::npos);
}

TEST_F(Converter, TheHtmlReportIsUtf16AndNeedsTheStyleSheet) {
    lossdesk::CConverter converter(shell, objects);
    const QString html = Out(QStringLiteral("r.Htm"));
    // An older file stands at the path first, so the export has to replace it rather than only
    // create one.
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(html).toStdString(), "older report", 0644), 0);
    converter.ExportToFile(cable.Get(), html);
    const std::string bytes = ReadBytes(html);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "replaced by UTF-16 with its byte-order mark";
    const QString decoded = Out(QStringLiteral("decoded.html"));
    // UTF-16 puts a zero byte beside each ASCII character, so a plain byte search would miss the
    // text. The tool takes the byte order from the mark and writes UTF-8 that can be searched.
    ASSERT_EQ(RunTool(ICONV_PATH, {"-f", "UTF-16", "-t", "UTF-8", "-o", decoded.toStdString(), html.toStdString()}), 0);
    EXPECT_NE(ReadBytes(decoded).find("<td>Cable &lt;7&gt;</td>"), std::string::npos) << "the cable's text, escaped";
    EXPECT_NE(ReadBytes(decoded).find("<h2>Power Meter - Power</h2>"), std::string::npos);
    EXPECT_EQ(report.Files(), QStringList{QStringLiteral("OLTS Report.xsl")}) << "the temporary report is removed";

    // Without the style sheet: only the message; nothing written, no temporary file.
    const ReportFolder& bare = report;
    // The style sheet was the folder's only file, so after this any file found there would have
    // come from the refused export.
    ASSERT_TRUE(QFile::remove(report.StyleSheet()));
    const QString other = Out(QStringLiteral("other.html"));
    converter.ExportToFile(cable.Get(), other);
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(bare.Files().isEmpty()) << bare.Files().join(u' ').toStdString();
    // Exactly one also means that the successful export above raised no message.
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_EQ(shell.shell.messages[0].icon, lossdesk::ResultsShell::Icon::Stop);
    EXPECT_EQ(shell.shell.messages[0].text,
              QStringLiteral("Cannot export to HTML file format.\r\n\r\nFile named '%1' does not exist.").arg(bare.StyleSheet()));
}

TEST_F(Converter, FailuresReachTheCaller) {
    lossdesk::CConverter converter(shell, objects);
    // An ordinary file stands where the paths below need a folder, so nothing can be created
    // beneath it, whatever the user's permissions.
    QFile blocker(Out(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The style sheet is still in place, so the HTML case gets past that refusal and fails on its
    // output like the other two.
    for (const char* name : {"file/sub/r.txt", "file/sub/r.xml", "file/sub/r.html"})
        EXPECT_THROW(converter.ExportToFile(cable.Get(), Out(QString::fromLatin1(name))), AppError) << name;
    EXPECT_EQ(report.Files(), QStringList{QStringLiteral("OLTS Report.xsl")}) << "the temporary report is removed";
}

TEST_F(Converter, CopiesTheCableToTheClipboardAsText) {
    // With the Qt clipboard installed, the copied text can be read back through QGuiApplication.
    // The one it replaces is kept and put back at the end, so later tests find it unchanged.
    const auto previous = ui::InstallClipboard(ui::QtClipboard::Create());
    lossdesk::CConverter converter(shell, objects);
    shell.Config().SetResultPowerUnit(Metrand::EUNITS_W);
    converter.CopyToClipboard(cable.Get());
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Cable <7>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("P01"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1Char('\t')));
    ui::InstallClipboard(previous);
}

}  // namespace
