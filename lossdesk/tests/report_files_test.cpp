// The files of the report side against what another user plants in a shared folder (open to all
// and sticky, as /tmp) or exchanges under a name there: the logo read by the report dialog and by
// its copy, the logo copied over what stands in the images folder, the HTML and PDF reports
// written, and the pictures the report's document shows. Nothing is read through their link to
// root's private file, nothing but a regular file is read or replaced, nothing of theirs is
// written, each refusal is said in words naming the file, and nothing waits (a case that would
// hang ends the program through a watchdog). The same for a PDF named as the user names it,
// through the print dialog and the program's save dialog, from Print and from the preview's
// Print: the print dialog offers no file output of its own, so only the report's PDF writer
// touches the name. Then a PDF whose writing fails, which leaves the previous file. Planting for
// another user needs root (CI runs as root).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppError.h"
#include "data/ReservedFile.h"
#include "fake_setup_shell.h"
#include "lossdesk_test_support.h"
#include "report/ReportHtml.h"
#include "report/frmPrint.h"
#include "report_support.h"
#include "testsupport/planted.h"
#include "time_limit.h"
#include "uitest/modal.h"

namespace {

using namespace lossdesktest;
using Kind = testsupport::PlantedThing::Kind;
using lossdesk::frmPrint;

// Root's private file: a picture, which a reader that followed their link would show.
std::string SecretPicture() {
    QImage picture(7, 3, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The words a refusal to read, or to replace, what is planted says.
QString ReadWords(Kind kind) {
    switch (kind) {
    case Kind::LinkToPrivate: return QStringLiteral("There is no permission to read this file or to reach it.");
    case Kind::LinkToDevice:
    case Kind::Fifo:
    case Kind::Socket: return QStringLiteral("Not a regular file");
    case Kind::Folder: return QStringLiteral("It is a folder, not a file.");
    case Kind::HardLink:
    case Kind::TheirFile: return QStringLiteral("is not a picture");   // read: their bytes
    case Kind::SparseFile: return QStringLiteral("The file is too large.");
    }
    return {};
}
// What a failed write says of its cause, whoever writes (the words every writer's failure gets).
QString WriteWords(Kind kind) {
    const int cause = kind == Kind::LinkToDevice || kind == Kind::Fifo || kind == Kind::Socket ? sys::kNotRegularFile
                      : kind == Kind::Folder                                                    ? EISDIR
                                                                                                : EACCES;   // not ours to write
    return lossdesk::FileFailureCause(cause);
}

// Answers Yes to each question asked while it lives: the save dialog's, before it replaces a
// file of the name chosen.
class AnswerYes {
public:
    AnswerYes() {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

// Once the print dialog opens: checks that it offers no file output of its own, then asks for a
// PDF with its "PDF File ..." button and names `file` in the save dialog that follows (a name
// that leads to a folder only opens that folder: the save dialog is then cancelled).
void ChoosePdfInThePrintDialog(const QString& file) {
    uitest::WhenModal<QPrintDialog>([file](QPrintDialog* d) {
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintToFile)) << "the print dialog offers a file of its own";
        if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"))) {
            EXPECT_EQ(printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)")), -1);
        }
        auto* pdf = d->findChild<QPushButton*>(QStringLiteral("cmdPdfFile"));
        if (!pdf) {
            ADD_FAILURE() << "the print dialog has no PDF File button";
            d->reject();
            return;
        }
        uitest::WhenModal<QFileDialog>([file](QFileDialog* save) {
            save->setDirectory(QFileInfo(file).path());
            save->selectFile(file);
            QMetaObject::invokeMethod(save, "accept");
            if (save->isVisible()) save->reject();
        });
        pdf->click();
    });
}

// The preview's own Print, once the preview opens; the preview is then closed.
void PrintFromThePreview(const QString& file) {
    uitest::WhenModal<QPrintPreviewDialog>(
        [file](QPrintPreviewDialog* preview) {
            QAction* print = nullptr;
            for (QAction* action : preview->findChildren<QAction*>())
                if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print")) print = action;
            ASSERT_NE(print, nullptr);
            ChoosePdfInThePrintDialog(file);
            print->trigger();
            if (preview->isVisible()) preview->reject();   // a print that failed leaves it open
        },
        100000);
}

constexpr const char* kXmlReport =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvelReport><Reports><ReportDef><PageInfo><LogoFileName/>"
    "<ReportTitle>Planted</ReportTitle></PageInfo><TestData/></ReportDef></Reports></QuorvelReport>\n";

class ReportFiles : public ApartmentTest {
protected:
    void SetUp() override {
        ApartmentTest::SetUp();
        shell.documentCable = NewCable();
        ASSERT_TRUE(out.isValid());
    }
    QString Out(const QString& name) const { return QDir(out.path()).filePath(name); }
    std::unique_ptr<frmPrint> Open() {
        auto dialog = std::make_unique<frmPrint>(shell, objects);
        dialog->ChoosePrinter = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        dialog->show();
        return dialog;
    }
    // Chooses `file` in the logo's browse dialog.
    void Browse(frmPrint& dialog, const QString& file) {
        uitest::WhenModal<QFileDialog>([file](QFileDialog* d) {
            d->setDirectory(QFileInfo(file).path());
            d->selectFile(file);
            QMetaObject::invokeMethod(d, "accept");
        });
        dialog.cmdBrowse()->click();
    }
    // The one message shown since the last call, or "" (with a failure) when not one.
    std::string TakeMessage() {
        std::string text;
        EXPECT_EQ(shell.shell.messages.size(), 1u);
        if (!shell.shell.messages.empty()) text = shell.shell.messages.back().text.toStdString();
        shell.shell.messages.clear();
        return text;
    }
    // Prints to a PDF named `file` through the dialogs, from Print or from the preview's Print.
    static void PrintToPdf(frmPrint& dialog, const QString& file, bool fromPreview) {
        if (fromPreview) {
            PrintFromThePreview(file);
            dialog.cmdPriview()->click();
        } else {
            ChoosePdfInThePrintDialog(file);
            dialog.cmdPrint()->click();
        }
    }
    static QPrinter* PdfPrinter(QPrinter& printer, const QString& file) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return &printer;
    }

    FakeSetupShell shell;
    RecordingObjects objects;
    ReportFolder report{shell.Config().ReportPath()};
    QTemporaryDir out;
    QString pdf;
};

TEST_F(ReportFiles, WhatAnotherUserPlantsIsRefusedInWordsNeverFollowedReplacedOrWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    ASSERT_TRUE(QDir().mkpath(Out(QStringLiteral("planted"))));
    const std::string secret = SecretPicture();
    testsupport::PlantedFolder planted(Out(QStringLiteral("planted")).toStdString(), ".gif", secret);
    const std::string before = planted.Fingerprint();
    const QString xmlReport = Out(QStringLiteral("report.xml"));
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(xmlReport).toStdString(), kXmlReport, 0644), 0);
    const QUrl base = QUrl::fromLocalFile(QDir(report.Path()).filePath(QString()));
    QString pictures;   // the report's HTML showing every planted thing as a picture

    const HangGuard guard{std::chrono::seconds(180)};
    for (const auto& p : planted.Things()) {
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        const std::string name = QFileInfo(path).fileName().toStdString();

        // The stored logo, read when the dialog opens: named in words, no picture shown.
        shell.Config().SetLogoFileName(path);
        {
            auto dialog = Open();
            const std::string message = TakeMessage();
            EXPECT_NE(message.find(p.path), std::string::npos) << message;
            EXPECT_NE(message.find(ReadWords(p.kind).toStdString()), std::string::npos) << message;
            EXPECT_TRUE(dialog->ImageLogo()->pixmap().isNull()) << "root's picture shown through their link";

            // Chosen with Browse (the preview pane reads it too): read as the rule says, and
            // copied only when it could be read (their own file: reading it harms nobody).
            if (p.kind != Kind::Folder) {   // a folder cannot be chosen: the dialog enters it
                Browse(*dialog, path);
                const QString copy = QDir(report.Images()).filePath(QString::fromStdString(name));
                if (p.kind == Kind::TheirFile || p.kind == Kind::HardLink) {
                    EXPECT_TRUE(shell.shell.messages.empty());
                    EXPECT_EQ(ReadBytes(copy), "their bytes");
                } else {
                    const std::string copied = TakeMessage();
                    EXPECT_NE(copied.find(p.path), std::string::npos) << copied;
                    EXPECT_NE(copied.find(ReadWords(p.kind).toStdString()), std::string::npos) << copied;
                    EXPECT_FALSE(QFileInfo::exists(copy)) << "nothing copied";
                }
            }

            // Printed to PDF under that name, through the dialog (without a logo).
            dialog->textLogo()->clear();
            pdf = path;
            dialog->cmdPrint()->click();
            const std::string printed = TakeMessage();
            EXPECT_NE(printed.find(p.path), std::string::npos) << printed;
            EXPECT_NE(printed.find(WriteWords(p.kind).toStdString()), std::string::npos) << printed;
        }

        // The HTML report written under that name.
        try {
            lossdesk::WriteHtmlReport(report.StyleSheet(), xmlReport, path);
            ADD_FAILURE() << "written";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.Description.contains(path)) << e.what();
            EXPECT_TRUE(e.Description.contains(WriteWords(p.kind))) << e.what();
        }

        // A picture of the report's document: never root's, never waited on.
        const QUrl url = QUrl::fromLocalFile(path);
        const auto document = lossdesk::NewReportDocument(QStringLiteral("<p>x</p>"), base);
        const QVariant shown = document->resource(QTextDocument::ImageResource, url);
        EXPECT_NE(shown.value<QImage>().size(), QSize(7, 3)) << "root's picture read through their link";
        pictures += QStringLiteral("<img src=\"%1\"/>").arg(url.toString());
    }
    // Laid out and printed, with every planted thing as a picture.
    QPrinter printer(QPrinter::HighResolution);
    EXPECT_NO_THROW(lossdesk::PrintHtmlReport(QStringLiteral("<html><body>") + pictures + QStringLiteral("</body></html>"),
                                              base, *PdfPrinter(printer, Out(QStringLiteral("pictures.pdf")))));
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("pictures.pdf"))).substr(0, 5), "%PDF-");
    EXPECT_EQ(planted.Fingerprint(), before) << "something planted was replaced or written";
}

// A PDF named as the user names one: Print (or the preview's Print), the print dialog's "PDF
// File ..." button, the name in the save dialog. Under the name of each thing another user
// plants, the PDF is refused in words naming the file, nothing waits and nothing planted
// changes; under a name of the user's own it is written whole.
TEST_F(ReportFiles, APdfNamedThroughThePrintDialogIsTouchedOnlyByTheReportsWriter) {
    if (::geteuid() != 0) return;
    ASSERT_TRUE(QDir().mkpath(Out(QStringLiteral("planted"))));
    testsupport::PlantedFolder planted(Out(QStringLiteral("planted")).toStdString(), ".pdf", "root's private report");
    const std::string before = planted.Fingerprint();
    const HangGuard guard{std::chrono::seconds(180)};
    const AnswerYes replace;
    auto dialog = Open();
    dialog->ChoosePrinter = nullptr;   // the real dialogs
    for (const auto& p : planted.Things()) {
        if (p.kind == Kind::Folder) continue;   // a folder cannot be chosen: the dialog enters it
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        for (const bool fromPreview : {false, true}) {
            SCOPED_TRACE(fromPreview ? "the preview's Print" : "Print");
            PrintToPdf(*dialog, path, fromPreview);
            const std::string message = TakeMessage();
            EXPECT_NE(message.find(p.path), std::string::npos) << message;
            EXPECT_NE(message.find(WriteWords(p.kind).toStdString()), std::string::npos) << message;
        }
    }
    EXPECT_EQ(planted.Fingerprint(), before) << "something planted was replaced or written";

    const QString mine = Out(QStringLiteral("mine.pdf"));
    for (const bool fromPreview : {false, true}) {
        QFile::remove(mine);
        PrintToPdf(*dialog, mine, fromPreview);
        EXPECT_TRUE(shell.shell.messages.empty()) << TakeMessage();
        const std::string bytes = ReadBytes(mine);
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos) << "the whole PDF";
    }
}

// The images folder is itself shared (the report folder's "images" leads to a folder open to
// all and sticky): a logo copied there under the name of something another user planted replaces
// nothing of theirs and says why.
TEST_F(ReportFiles, ALogoCopiedOverWhatAnotherUserPlantsReplacesNothing) {
    if (::geteuid() != 0) return;
    ASSERT_TRUE(QDir().mkpath(Out(QStringLiteral("planted"))));
    testsupport::PlantedFolder planted(Out(QStringLiteral("planted")).toStdString(), ".gif", SecretPicture());
    ASSERT_TRUE(QDir(report.Images()).removeRecursively());
    ASSERT_EQ(::symlink(planted.SharedFolder().c_str(), QFile::encodeName(report.Images()).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(Out(QStringLiteral("chosen"))));
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);

    const HangGuard guard{std::chrono::seconds(180)};
    auto dialog = Open();   // writes the default logo into the shared folder: a name of root's own
    shell.shell.messages.clear();
    const std::string before = planted.Fingerprint();
    for (const auto& p : planted.Things()) {
        if (p.kind == Kind::LinkToDevice) continue;   // in a folder of theirs, not in the images folder
        SCOPED_TRACE(p.what);
        const QString name = QFileInfo(QString::fromStdString(p.path)).fileName();
        const QString chosen = QDir(Out(QStringLiteral("chosen"))).filePath(name);
        ASSERT_TRUE(picture.save(chosen, "PNG"));
        Browse(*dialog, chosen);
        const std::string message = TakeMessage();
        EXPECT_NE(message.find(QDir(report.Images()).filePath(name).toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find(WriteWords(p.kind).toStdString()), std::string::npos) << message;
        EXPECT_NE(shell.Config().LogoFileName(), QDir(report.Images()).filePath(name)) << "the copy is not stored";
    }
    EXPECT_EQ(planted.Fingerprint(), before) << "something planted was replaced or written";
}

// A PDF that cannot be written whole (the file-size limit reached while it is written) leaves
// the previous file as it was and nothing beside it; written again, it is a whole PDF.
TEST_F(ReportFiles, APdfThatCannotBeWrittenWholeLeavesThePreviousFile) {
    const QString file = Out(QStringLiteral("report.pdf"));
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(file).toStdString(), "the previous report", 0644), 0);
    const QString html = QStringLiteral("<html><body><h1>A report</h1><p>with a line of text</p></body></html>");
    const QUrl base = QUrl::fromLocalFile(report.Path() + QLatin1Char('/'));
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer, file);
    {
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 1024;   // far less than any PDF
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            lossdesk::PrintHtmlReport(html, base, printer);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.Description.contains(file)) << e.what();
            EXPECT_TRUE(e.Description.contains(lossdesk::FileFailureCause(EFBIG))) << e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(ReadBytes(file), "the previous report");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("report.pdf")});

    lossdesk::PrintHtmlReport(html, base, printer);
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos) << "the whole PDF";
    const QString text = Out(QStringLiteral("report.txt"));
    ASSERT_EQ(RunTool(PDFTOTEXT_PATH, {file.toStdString(), text.toStdString()}), 0);
    EXPECT_NE(ReadBytes(text).find("with a line of text"), std::string::npos);
}

// Another user keeps exchanging, in a shared folder, their file "a.pdf" with their link to root's
// private file while root prints to PDF under the first name `rounds` times (`print` answers
// whether a PDF was written): nothing is written, root's file never changes, and nothing is
// written into root's folder.
void RaceThePdf(long rounds, const std::function<bool(const QString& file)>& print) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string secret = "root's private bytes";
    testsupport::PlantedFolder planted(dir.path().toStdString(), ".pdf", secret);
    const std::string shared = planted.SharedFolder();
    const uid_t them = testsupport::PlanterUid();
    const std::string theirs = shared + "/a.pdf", link = shared + "/a-link.pdf";
    ASSERT_EQ(sys::WriteFileAtomic(theirs, "their bytes", 0666), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::lchown(theirs.c_str(), them, them), 0);
    ASSERT_EQ(::symlink(planted.SecretFile().c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), them, them), 0);

    long printed = 0;
    {
        testsupport::NameRacer racer({{theirs, link}}, dir.path().toStdString());
        const HangGuard guard{std::chrono::seconds(180)};
        for (long i = 0; i < rounds; ++i) printed += print(QString::fromStdString(theirs));
        EXPECT_EQ(racer.Finish(), 0);
        std::printf("%ld prints against %ld rounds of the racer's: %ld written\n", rounds, racer.Rounds(), printed);
    }
    EXPECT_EQ(printed, 0) << "a PDF written into another user's file or through their link";
    std::string bytes;
    ASSERT_EQ(sys::ReadFile(planted.SecretFile(), bytes), 0);
    EXPECT_EQ(bytes, secret);
    std::vector<std::string> inPrivate;
    for (const auto& e : std::filesystem::directory_iterator(planted.PrivateFolder()))
        inPrivate.push_back(e.path().filename().string());
    EXPECT_EQ(inPrivate, std::vector<std::string>{"secret.pdf"}) << "a write landed in root's folder";
}

long RaceRounds(long rounds) {
    const char* r = std::getenv("OLTS_RACE_ROUNDS");
    return r ? std::atol(r) : rounds;
}

}  // namespace

// The report's PDF writer under that race.
TEST(ReportFilesRace, AnotherUserExchangingNamesNeverGetsThePdfIntoRootsFile) {
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    const QString html = QStringLiteral("<html><body><p>root's report</p></body></html>");
    const QUrl base = QUrl::fromLocalFile(QDir::tempPath() + QLatin1Char('/'));
    RaceThePdf(RaceRounds(300), [&](const QString& file) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        try {
            lossdesk::PrintHtmlReport(html, base, printer);
            return true;
        } catch (const AppError&) {
            return false;
        }
    });
}

// The same race through the dialogs, as the user names the PDF: the print dialog's "PDF File ..."
// and the save dialog, whose checks of the name (and its question before replacing a file) run
// while the names are exchanged; only the report's writer touches the name.
TEST(ReportFilesRace, APdfNamedThroughThePrintDialogNeverReachesRootsFile) {
    if (testsupport::NameRacer::RanAsRacer()) return;
    if (::geteuid() != 0) return;
    FakeSetupShell shell;
    shell.documentCable = NewCable();
    RecordingObjects objects;
    ReportFolder report{shell.Config().ReportPath()};
    frmPrint dialog(shell, objects);
    dialog.show();
    const AnswerYes replace;
    RaceThePdf(std::max(1L, RaceRounds(300) / 10), [&](const QString& file) {   // each round shows two dialogs
        ChoosePdfInThePrintDialog(file);
        dialog.cmdPrint()->click();
        const bool written = shell.shell.messages.empty();
        shell.shell.messages.clear();
        return written;
    });
}

// Another user's OLTS folder under a shared data folder: the report folder is not the user's own,
// so the report dialog does not open and says why; their style sheet (code) is never run, their
// pictures never read, and nothing is written or made there.
class ReportFolderOfAnotherUser : public ApartmentTest {};

TEST_F(ReportFolderOfAnotherUser, IsNotUsedAndTheReportSaysWhy) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PlantedFolder planted(dir.path().toStdString(), ".xml", "root's private bytes");
    const QString shared = QString::fromStdString(planted.SharedFolder());
    const QString theirs = shared + QStringLiteral("/OLTS");
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/Report/images")));
    ASSERT_EQ(sys::WriteFileAtomic(QFile::encodeName(theirs + QStringLiteral("/Report/OLTS Report.xsl")).toStdString(),
                                   "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>\n", 0644),
              0);
    for (const QString& p : {theirs + QStringLiteral("/Report/OLTS Report.xsl"), theirs + QStringLiteral("/Report/images"),
                             theirs + QStringLiteral("/Report"), theirs})
        ASSERT_EQ(::chown(QFile::encodeName(p).constData(), testsupport::PlanterUid(), testsupport::PlanterGroup()), 0);
    const std::string before = planted.Fingerprint();

    FakeSetupShell shell;
    // Its settings made again with the shared folder as the data folder (the shell puts the
    // variable back when it goes).
    qputenv("XDG_DATA_HOME", QFile::encodeName(shared));
    shell.shell.config = std::make_unique<CAppConfig>(CAppConfig::Services{
        [](const QString& text) { return text; },
        [](const QString&, const QString&) {},
        [] { return std::make_unique<lossdesk::CAppThreshold>(); },
        appstub::RightsSource{"/nonexistent/olts-rights", ::geteuid()},
    });
    RecordingObjects objects;
    EXPECT_EQ(shell.Config().ReportPath(), QString());
    try {
        frmPrint dialog(shell, objects);
        ADD_FAILURE() << "the report dialog opened on their folder";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.Description.startsWith(QStringLiteral("The folder %1 is not used: it belongs to another user").arg(theirs)))
            << e.Description.toStdString();
    }
    EXPECT_EQ(planted.Fingerprint(), before);
}
