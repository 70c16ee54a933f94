// Wavelengths in whole nanometres wherever the program shows or writes them: a results file
// whose wavelengths are the handheld's 32-bit floats of metres, opened in the main window, gives
// the same nanometres in the grids' headers and in every file Save As writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "AppResultsShell.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "frmMain.h"
#include "lossdesk_test_support.h"
#include "program_fixture.h"
#include "report_support.h"
#include "shell_fixtures.h"
#include "ui/flex_grid.h"
#include "uitest/modal.h"
#include "views/ucOLTSResults.h"

namespace {

using com::ComPtr;
using lossdesktest::Record;

// The handheld's usual wavelengths as it keeps them (four lie just below their nanometre:
// 1550 nm is 1549.99998 nm), and two that are not whole: 0.9 nm above one and 0.002 nm below one.
struct Wavelength {
    double metres;
    const char* shown;
};
std::vector<Wavelength> Wavelengths() {
    std::vector<Wavelength> list;
    for (const char* nm : {"850", "1300", "1310", "1490", "1550", "1625", "1650"})
        list.push_back({static_cast<double>(static_cast<float>(std::atof(nm) * 1e-9)), nm});
    list.push_back({1310.9e-9, "1310"});
    list.push_back({1549.998e-9, "1549"});
    std::sort(list.begin(), list.end(), [](const Wavelength& a, const Wavelength& b) { return a.metres < b.metres; });
    return list;
}

// The (fibre, "Wavelength (nm)") pairs of a text export's result tables: the first two fields of
// each row whose first field is one of `ids`.
std::set<std::pair<std::string, std::string>> WavelengthFields(const std::string& text, char separator,
                                                               const std::set<std::string>& ids) {
    std::set<std::pair<std::string, std::string>> pairs;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find(separator);
        if (first == std::string::npos || !ids.count(line.substr(0, first))) continue;
        const std::size_t second = line.find(separator, first + 1);
        pairs.emplace(line.substr(0, first), line.substr(first + 1, second - first - 1));
    }
    return pairs;
}

class WavelengthTexts : public shelltest::ProgramTest {
protected:
    void Start() {
        shelltest::ProgramTest::Start();
        if (HasFatalFailure()) return;
        // The report folder holds the style sheet the HTML export needs.
        const QString folder = context->AppConfig->ReportPath();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!QFile::exists(folder + "/OLTS Report.xsl")) {
            ASSERT_TRUE(QFile::copy(lossdesktest::ShippedStyleSheet(), folder + "/OLTS Report.xsl"));
        }
    }
    // Runs a command that shows the file dialog, types `path` there and accepts it.
    void ThroughFileDialog(const std::function<void()>& command, const QString& path) {
        uitest::WhenModal<QFileDialog>([path](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        command();
        QCoreApplication::processEvents();
    }
    // The wavelength titles of a grid's header: row 0, one per block of columns.
    static std::vector<std::string> Titles(const ui::FlexGrid& grid, std::size_t blocks) {
        std::vector<std::string> titles;
        const int columns = grid.Cols() - 1;
        EXPECT_EQ(columns % static_cast<int>(blocks), 0) << columns;
        const int width = columns / static_cast<int>(blocks);
        for (std::size_t i = 0; i < blocks; ++i)
            titles.push_back(grid.TextMatrix(0, 1 + static_cast<int>(i) * width).toStdString());
        return titles;
    }

};

TEST_F(WavelengthTexts, TheHandheldsFloatsAreTheirWholeNanometresInTheGridsAndEveryExport) {
    // A Bisweep test with a loss record at each wavelength; an ORL and a power test per wavelength
    // (the XML report gives each of those the wavelength of its first record).
    const std::vector<Wavelength> wavelengths = Wavelengths();
    const ComPtr<ICable> cable = lossdesktest::NewCable();
    std::vector<Record> loss;
    std::set<std::string> ids{"B"};
    std::set<std::pair<std::string, std::string>> rows;   // (fibre, wavelength text) of the text exports
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        const Wavelength& w = wavelengths[i];
        Record l{w.metres, EDIR_A_TO_B};
        l.emitted = 1e-3, l.received = 5e-4, l.offset = 1.0, l.loss = true;
        loss.push_back(l);
        Record o{w.metres, EDIR_A_TO_B};
        o.orlTransmitted = 1e-3, o.orlReflected = 1e-7, o.orlParasitic = 1e-9, o.orlOffset = 1.0, o.orl = true;
        o.orlBisweep = false;
        Record p{w.metres, EDIR_A_TO_B};
        p.power = 1e-4, p.resolution = 2, p.hasPower = true;
        const std::string n = std::to_string(i + 1);
        cable->AddFiberTest(lossdesktest::NewFiber(QString::fromStdString("O" + n), ETYPE_ORL_TEST, {o}).Get());
        cable->AddFiberTest(lossdesktest::NewFiber(QString::fromStdString("P" + n), ETYPE_POWER_TEST, {p}).Get());
        for (const std::string& id : {std::string("B"), "O" + n, "P" + n}) {
            ids.insert(id);
            rows.emplace(id, w.shown);
        }
    }
    cable->AddFiberTest(lossdesktest::NewFiber(QStringLiteral("B"), ETYPE_BISWEEP_TEST, loss).Get());
    const QString file = m_home.filePath(QStringLiteral("handheld.olts"));
    lossdesktest::SaveCable(cable.Get(), file);

    Start();
    ThroughFileDialog([&] { window->fbQmbButtons_OnOpen(); }, file);
    ASSERT_EQ(context->WorkFile, file);

    std::vector<std::string> titles;
    for (const Wavelength& w : wavelengths) titles.push_back(std::string(w.shown) + " nm");
    ucOLTSResults& view = *window->ResultsPanel();
    EXPECT_EQ(Titles(view.GridLoss(), wavelengths.size()), titles) << "loss";
    EXPECT_EQ(Titles(view.GridOrl(), wavelengths.size()), titles) << "ORL";
    EXPECT_EQ(Titles(view.GridPower(), wavelengths.size()), titles) << "power";

    // Every file Save As writes: the text exports' tables, the XML report's wavelengths and the
    // HTML made from it.
    std::set<std::string> shown;
    for (const Wavelength& w : wavelengths) shown.insert(w.shown);
    const auto saveAs = [&](const char* name) {
        const QString path = m_home.filePath(QString::fromLatin1(name));
        ThroughFileDialog([&] { EXPECT_TRUE(window->DoSaveFile(true)) << name; }, path);
        return path;
    };
    EXPECT_EQ(WavelengthFields(lossdesktest::ReadBytes(saveAs("export.txt")), '\t', ids), rows) << "text";
    EXPECT_EQ(WavelengthFields(lossdesktest::ReadBytes(saveAs("export.csv")), ',', ids), rows) << "CSV";

    const std::string xml = lossdesktest::ReadBytes(saveAs("export.xml"));
    const std::string html8 = m_home.filePath(QStringLiteral("decoded.html")).toStdString();
    ASSERT_EQ(lossdesktest::RunTool(ICONV_PATH, {"-f", "UTF-16", "-t", "UTF-8", "-o", html8,
                                                 saveAs("export.html").toStdString()}),
              0);
    const std::string html = lossdesktest::ReadBytes(QString::fromStdString(html8));
    std::multiset<std::string> inXml;
    for (std::size_t at = 0; (at = xml.find("<Wavelength>", at)) != std::string::npos;) {
        at += 12;
        inXml.insert(xml.substr(at, xml.find('<', at) - at));
    }
    std::multiset<std::string> expected;
    for (int section = 0; section < 3; ++section)
        for (const Wavelength& w : wavelengths) expected.insert(w.shown);
    EXPECT_EQ(inXml, expected) << "XML: a Bisweep result, an ORL and a power test per wavelength";
    for (const std::string& nm : shown) {
        std::size_t cells = 0;
        for (std::size_t at = 0; (at = html.find(">" + nm + "</td>", at)) != std::string::npos; ++at) ++cells;
        EXPECT_GE(cells, 3u) << "HTML: " << nm << " in each table";
    }
    for (const char* wrong : {">849</td>", ">1624</td>", ">1649</td>"})
        EXPECT_EQ(html.find(wrong), std::string::npos) << wrong;
}

}  // namespace
