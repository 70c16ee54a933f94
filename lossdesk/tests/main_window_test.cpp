// The main window on a real context with the program's results document: the document commands
// with their dialogs and questions, the control state, the rights, dropped files, the keys, the
// hidden measurement tabs and the shut-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "AppError.h"
#include "AppResultsShell.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "XQmbButtons.h"
#include "appstub/app_stub.h"
#include "data/CAppResults.h"
#include "dialogs/frmConfirmDeleteFiber.h"
#include "frmMain.h"
#include "frmMainTabs.h"
#include "report/frmPrint.h"
#include "lossdesk_test_support.h"
#include "report_support.h"
#include "screenshot_support.h"
#include "program_fixture.h"
#include "shell_fixtures.h"
#include "ui/confirm_not_saved.h"
#include "ui/flex_grid_view.h"
#include "ui/help_viewer.h"
#include "ui/power_switch.h"
#include "ui/qt_clipboard.h"
#include "ui/sel_knob.h"
#include "ui/tab_strip.h"
#include "ui/up_down_list.h"
#include "uitest/event_loop.h"
#include "uitest/focus.h"
#include "uitest/modal.h"
#include "uitest/on_screen.h"
#include "views/ucNextFiber.h"
#include "views/ucOLTSResults.h"
#include "setup/frmSetup.h"
#include "setup/ucThresholdManager.h"
#include "views/ucPowermeterInfo.h"
#include "views/ReadingPanel.h"
#include "testsupport/french_locale.h"
#include "testsupport/read_only_mount.h"
#include "testsupport/test_child.h"

namespace {

using com::Bstr;
using com::ComPtr;
using shelltest::ReadFile;
using shelltest::WriteFile;

// A results file read into a new cable.
ComPtr<ICable> CableIn(const QString& path) {
    ComPtr<ICable> cable = lossdesktest::NewCable();
    ComPtr<ITesselBypass> bypass;
    EXPECT_EQ(S_OK, com::CreateInstance(CLSID_TesselBypass, &bypass));
    EXPECT_EQ(S_OK, bypass->ReadData(lossdesk::ToBstr(path).Get(), Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_FALSE));
    return cable;
}

// What a modal window shown during a call was, and what was done with it.
struct Modal {
    QString kind;    // "question", "file", "message", "other"
    QString title;
    QString text;    // a message box's text
    std::string offScreen;   // what of a message box is not on the screen (uitest::OffTheScreen)
};

using Kinds = std::vector<QString>;

class MainWindow : public shelltest::ProgramTest {
protected:
    // A copy of the shipped sample under `name` in the test's folder.
    QString Sample(const QString& name) {
        const QString path = m_home.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(LOSSDESK_SAMPLE_FILE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // The sample with its first fibre (Fiber001) only, in the test's folder.
    QString SingleFibreSample() {
        const QString path = m_home.filePath(QStringLiteral("single.olts"));
        const ComPtr<ICable> cable = CableIn(lossdesktest::SampleCopy());
        LONG count = 0;
        while (cable->get_Count(&count) == S_OK && count > 1) EXPECT_EQ(S_OK, cable->RemoveFiberTest(count));
        lossdesktest::SaveCable(cable.Get(), path);
        return path;
    }

    // A threshold set "Lab" (one wavelength) in the settings' threshold folder; not current.
    QString WriteLabSet() {
        QDir().mkpath(ConfigFolder());
        const ComPtr<ICable> lab = lossdesktest::NewCable();
        ComPtr<IThreshold> threshold;
        lab->get_Threshold(&threshold);
        threshold->put_Title(Bstr(u"Lab").Get());
        lossdesktest::AddThreshold(lab.Get(), 1.31e-6, 0.5, 1e-3, 1e-5);
        const QString path = ConfigFolder() + "/lab.threshold";
        lossdesktest::SaveCable(lab.Get(), path);
        return path;
    }

    lossdesk::CAppResults& Document() { return window->Document(); }
    XQmbButtons& Bar() { return *window->CommandBar(); }
    void Modify() { Document().AddPowerResults(QStringLiteral("added")); }

    // Runs `call`, answering each modal window it shows with the next of `answers` (a file
    // dialog's answer is the name to type, empty to cancel; a question's "save", "dont", "cancel";
    // a message box's "yes", "no" or "ok"); gives what was shown. A modal window beyond the
    // answers is cancelled and recorded.
    std::vector<Modal> Answering(const std::function<void()>& call, std::vector<QString> answers = {},
                                 int filterIndex = 0) {
        std::vector<Modal> shown;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("answered").toBool()) return;
            modal->setProperty("answered", true);
            const QString answer = answers.empty() ? QString() : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            if (auto* question = qobject_cast<ui::ConfirmNotSaved*>(modal)) {
                shown.push_back({QStringLiteral("question"), question->windowTitle(), {}, {}});
                QPushButton* button = answer == "save" ? question->SaveButton()
                                      : answer == "dont" ? question->DontSaveButton()
                                                         : question->CancelButton();
                QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            } else if (auto* file = qobject_cast<QFileDialog*>(modal)) {
                shown.push_back({QStringLiteral("file"), file->windowTitle(), {}, {}});
                if (answer.isEmpty()) {
                    QMetaObject::invokeMethod(file, &QFileDialog::reject, Qt::QueuedConnection);
                    return;
                }
                if (filterIndex > 0) {
                    const QString filter = file->nameFilters().value(filterIndex - 1);
                    file->selectNameFilter(filter);
                    emit file->filterSelected(filter);
                }
                file->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(answer);
                // Queued: accepting may itself ask something, which this watcher answers too.
                QMetaObject::invokeMethod(file, "accept", Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown.push_back({QStringLiteral("message"), box->windowTitle(), box->text(), uitest::OffTheScreen(box)});
                const auto button = answer == "yes" ? QMessageBox::Yes : answer == "no" ? QMessageBox::No : QMessageBox::Ok;
                if (QAbstractButton* b = box->button(button))
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            } else {
                shown.push_back({QStringLiteral("other"), modal->windowTitle(), {}, {}});
                QMetaObject::invokeMethod(modal, &QWidget::close, Qt::QueuedConnection);
            }
        });
        timer.start(10);
        call();
        QCoreApplication::processEvents();
        timer.stop();
        return shown;
    }

    // The shipped style sheet in the settings' report folder, as the program's start puts it.
    void ShipStyleSheet() {
        const QString folder = context->AppConfig->ReportPath();
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString styleSheet = QDir(folder).filePath(QStringLiteral("OLTS Report.xsl"));
        if (!QFile::exists(styleSheet)) { EXPECT_TRUE(QFile::copy(lossdesktest::ShippedStyleSheet(), styleSheet)); }
    }

    // Where a document goes: the results file by Save, an export by Save As and its filter.
    struct SaveTarget {
        const char* what;
        bool saveAs;
        int filter;   // 2 XML, 3 HTML, 4 text, 5 CSV
        QString extension;
    };
    static constexpr int kTargetCount = 5;
    inline static const SaveTarget kSaveTargets[kTargetCount] = {
        {"results file", false, 0, "olts"}, {"XML", true, 2, "xml"}, {"HTML", true, 3, "html"},
        {"text", true, 4, "txt"},           {"CSV", true, 5, "csv"},
    };
    // What a save of `path` that failed for `words` says, in the message box and the event log.
    static std::string WriteFailureText(const QString& path, const QString& words) {
        return ("The file '" + path + "' cannot be written.\r\n\r\n" + words).toStdString();
    }
    // The event log has the failure's line: the file, then the words (its line breaks are blanks).
    bool LoggedWriteFailure(const QString& path, const QString& words) const {
        return events.Contains(("The file '" + path + "' cannot be written.    " + words).toStdString());
    }
    // Saves (or exports) the document as the user does, answering what is shown; the HTML
    // report has the shipped style sheet in the settings' report folder.
    std::vector<Modal> SaveAnswering(const SaveTarget& target, std::vector<QString> answers) {
        if (target.extension == QLatin1String("html")) ShipStyleSheet();
        return Answering(
            [&] {
                if (target.saveAs) window->ResultsPanel()->ToolbarAction(QStringLiteral("SaveAs"))->trigger();
                else window->fbQmbButtons_OnSave();
            },
            std::move(answers), target.filter);
    }

    static std::vector<QString> KindsOf(const std::vector<Modal>& shown) {
        std::vector<QString> kinds;
        for (const Modal& m : shown) kinds.push_back(m.kind);
        return kinds;
    }

    // Chooses a fibre of the open document by a click on its row in the loss grid.
    void ChooseFiber(const QString& fiberId) {
        ucOLTSResults& view = *window->ResultsPanel();
        const ui::FlexGrid& loss = view.GridLoss();
        ui::FlexGridView* grid = view.GridView(ucOLTSResults::OptLoss);
        for (int row = loss.FixedRows(); row < loss.Rows(); ++row) {
            if (loss.TextMatrix(row, 0) != fiberId) continue;
            const QModelIndex cell = grid->model()->index(row, 1);
            static_cast<QAbstractItemView*>(grid)->scrollTo(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        }
        ASSERT_EQ(view.CurrentFiberID(), fiberId);
    }
    // Types over the text of a box of the fibre strip (Ctrl+A, the text); the focus stays there.
    QLineEdit* TypeInStrip(const char* name, const QString& text) {
        QLineEdit* box = window->ResultsPanel()->Box(QString::fromLatin1(name));
        window->Window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Window()));
        box->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        return box;
    }
    // The fibre tests of a results file: identifier and comment.
    static std::map<QString, QString> FibresIn(const QString& path) { return FibresOf(CableIn(path).Get()); }
    static std::map<QString, QString> FibresOf(ICable* cable) {
        std::map<QString, QString> fibres;
        LONG count = 0;
        cable->get_Count(&count);
        for (LONG n = 1; n <= count; ++n) {
            ComPtr<IFiberTest> fiber;
            cable->get_Item(n, &fiber);
            Bstr comment;
            fiber->get_Comment(&comment);
            fibres[lossdesktest::FiberId(fiber.Get())] = lossdesk::ToQString(comment);
        }
        return fibres;
    }
};

TEST_F(MainWindow, ControlStateFollowsTheDocument) {
    // Open, Save, Close, Print, Setup, Help-About-Exit, Start and User Defined, results toolbar.
    struct Row {
        const char* state;
        bool opened, changed;
        bool save, close, print;
    };
    const Row rows[] = {
        {"new, unchanged", false, false, false, false, false},
        {"new, changed", false, true, true, true, true},
        {"opened, unchanged", true, false, false, true, true},
        {"opened, changed", true, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        Start(row.opened ? QStringList{Sample(QStringLiteral("cable.olts"))} : QStringList{});
        if (row.changed) Modify();
        EXPECT_TRUE(Bar().EnableOpen());
        EXPECT_EQ(Bar().EnableSave(), row.save);
        EXPECT_EQ(Bar().EnableClose(), row.close);
        EXPECT_EQ(Bar().EnablePrint(), row.print);
        EXPECT_TRUE(Bar().EnableSetup());
        EXPECT_TRUE(Bar().EnableHelp());
        EXPECT_TRUE(Bar().EnableAbout());
        EXPECT_TRUE(Bar().EnableExit());
        EXPECT_FALSE(Bar().EnableStart());
        EXPECT_FALSE(Bar().EnableUserDefined());
        EXPECT_FALSE(Bar().ShowStart());
        EXPECT_FALSE(Bar().ShowUserDefined());
        EXPECT_EQ(window->ResultsPanel()->ToolbarAction(QStringLiteral("SaveAs"))->isEnabled(), row.close);
        TearDown();
    }
}

TEST_F(MainWindow, TheMeasurementTabsStayHiddenWithTheResultsTabChosen) {
    Start();
    frmMainTabs& tabs = window->MeasurementTabs();
    EXPECT_FALSE(tabs.SSActiveTabsMain->isVisible());
    QTabBar& bar = *tabs.SSActiveTabsMain->TabBar();
    for (const QString& key : frmMainTabs::kTabKeys) {
        const int index = tabs.SSActiveTabsMain->IndexOfKey(key);
        const bool result = key == QLatin1String("RESULT");
        EXPECT_EQ(bar.isTabVisible(index), result) << key.toStdString();
        EXPECT_EQ(bar.isTabEnabled(index), result) << key.toStdString();
    }
    EXPECT_EQ(tabs.SelectedTabKey(), QStringLiteral("RESULT"));
    // The next fibre name reaches the hidden panels.
    EXPECT_EQ(tabs.ucNextFiberBisweep->FiberPrefix(), context->AppConfig->FiberNameStaticPart());
}

TEST_F(MainWindow, TheSourceAndLocatorControlsReact) {
    Start();
    frmMainTabs& tabs = window->MeasurementTabs();
    // The modulation knob shows frequencies in Hz from its third position on.
    const char* const modulation[] = {"Auto", "CW", "270 Hz", "1000 Hz", "2000 Hz"};
    for (int p : {3, 0, 1, 2, 4}) {
        tabs.XSelKnobSourceMod->SetValue(p);
        EXPECT_EQ(tabs.lblSrcModPosition->text(), QString::fromLatin1(modulation[p])) << p;
    }
    // The wavelength shows only while the source is on.
    tabs.XSelKnobSourceWL->SetValue(1);
    EXPECT_EQ(tabs.lblSrcOnOff->text(), QStringLiteral("OFF"));
    tabs.cwbSourcePower->SetValue(true);
    EXPECT_EQ(tabs.lblSrcOnOff->text(), QStringLiteral("1550 nm"));
    EXPECT_FALSE(tabs.picSourceOff->isVisibleTo(tabs.picSource));
    EXPECT_EQ(reading::ForeColor(tabs.lblSrcOnOff), reading::kGreen);
    tabs.XSelKnobSourceWL->SetValue(2);
    EXPECT_EQ(tabs.lblSrcOnOff->text(), QStringLiteral("1625 nm"));
    tabs.cwbVFLPower->SetValue(true);
    EXPECT_EQ(tabs.lblVFLOnOff->text(), QStringLiteral("ON"));

    // Two switches of the colour scheme give back every colour and picture.
    const auto state = [&] {
        QStringList s;
        for (QWidget* w : {tabs.picSource, tabs.picVFL, static_cast<QWidget*>(tabs.picSourceOn),
                           static_cast<QWidget*>(tabs.picVFLOff)})
            s << QString::number(reading::BackColor(w));
        for (QLabel* l : {tabs.lblSrcOnOff, tabs.lblSrcModPosition, tabs.lblVFLOnOff, tabs.lblVFLModPosition})
            s << QString::number(reading::ForeColor(l));
        s << QString::number(tabs.picSourceOn->pixmap().cacheKey());
        return s;
    };
    const QStringList before = state();
    window->SwitchSourceResultWindowColor();
    EXPECT_EQ(reading::BackColor(tabs.picSource), reading::kWhite);
    EXPECT_EQ(reading::ForeColor(tabs.lblSrcOnOff), reading::kDarkBlue);
    // Switched off in the white scheme: light blue.
    tabs.cwbSourcePower->SetValue(false);
    EXPECT_EQ(reading::ForeColor(tabs.lblSrcOnOff), reading::kLightBlue);
    tabs.cwbSourcePower->SetValue(true);
    window->SwitchSourceResultWindowColor();
    QStringList after = state();
    after.removeLast();
    QStringList expected = before;
    expected.removeLast();
    EXPECT_EQ(after, expected);

    // The unit list sets the power meter's display unit: dB 0, dBm 2, W 1.
    for (const auto& [index, unit] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{0, 0}}) {
        tabs.UpDownListUnit->SetListIndex(index);
        EXPECT_EQ(tabs.ucPowermeterInfo1->DisplayUnit, unit) << index;
    }
}

TEST_F(MainWindow, CloseWithEachAnswer) {
    struct Row {
        std::vector<QString> answers;
        bool closed;
        Kinds shown;
    };
    const Row rows[] = {
        {{"cancel"}, false, {"question"}},
        {{"dont"}, true, {"question"}},
        {{"save", m_home.filePath("kept")}, true, {"question", "file"}},
        {{"save", ""}, false, {"question", "file"}},   // the save dialog cancelled
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answers.front().toStdString() + " " + std::to_string(row.answers.size()));
        QFile::remove(m_home.filePath("kept.olts"));
        Start();
        Modify();
        bool closed = false;
        EXPECT_EQ(KindsOf(Answering([&] { closed = window->DoCloseFile(); }, row.answers)), row.shown);
        EXPECT_EQ(closed, row.closed);
        EXPECT_EQ(context->WorkFileModified(), !row.closed);
        EXPECT_EQ(QFile::exists(m_home.filePath("kept.olts")), row.answers.size() == 2 && row.closed);
        if (row.closed) {
            EXPECT_TRUE(context->WorkFile.isEmpty());
            EXPECT_TRUE(context->WorkFileGeneratedName());
            EXPECT_FALSE(Bar().EnableClose());
        }
        TearDown();
    }
}

TEST_F(MainWindow, TheCloseBoxAsksAndMayKeepTheWindow) {
    Start();
    Modify();
    QWidget* w = window->Window();
    EXPECT_EQ(KindsOf(Answering([&] { EXPECT_FALSE(w->close()); }, {"cancel"})), Kinds{"question"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(context->WorkFileModified());
    EXPECT_NE(context->MainForm(), nullptr);
    // Saved through the dialog, the window closes and the program shuts down.
    EXPECT_EQ(KindsOf(Answering([&] { EXPECT_TRUE(w->close()); }, {"save", m_home.filePath("boxed")})),
              (Kinds{"question", "file"}));
    EXPECT_TRUE(QFile::exists(m_home.filePath("boxed.olts")));
    EXPECT_EQ(context->MainForm(), nullptr);
    EXPECT_TRUE(context->AppExit);
}

TEST_F(MainWindow, ExitWithAFailingSaveShowsItAndStays) {
    // Exit and the close box take the same way through the question and the save.
    const struct {
        const char* name;
        std::function<void(frmMain&)> close;
    } ways[] = {
        {"exit.olts", [](frmMain& w) { w.fbQmbButtons_OnExit(); }},
        {"closebox.olts", [](frmMain& w) { EXPECT_FALSE(w.Window()->close()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        events.Clear();
        const QString path = Sample(QString::fromLatin1(way.name));
        Start({path});
        Modify();
        // The file can no longer be written: a folder stands in its place.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
        const std::vector<Modal> shown = Answering([&] { way.close(*window); }, {"save", "ok"});
        ASSERT_EQ(KindsOf(shown), (Kinds{"question", "message"}));
        EXPECT_TRUE(shown[1].title.startsWith(QStringLiteral("Error - "))) << shown[1].title.toStdString();
        EXPECT_FALSE(shown[1].text.isEmpty());
        ASSERT_NE(context->MainForm(), nullptr);
        EXPECT_TRUE(window->Window()->isVisible());
        EXPECT_TRUE(context->WorkFileModified());
        EXPECT_EQ(context->WorkFile, path);
        EXPECT_TRUE(events.Contains("frmMain.Form_QueryUnload"));
        TearDown();
    }
}

// Started for an instrument the settings are not read, and so no threshold set either: the new
// document the close leaves behind still has its file-default set, and the window closes. The
// user has no settings profile yet: none is made, at the start or at the end; a later start
// without an instrument makes it.
TEST_F(MainWindow, StartedWithAnInstrumentAddressTheWindowCloses) {
    const QString profile = ConfigFolder() + "/Lossdesk.XML";
    const struct {
        const char* name;
        std::function<void(frmMain&)> close;
    } ways[] = {
        {"the close box", [](frmMain& w) { EXPECT_TRUE(w.Window()->close()); }},
        {"Exit", [](frmMain& w) { QTest::mouseClick(w.CommandBar()->SideButton(XQmbButtons::Exit), Qt::LeftButton); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        events.Clear();
        Start({QStringLiteral("/URL:x")});
        ASSERT_FALSE(context->Offline);
        EXPECT_FALSE(QFile::exists(profile)) << "made at the start";
        window->Window()->show();
        EXPECT_TRUE(Answering([&] { way.close(*window); }).empty()) << "nothing to ask, nothing failed";
        EXPECT_EQ(context->MainForm(), nullptr);
        EXPECT_TRUE(context->AppExit);
        EXPECT_FALSE(events.Contains("Subscript out of range"));
        EXPECT_FALSE(events.Contains("m_frmMain_QueryUnload"));
        EXPECT_FALSE(QFile::exists(profile)) << "made at the end";
        TearDown();
    }
    Start();
    EXPECT_TRUE(QFile::exists(profile));
}

// Started for an instrument, the program reads no settings and opens no file: its title names no
// file, its status says nothing is under way, and the user's settings profile is left exactly
// as it was, however the program ends.
TEST_F(MainWindow, AnInstrumentsPanelNamesNoFileAndLeavesTheSettingsAsTheyAre) {
    const QString sample = Sample(QStringLiteral("cable.olts"));
    Start();
    ASSERT_EQ(context->AppConfig->SetReportName(QStringLiteral("Acceptance Report")), 0);
    context->AppConfig->SetCableCustom1(QStringLiteral("Duct"));
    EXPECT_TRUE(Answering([&] { EXPECT_TRUE(window->Window()->close()); }).empty());
    const QString profile = ConfigFolder() + "/Lossdesk.XML";
    const QByteArray kept = ReadFile(profile);
    ASSERT_TRUE(kept.contains("Acceptance Report"));
    ASSERT_TRUE(kept.contains("Duct"));
    TearDown();

    Start({QStringLiteral("/URL:192.168.0.7"), sample});
    ASSERT_FALSE(context->Offline);
    EXPECT_EQ(window->Window()->windowTitle(), context->AppTitle) << "no file is named";
    EXPECT_TRUE(context->WorkFile.isEmpty());
    EXPECT_EQ(window->StatusBar()->StateText(), QString()) << "nothing is initialising";
    EXPECT_TRUE(Answering([&] { EXPECT_TRUE(window->Window()->close()); }).empty());
    EXPECT_EQ(ReadFile(profile), kept) << "the profile is left as it was";
    EXPECT_FALSE(events.Contains("could not be saved"));
}

// Once the user has saved or given up the document, a failure of what the close does next is
// logged and the window closes: it never keeps a window the user asked to close.
TEST_F(MainWindow, AFailureAfterTheDocumentWasGivenUpLetsTheWindowClose) {
    Start();
    Modify();
    // Making the new empty document fails: it shows the next fibre name through this hook.
    ProgramResultsShell().showNextFiberName = [] {
        throw AppError(5, QStringLiteral("The next fibre name cannot be shown"), QStringLiteral("test"));
    };
    QWidget* w = window->Window();
    EXPECT_EQ(KindsOf(Answering([&] { EXPECT_TRUE(w->close()); }, {"dont"})), Kinds{"question"})
        << "the failure is logged, not shown";
    EXPECT_EQ(context->MainForm(), nullptr);
    EXPECT_TRUE(context->AppExit);
    EXPECT_TRUE(events.Contains("CAppContext::m_frmMain_QueryUnload"));
    EXPECT_TRUE(events.Contains("The next fibre name cannot be shown"));
}

// A text file typed as the logo is kept in the settings; the report dialog still opens every
// time, also after a restart, names the file once and shows it in the box.
TEST_F(MainWindow, ALogoThatIsNoPictureNeverKeepsTheReportDialogShut) {
    const QString notes = m_home.filePath("notes.txt");
    WriteFile(notes, "not a picture");
    const QString cable = Sample(QStringLiteral("cable.olts"));
    Start({cable});
    uitest::WhenModal<lossdesk::frmPrint>([&](lossdesk::frmPrint* dialog) {
        QLineEdit* logo = dialog->textLogo();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        logo->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return logo->hasFocus(); }, 10000));
        QTest::keyClick(logo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(logo, notes);
        QTest::keyClick(logo, Qt::Key_Tab);
        EXPECT_FALSE(logo->hasFocus());
        QTest::mouseClick(dialog->cmdCancel(), Qt::LeftButton);
    });
    QTest::mouseClick(Bar().SideButton(XQmbButtons::Print), Qt::LeftButton);
    ASSERT_EQ(context->AppConfig->LogoFileName(), notes);

    for (const char* when : {"print again", "after a restart"}) {
        SCOPED_TRACE(when);
        if (QString::fromLatin1(when) == QLatin1String("after a restart")) {
            TearDown();
            Start({cable});
        }
        QStringList named;
        bool opened = false;
        uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
            named << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        uitest::WhenModal<lossdesk::frmPrint>([&](lossdesk::frmPrint* dialog) {
            opened = true;
            EXPECT_EQ(dialog->textLogo()->text(), QStringLiteral("notes.txt")) << "the box shows it, to be changed";
            EXPECT_TRUE(dialog->ImageLogo()->pixmap().isNull());
            QTest::mouseClick(dialog->cmdCancel(), Qt::LeftButton);
        });
        QTest::mouseClick(Bar().SideButton(XQmbButtons::Print), Qt::LeftButton);
        EXPECT_TRUE(opened);
        ASSERT_EQ(named.size(), 1);
        EXPECT_TRUE(named.front().contains(notes)) << named.front().toStdString();
        EXPECT_TRUE(named.front().contains(QStringLiteral("not a picture"))) << named.front().toStdString();
    }
}

// Tab and Shift+Tab go round every control of the window, from the result grid through the
// fibre strip, the command bar and the toolbar to the options and the page tabs; the arrow keys
// move inside the grid.
TEST_F(MainWindow, TabGoesRoundTheWindowAndArrowsMoveInTheGrid) {
    Start({Sample(QStringLiteral("cable.olts"))});
    window->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Window()));
    ucOLTSResults& view = *window->ResultsPanel();
    ChooseFiber(QStringLiteral("Fiber005"));
    ui::FlexGridView* grid = view.GridView(ucOLTSResults::OptLoss);
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(view.CurrentFiberID(), QStringLiteral("Fiber006"));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(view.CurrentFiberID(), QStringLiteral("Fiber005"));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_TRUE(grid->hasFocus()) << "the arrows stay in the grid";

    // Save is disabled: nothing is changed.
    const QStringList round = {QStringLiteral("MSFlexGridLoss"), QStringLiteral("TextFiberID"),
                               QStringLiteral("TextFiberComment"), QStringLiteral("Delete"), QStringLiteral("Open"),
                               QStringLiteral("Close"), QStringLiteral("Setup"), QStringLiteral("Print"),
                               QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("Exit"),
                               QStringLiteral("Save As"), QStringLiteral("Copy All"), QStringLiteral("Data Transfer"),
                               QStringLiteral("Loss"), QStringLiteral("QTabBar")};
    EXPECT_EQ(lossdesktest::FocusRound(true), round);
    QStringList back = round;
    std::reverse(back.begin() + 1, back.end());
    EXPECT_EQ(lossdesktest::FocusRound(false), back);
    EXPECT_EQ(view.CurrentFiberID(), QStringLiteral("Fiber005")) << "Tab chose nothing";
}

// At the window's smallest size the fibre strip still shows a whole identifier in its box, and
// every control of the strip lies inside it, the strip inside its page.
TEST_F(MainWindow, AtTheSmallestSizeTheFibreStripShowsTheWholeIdentifier) {
    Start({Sample(QStringLiteral("cable.olts"))});
    QWidget* w = window->Window();
    w->resize(w->minimumSize());
    ASSERT_EQ(w->size(), QSize(800, 600));
    QCoreApplication::processEvents();
    ucOLTSResults& view = *window->ResultsPanel();
    ChooseFiber(QStringLiteral("Fiber024"));
    QLineEdit* id = view.Box(QStringLiteral("TextFiberID"));
    ASSERT_EQ(id->text(), QStringLiteral("Fiber024"));
    // Shown whole: with the cursor after its last character, the first is still at the left.
    const int text = id->fontMetrics().horizontalAdvance(id->text());
    EXPECT_GT(id->width(), text) << "box " << id->width() << " px, the text " << text << " px";
    id->end(false);
    EXPECT_EQ(id->cursorPositionAt(QPoint(id->contentsRect().left() + 2, id->height() / 2)), 0) << "scrolled";
    QWidget* strip = id->parentWidget();
    for (QWidget* control : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(strip->rect().contains(control->geometry())) << control->objectName().toStdString();
    EXPECT_TRUE(strip->parentWidget()->rect().contains(strip->geometry()));
}

TEST_F(MainWindow, AProfileThatCannotBeSavedAtShutDownIsLoggedAndTheShutDownGoesOn) {
    Start();
    // A regular file where the configuration folder was: no profile can be written, even by root.
    ASSERT_TRUE(QDir(ConfigFolder()).removeRecursively());
    WriteFile(ConfigFolder(), "not a folder");
    QWidget* w = window->Window();
    EXPECT_TRUE(Answering([&] { EXPECT_TRUE(w->close()); }).empty());   // logged, not shown
    EXPECT_TRUE(events.Contains("frmMain.TerminateMain"));
    EXPECT_TRUE(events.Contains("could not be saved"));
    EXPECT_EQ(context->MainForm(), nullptr);
    EXPECT_TRUE(context->AppExit);
    EXPECT_EQ(ReadFile(ConfigFolder()), "not a folder");
}

TEST_F(MainWindow, PlainSaveWritesResultsFiles) {
    // A document with a name of its own is saved beside it as a results file.
    for (const char* name : {"cable", "cable.txt", "Cable.OLTS"}) {
        SCOPED_TRACE(name);
        const QString opened = Sample(QString::fromLatin1(name));
        const QString target = QString::fromLatin1(name) == QLatin1String("Cable.OLTS") ? opened : m_home.filePath("cable.olts");
        if (target != opened) QFile::remove(target);
        Start({opened});
        Modify();
        EXPECT_TRUE(Answering([&] { EXPECT_TRUE(window->DoSaveFile(false)); }).empty());
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_EQ(context->WorkFile, target);
        EXPECT_FALSE(context->WorkFileModified());
        // Unchanged now: Save does nothing and succeeds; Save As still asks.
        EXPECT_TRUE(Answering([&] { EXPECT_TRUE(window->DoSaveFile(false)); }).empty());
        EXPECT_EQ(KindsOf(Answering([&] { EXPECT_FALSE(window->DoSaveFile(true)); })), Kinds{"file"});
        TearDown();
    }
}

TEST_F(MainWindow, ADerivedNameThatExistsIsReplacedOnlyWhenTheUserAgrees) {
    const QString opened = Sample(QStringLiteral("cable.txt"));
    const QString derived = m_home.filePath("cable.olts");
    WriteFile(derived, "old");
    Start({opened});
    Modify();
    // No: the save dialog offers another name; cancelled, nothing is written.
    std::vector<Modal> shown = Answering([&] { EXPECT_FALSE(window->DoSaveFile(false)); }, {"no", ""});
    ASSERT_EQ(KindsOf(shown), (Kinds{"message", "file"}));
    EXPECT_TRUE(shown[0].text.contains("cable.olts"));
    EXPECT_EQ(ReadFile(derived), "old");
    EXPECT_TRUE(context->WorkFileModified());
    // Yes: replaced.
    EXPECT_EQ(KindsOf(Answering([&] { EXPECT_TRUE(window->DoSaveFile(false)); }, {"yes"})), Kinds{"message"});
    EXPECT_NE(ReadFile(derived), "old");
    EXPECT_EQ(context->WorkFile, derived);
}

// Another user's link in a shared folder (open to all, sticky, as /tmp) to root's private file
// or folder: the program, run as root, does not follow it to judge a name. The derived name of a
// save that is their link is no file to ask about (the save then refuses it), and a data folder
// that is their link is no folder for the open dialog to start in.
TEST_F(MainWindow, AnotherUsersLinkIsNeitherAFileToReplaceNorAFolderToOpenIn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    const testsupport::PlantedFolder planted = Planted(".olts");
    const QString shared = QString::fromStdString(planted.SharedFolder());
    const QString opened = shared + "/link.txt";   // the derived name "link.olts" is their link
    ASSERT_TRUE(QFile::copy(QStringLiteral(LOSSDESK_SAMPLE_FILE), opened));
    const QString toFolder = QString::fromStdString(planted.TheirLink("to-private", planted.PrivateFolder()));
    const std::string before = planted.Fingerprint();
    Start({opened});
    Modify();
    const std::vector<Modal> shown = Answering([&] { window->fbQmbButtons_OnSave(); }, {"no", ""});
    ASSERT_EQ(KindsOf(shown), Kinds{"message"});
    EXPECT_TRUE(shown[0].text.contains("no permission")) << shown[0].text.toStdString();
    EXPECT_TRUE(context->WorkFileModified());
    EXPECT_EQ(planted.Fingerprint(), before);

    context->DataPath = toFolder;
    QString startedIn;
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        d->reject();
    });
    window->fbQmbButtons_OnOpen();
    EXPECT_NE(startedIn.toStdString(), toFolder.toStdString());
    EXPECT_FALSE(startedIn.startsWith(QString::fromStdString(planted.PrivateFolder())));
}

TEST_F(MainWindow, TheSaveDialogsNames) {
    // Typed name, Save As or plain Save, filter chosen (0: the first) -> file written, results file?
    struct Row {
        const char* typed;
        bool saveAs;
        int filter;
        const char* written;
        bool resultsFile;
    };
    const Row rows[] = {
        {"report", true, 2, "report.xml", false},
        {"report.csv", true, 2, "report.csv", false},
        {"report.doc", true, 1, "report.doc.olts", true},
        {"report", false, 0, "report.olts", true},
        // A plain Save never merely exports.
        {"report.xml", false, 0, "report.xml.olts", true},
        {"Report.OLTS", false, 0, "Report.OLTS", true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const QDir folder(m_home.filePath(QString::number(++n)));   // one of its own: nothing to replace
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const QString written = folder.filePath(QString::fromLatin1(row.written));
        Start();
        Modify();
        EXPECT_EQ(KindsOf(Answering([&] { EXPECT_TRUE(window->DoSaveFile(row.saveAs)); },
                                  {folder.filePath(QString::fromLatin1(row.typed))}, row.filter)),
                  Kinds{"file"});
        ASSERT_TRUE(QFile::exists(written));
        const QByteArray head = ReadFile(written).left(64);
        if (row.resultsFile) {
            EXPECT_EQ(context->WorkFile, written);
            EXPECT_FALSE(context->WorkFileModified());
        } else {
            EXPECT_TRUE(context->WorkFileModified()) << "an export leaves the document as it was";
            EXPECT_TRUE(context->WorkFile.isEmpty());
        }
        if (QString::fromLatin1(row.written).endsWith(".xml")) {
            EXPECT_TRUE(head.startsWith("<?xml")) << head.constData();
        }
        TearDown();
    }
}

// A name of the longest length a file name may have, typed in the save dialog without an
// extension: the one the program adds makes it too long for the file system, and the message
// names the file and that reason, for the results file and for each export; nothing is written.
TEST_F(MainWindow, ANameTooLongForTheFileSystemIsSaidSo) {
    struct Row {
        const char* what;
        bool saveAs;
        int filter;   // 2 XML, 4 text, 5 CSV
    };
    const Row rows[] = {{"results file", false, 0}, {"XML", true, 2}, {"text", true, 4}, {"CSV", true, 5}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QDir folder(m_home.filePath(QStringLiteral("long%1").arg(++n)));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const QString typed = folder.filePath(QString(255, QLatin1Char('n')));
        Start();
        Modify();
        const std::vector<Modal> shown = Answering(
            [&] {
                if (row.saveAs) window->ResultsPanel()->ToolbarAction(QStringLiteral("SaveAs"))->trigger();
                else window->fbQmbButtons_OnSave();
            },
            {typed, "ok"}, row.filter);
        ASSERT_EQ(KindsOf(shown), (Kinds{"file", "message"}));
        // The box wraps the long name to fit the screen.
        const QString written = typed + (row.saveAs ? QStringLiteral(".") + kSaveTargets[row.filter - 1].extension
                                                    : QStringLiteral(".olts"));
        EXPECT_EQ(QString(shown[1].text).remove(QLatin1Char('\n')).toStdString(),
                  QString::fromStdString(WriteFailureText(written, QStringLiteral("The filename or extension is too long.")))
                      .remove(QLatin1Char('\n'))
                      .toStdString());
        EXPECT_TRUE(folder.entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(context->WorkFileModified());
        TearDown();
    }
}

// A save or an export that cannot be written names the file and says why, in the words Cablecart
// gives the same cause, for the results file and every export, in the message box and in the
// event log; nothing is written and the document stays modified. A folder, a device or a FIFO
// where the file goes is said at once, never offered for replacing. Without root's powers, so
// that a read-only folder or file is one.
TEST_F(MainWindow, ASaveOrExportThatCannotBeWrittenSaysWhy) {
    if (testsupport::RanRestUnprivileged()) return;
    struct Cause {
        const char* what;
        // Puts the cause in place; `folder` is where the name is typed, `written` the file.
        std::function<void(const QDir& folder, const QString& written)> prepare;
        bool asked;   // a file of that name exists: the user is asked first, and agrees
        const char* words;
    };
    const Cause causes[] = {
        {"a folder in the way", [](const QDir&, const QString& written) { ASSERT_TRUE(QDir().mkdir(written)); }, false,
         "A folder of that name is in the way."},
        {"a FIFO in the way",
         [](const QDir&, const QString& written) { ASSERT_EQ(::mkfifo(QFile::encodeName(written).constData(), 0600), 0); },
         false, "Not a regular file"},
        {"a device in the way",
         [](const QDir&, const QString& written) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), written)); }, false,
         "Not a regular file"},
        {"no permission on the folder",
         [](const QDir& folder, const QString&) {
             ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
         },
         false, "There is no permission to write this file or in its folder."},
        {"no permission on the file",
         [](const QDir&, const QString& written) {
             WriteFile(written, "old");
             ASSERT_TRUE(QFile::setPermissions(written, QFile::ReadOwner));
         },
         true, "There is no permission to write this file or in its folder."},
        {"a missing folder",
         [](const QDir& folder, const QString&) { ASSERT_TRUE(QDir(folder.path()).removeRecursively()); }, false,
         "The folder does not exist."},
    };
    int n = 0;
    for (const Cause& cause : causes) {
        for (const SaveTarget& target : kSaveTargets) {
            SCOPED_TRACE(std::string(cause.what) + ", " + target.what);
            const QDir parent(m_home.filePath(QStringLiteral("out%1").arg(++n)));
            const QDir folder(parent.filePath(QStringLiteral("in")));
            ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
            const QString written = folder.filePath(QStringLiteral("report.") + target.extension);
            events.Clear();
            Start();
            Modify();
            cause.prepare(folder, written);
            const auto entries = [&] {
                const auto all = QDir::AllEntries | QDir::Hidden | QDir::System;
                return parent.entryList(all) + folder.entryList(all);
            };
            const QStringList before = entries();
            // The name typed without its extension: the program adds it, and asks before it
            // replaces a file that has the name.
            std::vector<QString> answers{folder.filePath(QStringLiteral("report"))};
            if (cause.asked) answers.push_back("yes");
            answers.push_back("ok");
            const std::vector<Modal> shown = SaveAnswering(target, answers);
            const QStringList after = entries();
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            ASSERT_EQ(KindsOf(shown), cause.asked ? (Kinds{"file", "message", "message"}) : (Kinds{"file", "message"}));
            EXPECT_EQ(shown.back().text.toStdString(), WriteFailureText(written, QString::fromLatin1(cause.words)));
            EXPECT_TRUE(LoggedWriteFailure(written, QString::fromLatin1(cause.words))) << "the event log names it";
            EXPECT_EQ(after, before) << "nothing is written";
            if (cause.asked) { EXPECT_EQ(ReadFile(written), "old"); }
            EXPECT_TRUE(context->WorkFileModified());
            TearDown();
        }
    }
}

// A device or a FIFO chosen in the file dialog with its whole name is not offered for replacing
// by the dialog either: the save names it and says what is there.
TEST_F(MainWindow, ADeviceOrFifoChosenInTheDialogIsNeverOfferedForReplacing) {
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
    } kinds[] = {
        {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"device", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path)); }},
    };
    int n = 0;
    for (const auto& kind : kinds) {
        for (const SaveTarget& target : {kSaveTargets[0], kSaveTargets[4]}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + target.what);
            const QDir folder(m_home.filePath(QStringLiteral("chosen%1").arg(++n)));
            ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
            const QString written = folder.filePath(QStringLiteral("report.") + target.extension);
            kind.make(written);
            events.Clear();
            Start();
            Modify();
            // Were the user asked to replace it, the answer would be Yes (and the test goes on).
            const std::vector<Modal> shown = SaveAnswering(target, {written, "yes", "ok"});
            ASSERT_EQ(KindsOf(shown), (Kinds{"file", "message"})) << "no question before the failure";
            EXPECT_EQ(shown[1].text.toStdString(), WriteFailureText(written, QStringLiteral("Not a regular file")));
            EXPECT_TRUE(LoggedWriteFailure(written, QStringLiteral("Not a regular file")));
            EXPECT_TRUE(context->WorkFileModified());
            TearDown();
        }
    }
}

// The same on a read-only file system (a tmpfs mounted read-only; root, as CI runs, may mount one).
TEST_F(MainWindow, ASaveOrExportOnAReadOnlyFileSystemSaysSo) {
    {
        const QTemporaryDir probe;
        const testsupport::ReadOnlyMount readOnly(probe.path().toStdString());
        if (!readOnly.Mounted()) GTEST_SKIP() << "no read-only file system can be mounted here: " << readOnly.Error();
    }
    int n = 0;
    for (const SaveTarget& target : kSaveTargets) {
        SCOPED_TRACE(target.what);
        const QDir folder(m_home.filePath(QStringLiteral("ro%1").arg(++n)));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const testsupport::ReadOnlyMount readOnly(folder.path().toStdString());
        ASSERT_TRUE(readOnly.Mounted()) << readOnly.Error();
        events.Clear();
        Start();
        Modify();
        const std::vector<Modal> shown = SaveAnswering(target, {folder.filePath(QStringLiteral("report")), "ok"});
        ASSERT_FALSE(shown.empty());
        const QString words = QStringLiteral("The folder is on a read-only file system.");
        const QString written = folder.filePath(QStringLiteral("report.") + target.extension);
        EXPECT_EQ(shown.back().text.toStdString(), WriteFailureText(written, words));
        EXPECT_TRUE(LoggedWriteFailure(written, words));
        EXPECT_TRUE(context->WorkFileModified());
        TearDown();
    }
}

// Messages that name a file of 243 bytes (a legal name) fit the screen: the name is wrapped,
// whole, and every button is on the screen.
TEST_F(MainWindow, MessagesNamingALongFileFitTheScreen) {
    const QString base(238, QLatin1Char('W'));
    const QString opened = Sample(base + ".txt");
    const QString derived = m_home.filePath(base + ".olts");
    ASSERT_EQ(QFileInfo(derived).fileName().toUtf8().size(), 243);
    WriteFile(derived, "old");
    Start({opened});
    Modify();
    // Save asks before it replaces the results file of the same name.
    const std::vector<Modal> shown = Answering([&] { EXPECT_FALSE(window->DoSaveFile(false)); }, {"no", ""});
    ASSERT_EQ(KindsOf(shown), (Kinds{"message", "file"}));
    EXPECT_EQ(shown[0].offScreen, "");
    EXPECT_TRUE(QString(shown[0].text).remove('\n').contains(QFileInfo(derived).fileName()));
    EXPECT_EQ(ReadFile(derived), "old");
}

// The file dialogs' accept button says what the dialog does, after the translator has been over
// the dialog's texts.
TEST_F(MainWindow, TheFileDialogsAcceptButtonSaysWhatItDoes) {
    Start();
    Modify();
    QStringList accepts;
    const auto noteAndCancel = [&] {
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            auto* buttons = d->findChild<QDialogButtonBox*>();
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accepts.push_back(b->text());
            d->reject();
        });
    };
    noteAndCancel();
    EXPECT_FALSE(window->DoSaveFile(false));
    noteAndCancel();
    EXPECT_FALSE(window->DoSaveFile(true));
    noteAndCancel();
    window->DoOpenFile();
    EXPECT_EQ(accepts.join(u',').toStdString(), "&Save,&Save,&Open") << "Save, Save As, Open";
}

TEST_F(MainWindow, OpenAsksAboutChangesFirst) {
    const QString second = Sample(QStringLiteral("second.olts"));
    Start();
    Modify();
    // Cancelled question: nothing is opened.
    EXPECT_EQ(KindsOf(Answering([&] { window->ProcessOpenFile(second); }, {"cancel"})), Kinds{"question"});
    EXPECT_TRUE(context->WorkFile.isEmpty());
    EXPECT_TRUE(context->WorkFileModified());
    EXPECT_EQ(KindsOf(Answering([&] { window->ProcessOpenFile(second); }, {"dont"})), Kinds{"question"});
    EXPECT_EQ(context->WorkFile, second);
    EXPECT_EQ(context->DataPath, m_home.path());
    EXPECT_FALSE(context->WorkFileModified());
    EXPECT_EQ(window->Window()->windowTitle(), context->AppTitle + " (second.olts)");
    // The Open command asks for the file in the data folder.
    const QString third = Sample(QStringLiteral("third.olts"));
    EXPECT_EQ(KindsOf(Answering([&] { window->fbQmbButtons_OnOpen(); }, {third})), Kinds{"file"});
    EXPECT_EQ(context->WorkFile, third);
}

// A file named on the command line that cannot be opened gets the message the Open command
// gives it, in the message box and in the event log, and a new document instead: the title names
// no file. Without root's powers, so that an unreadable file is one.
TEST_F(MainWindow, AMissingCommandLineFileGivesANewDocument) {
    if (testsupport::RanRestUnprivileged()) return;
    struct Row {
        const char* what;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const Row rows[] = {
        {"missing", [](const QString&) {}, "The file does not exist."},
        {"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "Not a regular file"},
        {"a device", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path)); },
         "Not a regular file"},
        {"unreadable",
         [](const QString& path) {
             WriteFile(path, ReadFile(QStringLiteral(LOSSDESK_SAMPLE_FILE)));
             ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
         },
         "There is no permission to read this file or to reach it."},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, "It is a folder, not a file."},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = m_home.filePath(QStringLiteral("named%1.olts").arg(++n));
        row.make(path);
        events.Clear();
        const std::vector<Modal> shown = Answering([&] { Start({path}); }, {"ok"});
        ASSERT_EQ(KindsOf(shown), Kinds{"message"});
        const std::string message = "The file '" + path.toStdString() + "' cannot be read.\r\n\r\n" + row.reason;
        EXPECT_EQ(shown[0].text.toStdString(), message);
        EXPECT_TRUE(shown[0].title.startsWith(QStringLiteral("Error - "))) << shown[0].title.toStdString();
        EXPECT_TRUE(events.Contains("The file '" + path.toStdString() + "' cannot be read.    " + row.reason));
        EXPECT_TRUE(context->WorkFile.isEmpty());
        EXPECT_TRUE(context->WorkFileGeneratedName());
        EXPECT_FALSE(context->WorkFileModified());
        EXPECT_EQ(window->Window()->windowTitle(), context->AppTitle);
        // Opened again (as a dropped file is), it is said the same way.
        const std::vector<Modal> dropped = Answering([&] { window->ProcessOpenFile(path); }, {"ok"});
        ASSERT_EQ(KindsOf(dropped), Kinds{"message"});
        EXPECT_EQ(dropped[0].text.toStdString(), message);
        TearDown();
    }
}

// Under a French system locale (the toolkit takes the user's at start) with the program's English
// interface: why a file named on the command line cannot be read, and why a save or an export
// cannot be written, reach the box and the event log in the interface's words, never in the
// system's French.
TEST_F(MainWindow, AFileFailureIsSaidInTheInterfacesLanguageWhateverTheSystemLocale) {
    testsupport::FrenchLocale french;
    ASSERT_TRUE(french.InForce());
    const struct {
        const char* what;
        const char* name;   // in the test's folder
        std::function<void(const QString& path)> make;
        const char* words;
    } named[] = {
        {"a missing file", "missing.olts", [](const QString&) {}, "The file does not exist."},
        {"a folder", "folder.olts", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); },
         "It is a folder, not a file."},
        {"a path through a file", "plain/inside.olts",
         [](const QString& path) { WriteFile(QFileInfo(path).path(), "not a folder"); },
         "A part of the path is not a folder."},
    };
    for (const auto& row : named) {
        SCOPED_TRACE(row.what);
        const QString path = m_home.filePath(QString::fromLatin1(row.name));
        row.make(path);
        events.Clear();
        const std::vector<Modal> shown = Answering([&] { Start({path}); }, {"ok"});
        ASSERT_EQ(KindsOf(shown), Kinds{"message"});
        EXPECT_EQ(shown[0].text.toStdString(), "The file '" + path.toStdString() + "' cannot be read.\r\n\r\n" + row.words);
        EXPECT_TRUE(events.Contains("The file '" + path.toStdString() + "' cannot be read.    " + row.words));
        TearDown();
    }
    // A save and an export into a folder that is gone meanwhile.
    int n = 0;
    for (const SaveTarget& target : {kSaveTargets[0], kSaveTargets[3]}) {
        SCOPED_TRACE(target.what);
        const QDir folder(m_home.filePath(QStringLiteral("gone%1").arg(++n)));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        events.Clear();
        Start();
        Modify();
        ASSERT_TRUE(QDir(folder.path()).removeRecursively());
        const std::vector<Modal> shown = SaveAnswering(target, {folder.filePath(QStringLiteral("report")), "ok"});
        ASSERT_EQ(KindsOf(shown), (Kinds{"file", "message"}));
        const QString written = folder.filePath(QStringLiteral("report.") + target.extension);
        const QString words = QStringLiteral("The folder does not exist.");
        EXPECT_EQ(shown[1].text.toStdString(), WriteFailureText(written, words));
        EXPECT_TRUE(LoggedWriteFailure(written, words));
        TearDown();
    }
}

// A legacy file that cannot be read, chosen with Open: the message names the file and says that
// it cannot be read and why, as the message of a damaged results file does; a new document is
// left instead.
TEST_F(MainWindow, ALegacyFileThatCannotBeReadIsNamedInTheMessage) {
    std::mt19937 generator(38);
    QByteArray random(3000, '\0');
    for (char& b : random) b = static_cast<char>(generator());
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"legacy.dat", random},
        {"empty.dat", QByteArray()},
        {"results.dat", ReadFile(QStringLiteral(LOSSDESK_SAMPLE_FILE))},   // a results file so named
    };
    Start();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = m_home.filePath(QString::fromLatin1(file.name));
        WriteFile(path, file.bytes);
        const std::vector<Modal> shown = Answering(
            [&] { QTest::mouseClick(Bar().SideButton(XQmbButtons::Open), Qt::LeftButton); }, {path, "ok"}, 2);
        ASSERT_EQ(KindsOf(shown), (Kinds{"file", "message"}));
        EXPECT_EQ(shown[1].text.toStdString(),
                  "The file '" + path.toStdString() + "' cannot be read: it is damaged, or it is not a legacy results file.");
        EXPECT_TRUE(context->WorkFile.isEmpty()) << "a new document instead";
        EXPECT_TRUE(context->WorkFileGeneratedName());
    }
}

TEST_F(MainWindow, ADropOfThreeFilesOpensTheFirst) {
    const QList<QUrl> urls = {QUrl::fromLocalFile(Sample("a.olts")), QUrl::fromLocalFile(Sample("b.olts")),
                              QUrl::fromLocalFile(Sample("c.olts"))};
    Start();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->Window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(Answering([&] { QApplication::sendEvent(window->Window(), &drop); }).empty());
    EXPECT_EQ(context->WorkFile, m_home.filePath("a.olts"));
    LONG count = 0;
    Document().GetCable()->get_Count(&count);
    EXPECT_EQ(count, 24);
}

TEST_F(MainWindow, KeysRunTheirCommandsOnlyWithCtrlAlone) {
    Start();
    Modify();
    QWidget* focus = window->ResultsPanel();
    const auto release = [&](int key, Qt::KeyboardModifiers modifiers) {
        return KindsOf(Answering([&] {
            QKeyEvent event(QEvent::KeyRelease, key, modifiers);
            QApplication::sendEvent(focus, &event);
        }));
    };
    EXPECT_EQ(release(Qt::Key_S, Qt::ControlModifier), Kinds{"file"});   // Save, through its dialog
    EXPECT_EQ(release(Qt::Key_O, Qt::ControlModifier), Kinds{"file"});   // Open (cancelled)
    EXPECT_EQ(release(Qt::Key_P, Qt::ControlModifier), Kinds{"other"});  // the report window
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_S, Qt::ControlModifier | Qt::AltModifier}, std::pair{Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
          std::pair{Qt::Key_P, Qt::KeyboardModifiers(Qt::AltModifier)}, std::pair{Qt::Key_C, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_A, Qt::KeyboardModifiers(Qt::ControlModifier)}, std::pair{Qt::Key_V, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_S, Qt::KeyboardModifiers(Qt::NoModifier)}})
        EXPECT_TRUE(release(key, modifiers).empty()) << key << " " << modifiers;
}

TEST_F(MainWindow, WithoutRightsSetupAndExitAreRefusedButTheSessionStillEnds) {
    const QString rights = m_home.filePath("rights");
    WriteFile(rights, "AccessLevel=1\nExitAllowed=false\nSetupAllowed=false\n");
    ASSERT_EQ(::chmod(rights.toLocal8Bit().constData(), 0644), 0);
    Start({}, appstub::RightsSource{rights.toStdString(), ::geteuid()});
    Modify();
    EXPECT_FALSE(Bar().EnableExit());
    EXPECT_FALSE(Bar().EnableSetup());
    EXPECT_TRUE(Bar().EnableOpen());
    QWidget* w = window->Window();
    // Refused without a question: the close box, Exit, Setup.
    EXPECT_TRUE(Answering([&] { EXPECT_FALSE(w->close()); }).empty());
    EXPECT_TRUE(Answering([&] { window->fbQmbButtons_OnExit(); }).empty());
    EXPECT_TRUE(Answering([&] { window->fbQmbButtons_OnSetup(); }).empty());
    EXPECT_TRUE(w->isVisible());
    // The stub may close, and the session's end does, without asking about the changes.
    appstub::EndSessionAnswer answer;
    answer.Answer = false;
    context->AppStub_QueryEndSession(answer);
    EXPECT_TRUE(answer.Answer);
    EXPECT_TRUE(Answering([&] { context->SessionEnding(); }).empty());
    EXPECT_EQ(context->MainForm(), nullptr);
}

TEST_F(MainWindow, WithRightsSetupOpensTheSettings) {
    Start();
    EXPECT_EQ(KindsOf(Answering([&] { window->fbQmbButtons_OnSetup(); })), Kinds{"other"});
    EXPECT_EQ(KindsOf(Answering([&] { window->fbQmbButtons_OnAbout(); })), Kinds{"other"});
}

TEST_F(MainWindow, ShutDownWritesTheProfileOnceAndIsIdempotent) {
    Start();
    const QString profile = ConfigFolder() + "/Lossdesk.XML";
    QFile::remove(profile);
    QWidget* w = window->Window();
    EXPECT_TRUE(Answering([&] { EXPECT_TRUE(w->close()); }).empty());   // nothing changed: no question
    EXPECT_TRUE(QString::fromUtf8(ReadFile(profile)).contains("<SNNoSerialNumber>"));
    EXPECT_EQ(context->MainForm(), nullptr);
    ASSERT_TRUE(QFile::remove(profile));
    context->TerminateApplication();   // again: nothing left to do, nothing written
    EXPECT_FALSE(QFile::exists(profile));
}

TEST_F(MainWindow, EveryCommandThatLeavesTheDocumentTakesWhatIsTypedInTheFibreStrip) {
    // Typed in the strip, the focus still in the box: the command that closes, saves, prints or
    // leaves the document stores it first, so that the question is asked and the file has it. An
    // edit of each kind for each way: a comment (the focus going to a dialog stores a comment,
    // not an identifier), a new identifier.
    const QString other = Sample(QStringLiteral("other.olts"));
    struct Row {
        const char* way;
        bool comment;   // else a new identifier
        std::function<void(frmMain&, QLineEdit*)> run;
        std::vector<QString> answers;
        Kinds shown;
        const char* saved;   // the file that has the edit; none: the document has it
    };
    const auto key = [](Qt::Key k) {
        return [k](frmMain&, QLineEdit* box) { QTest::keyClick(box, k, Qt::ControlModifier); };
    };
    const Row rows[] = {
        {"close box", true, [](frmMain& w, QLineEdit*) { w.Window()->close(); }, {"save"}, {"question"}, "cable.olts"},
        {"Exit", false, [](frmMain& w, QLineEdit*) { w.CommandBar()->SideButton(XQmbButtons::Exit)->click(); },
         {"save"}, {"question"}, "cable.olts"},
        {"Close", true, [](frmMain& w, QLineEdit*) { w.CommandBar()->SideButton(XQmbButtons::Close)->click(); },
         {"save"}, {"question"}, "cable.olts"},
        {"a dropped file", true, [&](frmMain& w, QLineEdit*) { w.ProcessOpenFile(other); }, {"save"}, {"question"},
         "cable.olts"},
        {"Open", false, [](frmMain& w, QLineEdit*) { w.CommandBar()->SideButton(XQmbButtons::Open)->click(); },
         {other, "save"}, {"file", "question"}, "cable.olts"},
        {"Ctrl+S", true, key(Qt::Key_S), {}, {}, "cable.olts"},
        {"Save As", false,
         [](frmMain& w, QLineEdit*) { w.ResultsPanel()->ToolbarAction(QStringLiteral("SaveAs"))->trigger(); },
         {m_home.filePath("as")}, {"file"}, "as.olts"},
        {"Ctrl+P", false, key(Qt::Key_P), {}, {"other"}, nullptr},
    };
    const QString comment = QStringLiteral("Bent at the patch panel");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        QFile::remove(m_home.filePath("as.olts"));
        Start({Sample(QStringLiteral("cable.olts"))});
        ChooseFiber(QStringLiteral("Fiber010"));
        QLineEdit* box = row.comment ? TypeInStrip("TextFiberComment", comment) : TypeInStrip("TextFiberID", "Fiber010a");
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(KindsOf(Answering([&] { row.run(*window, box); }, row.answers)), row.shown);
        std::map<QString, QString> fibres;
        if (row.saved) {
            fibres = FibresIn(m_home.filePath(QString::fromLatin1(row.saved)));
        } else {
            fibres = FibresOf(Document().GetCable().Get());
            EXPECT_TRUE(context->WorkFileModified());
        }
        EXPECT_EQ(fibres.size(), 24u);
        if (row.comment) {
            EXPECT_EQ(fibres[QStringLiteral("Fiber010")], comment);
        } else {
            EXPECT_EQ(fibres.count(QStringLiteral("Fiber010")), 0u);
            EXPECT_EQ(fibres.count(QStringLiteral("Fiber010a")), 1u);
        }
        TearDown();
    }
}

TEST_F(MainWindow, ARefusedFibreIdentifierStopsTheCommandWithItsMessage) {
    const struct {
        const char* way;
        std::function<void(frmMain&, QLineEdit*)> run;
    } ways[] = {
        {"close box", [](frmMain& w, QLineEdit*) { EXPECT_FALSE(w.Window()->close()); }},
        {"Open", [](frmMain& w, QLineEdit*) { w.CommandBar()->SideButton(XQmbButtons::Open)->click(); }},
        {"Ctrl+S", [](frmMain&, QLineEdit* box) { QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier); }},
        {"Save As", [](frmMain& w, QLineEdit*) { w.ResultsPanel()->ToolbarAction(QStringLiteral("SaveAs"))->trigger(); }},
        {"Ctrl+P", [](frmMain&, QLineEdit* box) { QTest::keyClick(box, Qt::Key_P, Qt::ControlModifier); }},
        {"Setup", [](frmMain& w, QLineEdit*) { w.CommandBar()->SideButton(XQmbButtons::Setup)->click(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const QString path = Sample(QStringLiteral("cable.olts"));
        const QByteArray bytes = ReadFile(path);
        Start({path});
        ChooseFiber(QStringLiteral("Fiber010"));
        QLineEdit* box = TypeInStrip("TextFiberID", QStringLiteral("Fiber011"));
        const std::vector<Modal> shown = Answering([&] { way.run(*window, box); });
        ASSERT_EQ(KindsOf(shown), Kinds{"message"});
        EXPECT_EQ(shown[0].text, QStringLiteral("Fiber ID 'Fiber011' already exists!"));
        EXPECT_TRUE(window->Window()->isVisible());
        EXPECT_EQ(context->WorkFile, path);
        EXPECT_TRUE(context->WorkFileModified()) << "typed in, not stored";
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(window->ResultsPanel()->CurrentFiberID(), QStringLiteral("Fiber010"));
        EXPECT_EQ(box->text(), QStringLiteral("Fiber011"));
        EXPECT_EQ(window->Window()->focusWidget(), box) << "the focus stays in the box";
        // Esc: the identifier back, and the document unchanged as it was.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(box->text(), QStringLiteral("Fiber010"));
        EXPECT_FALSE(context->WorkFileModified());
        TearDown();
    }
}

// With no fibre to show (the last one deleted, or the document closed) the fibre strip is
// disabled and empty: identifier, comment, length and the fibre's test date.
TEST_F(MainWindow, AStripWithNoFibreShowsNoDate) {
    const QString single = SingleFibreSample();
    const struct {
        const char* what;
        QString path;
        std::function<void()> act;
    } rows[] = {
        {"Delete of the last fibre", single,
         [&] {
             uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>(
                 [](lossdesk::frmConfirmDeleteFiber* question) { question->YesButton()->click(); });
             QTest::mouseClick(window->ResultsPanel()->DeleteButton(), Qt::LeftButton);
             ASSERT_TRUE(FibresOf(Document().GetCable().Get()).empty());
         }},
        {"Close", Sample(QStringLiteral("cable.olts")),
         [&] {
             QTest::mouseClick(Bar().SideButton(XQmbButtons::Close), Qt::LeftButton);
             ASSERT_TRUE(context->WorkFile.isEmpty());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Start({row.path});
        window->Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Window()));
        ucOLTSResults& view = *window->ResultsPanel();
        ChooseFiber(QStringLiteral("Fiber001"));
        QLabel* date = view.Label(QStringLiteral("lblFiberDate"));
        ASSERT_FALSE(date->text().isEmpty()) << "the fibre's test date is shown";
        row.act();
        for (const char* name : {"TextFiberID", "TextFiberComment", "TextFiberLength"}) {
            EXPECT_FALSE(view.Box(QString::fromLatin1(name))->isEnabled()) << name;
            EXPECT_EQ(view.Box(QString::fromLatin1(name))->text(), QString()) << name;
        }
        EXPECT_FALSE(view.DeleteButton()->isEnabled());
        EXPECT_EQ(date->text().toStdString(), "");
        TearDown();
    }
}

// The threshold set of a results file: its title, then per wavelength its wavelength, loss, ORL
// and power.
std::pair<QString, std::vector<double>> ThresholdIn(const QString& path) {
    ComPtr<IThreshold> threshold;
    CableIn(path)->get_Threshold(&threshold);
    Bstr title;
    threshold->get_Title(&title);
    std::vector<double> values;
    LONG count = 0;
    threshold->get_Count(&count);
    for (LONG n = 1; n <= count; ++n) {
        ComPtr<IThresholdValues> item;
        threshold->get_Item(n, &item);
        double v[4] = {};
        item->get_Wavelength(&v[0]);
        item->get_InsertionLoss(&v[1]);
        item->get_Orl(&v[2]);
        item->get_Power(&v[3]);
        values.insert(values.end(), std::begin(v), std::end(v));
    }
    return {lossdesk::ToQString(title), values};
}

TEST_F(MainWindow, SaveKeepsTheFilesThresholdSetUnlessTheUserChoosesOneOnTheCablePage) {
    // A new user's settings: no current set, one set of their own ("Lab") in the threshold folder.
    WriteLabSet();
    const auto shipped = ThresholdIn(lossdesktest::SampleCopy());
    ASSERT_EQ(shipped.first, QStringLiteral("Campus acceptance"));
    ASSERT_FALSE(shipped.second.empty());
    const auto lab = ThresholdIn(ConfigFolder() + "/lab.threshold");
    // The keys pressed in the Cable page's list (<None>, <Result Default>, Lab), and the set the
    // saved file then holds.
    const struct {
        const char* what;
        std::vector<Qt::Key> keys;
        int listed;   // the list's entry afterwards
        std::pair<QString, std::vector<double>> saved;
    } rows[] = {
        {"no choice", {}, 1, shipped},
        {"<None> chosen", {Qt::Key_Down, Qt::Key_Home}, 0, {QString(), {}}},
        {"another set chosen", {Qt::Key_End}, 2, lab},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = Sample(QStringLiteral("cable.olts"));
        Start({path});
        ucOLTSResults& view = *window->ResultsPanel();
        window->Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Window()));
        QTest::mouseClick(view.OptionButton(ucOLTSResults::OptCable), Qt::LeftButton);
        QComboBox* list = view.ComboThreshold();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 10000));
        // No current set in the settings: the file's own set is the one shown.
        EXPECT_EQ(list->currentText(), QStringLiteral("<Campus acceptance>"));
        ASSERT_EQ(list->count(), 3);
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 10000));
        for (const Qt::Key key : row.keys) QTest::keyClick(list, key);
        // One character more in Cable ID, then Ctrl+S.
        QLineEdit* cableId = view.Box(QStringLiteral("TextCableID"));
        const QString id = cableId->text();
        cableId->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cableId->hasFocus(); }, 10000));
        QTest::keyClick(cableId, Qt::Key_End);
        QTest::keyClick(cableId, Qt::Key_X);
        EXPECT_TRUE(Answering([&] { QTest::keyClick(cableId, Qt::Key_S, Qt::ControlModifier); }).empty());
        EXPECT_FALSE(context->WorkFileModified());
        ComPtr<ICableInformation> info;
        CableIn(path)->get_CableInformation(&info);
        Bstr savedId;
        info->get_CableId(&savedId);
        EXPECT_EQ(lossdesk::ToQString(savedId), id + QStringLiteral("x"));
        EXPECT_EQ(ThresholdIn(path), row.saved);
        // The list still shows the set the grids are judged by.
        EXPECT_EQ(list->currentIndex(), row.listed);
        TearDown();
    }
}

TEST_F(MainWindow, TheSettingsDialogChangesTheSavedSetOnlyWhenTheCurrentSetChanges) {
    WriteLabSet();
    // The set the saved file holds: the file's own, or Lab as the dialog left its file.
    const QString shipped = lossdesktest::SampleCopy();
    const QString lab = ConfigFolder() + "/lab.threshold";
    const struct {
        const char* what;
        std::function<void(lossdesk::frmSetup&)> edit;
        QString savedFrom;
    } rows[] = {
        // The grids are drawn again with the same set: the file keeps its own.
        {"another distance unit", [](lossdesk::frmSetup& d) { d.optFoot()->click(); }, shipped},
        {"Lab made the current set",
         [](lossdesk::frmSetup& d) {
             QTabWidget* tabs = d.SSActiveTabsSetup();
             const int page = d.TabIndex(QStringLiteral("Threshold"));
             QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(page).center());
             QTreeWidget* sets = d.ThresholdManager()->ListViewCollThreshold();
             QTreeWidgetItem* row = sets->findItems(QStringLiteral("Lab"), Qt::MatchExactly).value(0);
             ASSERT_NE(row, nullptr);
             QTest::mouseClick(sets->viewport(), Qt::LeftButton, {}, sets->visualItemRect(row).center());
             d.ThresholdManager()->optSetCurrent()->click();
         },
         lab},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = Sample(QStringLiteral("cable.olts"));
        Start({path});
        bool edited = false;
        uitest::WhenModal<lossdesk::frmSetup>([&](lossdesk::frmSetup* dialog) {
            row.edit(*dialog);
            dialog->cmdOK()->click();
            edited = true;
        });
        Bar().SideButton(XQmbButtons::Setup)->click();
        ASSERT_TRUE(edited);
        // A comment, then Save.
        ChooseFiber(QStringLiteral("Fiber002"));
        QLineEdit* box = TypeInStrip("TextFiberComment", QStringLiteral("checked"));
        EXPECT_TRUE(Answering([&] { QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier); }).empty());
        EXPECT_EQ(FibresIn(path)[QStringLiteral("Fiber002")], QStringLiteral("checked"));
        EXPECT_EQ(ThresholdIn(path), ThresholdIn(row.savedFrom));
        TearDown();
    }
}

// Whether the settings name a current set ("Strict", stricter than the file's own set at
// 1310 nm) or none, one set is shown on the Cable page, marks the failing fibres in the grids, is
// named by the text export and by Copy, and is what Save stores.
TEST_F(MainWindow, TheSetShownIsTheSetJudgedExportedAndSaved) {
    QDir().mkpath(ConfigFolder());
    const QString strictFile = ConfigFolder() + "/strict.threshold";
    {
        const ComPtr<ICable> strict = lossdesktest::NewCable();
        ComPtr<IThreshold> threshold;
        strict->get_Threshold(&threshold);
        threshold->put_Title(Bstr(u"Strict").Get());
        lossdesktest::AddThreshold(strict.Get(), 1.31e-6, std::pow(10.0, -0.045), std::pow(10.0, -3.5), 1e-8);
        lossdesktest::AddThreshold(strict.Get(), 1.55e-6, std::pow(10.0, -0.05), std::pow(10.0, -3.5), 1e-8);
        lossdesktest::SaveCable(strict.Get(), strictFile);
    }
    const auto shipped = ThresholdIn(lossdesktest::SampleCopy());
    const auto strict = ThresholdIn(strictFile);
    ASSERT_EQ(shipped.first, QStringLiteral("Campus acceptance"));
    const struct {
        const char* what;
        const char* current;   // the settings' current set
        QString listed;        // the Cable page's list
        QString name, other;   // the set's name in the exports, and the name they must not hold
        std::pair<QString, std::vector<double>> saved;
        bool fiber001Fails;    // 0.46 dB at 1310 nm: over Strict's 0.45, under the file's 0.60
    } rows[] = {
        {"a current set in the settings", "strict.threshold", QStringLiteral("Strict"), QStringLiteral("Strict"),
         QStringLiteral("Campus acceptance"), strict, true},
        {"no current set", "", QStringLiteral("<Campus acceptance>"), QStringLiteral("Campus acceptance"),
         QStringLiteral("Strict"), shipped, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(ConfigFolder() + "/Lossdesk.XML",
                  QByteArray("<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\"><SNNoSerialNumber>"
                             "<CurrentThreshold><Value>") +
                      row.current +
                      "</Value><SecurityLevelRequired>0</SecurityLevelRequired></CurrentThreshold>"
                      "</SNNoSerialNumber></Component>\n");
        const QString path = Sample(QStringLiteral("cable.olts"));
        Start({path});
        ucOLTSResults& view = *window->ResultsPanel();
        window->Window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Window()));

        // The grids: a failing fibre's identifier is red.
        const ui::FlexGrid& loss = view.GridLoss();
        const auto marked = [&](const char* fiberId) {
            for (int r = loss.FixedRows(); r < loss.Rows(); ++r)
                if (loss.TextMatrix(r, 0) == QLatin1String(fiberId)) return loss.ForeColorAt(r, 0) == 0xFFu;
            ADD_FAILURE() << fiberId << " is not in the grid";
            return false;
        };
        EXPECT_EQ(marked("Fiber001"), row.fiber001Fails);
        EXPECT_TRUE(marked("Fiber007")) << "0.94 dB at 1550 nm fails both sets";
        EXPECT_FALSE(marked("Fiber002"));

        // The Cable page names the set.
        QTest::mouseClick(view.OptionButton(ucOLTSResults::OptCable), Qt::LeftButton);
        QComboBox* list = view.ComboThreshold();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 10000));
        EXPECT_EQ(list->currentText().toStdString(), row.listed.toStdString());

        // Save As text (the fourth filter) and Copy name it.
        const QString text = m_home.filePath(QStringLiteral("export.txt"));
        QFile::remove(text);
        EXPECT_EQ(KindsOf(Answering([&] { view.ToolbarAction(QStringLiteral("SaveAs"))->trigger(); }, {text}, 4)),
                  Kinds{"file"});
        const QString exported = QString::fromLatin1(ReadFile(text));
        EXPECT_TRUE(exported.contains(QStringLiteral("Name:\t") + row.name)) << exported.left(600).toStdString();
        EXPECT_FALSE(exported.contains(row.other));
        QApplication::clipboard()->clear();
        {
            // The clipboard the program installs at its start.
            const auto previous = ui::InstallClipboard(ui::QtClipboard::Create());
            EXPECT_TRUE(Answering([&] { view.ToolbarAction(QStringLiteral("Copy"))->trigger(); }).empty());
            ui::InstallClipboard(previous);
        }
        const QString copied = QApplication::clipboard()->text();
        EXPECT_TRUE(copied.contains(QStringLiteral("Name:\t") + row.name)) << copied.left(600).toStdString();
        EXPECT_FALSE(copied.contains(row.other));

        // A comment, Ctrl+S: the file holds the set shown, which the list still shows.
        QTest::mouseClick(view.OptionButton(ucOLTSResults::OptLoss), Qt::LeftButton);
        ChooseFiber(QStringLiteral("Fiber002"));
        QLineEdit* box = TypeInStrip("TextFiberComment", QStringLiteral("checked"));
        EXPECT_TRUE(Answering([&] { QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier); }).empty());
        EXPECT_FALSE(context->WorkFileModified());
        EXPECT_EQ(FibresIn(path)[QStringLiteral("Fiber002")], QStringLiteral("checked"));
        EXPECT_EQ(ThresholdIn(path), row.saved);
        EXPECT_EQ(list->currentText().toStdString(), row.listed.toStdString());
        EXPECT_EQ(marked("Fiber001"), row.fiber001Fails);
        TearDown();
    }
}

TEST_F(MainWindow, SaveAsksBeforeReplacingAFileThatChangedOnDiskSinceItWasReadOrWritten) {
    // Another window (another process) opened the same file and saved a comment on Fiber003.
    const QString path = Sample(QStringLiteral("cable.olts"));
    const auto otherWindowSaves = [&](const QString& fiberId, const QString& comment) {
        const ComPtr<ICable> cable = lossdesktest::NewCable();
        ComPtr<ITesselBypass> bypass;
        ASSERT_EQ(S_OK, com::CreateInstance(CLSID_TesselBypass, &bypass));
        ASSERT_EQ(S_OK, bypass->ReadData(lossdesk::ToBstr(path).Get(), Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_TRUE));
        LONG index = -1;
        cable->get_IndexOfFiberID(lossdesk::ToBstr(fiberId).Get(), &index);
        ComPtr<IFiberTest> fiber;
        ASSERT_EQ(S_OK, cable->get_Item(index, &fiber));
        fiber->put_Comment(lossdesk::ToBstr(comment).Get());
        ASSERT_EQ(S_OK, bypass->WriteData(lossdesk::ToBstr(path).Get(), Bstr(u"OLTS7740").Get(), cable.Get(), VARIANT_TRUE));
    };
    Start({path});
    const auto commentAndSave = [&](const QString& fiberId, const QString& comment, std::vector<QString> answers) {
        ChooseFiber(fiberId);
        QLineEdit* box = TypeInStrip("TextFiberComment", comment);
        return Answering([&] { QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier); }, std::move(answers));
    };

    // Nobody else wrote it: saved without a question, as often as the user likes.
    EXPECT_TRUE(commentAndSave(QStringLiteral("Fiber001"), QStringLiteral("first"), {}).empty());
    EXPECT_TRUE(commentAndSave(QStringLiteral("Fiber002"), QStringLiteral("second"), {}).empty());
    EXPECT_EQ(FibresIn(path)[QStringLiteral("Fiber002")], QStringLiteral("second"));

    // Rewritten with the very same content (its time and identity changed): nothing to lose.
    {
        const QByteArray same = ReadFile(path);
        ASSERT_TRUE(QFile::remove(path));
        WriteFile(path, same);
    }
    EXPECT_TRUE(commentAndSave(QStringLiteral("Fiber004"), QStringLiteral("fourth"), {}).empty());

    // Saved by the other window: the user is asked; No writes nothing and keeps the edit unsaved.
    otherWindowSaves(QStringLiteral("Fiber003"), QStringLiteral("from the other window"));
    const QByteArray theirs = ReadFile(path);
    std::vector<Modal> shown = commentAndSave(QStringLiteral("Fiber005"), QStringLiteral("mine"), {"no"});
    ASSERT_EQ(KindsOf(shown), Kinds{"message"});
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("cable.olts")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("changed")));
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(context->WorkFileModified());

    // Asked again at the next save (the close box's Save too); Yes replaces it.
    shown = Answering([&] { EXPECT_FALSE(window->Window()->close()); }, {"save", "no"});
    EXPECT_EQ(KindsOf(shown), (Kinds{"question", "message"}));
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(window->Window()->isVisible());
    shown = Answering([&] { EXPECT_TRUE(window->DoSaveFile(false)); }, {"yes"});
    EXPECT_EQ(KindsOf(shown), Kinds{"message"});
    std::map<QString, QString> fibres = FibresIn(path);
    EXPECT_EQ(fibres[QStringLiteral("Fiber005")], QStringLiteral("mine"));
    EXPECT_EQ(fibres[QStringLiteral("Fiber003")], QString());
    EXPECT_FALSE(context->WorkFileModified());

    // What this window wrote is what it compares with from then on.
    EXPECT_TRUE(commentAndSave(QStringLiteral("Fiber006"), QStringLiteral("sixth"), {}).empty());
}

TEST_F(MainWindow, LeavingWithTheUserGuideOpenClosesItAndTheProgramEnds) {
    // Exit, the close box and the end of the session, the user guide open: its window closes with
    // the main window, and the event loop (the program) ends by itself.
    const struct {
        const char* way;
        std::function<void(frmMain&, CAppContext&)> close;
    } ways[] = {
        {"Exit", [](frmMain& w, CAppContext&) { w.CommandBar()->SideButton(XQmbButtons::Exit)->click(); }},
        {"close box", [](frmMain& w, CAppContext&) { w.Window()->close(); }},
        {"end of the session", [](frmMain&, CAppContext& c) { c.SessionEnding(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Window()));
        Bar().SideButton(XQmbButtons::Help)->click();
        const QList<ui::HelpViewer*> viewers = ui::HelpViewer::OpenViewers();
        ASSERT_EQ(viewers.size(), 1);
        const QPointer<ui::HelpViewer> viewer = viewers.front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.data()));
        frmMain& w = *window;
        QTimer::singleShot(0, [&] { way.close(w, *context); });
        EXPECT_EQ(uitest::ExecUntilItEnds(), 0) << "the program ended by itself";
        EXPECT_EQ(context->MainForm(), nullptr);
        EXPECT_TRUE(!viewer || !viewer->isVisible());
        EXPECT_TRUE(ui::HelpViewer::OpenViewers().empty());
        ui::HelpViewer::CloseAll();
        TearDown();
    }
}

// What a box of the main window shows is what the document holds, whatever the user does next.
// The boxes a user types into, with what the document then holds.
class TypedFields : public MainWindow {
protected:
    struct Field {
        const char* box;
        int page;          // the result-type option whose page holds the box
        QString typed;     // typed over the box's text
        // The typed text where the cable keeps it (for the fibre strip: Fiber003's).
        std::function<QString(ICable*)> held;
    };
    // A text of the cable's cable or job information.
    template <class Info>
    static QString InfoText(ICable* cable, HRESULT (ICable::*part)(Info**), HRESULT (Info::*get)(BSTR*)) {
        ComPtr<Info> info;
        (cable->*part)(&info);
        Bstr text;
        (info.Get()->*get)(&text);
        return lossdesk::ToQString(text);
    }
    static std::vector<Field> Fields() {
        return {
            {"TextFiberID", ucOLTSResults::OptLoss, QStringLiteral("Fiber003x"),
             [](ICable* c) {
                 const auto fibres = FibresOf(c);
                 return fibres.count(QStringLiteral("Fiber003")) ? QStringLiteral("Fiber003 is still there")
                        : fibres.count(QStringLiteral("Fiber003x")) ? QStringLiteral("Fiber003x")
                                                                     : QStringLiteral("no Fiber003x");
             }},
            {"TextFiberComment", ucOLTSResults::OptLoss, QStringLiteral("splice redone"),
             [](ICable* c) { return FibresOf(c)[QStringLiteral("Fiber003")]; }},
            {"TextLocationA", ucOLTSResults::OptCable, QStringLiteral("Duct 7 east"),
             [](ICable* c) { return InfoText(c, &ICable::get_CableInformation, &ICableInformation::get_LocationA); }},
            {"TextReason", ucOLTSResults::OptJob, QStringLiteral("Acceptance test"),
             [](ICable* c) { return InfoText(c, &ICable::get_JobInformation, &IJobInformation::get_Reason); }},
        };
    }

    ucOLTSResults& View() { return *window->ResultsPanel(); }
    // A page chosen by a click on its tab.
    void ClickTab(int page) {
        QTabBar* bar = View().Tabs()->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        QCoreApplication::processEvents();
    }
    // A fibre chosen by a click on its row in the loss grid.
    void ClickFibre(const QString& fiberId) {
        const ui::FlexGrid& loss = View().GridLoss();
        ui::FlexGridView* grid = View().GridView(ucOLTSResults::OptLoss);
        for (int row = loss.FixedRows(); row < loss.Rows(); ++row) {
            if (loss.TextMatrix(row, 0) != fiberId) continue;
            const QModelIndex cell = grid->model()->index(row, 1);
            static_cast<QAbstractItemView*>(grid)->scrollTo(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        }
        QCoreApplication::processEvents();
    }
    QAbstractButton* ToolButton(const char* key) {
        auto* bar = View().findChild<QToolBar*>(QStringLiteral("tbResults"));
        return qobject_cast<QAbstractButton*>(bar->widgetForAction(View().ToolbarAction(QString::fromLatin1(key))));
    }
    // Clicks a box, selects its text and types `text` over it; the focus stays there.
    QLineEdit* TypeOver(const char* name, const QString& text) {
        QLineEdit* box = View().Box(QString::fromLatin1(name));
        window->Window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Window()));
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 10000)) << name;
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        return box;
    }
    // The sample as cable.olts, opened, Fiber003 chosen, the window active.
    QString OpenSample() {
        const QString path = Sample(QStringLiteral("cable.olts"));
        Start({path});
        ShipStyleSheet();
        window->Window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Window()));
        ChooseFiber(QStringLiteral("Fiber003"));
        return path;
    }
    // A file's text: UTF-16 after a byte-order mark, else UTF-8.
    static QString TextOf(const QString& path) {
        const QByteArray bytes = ReadFile(path);
        if (bytes.startsWith("\xFF\xFE"))
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        return QString::fromUtf8(bytes);
    }
};

TEST_F(TypedFields, WhatABoxShowsIsWhatTheFileGetsWhateverComesNext) {
    // Each field typed into, the focus left in it, then one thing the user does next: the
    // document, the file saved, the export or the copy has what the box shows.
    const QString other = Sample(QStringLiteral("other.olts"));
    struct Action {
        const char* what;
        std::function<void()> run;
        std::vector<QString> answers;
        int filter;           // Save As's file type: 2 XML, 3 HTML, 4 text, 5 CSV
        const char* file;     // the results file saved, or the export written
        bool results;         // a results file (read back), else an export (its text)
    };
    const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
    const auto bar = [&](XQmbButtons::Button b) { return [&, b] { click(Bar().SideButton(b)); }; };
    const auto tool = [&](const char* key) { return [&, key] { click(ToolButton(key)); }; };
    // ... then the Save button.
    const auto thenSave = [&](std::function<void()> first) {
        return [&, first] {
            first();
            click(Bar().SideButton(XQmbButtons::Save));
        };
    };
    const Action actions[] = {
        {"Save", bar(XQmbButtons::Save), {}, 0, "cable.olts", true},
        {"Save As", tool("SaveAs"), {m_home.filePath("as")}, 1, "as.olts", true},
        {"XML export", tool("SaveAs"), {m_home.filePath("as.xml")}, 2, "as.xml", false},
        {"HTML export", tool("SaveAs"), {m_home.filePath("as.html")}, 3, "as.html", false},
        {"text export", tool("SaveAs"), {m_home.filePath("as.txt")}, 4, "as.txt", false},
        {"CSV export", tool("SaveAs"), {m_home.filePath("as.csv")}, 5, "as.csv", false},
        {"Copy All", tool("Copy"), {}, 0, nullptr, false},
        {"Print, then Save", thenSave(bar(XQmbButtons::Print)), {}, 0, "cable.olts", true},
        {"Open", bar(XQmbButtons::Open), {other, "save"}, 0, "cable.olts", true},
        {"Close", bar(XQmbButtons::Close), {"save"}, 0, "cable.olts", true},
        {"Exit", bar(XQmbButtons::Exit), {"save"}, 0, "cable.olts", true},
        {"the close box", [&] { window->Window()->close(); }, {"save"}, 0, "cable.olts", true},
        {"another page's tab, then Save",
         thenSave([&] { ClickTab(View().Tabs()->SelectedIndex() == ucOLTSResults::OptOrl ? 0 : 1); }), {}, 0, "cable.olts",
         true},
        {"another page's option, then Save", thenSave([&] {
             const bool orl = View().OptionButton(ucOLTSResults::OptOrl)->isChecked();
             click(View().OptionButton(orl ? ucOLTSResults::OptLoss : ucOLTSResults::OptOrl));
             QCoreApplication::processEvents();
         }),
         {}, 0, "cable.olts", true},
        {"another fibre, then Save", thenSave([&] {
             if (View().Tabs()->SelectedIndex() != ucOLTSResults::OptLoss) ClickTab(ucOLTSResults::OptLoss);
             ClickFibre(QStringLiteral("Fiber005"));
         }),
         {}, 0, "cable.olts", true},
    };
    for (const Field& field : Fields()) {
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(field.box) + ", then " + action.what);
            for (const char* name : {"as.olts", "as.xml", "as.html", "as.txt", "as.csv"}) QFile::remove(m_home.filePath(name));
            const QString path = OpenSample();
            if (field.page != ucOLTSResults::OptLoss) ClickTab(field.page);
            QLineEdit* box = TypeOver(field.box, field.typed);
            // Changed at once: Save is offered and the title says so.
            EXPECT_TRUE(Bar().SideButton(XQmbButtons::Save)->isEnabled());
            EXPECT_TRUE(window->Window()->windowTitle().endsWith(QLatin1Char('*'))) << window->Window()->windowTitle().toStdString();
            EXPECT_EQ(box->text(), field.typed);

            QApplication::clipboard()->clear();
            const auto previous = ui::InstallClipboard(ui::QtClipboard::Create());
            Answering(action.run, action.answers, action.filter);
            ui::InstallClipboard(previous);

            if (action.results) {
                EXPECT_EQ(field.held(CableIn(m_home.filePath(QString::fromLatin1(action.file))).Get()), field.typed);
            } else {
                const QString text = action.file ? TextOf(m_home.filePath(QString::fromLatin1(action.file)))
                                                 : QApplication::clipboard()->text();
                EXPECT_TRUE(text.contains(field.typed)) << text.left(300).toStdString();
            }
            TearDown();
        }
    }
}

TEST_F(TypedFields, EnterTakesTheIdentifierAndAPageChangeKeepsATypedComment) {
    // Fiber003 renamed with Enter, a comment typed with Enter, the ORL tab, Save.
    const QString path = OpenSample();
    QLineEdit* id = TypeOver("TextFiberID", QStringLiteral("Fiber003b"));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(View().CurrentFiberID(), QStringLiteral("Fiber003b")) << "taken at Enter";
    EXPECT_EQ(FibresOf(Document().GetCable().Get()).count(QStringLiteral("Fiber003b")), 1u);
    EXPECT_TRUE(id->hasFocus());
    QLineEdit* comment = TypeOver("TextFiberComment", QStringLiteral("splice redone"));
    QTest::keyClick(comment, Qt::Key_Return);
    ClickTab(ucOLTSResults::OptOrl);
    EXPECT_TRUE(Answering([&] { QTest::mouseClick(Bar().SideButton(XQmbButtons::Save), Qt::LeftButton); }).empty());
    EXPECT_FALSE(context->WorkFileModified());
    const auto fibres = FibresIn(path);
    EXPECT_EQ(fibres.count(QStringLiteral("Fiber003")), 0u);
    ASSERT_EQ(fibres.count(QStringLiteral("Fiber003b")), 1u);
    EXPECT_EQ(fibres.at(QStringLiteral("Fiber003b")), QStringLiteral("splice redone"));
}

TEST_F(TypedFields, ARefusedIdentifierKeepsThePageTheFibreAndTheFocus) {
    // A taken identifier typed, then another page or another fibre chosen with the mouse, Enter
    // or Tab: one message, the strip and its page stay, the focus goes back to the box.
    const struct {
        const char* what;
        std::function<void(QLineEdit*)> run;
        QString message;
    } ways[] = {
        {"the ORL tab", [&](QLineEdit*) { ClickTab(ucOLTSResults::OptOrl); },
         QStringLiteral("Fiber ID 'Fiber004' already exists!")},
        {"the ORL option",
         [&](QLineEdit*) {
             QTest::mouseClick(View().OptionButton(ucOLTSResults::OptOrl), Qt::LeftButton);
             QCoreApplication::processEvents();
         },
         QStringLiteral("Fiber ID 'Fiber004' already exists!")},
        {"another fibre", [&](QLineEdit*) { ClickFibre(QStringLiteral("Fiber007")); },
         QStringLiteral("Fiber ID 'Fiber004' already exists!")},
        {"Enter", [](QLineEdit* box) { QTest::keyClick(box, Qt::Key_Return); },
         QStringLiteral("Fiber ID 'Fiber004' already exists!")},
        {"Tab", [](QLineEdit* box) { QTest::keyClick(box, Qt::Key_Tab); },
         QStringLiteral("Fiber ID 'Fiber004' already exists!")},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        OpenSample();
        QLineEdit* id = TypeOver("TextFiberID", QStringLiteral("Fiber004"));
        const std::vector<Modal> shown = Answering([&] { way.run(id); });
        QCoreApplication::processEvents();
        ASSERT_EQ(KindsOf(shown), Kinds{"message"});
        EXPECT_EQ(shown[0].text, way.message);
        EXPECT_EQ(View().Tabs()->SelectedIndex(), ucOLTSResults::OptLoss);
        EXPECT_TRUE(View().OptionButton(ucOLTSResults::OptLoss)->isChecked());
        EXPECT_EQ(View().CurrentFiberID(), QStringLiteral("Fiber003"));
        EXPECT_EQ(View().GridLoss().TextMatrix(View().GridLoss().Row(), 0), QStringLiteral("Fiber003"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->Window()->focusWidget() == id; }, 10000)) << "the focus is back";
        EXPECT_EQ(FibresOf(Document().GetCable().Get()).count(QStringLiteral("Fiber003")), 1u);
        // Accepted now: the page or fibre chosen next is shown.
        QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(id, QStringLiteral("Fiber003c"));
        QTest::keyClick(id, Qt::Key_Return);
        EXPECT_EQ(View().CurrentFiberID(), QStringLiteral("Fiber003c"));
        ClickFibre(QStringLiteral("Fiber007"));
        EXPECT_EQ(View().CurrentFiberID(), QStringLiteral("Fiber007"));
        TearDown();
    }
}

TEST_F(TypedFields, AnIdentifierEmptiedAfterARefusalAndEscIsRefusedAtTab) {
    // Refused, Esc, the box emptied, Tab: refused as empty, the focus stays in the empty box.
    OpenSample();
    QLineEdit* id = TypeOver("TextFiberID", QStringLiteral("Fiber004"));
    ASSERT_EQ(KindsOf(Answering([&] { QTest::keyClick(id, Qt::Key_Tab); })), Kinds{"message"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Window()->focusWidget() == id; }, 10000));
    QTest::keyClick(id, Qt::Key_Escape);
    EXPECT_EQ(id->text(), QStringLiteral("Fiber003"));
    QTest::keyClick(id, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(id, Qt::Key_Backspace);
    const std::vector<Modal> shown = Answering([&] { QTest::keyClick(id, Qt::Key_Tab); });
    ASSERT_EQ(KindsOf(shown), Kinds{"message"});
    EXPECT_EQ(shown[0].text, QStringLiteral("Fiber ID cannot be empty!"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Window()->focusWidget() == id; }, 10000)) << "the focus stays";
    EXPECT_EQ(id->text(), QString());
    EXPECT_EQ(View().CurrentFiberID(), QStringLiteral("Fiber003"));
}

TEST_F(TypedFields, APastedTabOrLineBreakBecomesABlankAndEveryExportKeepsOneRowPerFibre) {
    const QString pasted = QStringLiteral("a\tb\nc\r\nd\u2028e");
    const QString blanks = QStringLiteral("a b c  d e");
    const struct {
        const char* box;
        int page;
    } boxes[] = {{"TextFiberID", ucOLTSResults::OptLoss}, {"TextCableID", ucOLTSResults::OptCable},
                 {"TextCableType", ucOLTSResults::OptCable}, {"TextCustomer", ucOLTSResults::OptJob}};
    // The lines of the text export and of the clipboard copy.
    const auto exportedLines = [&] {
        const QString txt = m_home.filePath(QStringLiteral("as.txt"));
        QFile::remove(txt);
        Answering([&] { QTest::mouseClick(ToolButton("SaveAs"), Qt::LeftButton); }, {txt}, 4);
        QApplication::clipboard()->clear();
        const auto previous = ui::InstallClipboard(ui::QtClipboard::Create());
        Answering([&] { QTest::mouseClick(ToolButton("Copy"), Qt::LeftButton); });
        ui::InstallClipboard(previous);
        const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
        return std::pair{TextOf(txt).split(lineEnd), QApplication::clipboard()->text().split(lineEnd)};
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        OpenSample();
        const auto before = exportedLines();
        ASSERT_GT(before.first.size(), 50);
        if (b.page != ucOLTSResults::OptLoss) ClickTab(b.page);
        QApplication::clipboard()->setText(pasted);
        QLineEdit* box = TypeOver(b.box, QString());
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), blanks);
        QTest::keyClick(box, Qt::Key_Return);
        const auto after = exportedLines();
        // As many lines as before (a row a fibre), the pasted text on one of them.
        EXPECT_EQ(after.first.size(), before.first.size());
        EXPECT_EQ(after.second.size(), before.second.size());
        EXPECT_FALSE(after.first.filter(blanks).isEmpty());
        EXPECT_FALSE(after.second.filter(blanks).isEmpty());
        TearDown();
    }
}

// The settings dialog's custom titles reach the document on OK, by a click or by Enter in the
// box just typed into (OK is the default), and a save then writes them.
TEST_F(TypedFields, TheSettingsTitlesTypedReachTheFile) {
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter in the box" : "a click on OK");
        // Another title each time: the settings keep the last one, which an opened file shows.
        const QString typed = enter ? QStringLiteral("Permit") : QStringLiteral("Work order");
        const QString path = OpenSample();
        bool shown = false;
        uitest::WhenModal<lossdesk::frmSetup>([&](lossdesk::frmSetup* setup) {
            shown = true;
            setup->SSActiveTabsSetup()->setCurrentIndex(setup->TabIndex(QStringLiteral("Results")));
            QLineEdit* title = setup->txtJobCustom2();
            QTest::mouseClick(title, Qt::LeftButton);
            QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(title, typed);
            if (enter) QTest::keyClick(title, Qt::Key_Return);
            else QTest::mouseClick(setup->cmdOK(), Qt::LeftButton);
            if (setup->isVisible()) setup->reject();
        });
        QTest::mouseClick(Bar().SideButton(XQmbButtons::Setup), Qt::LeftButton);
        ASSERT_TRUE(shown);
        EXPECT_EQ(InfoText(Document().GetCable().Get(), &ICable::get_JobInformation, &IJobInformation::get_CustomTitle4),
                  typed);
        EXPECT_TRUE(Answering([&] { QTest::mouseClick(Bar().SideButton(XQmbButtons::Save), Qt::LeftButton); }).empty());
        EXPECT_EQ(InfoText(CableIn(path).Get(), &ICable::get_JobInformation, &IJobInformation::get_CustomTitle4),
                  typed);
        TearDown();
    }
}

// Enter on a button the user tabbed to presses it: the command bar's, the toolbar's, and in a
// dialog the focused one rather than the default.
TEST_F(TypedFields, EnterPressesTheFocusedButton) {
    const auto side = [&](XQmbButtons::Button b) { return [&, b]() -> QWidget* { return Bar().SideButton(b); }; };
    const struct {
        const char* what;
        std::function<QWidget*()> button;
        bool change;             // a comment typed first (Save and the question need a change)
        std::vector<QString> answers;
        Kinds shown;
        std::function<void()> check;
    } rows[] = {
        {"Open", side(XQmbButtons::Open), false, {QString()}, {"file"}, {}},
        {"Setup", side(XQmbButtons::Setup), false, {}, {"other"}, {}},
        {"Print", side(XQmbButtons::Print), false, {}, {"other"}, {}},
        {"About", side(XQmbButtons::About), false, {}, {"other"}, {}},
        {"Save As", [&]() -> QWidget* { return ToolButton("SaveAs"); }, false, {QString()}, {"file"}, {}},
        {"Save", side(XQmbButtons::Save), true, {}, {}, [&] { EXPECT_FALSE(context->WorkFileModified()); }},
        {"Close", side(XQmbButtons::Close), false, {}, {}, [&] { EXPECT_TRUE(context->WorkFile.isEmpty()); }},
        {"Exit", side(XQmbButtons::Exit), false, {}, {}, [&] { EXPECT_EQ(context->MainForm(), nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = OpenSample();
        if (row.change) TypeOver("TextFiberComment", QStringLiteral("checked"));
        QWidget* button = row.button();
        ASSERT_TRUE(uitest::TabTo(button));
        EXPECT_EQ(KindsOf(Answering([&] { QTest::keyClick(button, Qt::Key_Return); }, row.answers)), row.shown);
        if (row.check) row.check();
        TearDown();
    }

    // Close with a change: the question's default is Save; Enter on the focused Don't Save
    // saves nothing.
    const QString path = OpenSample();
    const QByteArray bytes = ReadFile(path);
    TypeOver("TextFiberComment", QStringLiteral("not kept"));
    bool asked = false;
    uitest::WhenModal<ui::ConfirmNotSaved>([&](ui::ConfirmNotSaved* question) {
        asked = true;
        EXPECT_TRUE(QTest::qWaitForWindowActive(question));
        EXPECT_TRUE(uitest::TabTo(question->DontSaveButton()));
        QTest::keyClick(question->DontSaveButton(), Qt::Key_Enter, Qt::KeypadModifier);
        if (question->isVisible()) question->close();   // Enter did nothing: the test ends all the same
    });
    QWidget* close = Bar().SideButton(XQmbButtons::Close);
    ASSERT_TRUE(uitest::TabTo(close));
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(context->WorkFile.isEmpty()) << "closed";
    EXPECT_EQ(ReadFile(path), bytes);
}

// The main window on the shipped sample as the X server shows it (the ctest entry
// MainWindowScreenshot.UnderXvfb); the picture is kept (screenshots/main-window-<platform>.png).
class MainWindowScreenshot : public MainWindow {
protected:
    // True when every pixel of `rect` has one colour.
    static bool Plain(const QImage& image, const QRect& rect) {
        const QColor first = image.pixelColor(rect.topLeft());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y) != first) return false;
        return true;
    }
    static int Count(const QImage& image, const QRect& rect, const std::function<bool(const QColor&)>& wanted) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.rect().contains(x, y) && wanted(image.pixelColor(x, y))) ++n;
        return n;
    }
};

// The Save As dialog over the main window, its accept button saying Save.
TEST_F(MainWindowScreenshot, TheSaveAsDialog) {
    Start({Sample(QStringLiteral("Sample Cable.olts"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Window()));
    QString accept;
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::qWait(100);
        lossdesktest::Grab(*d, QStringLiteral("save-as-dialog"));
        auto* buttons = d->findChild<QDialogButtonBox*>();
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b->text();
        d->reject();
    });
    EXPECT_FALSE(window->DoSaveFile(true));
    EXPECT_EQ(accept.toStdString(), "&Save");
}

// The fibre strip once the last fibre is deleted: nothing written in it.
TEST_F(MainWindowScreenshot, TheStripAfterTheLastFibreIsDeleted) {
    Start({SingleFibreSample()});
    QWidget& w = *window->Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ChooseFiber(QStringLiteral("Fiber001"));
    uitest::WhenModal<lossdesk::frmConfirmDeleteFiber>(
        [](lossdesk::frmConfirmDeleteFiber* question) { question->YesButton()->click(); });
    QTest::mouseClick(window->ResultsPanel()->DeleteButton(), Qt::LeftButton);
    QTest::qWait(300);
    QPoint origin;
    const QImage image = lossdesktest::Grab(w, QStringLiteral("strip-after-last-delete"), &origin);
    ASSERT_FALSE(image.isNull());
    QLabel* date = window->ResultsPanel()->Label(QStringLiteral("lblFiberDate"));
    const QRect onImage(date->mapTo(&w, QPoint(0, 0)) + origin, date->size());
    ASSERT_TRUE(image.rect().contains(onImage));
    EXPECT_TRUE(Plain(image, onImage)) << "no date is drawn";
}

TEST_F(MainWindowScreenshot, TheSampleAsTheScreenShowsIt) {
    // A user who chose the threshold set kept with each results file.
    QDir().mkpath(ConfigFolder());
    WriteFile(ConfigFolder() + "/Lossdesk.XML",
              "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\"><SNNoSerialNumber>"
              "<CurrentThreshold><Value>&lt;FileDefault&gt;</Value><SecurityLevelRequired>0</SecurityLevelRequired>"
              "</CurrentThreshold></SNNoSerialNumber></Component>\n");
    Start({Sample(QStringLiteral("Sample Cable.olts"))});
    QWidget& w = *window->Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(window->ResultsPanel()->ComboThreshold()->currentText(), QStringLiteral("<Campus acceptance>"));
    QTest::qWait(300);
    QPoint origin;
    const QImage image = lossdesktest::Grab(w, QStringLiteral("main-window"), &origin);
    ASSERT_FALSE(image.isNull());
    const auto onImage = [&](QWidget* child, const QRect& rect) {
        return QRect(child->mapTo(&w, rect.topLeft()) + origin, rect.size());
    };

    // At least the minimum size, titled with the file's name.
    EXPECT_GE(w.width(), 800);
    EXPECT_GE(w.height(), 600);
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 600);
    const QString title = context->AppTitle + QStringLiteral(" (Sample Cable.olts)");
    EXPECT_EQ(w.windowTitle(), title);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The title as the X server holds it.
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w.winId())});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QLatin1Char('"') + title + QLatin1Char('"')));
    }

    // The command bar's buttons where its layout puts them: Start hidden with its band left
    // empty, User Defined hidden, the others in rows of height rh.
    XQmbButtons& bar = Bar();
    const int W = bar.contentsRect().width(), H = bar.contentsRect().height();
    const double HH = H < 600 ? H : 600;
    const int rh = static_cast<int>(std::floor((HH * 0.82 - 4) / 8 - 4));
    const int band = static_cast<int>(std::floor(HH * 0.18));
    std::map<int, QRect> expected;
    int top = band + 4;
    for (int b = XQmbButtons::Open; b <= XQmbButtons::Print; ++b, top += rh + 4) expected[b] = QRect(0, top, W - 2, rh);
    expected[XQmbButtons::Exit] = QRect(0, H - rh - 2, W - 2, rh);
    const int row = H - rh - 2 - rh - 4;
    if (bar.ShowHelp()) {
        expected[XQmbButtons::Help] = QRect(0, row, W / 2 - 3, rh);
        expected[XQmbButtons::About] = QRect(W - (W / 2 - 3) - 2, row, W / 2 - 3, rh);
    } else {
        expected[XQmbButtons::About] = QRect(0, row, W - 2, rh);
    }
    for (const auto& [b, rect] : expected) {
        QPushButton* button = bar.SideButton(b);
        EXPECT_TRUE(button->isVisible()) << b;
        EXPECT_EQ(button->geometry(), rect) << b;
        EXPECT_FALSE(Plain(image, onImage(&bar, rect))) << "button " << b << " is drawn";
    }
    EXPECT_FALSE(bar.SideButton(XQmbButtons::Start)->isVisible());
    EXPECT_FALSE(bar.SideButton(XQmbButtons::UserDefined)->isVisible());
    EXPECT_TRUE(Plain(image, onImage(&bar, QRect(0, 0, W - 2, band)))) << "the Start band is empty";
    // The bar lies along the right edge, the results view beside it.
    EXPECT_EQ(bar.geometry().right(), w.width() - 1);
    EXPECT_LT(window->ResultsPanel()->geometry().right(), bar.geometry().left());

    // Fiber007 fails at 1550 nm: its loss cell red with white text, its identifier red.
    const ui::FlexGrid& loss = window->ResultsPanel()->GridLoss();
    ui::FlexGridView* grid = window->ResultsPanel()->GridView(ucOLTSResults::OptLoss);
    int failing = -1;
    for (int r = 0; r < loss.Rows(); ++r)
        if (loss.TextMatrix(r, 0) == QLatin1String("Fiber007")) failing = r;
    ASSERT_GT(failing, 0);
    int column = -1;
    for (int c = 1; c < loss.Cols(); ++c)
        if (loss.BackColorAt(failing, c) == 0xFFu) column = c;
    ASSERT_GT(column, 0);
    const QRect cell = onImage(grid->viewport(), grid->visualRect(grid->model()->index(failing, column)).adjusted(1, 1, -1, -1));
    const QRect id = onImage(grid->viewport(), grid->visualRect(grid->model()->index(failing, 0)).adjusted(1, 1, -1, -1));
    ASSERT_TRUE(image.rect().contains(cell)) << "the failing fibre is in sight";
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto white = [](const QColor& c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    EXPECT_GT(Count(image, cell, red), cell.width() * cell.height() / 2) << "the failing cell is red";
    EXPECT_GT(Count(image, cell, white), 5) << "with white text";
    EXPECT_GT(Count(image, id, red), 5) << "the fibre's identifier is red";
    EXPECT_EQ(Count(image, onImage(grid->viewport(), grid->visualRect(grid->model()->index(failing - 1, 0))), red), 0)
        << "a passing fibre's identifier is not";
}

}  // namespace
