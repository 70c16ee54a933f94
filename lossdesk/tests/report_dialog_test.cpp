// The report dialog on the offscreen platform, with an EditorXml stand-in that records what it
// is asked (the real reader drives it): which report sections are switched off for every row
// and cable, that a report is written once for each state of the choices, the save dialog, the
// messages of a missing style sheet, and the logo: the default one, typed names, the browse with
// its preview and copy. Then a three-fibre report through the real editor, printed to PDF.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "report/frmPrint.h"
#include "report_support.h"
#include "testsupport/french_locale.h"
#include "testsupport/planted.h"
#include "uitest/modal.h"

namespace {

using namespace lossdesktest;
using lossdesk::frmPrint;

// The switches of the report, as the report dialog's documentation orders them: a row not
// selected, or a cable without tests of a type or without threshold rows, turns one off.
struct Expected {
    const char* row;        // the row whose unselection turns the switch off
    LONG missingTestType;   // or: the test type whose absence does
    bool noThresholdRows;   // or: a threshold set without rows does
    const char* property;
};
const Expected kExpected[] = {
    {"LOGO", 0, false, "Logo"},
    {"CABLEINFO", 0, false, "CableInformation"},
    {"JOBINFO", 0, false, "JobInformation"},
    {"BISWEEPRESTULTS", 0, false, "BisweepResults"},
    {"POWERMETERRESULTS", 0, false, "PowerResults"},
    {"ORLRESULTS", 0, false, "OrlResults"},
    {nullptr, ETYPE_POWER_TEST, false, "PowerResults"},
    {nullptr, ETYPE_ORL_TEST, false, "OrlResults"},
    {nullptr, ETYPE_IL_TEST, false, "LossResults"},
    {nullptr, ETYPE_BISWEEP_TEST, false, "BisweepResults"},
    {nullptr, 0, true, "Thresholds"},
    {"ILRESULTS", 0, false, "LossResults"},
    {"THRESHOLDS", 0, false, "Thresholds"},
    {"UNITINFO", 0, false, "SystemInformation"},
    {"FIBERCOMMENT", 0, false, "FiberComment"},
    {"LOSSREFERENCE", 0, false, "Reference"},
};
const std::set<std::string> kSwitchNames = {"Logo",          "CableInformation", "JobInformation", "BisweepResults",
                                            "PowerResults",  "OrlResults",       "LossResults",    "Thresholds",
                                            "SystemInformation", "FiberComment", "Reference"};

std::vector<std::string> SwitchCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> switches;
    for (const std::string& c : calls)
        if (kSwitchNames.count(c.substr(0, c.find('=')))) switches.push_back(c);
    return switches;
}

Record BisweepRecord(double wavelength, LONG direction) {
    Record r{wavelength, direction};
    r.loss = true;
    r.emitted = 1e-3;
    r.received = 4.5e-4;
    r.offset = 0.98;
    r.orl = true;
    r.orlTransmitted = 1e-3;
    r.orlReflected = 3e-8;
    r.orlParasitic = 1e-10;
    r.orlOffset = 1.0;
    return r;
}

// The names of the files opened in some folders from its making on (inotify queues each open
// before the open returns).
class FileOpens {
public:
    explicit FileOpens(const QStringList& folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        for (const QString& folder : folders) EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN), 0);
    }
    ~FileOpens() { ::close(m_fd); }
    QStringList Names() {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                if (reinterpret_cast<inotify_event*>(at)->len) names << QString::fromLocal8Bit(reinterpret_cast<inotify_event*>(at)->name);
        return names;
    }

private:
    int m_fd;
};

// Counts the turns of the event loop while a print preview dialog opens: from its polish, before
// it asks for its pages, to its show event, once it has them.
class PreviewOpening : public QObject {
public:
    PreviewOpening() {
        QObject::connect(&m_tick, &QTimer::timeout, [this] { turns += opening; });
        m_tick.start(0);
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (qobject_cast<QPrintPreviewDialog*>(watched)) {
            if (event->type() == QEvent::Polish) opening = true;
            if (event->type() == QEvent::Show) opening = false;
        }
        return false;
    }
    bool opening = false;
    int turns = 0;

private:
    QTimer m_tick;
};

// A cable of `fibres` Bisweep fibres (two wavelengths, both ways) with thresholds.
void AddBisweepFibres(ICable* cable, int fibres);

class ReportDialog : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        shell.documentCable = NewCable();
        ASSERT_TRUE(out.isValid());
    }
    std::unique_ptr<frmPrint> Open() {
        auto dialog = std::make_unique<frmPrint>(shell, objects);
        // The preview shown and closed at once; showing it asks for its pages.
        dialog->ShowPreview = [this](QPrintPreviewDialog& preview) {
            preview.show();
            previews.push_back(preview.findChild<QPrintPreviewWidget*>()->pageCount());
            preview.close();
        };
        dialog->ChoosePrinter = [this](QPrinter& printer) {
            if (!pdf.isEmpty()) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
            }
            return !pdf.isEmpty();
        };
        dialog->show();
        return dialog;
    }
    static void ClickRow(frmPrint& dialog, const QString& key) {
        QTreeWidget* list = dialog.lvReportDetails();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (row->data(0, Qt::UserRole).toString() != key) continue;
            list->scrollToItem(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
        }
    }
    static void Leave(QLineEdit* box) {
        box->setFocus();
        QApplication::processEvents();
        box->clearFocus();
        QApplication::processEvents();
    }
    QString Out(const QString& name) const { return QDir(out.path()).filePath(name); }
    // Whether the profile is written while `work` runs.
    bool ProfileWritten(const std::function<void()>& work) {
        QFile::remove(shell.ProfilePath());
        work();
        return QFile::exists(shell.ProfilePath());
    }
    QString Images(const QString& name) const { return QDir(report.Images()).filePath(name); }

    FakeSetupShell shell;
    RecordingObjects objects;
    ReportFolder report{shell.Config().ReportPath()};
    QTemporaryDir out;
    std::vector<int> previews;   // the pages each preview showed
    QString pdf;
};

TEST_F(ReportDialog, TheSwitchesFollowTheRowsAndTheCable) {
    struct Content {
        const char* what;
        std::vector<LONG> testTypes;
        bool thresholdRows;
    };
    const Content contents[] = {
        {"an empty cable", {}, false},
        {"a test of every type and thresholds", {ETYPE_BISWEEP_TEST, ETYPE_ORL_TEST, ETYPE_IL_TEST, ETYPE_POWER_TEST}, true},
        {"power tests only", {ETYPE_POWER_TEST}, false},
    };
    for (const Content& content : contents) {
        shell.documentCable = NewCable();
        for (LONG type : content.testTypes)
            shell.documentCable->AddFiberTest(NewFiber(QStringLiteral("F%1").arg(type), type, {BisweepRecord(1.31e-6, 0)}).Get());
        if (content.thresholdRows) AddThreshold(shell.documentCable.Get(), 1.31e-6, 0.5, 1e-4, 1e-3);
        auto dialog = Open();
        // Each row unselected alone, then all selected, then none.
        std::vector<std::vector<QString>> selections;
        for (const QString& key : frmPrint::kSectionKeys) selections.push_back({key});
        selections.push_back({});
        selections.push_back(std::vector<QString>(frmPrint::kSectionKeys.begin(), frmPrint::kSectionKeys.end()));
        for (const auto& unselected : selections) {
            if (unselected.size() == static_cast<size_t>(frmPrint::kSectionKeys.size())) {
                dialog->cmdUnselectAll()->click();
            } else {
                dialog->cmdSelectAll()->click();
                for (const QString& key : unselected) ClickRow(*dialog, key);
            }
            const std::size_t from = objects.log->calls.size();
            dialog->cmdPriview()->click();
            std::vector<std::string> expected;
            for (const Expected& e : kExpected) {
                bool off = false;
                if (e.row) off = std::find(unselected.begin(), unselected.end(), QString::fromLatin1(e.row)) != unselected.end();
                if (e.missingTestType)
                    off = std::find(content.testTypes.begin(), content.testTypes.end(), e.missingTestType) == content.testTypes.end();
                if (e.noThresholdRows) off = !content.thresholdRows;
                if (off) expected.push_back(std::string(e.property) + "=0");
            }
            EXPECT_EQ(SwitchCalls(objects.log->Since(from)), expected)
                << content.what << ", unselected: " << QStringList(unselected.begin(), unselected.end()).join(u',').toStdString();
        }
    }
}

TEST_F(ReportDialog, AReportIsWrittenOnceForEachStateOfTheChoices) {
    shell.Config().SetReportName(QStringLiteral("Bisweep <Report>"));
    auto dialog = Open();
    const QString temp = dialog->TempReportFile();
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(u'.')) << "a hidden file";
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".tmp.xml")));
    EXPECT_EQ(QFileInfo(temp).path(), report.Path());

    dialog->cmdPriview()->click();
    ASSERT_EQ(objects.log->edits, 1);
    EXPECT_NE(objects.log->editThread, std::this_thread::get_id()) << "written on a worker, the window answering";
    const std::vector<std::string> first = objects.log->calls;
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], "FileName=" + QFileInfo(temp).fileName().toStdString());
    EXPECT_EQ(first[1], "Directory=" + report.Path().toStdString() + "/");
    const std::vector<std::string> tail(first.end() - 8, first.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ReportName=Bisweep <Report>", "LegalCopyright=Copyright (c) QUORVEL",
                                              "LogoRelativePathAndFileName=images/logo_quorvel.gif",
                                              "StyleSheetRelativePathAndFileName=OLTS Report.xsl", "LengthUnit=1003",
                                              "PowerUnit=140000", "LanguageStringId=en", "Edit"}));
    dialog->cmdPriview()->click();
    EXPECT_EQ(objects.log->edits, 1) << "the second preview uses the same report";
    EXPECT_EQ(dialog->ReportLoads(), 1);
    EXPECT_EQ(dialog->PreviewPaintings(), 1) << "and shows the pages painted for the first";
    EXPECT_EQ(previews, (std::vector<int>{1, 1}));
    EXPECT_TRUE(dialog->ReportHtml().contains(QStringLiteral("Bisweep &lt;Report&gt;"))) << "the title, as text";
    dialog->cmdPrint()->click();   // the printer dialog cancelled
    EXPECT_EQ(objects.log->edits, 1);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a row clicked", [&] { ClickRow(*dialog, QStringLiteral("JOBINFO")); }},
        {"Select All", [&] { dialog->cmdSelectAll()->click(); }},
        {"Deselect All", [&] { dialog->cmdUnselectAll()->click(); }},
        {"the title typed", [&] { QTest::keyClicks(dialog->textTitle(), QStringLiteral("!")); }},
        {"the logo typed", [&] { dialog->textLogo()->clear(); }},
    };
    int edits = 1;
    for (const Change& c : changes) {
        c.make();
        EXPECT_FALSE(dialog->ReportReady()) << c.what;
        dialog->cmdPriview()->click();
        EXPECT_EQ(objects.log->edits, ++edits) << c.what;
    }
    EXPECT_EQ(objects.log->calls[objects.log->calls.size() - 6], "LogoRelativePathAndFileName=") << "an empty logo box";
    EXPECT_TRUE(QFile::exists(temp));
    dialog->cmdCancel()->click();
    EXPECT_FALSE(QFile::exists(temp)) << "removed when the dialog closes";
}

TEST_F(ReportDialog, TheSaveDialogAndItsTwoFormats) {
    shell.shell.workFile = QStringLiteral("/data/Cable 12.OLTS");
    auto dialog = Open();
    dialog->chkSaveToFile()->click();
    EXPECT_EQ(dialog->cmdPrint()->text(), QStringLiteral("Save"));

    // The suggested name, and the extension dropped on every change of filter.
    QString suggested;
    std::vector<QString> afterFilterChange;
    const QString xmlOut = Out(QStringLiteral("saved.xml"));
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        suggested = name->text();
        // The filter changed with the keys, in both directions.
        bool down = true;
        for (const char* typed : {"report.HTML", "x.txt", ".xml", "a.b.htm"}) {
            name->setText(QString::fromLatin1(typed));
            QTest::keyClick(types, down ? Qt::Key_Down : Qt::Key_Up);
            down = !down;
            afterFilterChange.push_back(name->text());
        }
        EXPECT_EQ(types->currentIndex(), 0);
        types->setCurrentIndex(1);   // the XML report
        d->setDirectory(out.path());
        d->selectFile(xmlOut);
        QMetaObject::invokeMethod(d, "accept");
    });
    dialog->cmdPrint()->click();
    EXPECT_EQ(suggested, QStringLiteral("Cable 12"));
    EXPECT_EQ(afterFilterChange, (std::vector<QString>{QStringLiteral("report"), QStringLiteral("x.txt"),
                                                       QStringLiteral(".xml"), QStringLiteral("a.b")}));
    // The XML report went to the file; the shown report is untouched.
    EXPECT_EQ(objects.log->edits, 1);
    EXPECT_TRUE(QFile::exists(xmlOut));
    EXPECT_FALSE(dialog->ReportReady());
    EXPECT_EQ(dialog->ReportLoads(), 0);
    const auto calls = objects.log->calls;
    EXPECT_EQ(calls[0], "FileName=saved.xml");
    EXPECT_EQ(calls[1], "Directory=" + out.path().toStdString() + "/");

    // HTML: the report shown, made HTML into the file, UTF-16.
    const QString htmlOut = Out(QStringLiteral("saved.html"));
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(out.path());
        d->selectFile(htmlOut);
        QMetaObject::invokeMethod(d, "accept");
    });
    dialog->cmdPrint()->click();
    EXPECT_EQ(objects.log->edits, 2);
    EXPECT_TRUE(dialog->ReportReady());
    EXPECT_EQ(ReadBytes(htmlOut).substr(0, 2), "\xFF\xFE");
    EXPECT_TRUE(shell.shell.messages.empty());
}

// A name typed without an extension is saved with the chosen filter's; the dialog says "Save".
TEST_F(ReportDialog, ANameTypedWithoutExtensionGetsTheFiltersOne) {
    auto dialog = Open();
    dialog->chkSaveToFile()->click();
    const struct {
        const char* typed;
        int filter;
        const char* written;
    } cases[] = {
        {"plain", 1, "plain.html"},
        {"plain", 2, "plain.xml"},
        {"report.htm", 1, "report.htm"},
        {"notes.txt", 2, "notes.txt"},
    };
    for (const auto& c : cases) {
        QString accept;
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            auto* buttons = d->findChild<QDialogButtonBox*>();
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b->text();
            d->selectNameFilter(d->nameFilters().value(c.filter - 1));
            d->setDirectory(out.path());
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromLatin1(c.typed));
            QMetaObject::invokeMethod(d, "accept");
        });
        dialog->cmdPrint()->click();
        EXPECT_EQ(accept.toStdString(), "&Save");
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).join(u',').toStdString(), c.written) << c.typed;
        const std::string bytes = ReadBytes(Out(QString::fromLatin1(c.written)));
        EXPECT_EQ(bytes.substr(0, 2), c.filter == 1 ? "\xFF\xFE" : "<?") << c.written << ": HTML is UTF-16, XML the report";
        for (const QString& file : QDir(out.path()).entryList(QDir::Files)) QFile::remove(Out(file));
    }
    EXPECT_TRUE(shell.shell.messages.empty());
}

TEST_F(ReportDialog, AMissingStyleSheetIsToldAndNothingIsWritten) {
    const ReportFolder& bare = report;
    ASSERT_TRUE(QFile::remove(report.StyleSheet()));
    auto dialog = Open();
    const QString cannotGenerate =
        QStringLiteral("Cannot generate the report.\r\n\r\nFile named '%1' does not exist.").arg(bare.StyleSheet());
    dialog->cmdPriview()->click();
    dialog->cmdPrint()->click();
    dialog->chkSaveToFile()->click();
    for (int filter : {1, 2}) {
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            d->selectNameFilter(d->nameFilters().value(filter - 1));
            d->setDirectory(out.path());
            d->selectFile(Out(filter == 1 ? QStringLiteral("r.html") : QStringLiteral("r.xml")));
            QMetaObject::invokeMethod(d, "accept");
        });
        dialog->cmdPrint()->click();
    }
    ASSERT_EQ(shell.shell.messages.size(), 4u);
    EXPECT_EQ(shell.shell.messages[0].text, cannotGenerate) << "preview";
    EXPECT_EQ(shell.shell.messages[1].text, cannotGenerate) << "print";
    EXPECT_EQ(shell.shell.messages[2].text, cannotGenerate) << "HTML save";
    EXPECT_EQ(shell.shell.messages[3].text,
              QStringLiteral("Cannot save the report in HTML file format.\r\n\r\nFile named '%1' does not exist.")
                  .arg(bare.StyleSheet()))
        << "XML save";
    for (const auto& m : shell.shell.messages) EXPECT_EQ(m.icon, lossdesk::ResultsShell::Icon::Stop);
    EXPECT_EQ(objects.log->edits, 0);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportDialog, TheDefaultLogoAndTheLogoRow) {
    ASSERT_TRUE(QDir(report.Images()).removeRecursively());
    struct Case {
        const char* what;
        QString stored;
        QString box;
        int logoIcon;
        bool ghosted;
        QSize picture;   // empty: none
    };
    const Case cases[] = {
        {"no logo in the profile", QString(), QString(), frmPrint::kIconUnselected, true, QSize(92, 30)},
        {"a stored logo that is gone", QStringLiteral("/nowhere/gone.gif"), QStringLiteral("gone.gif"),
         frmPrint::kIconSelected, false, QSize()},
        {"the default logo", Images(QStringLiteral("logo_quorvel.gif")), QStringLiteral("logo_quorvel.gif"),
         frmPrint::kIconSelected, false, QSize(92, 30)},
        {"a new profile's default logo", QStringLiteral("logo_quorvel.gif"), QStringLiteral("logo_quorvel.gif"),
         frmPrint::kIconSelected, false, QSize(92, 30)},
    };
    for (const Case& c : cases) {
        shell.Config().SetLogoFileName(c.stored);
        shell.shell.messages.clear();
        auto dialog = Open();
        EXPECT_EQ(dialog->textLogo()->text(), c.box) << c.what;
        EXPECT_EQ(dialog->RowIcon(QStringLiteral("LOGO")), c.logoIcon) << c.what;
        EXPECT_EQ(dialog->RowGhosted(QStringLiteral("LOGO")), c.ghosted) << c.what;
        EXPECT_EQ(dialog->ImageLogo()->pixmap().size(), c.picture.isEmpty() ? QSize(0, 0) : c.picture) << c.what;
        EXPECT_EQ(shell.shell.messages.size(), c.picture.isEmpty() ? 1u : 0u) << c.what << ": only a logo left out is named";
        if (c.ghosted) {
            ClickRow(*dialog, QStringLiteral("LOGO"));
            EXPECT_EQ(dialog->RowIcon(QStringLiteral("LOGO")), frmPrint::kIconUnselected) << "a greyed row stays unselected";
            dialog->cmdSelectAll()->click();
            EXPECT_EQ(dialog->RowIcon(QStringLiteral("LOGO")), frmPrint::kIconSelected);
            EXPECT_TRUE(dialog->RowGhosted(QStringLiteral("LOGO"))) << "and stays greyed";
        }
    }
    // The first opening wrote the default logo, read-only, from the program's picture.
    const QString written = Images(QStringLiteral("logo_quorvel.gif"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(QByteArray::fromStdString(ReadBytes(written)), frmPrint::DefaultLogoBytes());
    EXPECT_EQ(QImage(written).size(), QSize(92, 30));
    // Later openings leave an existing file alone.
    ::chmod(QFile::encodeName(written).constData(), 0644);
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(written).toStdString(), "mine", 0644), 0);
    shell.Config().SetLogoFileName(QString());
    Open();
    EXPECT_EQ(ReadBytes(written), "mine");
}

// A stored logo that is missing or not a picture never keeps the dialog shut: it is named once,
// shown in the box for the user to change, and left out of every report until changed.
TEST_F(ReportDialog, AStoredLogoThatCannotBeShownIsNamedOnceAndLeftOut) {
    ASSERT_TRUE(sys::WriteFileAtomic(QFile::encodeName(Out(QStringLiteral("notes.txt"))).toStdString(), "text", 0644) == 0);
    struct Case {
        const char* what;
        QString stored;
        const char* named;
    };
    const Case cases[] = {
        {"not a picture", Out(QStringLiteral("notes.txt")), "is not a picture"},
        {"missing", Out(QStringLiteral("gone.gif")), "cannot be found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell.shell.messages.clear();
        shell.Config().SetLogoFileName(c.stored);
        auto dialog = Open();
        ASSERT_EQ(shell.shell.messages.size(), 1u);
        EXPECT_TRUE(shell.shell.messages[0].text.contains(c.stored)) << shell.shell.messages[0].text.toStdString();
        EXPECT_TRUE(shell.shell.messages[0].text.contains(QString::fromLatin1(c.named)));
        EXPECT_EQ(dialog->textLogo()->text(), QFileInfo(c.stored).fileName());
        EXPECT_TRUE(dialog->ImageLogo()->pixmap().isNull());

        dialog->cmdPriview()->click();
        ClickRow(*dialog, QStringLiteral("JOBINFO"));
        dialog->cmdPriview()->click();
        EXPECT_EQ(objects.log->edits, 2);
        const std::vector<std::string>& calls = objects.log->calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "LogoRelativePathAndFileName="), 2) << "left out of each report";
        EXPECT_EQ(shell.shell.messages.size(), 1u) << "named once";
        EXPECT_EQ(shell.Config().LogoFileName(), c.stored) << "kept until the user chooses another";

        // The user types another logo and leaves the box: it goes into the report.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QTest::mouseClick(dialog->textLogo(), Qt::LeftButton);
        ASSERT_TRUE(dialog->textLogo()->hasFocus());
        QTest::keyClick(dialog->textLogo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->textLogo(), QStringLiteral("logo_quorvel.gif"));
        QTest::keyClick(dialog->textLogo(), Qt::Key_Tab);
        EXPECT_EQ(dialog->ImageLogo()->pixmap().size(), QSize(92, 30));
        dialog->cmdPriview()->click();
        EXPECT_EQ(calls[calls.size() - 6], "LogoRelativePathAndFileName=images/logo_quorvel.gif");
        EXPECT_EQ(shell.shell.messages.size(), 1u);
        objects.log->calls.clear();
        objects.log->edits = 0;
    }
}

TEST_F(ReportDialog, TypedLogosAndTheTitle) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Images(QStringLiteral("mine.jpg"))));
    ASSERT_TRUE(picture.save(Out(QStringLiteral("outside.jpg"))));
    shell.Config().SetLogoFileName(Images(QStringLiteral("logo_quorvel.gif")));
    auto dialog = Open();
    QLineEdit* logo = dialog->textLogo();

    struct Case {
        const char* what;
        QString typed;
        QString stored;   // afterwards
        QString box;
    };
    const Case cases[] = {
        {"a name in the images folder", QStringLiteral("mine.jpg"), Images(QStringLiteral("mine.jpg")), QStringLiteral("mine.jpg")},
        {"a name that is not there", QStringLiteral("nothing.gif"), Images(QStringLiteral("mine.jpg")), QStringLiteral("mine.jpg")},
        {"a path outside", Out(QStringLiteral("outside.jpg")), Out(QStringLiteral("outside.jpg")), QStringLiteral("outside.jpg")},
    };
    for (const Case& c : cases) {
        logo->setText(c.typed);
        const bool written = ProfileWritten([&] { Leave(logo); });
        EXPECT_EQ(shell.Config().LogoFileName(), c.stored) << c.what;
        EXPECT_EQ(logo->text(), c.box) << c.what;
        EXPECT_EQ(written, c.stored.endsWith(c.typed)) << c.what << ": a logo found is written at once";
    }
    EXPECT_EQ(dialog->ImageLogo()->pixmap().size(), QSize(40, 20));
    EXPECT_FALSE(QFile::exists(Images(QStringLiteral("outside.jpg")))) << "a typed path is not copied";

    // Emptying the box greys the row and leaves the stored logo.
    logo->clear();
    Leave(logo);
    EXPECT_TRUE(dialog->RowGhosted(QStringLiteral("LOGO")));
    EXPECT_EQ(dialog->RowIcon(QStringLiteral("LOGO")), frmPrint::kIconUnselected);
    EXPECT_EQ(shell.Config().LogoFileName(), Out(QStringLiteral("outside.jpg")));

    // Leaving the title box writes the profile, changed or not.
    EXPECT_TRUE(ProfileWritten([&] { Leave(dialog->textTitle()); }));
    EXPECT_TRUE(ProfileWritten([&] { Leave(dialog->textTitle()); }));
    EXPECT_EQ(shell.Config().ReportName(), QStringLiteral("Bisweep Report"));
}

// A logo typed, or a folder to browse from, that is another user's link in a shared folder (open
// to all, sticky, as /tmp) to root's private picture or folder: the program, run as root, never
// follows it to judge what is there. The logo is not taken, the browse starts elsewhere.
TEST_F(ReportDialog, AnotherUsersLinkIsNeitherALogoNorAFolderToBrowseFrom) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Out(QStringLiteral("picture.jpg"))));
    testsupport::PlantedFolder planted(out.path().toStdString(), ".jpg", ReadBytes(Out(QStringLiteral("picture.jpg"))));
    const QString shared = QString::fromStdString(planted.SharedFolder());
    const QString toPicture = shared + QStringLiteral("/link.jpg");   // their link to root's picture
    const QString toFolder = QString::fromStdString(planted.TheirLink("to-private", planted.PrivateFolder()));
    shell.Config().SetLogoFileName(Images(QStringLiteral("logo_quorvel.gif")));
    auto dialog = Open();
    QLineEdit* logo = dialog->textLogo();
    logo->setText(toPicture);
    Leave(logo);
    EXPECT_EQ(shell.Config().LogoFileName().toStdString(), Images(QStringLiteral("logo_quorvel.gif")).toStdString());

    QString startedIn;
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        d->reject();
    });
    logo->setText(toFolder + QStringLiteral("/secret.jpg"));
    dialog->cmdBrowse()->click();
    EXPECT_EQ(startedIn.toStdString(), QDir(report.Images()).absolutePath().toStdString());
}

TEST_F(ReportDialog, BrowsingForALogo) {
    QImage wide(400, 50, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(Out(QStringLiteral("wide.jpg"))));
    QImage small(30, 10, QImage::Format_RGB32);
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(Images(QStringLiteral("inside.jpg"))));
    auto dialog = Open();

    auto browse = [&](const QString& file, bool accept) {
        uitest::WhenModal<QFileDialog>([&, file, accept](QFileDialog* d) {
            EXPECT_TRUE(d->isAncestorOf(dialog->picPreview())) << "the preview pane is in the file dialog";
            if (!file.isEmpty()) {
                d->setDirectory(QFileInfo(file).path());
                d->selectFile(file);
            }
            if (accept)
                QMetaObject::invokeMethod(d, "accept");
            else
                d->reject();
        });
        dialog->cmdBrowse()->click();
    };

    // From outside: copied into the images folder, the copy stored.
    browse(Out(QStringLiteral("wide.jpg")), true);
    EXPECT_TRUE(QFile::exists(Images(QStringLiteral("wide.jpg"))));
    EXPECT_EQ(shell.Config().LogoFileName(), Images(QStringLiteral("wide.jpg")));
    EXPECT_EQ(dialog->textLogo()->text(), QStringLiteral("wide.jpg"));
    EXPECT_EQ(dialog->ImageLogo()->pixmap().size(), QSize(400, 50));

    // From the images folder, named in other letters: stored as chosen, nothing copied.
    const QString otherCase = QDir(report.Path()).filePath(QStringLiteral("../Report/images/inside.jpg"));
    browse(QDir::cleanPath(otherCase), true);
    EXPECT_EQ(shell.Config().LogoFileName(), Images(QStringLiteral("inside.jpg")));

    // Cancelled: nothing changes.
    browse(QString(), false);
    EXPECT_EQ(shell.Config().LogoFileName(), Images(QStringLiteral("inside.jpg")));
    EXPECT_EQ(dialog->textLogo()->text(), QStringLiteral("inside.jpg"));

    // Over a read-only file of the images folder: refused, even for root.
    ASSERT_TRUE(small.save(Out(QStringLiteral("logo_quorvel.gif")), "JPG"));
    browse(Out(QStringLiteral("logo_quorvel.gif")), true);
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_TRUE(shell.shell.messages[0].text.contains(Images(QStringLiteral("logo_quorvel.gif"))));
    EXPECT_EQ(dialog->ImageLogo()->pixmap().size(), QSize(30, 10)) << "the picture shows the file chosen";
    EXPECT_EQ(shell.Config().LogoFileName(), Images(QStringLiteral("inside.jpg"))) << "the stored logo stays";
    EXPECT_EQ(dialog->textLogo()->text(), QStringLiteral("inside.jpg"));
    EXPECT_EQ(frmPrint::DefaultLogoBytes(), QByteArray::fromStdString(ReadBytes(Images(QStringLiteral("logo_quorvel.gif")))));

    // The preview squeezes a picture larger than its holder in each dimension on its own.
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(out.path());
        d->selectFile(Out(QStringLiteral("wide.jpg")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->lblPreviewFileName()->text().isEmpty(); }, 5000));
        EXPECT_EQ(dialog->lblPreviewFileName()->text(), QStringLiteral("File Name: wide.jpg"));
        EXPECT_EQ(dialog->lblPreviewSize()->text(), QStringLiteral("Size: 400x50 pixels"));
        const QRect inner = dialog->picPreviewImageHolder()->contentsRect();
        EXPECT_EQ(dialog->imgPreview()->size(), QSize(inner.width() - 4, 50));
        d->reject();
    });
    dialog->cmdBrowse()->click();

    // From a folder named like the images folder in other letters: another folder, so the
    // picture is copied into the images folder and the copy stored.
    const QString upper = QDir(report.Path()).filePath(QStringLiteral("IMAGES"));
    ASSERT_TRUE(QDir().mkpath(upper));
    ASSERT_TRUE(small.save(QDir(upper).filePath(QStringLiteral("upper.jpg"))));
    browse(QDir(upper).filePath(QStringLiteral("upper.jpg")), true);
    EXPECT_TRUE(QFile::exists(Images(QStringLiteral("upper.jpg"))));
    EXPECT_EQ(shell.Config().LogoFileName(), Images(QStringLiteral("upper.jpg")));
}

// Under a French system locale too: the reason is the interface's words.
TEST_F(ReportDialog, APrintThatCannotBeWrittenIsTold) {
    testsupport::FrenchLocale french;
    ASSERT_TRUE(french.InForce());
    pdf = Out(QStringLiteral("no such folder/report.pdf"));
    auto dialog = Open();
    dialog->cmdPrint()->click();
    ASSERT_EQ(shell.shell.messages.size(), 1u);
    EXPECT_TRUE(shell.shell.messages.front().text.contains(QStringLiteral("The file '") + pdf +
                                                           QStringLiteral("' cannot be written.\r\n\r\nThe folder does not exist.")))
        << shell.shell.messages.front().text.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

// The preview of a report of many pages through the real editor, as the user opens it (the
// preview's own modal loop): its pages are painted while the window answers, and a second preview
// of the same report shows them again without reading or laying out anything.
TEST_F(ReportDialog, APreviewIsPreparedWhileTheWindowAnswersAndShownAgainAtOnce) {
    lossdesk::FormatworksObjects real;
    AddBisweepFibres(shell.documentCable.Get(), 40);
    shell.Config().SetLogoFileName(Images(QStringLiteral("logo_quorvel.gif")));
    frmPrint dialog(shell, real);
    dialog.show();
    std::vector<int> shown;
    const auto preview = [&] {
        uitest::WhenModal<QPrintPreviewDialog>(
            [&](QPrintPreviewDialog* d) {
                shown.push_back(d->findChild<QPrintPreviewWidget*>()->pageCount());
                d->reject();
            },
            100000);   // a loaded machine paints slowly
        dialog.cmdPriview()->click();
    };
    PreviewOpening opening;
    preview();
    ASSERT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.front().text.toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(shown[0], 3) << "a report of some pages";
    EXPECT_GT(opening.turns, 0) << "the window's event loop turned while the preview's pages were painted";

    FileOpens opens({report.Path(), report.Images()});
    preview();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(opens.Names().join(u',').toStdString(), "") << "the second preview showed the pages painted for the first";
}

// Inside the preview: a change of the page paints the pages anew (the preview drawn only once it
// has them), and its Print prints the report from the worker.
TEST_F(ReportDialog, ThePreviewsOwnPageChangeAndPrint) {
    lossdesk::FormatworksObjects real;
    AddBisweepFibres(shell.documentCable.Get(), 30);
    frmPrint dialog(shell, real);
    dialog.show();
    pdf = Out(QStringLiteral("from-preview.pdf"));
    int portrait = 0, landscape = 0;
    dialog.ShowPreview = [&](QPrintPreviewDialog& preview) {
        preview.show();
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        portrait = pages->pageCount();
        pages->setLandscapeOrientation();
        landscape = pages->pageCount();
        preview.grab();   // drawn from the new pages
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit preview.paintRequested(&printer);   // as its Print button does after its print dialog
        preview.close();
    };
    dialog.cmdPriview()->click();
    ASSERT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.front().text.toStdString();
    EXPECT_GT(landscape, portrait) << "shorter pages, more of them";
    EXPECT_EQ(dialog.PreviewPaintings(), 2);
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = Out(QStringLiteral("from-preview.txt"));
    ASSERT_EQ(RunTool(PDFTOTEXT_PATH, {pdf.toStdString(), text.toStdString()}), 0);
    EXPECT_NE(ReadBytes(text).find("Fiber029"), std::string::npos);
}

// The preview's own Print to a file leaves that file on the preview's printer, which the dialog
// keeps: pages painted for the preview afterwards go to the preview, never into the file.
TEST_F(ReportDialog, PagesPaintedForThePreviewAfterItsPrintToAFileWriteNoFile) {
    lossdesk::FormatworksObjects real;
    AddBisweepFibres(shell.documentCable.Get(), 3);
    frmPrint dialog(shell, real);
    dialog.show();
    const QString file = Out(QStringLiteral("from-preview.pdf"));
    int portrait = 0, landscape = 0;
    bool printed = false, writtenAgain = false;
    dialog.ShowPreview = [&](QPrintPreviewDialog& preview) {
        preview.show();
        auto* pages = preview.findChild<QPrintPreviewWidget*>();
        portrait = pages->pageCount();
        // What its print dialog does to its printer, then its Print.
        preview.printer()->setOutputFormat(QPrinter::PdfFormat);
        preview.printer()->setOutputFileName(file);
        emit preview.paintRequested(preview.printer());
        printed = QFile::exists(file);
        ASSERT_TRUE(QFile::remove(file));
        pages->setLandscapeOrientation();   // painted anew on that printer
        landscape = pages->pageCount();
        writtenAgain = QFile::exists(file);
        preview.close();
    };
    dialog.cmdPriview()->click();
    ASSERT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.front().text.toStdString();
    EXPECT_TRUE(printed);
    EXPECT_GT(portrait, 0);
    EXPECT_GT(landscape, 0) << "the preview got its pages";
    EXPECT_FALSE(writtenAgain) << "the preview's pages went into the file";
}

TEST_F(ReportDialog, AThreeFibreReportPrintedToPdf) {
    lossdesk::FormatworksObjects real;
    ComPtr<ICableInformation> info;
    shell.documentCable->get_CableInformation(&info);
    info->put_CableId(Bstr(u"Backbone 7").Get());
    for (const char* id : {"Fiber-A1", "Fiber-A2", "Fiber-A3"})
        shell.documentCable->AddFiberTest(NewFiber(QString::fromLatin1(id), ETYPE_BISWEEP_TEST,
                                                   {BisweepRecord(1.31e-6, 0), BisweepRecord(1.31e-6, 1),
                                                    BisweepRecord(1.55e-6, 0), BisweepRecord(1.55e-6, 1)})
                                              .Get());
    AddThreshold(shell.documentCable.Get(), 1.31e-6, 0.5, 1e-4, 1e-6);
    AddThreshold(shell.documentCable.Get(), 1.55e-6, 0.6, 3.16e-5, 1e-6);
    shell.Config().SetReportName(QStringLiteral("Acceptance Report 2024"));
    shell.Config().SetLogoFileName(Images(QStringLiteral("logo_quorvel.gif")));

    frmPrint dialog(shell, real);
    pdf = QDir(QString::fromLocal8Bit(qgetenv("OLTS_BUILD_DIR"))).filePath(QStringLiteral("screenshots/report.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    QFile::remove(pdf);
    // The printing runs on a worker: this thread's event loop turns meanwhile.
    bool printing = false;
    int turnsWhilePrinting = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { turnsWhilePrinting += printing; });
    turn.start(0);
    dialog.ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printing = true;
        return true;
    };
    dialog.show();
    dialog.cmdPrint()->click();
    printing = false;
    EXPECT_GT(turnsWhilePrinting, 0) << "the event loop turned while the report printed";
    ASSERT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.front().text.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));

    const QString text = Out(QStringLiteral("report.txt"));
    ASSERT_EQ(RunTool(PDFTOTEXT_PATH, {"-layout", pdf.toStdString(), text.toStdString()}), 0);
    const std::string printed = ReadBytes(text);
    for (const char* expected : {"Acceptance Report 2024", "Backbone 7", "Fiber-A1", "Fiber-A2", "Fiber-A3", "Thresholds",
                                 "1310", "1550", "3.01", "40.00", "45.00", "Copyright (c) QUORVEL"})
        EXPECT_NE(printed.find(expected), std::string::npos) << expected;
    const QString page = QDir(QFileInfo(pdf).path()).filePath(QStringLiteral("report-page"));
    ASSERT_EQ(RunTool(PDFTOPPM_PATH, {"-png", "-f", "1", "-l", "1", "-r", "60", "-singlefile", pdf.toStdString(),
                                      page.toStdString()}),
              0);
    const QImage rendered(page + QStringLiteral(".png"));
    EXPECT_FALSE(rendered.isNull());
    std::printf("report page: %s.png\n", page.toLocal8Bit().constData());
}

// Long texts on the printed page: a fibre identifier of 52 characters without a break, another
// with blanks, a cable identifier of 90: every column of every table is on the page (the long
// texts wrap), and so is every character of the texts. A value that rounds to zero (an offset
// or a threshold of a ratio of 1) prints without a sign, as the grid shows it; the XML report
// keeps its own text.
TEST_F(ReportDialog, LongTextsWrapAndEveryColumnIsPrinted) {
    lossdesk::FormatworksObjects real;
    const QString unbroken = QStringLiteral("RISER4-TRAY12-PANEL04-CASSETTE3-PORT17-FIBRE0042-XYZ");
    const QString spaced = QStringLiteral("North riser tray 12 panel 4 cassette 3 port 17 strand 43");
    const QString cableId = QStringLiteral("CAMPUS-BACKBONE-") + QString(74, QLatin1Char('7'));
    ASSERT_EQ(unbroken.size(), 52);
    ComPtr<ICableInformation> info;
    shell.documentCable->get_CableInformation(&info);
    info->put_CableId(lossdesk::ToBstr(cableId).Get());
    std::vector<Record> records;
    for (double wavelength : {1.31e-6, 1.55e-6})
        for (LONG direction : {0, 1}) {
            Record r = BisweepRecord(wavelength, direction);
            r.offset = 1.0;   // no offset: "-0.00" in the XML report
            records.push_back(r);
        }
    for (const QString& id : {unbroken, spaced})
        shell.documentCable->AddFiberTest(NewFiber(id, ETYPE_BISWEEP_TEST, records).Get());
    Record power{1.55e-6, 0};
    power.hasPower = true;
    power.power = 2.5e-4;
    shell.documentCable->AddFiberTest(NewFiber(unbroken + QStringLiteral("-P"), ETYPE_POWER_TEST, {power}).Get());
    AddThreshold(shell.documentCable.Get(), 1.31e-6, 1.0, 1.0, 1e-6);

    frmPrint dialog(shell, real);
    pdf = Out(QStringLiteral("long.pdf"));
    dialog.ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    dialog.show();
    dialog.cmdPrint()->click();
    ASSERT_TRUE(shell.shell.messages.empty()) << shell.shell.messages.front().text.toStdString();
    EXPECT_NE(ReadBytes(dialog.TempReportFile()).find("<Offset>-0.00</Offset>"), std::string::npos)
        << "the XML report keeps its text";

    const QString text = Out(QStringLiteral("long.txt"));
    ASSERT_EQ(RunTool(PDFTOTEXT_PATH, {"-raw", pdf.toStdString(), text.toStdString()}), 0);
    // (Ligatures, such as the "ff" of "Offset", read back as their letters.)
    const QString printed = QString::fromStdString(ReadBytes(text)).normalized(QString::NormalizationForm_KC);
    // Text beyond the page's edge is not on the page: pdftotext leaves it out.
    for (const char* header : {"Fiber ID", "Wavelength", "Direction", "Mean Loss", "ORL", "Emitted", "Received", "Offset",
                               "Length", "(dBm)", "(km)", "Power", "Thresholds"})
        EXPECT_TRUE(printed.contains(QLatin1String(header))) << header;
    QString joined = printed;
    joined.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& whole : {unbroken, spaced, cableId})
        EXPECT_TRUE(joined.contains(QString(whole).remove(QLatin1Char(' ')))) << whole.toStdString();
    // Each of the 8 Bisweep rows: its received power and its offset.
    EXPECT_EQ(printed.count(QStringLiteral("-3.47")), 8) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("-0.00"))) << printed.toStdString();
    EXPECT_GE(printed.count(QRegularExpression(QStringLiteral("(^|\\s)0\\.00(\\s|$)"))), 8 + 2)
        << "the offsets and the threshold's loss and ORL";

    const QString page = Out(QStringLiteral("long-page"));
    ASSERT_EQ(RunTool(PDFTOPPM_PATH, {"-png", "-f", "1", "-l", "1", "-r", "60", "-singlefile", pdf.toStdString(),
                                      page.toStdString()}),
              0);
    EXPECT_FALSE(QImage(page + QStringLiteral(".png")).isNull());
    if (const QByteArray keep = qgetenv("OLTS_BUILD_DIR"); !keep.isEmpty()) {
        const QString shown = QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("screenshots/report-long-texts.png"));
        QDir().mkpath(QFileInfo(shown).path());
        QFile::remove(shown);
        QFile::copy(page + QStringLiteral(".png"), shown);
        std::printf("report page: %s\n", shown.toLocal8Bit().constData());
    }
}

void AddBisweepFibres(ICable* cable, int fibres) {
    for (int i = 0; i < fibres; ++i)
        cable->AddFiberTest(NewFiber(QStringLiteral("Fiber%1").arg(i, 3, 10, QLatin1Char('0')), ETYPE_BISWEEP_TEST,
                                     {BisweepRecord(1.31e-6, 0), BisweepRecord(1.31e-6, 1), BisweepRecord(1.55e-6, 0),
                                      BisweepRecord(1.55e-6, 1)})
                                .Get());
    AddThreshold(cable, 1.31e-6, 0.5, 1e-4, 1e-6);
    AddThreshold(cable, 1.55e-6, 0.6, 3.16e-5, 1e-6);
}

}  // namespace
