// The report style sheet on XML reports written by hand after the report's documented layout
// (checked against its schema): the HTML our transformation writes is, byte for byte, what
// xsltproc writes from the same files; it is UTF-16 with a byte-order mark that iconv reads;
// texts are escaped (markup typed into a field shows as text); failing values are marked; a
// number that rounds to zero shows without a sign.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AppError.h"
#include "report/ReportHtml.h"
#include "report_support.h"

namespace {

using namespace lossdesktest;

struct Fixture {
    const char* file;
    std::vector<const char*> shown;      // in the decoded HTML
    std::vector<const char*> notShown;
};

const Fixture kFixtures[] = {
    {"info.xml",
     {"<title>Acceptance &lt;Report&gt; &amp; Co</title>", "<img src=\"images/logo_quorvel.gif\"",
      "<td>&lt;b&gt;x&lt;/b&gt;</td>", "<td class=\"label\">Route</td>", "<td>R-7</td>", "Loss<br>(dB/km)",
      "<td>850</td>", "<td class=\"text\">QMB-7740</td>", "© QUORVEL &lt;2024&gt;", "<h2>Job Information</h2>",
      "<h2>Cable Information</h2>", "<h2>System Information</h2>", "<h2>Thresholds</h2>"},
     {"<b>x</b>", "<h2>Bisweep</h2>"}},
    {"bisweep.xml",
     {"<h2>Bisweep</h2>", "<td class=\"id\" rowspan=\"3\">F01</td>", "<td rowspan=\"2\">1310</td>",
      "<td rowspan=\"2\">2.13</td>", "<td class=\"fail\">3.90</td>", "<td>&gt; 60.00</td>", "Offset<br>(dB)",
      "Comment: Re-spliced at &lt;km 3&gt;", "<td class=\"id\">F03</td>", "<td rowspan=\"3\">12.3456</td>"},
     {"<h2>Job Information</h2>"}},
    {"bisweep_noref.xml", {"<h2>Bisweep</h2>", "<td>0.35</td>"}, {"Offset"}},
    {"power.xml", {"<h2>Power Meter - Power</h2>", "Power<br>(dBm)", "<td class=\"fail\">-31.20</td>", "Comment: Dirty connector"}, {}},
    {"il.xml", {"<h2>Power Meter - Loss</h2>", "<td>0.42</td>", "<td class=\"id\">L02</td>"}, {"class=\"fail\""}},
    {"orl.xml", {"<h2>Manual ORL</h2>", "<td class=\"fail\">28.40</td>", "<td>&gt; Invld</td>"}, {}},
    // A number that rounds to zero shows without its sign; others keep theirs.
    {"signs.xml",
     {"<td>0.0000000000</td>", "<td>0.0000000000e+000</td>", "<td>-0.05</td>", "<td>0.00</td>", "<td>-0.0004</td>"},
     {"-0.00<", "-0.0000000000"}},
    {"empty.xml",
     {"<h2>Bisweep</h2>", "<h2>Power Meter - Power</h2>", "<h2>Power Meter - Loss</h2>", "<h2>Manual ORL</h2>",
      "No results.", "No threshold values."},
     {"<img", "<h2>System Information</h2>"}},
};

TEST(ReportStyleSheet, FixturesFollowTheReportsSchema) {
    const QString schema = QDir(QString::fromLocal8Bit(qgetenv("OLTS_SOURCE_DIR")))
                               .filePath(QStringLiteral("formatworks/tests/data/xml-report.rng"));
    for (const Fixture& f : kFixtures)
        EXPECT_EQ(RunTool(XMLLINT_PATH, {"--noout", "--relaxng", schema.toStdString(),
                                         ReportFixture(QString::fromLatin1(f.file)).toStdString()}),
                  0)
            << f.file;
}

TEST(ReportStyleSheet, WritesWhatXsltprocWritesInUtf16) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString sheet = ShippedStyleSheet();
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const QString xml = ReportFixture(QString::fromLatin1(f.file));
        const QString ours = QDir(out.path()).filePath(QStringLiteral("ours.html"));
        const QString theirs = QDir(out.path()).filePath(QStringLiteral("theirs.html"));
        const QString decoded = QDir(out.path()).filePath(QStringLiteral("decoded.html"));
        lossdesk::WriteHtmlReport(sheet, xml, ours);
        ASSERT_EQ(RunTool(XSLTPROC_PATH, {"--nonet", "-o", theirs.toStdString(), sheet.toStdString(), xml.toStdString()}), 0);
        const std::string bytes = ReadBytes(ours);
        EXPECT_EQ(bytes, ReadBytes(theirs));
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        ASSERT_EQ(RunTool(ICONV_PATH, {"-f", "UTF-16", "-t", "UTF-8", "-o", decoded.toStdString(), ours.toStdString()}), 0);
        const std::string text = ReadBytes(decoded);
        EXPECT_NE(text.find("charset=UTF-16"), std::string::npos);
        // The text the document shows is the same decoded our way.
        EXPECT_EQ(lossdesk::HtmlReportText(sheet, xml).toStdString(), text);
        for (const char* s : f.shown) EXPECT_NE(text.find(s), std::string::npos) << s;
        for (const char* s : f.notShown) EXPECT_EQ(text.find(s), std::string::npos) << s;
    }
}

TEST(ReportStyleSheet, AFailedTransformationKeepsTheOldFile) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString html = QDir(out.path()).filePath(QStringLiteral("report.html"));
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(html).toStdString(), "old", 0644), 0);
    const QString broken = QDir(out.path()).filePath(QStringLiteral("broken.xml"));
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(broken).toStdString(), "<?xml version=\"1.0\"?>\n<a>\n<b></a>\n", 0644), 0);
    try {
        lossdesk::WriteHtmlReport(ShippedStyleSheet(), broken, html);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& failure) {
        EXPECT_TRUE(failure.Description.contains(broken + QStringLiteral(":3"))) << failure.Description.toStdString();
    }
    EXPECT_EQ(ReadBytes(html), "old");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

}  // namespace
