// The file dialog, the unsaved-changes question, the on-screen keyboard and the help viewer,
// driven as a user drives them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <fstream>
#include <functional>

#include <sys/stat.h>

#include <unistd.h>

#include "ui/confirm_not_saved.h"
#include "ui/help_viewer.h"
#include "ui/on_screen_keyboard.h"
#include "ui/open_save_dialog.h"
#include "ui/translation_item.h"
#include "uitest/modal.h"
#include "testsupport/planted.h"
#include "time_limit.h"

namespace {

// The temporary stream closes at the end of the statement, so the one-byte file is complete when
// the function returns.
void Touch(const QString& path) { std::ofstream(path.toStdString()) << "x"; }

// Looks for the name Qt gives the edit box in its own widget dialog; a native system dialog would
// have no such child.
QLineEdit* NameBox(QFileDialog* d) { return d->findChild<QLineEdit*>("fileNameEdit"); }

// Types a name into the dialog's name box and confirms it.
void TypeAndAccept(QFileDialog* d, const QString& name) {
    NameBox(d)->setText(name);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
}

// Answers Yes to each question asked while it lives (replace the file?), counting them.
class AnswerYes {
public:
    AnswerYes() {
        // The question runs its own event loop inside accept(), where the test body cannot act. A
        // timer still fires there, so it polls for the box.
        QObject::connect(&m_look, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool()) return;
            // Marks the box, so that a later tick that still finds it neither clicks nor counts it
            // again.
            box->setProperty("answered", true);
            ++asked;
            box->button(QMessageBox::Yes)->click();
        });
        m_look.start(10);
    }
    int asked = 0;

private:
    QTimer m_look;
};

TEST(OpenSaveDlg, FiltersInQtsForm) {
    // The input alternates label and patterns. A label that already shows its pattern is not given
    // a second one, and *.* becomes Qt's plain *.
    EXPECT_EQ(ui::OpenSaveDlg::QtFilters("Bisweep x640 (*.olts)|*.olts|x616 File Format (*.dat)|*.dat|All Files (*.*)|*.*"),
              QStringList({"Bisweep x640 (*.olts)", "x616 File Format (*.dat)", "All Files (*)"}));
    // Semicolons between patterns become spaces, and the label "Text" gets its pattern added.
    EXPECT_EQ(ui::OpenSaveDlg::QtFilters("HTML (*.html;*.htm)|*.html;*.htm|Text|*.txt"),
              QStringList({"HTML (*.html *.htm)", "Text (*.txt)"}));
    EXPECT_TRUE(ui::OpenSaveDlg::QtFilters("").isEmpty());
}

TEST(OpenSaveDlg, OpenGivesTheChosenFile) {
    QTemporaryDir dir;
    Touch(dir.filePath("cable.olts"));
    Touch(dir.filePath("legacy.dat"));
    ui::OpenSaveDlg dlg;
    dlg.SetInitialFolder(dir.path());
    dlg.SetTitle("Open");
    dlg.SetFilter("Bisweep x640 (*.olts)|*.olts|x616 File Format (*.dat)|*.dat|All Files (*.*)|*.*");
    // Filters count from 1, so 2 is the *.dat entry.
    dlg.SetFilterIndex(2);
    // Arranged before ShowOpen, which returns only once the dialog is closed.
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Open");
        EXPECT_EQ(d->selectedNameFilter(), "x616 File Format (*.dat)");
        TypeAndAccept(d, "legacy.dat");
    });
    ASSERT_TRUE(dlg.ShowOpen(nullptr));
    // Only the bare name was typed; the result is the full path in the initial folder.
    EXPECT_EQ(dlg.FileName(), dir.filePath("legacy.dat"));
    EXPECT_EQ(dlg.FilterIndex(), 2);
    EXPECT_EQ(dlg.DialogKind(), ui::OpenSaveDlg::KindOpen);

    uitest::WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(dlg.ShowOpen(nullptr));
    EXPECT_EQ(dlg.FileName(), dir.filePath("legacy.dat"));   // unchanged by a cancel
}

TEST(OpenSaveDlg, SaveKeepsTheTypedNameAndReportsItsBox) {
    QTemporaryDir dir;
    ui::OpenSaveDlg dlg;
    dlg.SetInitialFolder(dir.path());
    dlg.SetSaveTitle("Save As ...");
    dlg.SetFilter("Bisweep (*.olts)|*.olts|XML (*.xml)|*.xml");
    dlg.SetDefaultExtension("olts");
    // Overrules the default extension set just above: the final name stays "report".
    dlg.SetAddExtension(false);
    dlg.SetFileName("cable");
    QSignalSpy clicked(&dlg, &ui::OpenSaveDlg::FileNameTextClick);
    QSignalSpy filter(&dlg, &ui::OpenSaveDlg::FilterChanged);
    uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Save As ...");
        // The name set before showing must already be in the box.
        EXPECT_EQ(dlg.FileNameText(), "cable");
        QTest::mouseClick(NameBox(d), Qt::LeftButton);
        // Replaces the text in the open dialog, so "report" is accepted and not "cable".
        dlg.SetFileNameText("report");
        d->selectNameFilter("XML (*.xml)");
        // The test emits the signal itself. The count of exactly one below shows that
        // selectNameFilter did not report the change too.
        emit d->filterSelected("XML (*.xml)");
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(dlg.ShowSave(nullptr));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_EQ(filter.count(), 1);
    // The signal carries the filter's number counted from 1, so XML is 2.
    EXPECT_EQ(filter.at(0).at(0).toInt(), 2);
    EXPECT_EQ(dlg.FileName(), dir.filePath("report"));   // no extension added by the dialog
    EXPECT_EQ(dlg.FilterIndex(), 2);
    EXPECT_EQ(dlg.DialogKind(), ui::OpenSaveDlg::KindSave);
}

// Only a file is offered for replacing: a device or a FIFO at the name is chosen without a
// question (the program's write says what is there).
TEST(OpenSaveDlg, AsksBeforeChoosingAnExistingFileWhenToldTo) {
    // Each case puts something different at the same name and says how many questions should
    // follow.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
        int asked;
    } cases[] = {
        {"a file", [](const QString& path) { Touch(path); }, 1},
        {"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, 0},
        {"a device", [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/null", path)); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        c.make(dir.filePath("cable.olts"));
        ui::OpenSaveDlg dlg;
        dlg.SetInitialFolder(dir.path());
        dlg.SetFilter("Bisweep (*.olts)|*.olts");
        dlg.SetConfirmOverwrite(true);
        // Must be alive before ShowSave, since the question appears while that call is running.
        AnswerYes answer;
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) { TypeAndAccept(d, "cable.olts"); });
        EXPECT_TRUE(dlg.ShowSave(nullptr));
        EXPECT_EQ(dlg.FileName(), dir.filePath("cable.olts"));
        // Counted even where none is expected, so an extra question for the FIFO or the device
        // fails the test.
        EXPECT_EQ(answer.asked, c.asked);
    }
}

// With AddExtension, a name typed without an extension gets the extension of the filter chosen
// (the default extension when the filter has none), before the dialog asks about an existing file.
TEST(OpenSaveDlg, ANameWithoutExtensionGetsTheChosenFiltersOne) {
    // Filter 1 offers two patterns and the first gives html. Filter 3 is *.*, which names no
    // extension, so the default htm is used. A name ending in a dot counts as having its
    // extension, and "kept" becomes the existing kept.html, which brings up the question.
    const struct {
        const char* typed;
        int filter;
        bool addExtension;
        const char* chosen;
        bool asked;   // whether to replace "kept.html"
    } cases[] = {
        {"report", 1, true, "report.html", false},
        {"report", 2, true, "report.xml", false},
        {"report", 3, true, "report.htm", false},
        {"report.txt", 2, true, "report.txt", false},
        {"report.", 1, true, "report.", false},
        {"kept", 1, true, "kept.html", true},
        {"report", 2, false, "report", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // Present in every case, but only the typed name "kept" can meet it.
        Touch(dir.filePath("kept.html"));
        ui::OpenSaveDlg dlg;
        dlg.SetInitialFolder(dir.path());
        dlg.SetFilter("HTML (*.html;*.htm)|*.html;*.htm|XML (*.xml;)|*.xml|All Files (*.*)|*.*");
        dlg.SetDefaultExtension("htm");
        dlg.SetAddExtension(c.addExtension);
        dlg.SetConfirmOverwrite(true);
        AnswerYes answer;
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            // The filters are picked by the text Qt holds for them, since the labels were
            // rewritten; the case numbers count from 1, the list from 0.
            d->selectNameFilter(d->nameFilters().value(c.filter - 1));
            TypeAndAccept(d, c.typed);
        });
        ASSERT_TRUE(dlg.ShowSave(nullptr)) << c.typed;
        EXPECT_EQ(dlg.FileName().toStdString(), dir.filePath(c.chosen).toStdString()) << c.typed << ", filter " << c.filter;
        EXPECT_EQ(answer.asked, c.asked ? 1 : 0) << c.typed;
    }
}

TEST(OpenSaveDlg, ItsTextsGoThroughTranslationItems) {
    ui::OpenSaveDlg dlg;
    const QList<QObject*> items = dlg.XControls();
    ASSERT_EQ(items.size(), 6);
    QStringList keys;
    for (QObject* o : items) keys << o->property("Key").toString();
    // Accept stands twice because the open and the save caption of the same button are separate
    // items. The order matters here: items[1] below is the file name label.
    EXPECT_EQ(keys, QStringList({"LookIn", "FileName", "FileType", "Accept", "Accept", "Reject"}));
    items[1]->setProperty("Text", "Nom du fichier :");
    // Writing the property reaches the dialog's label at once, without showing the dialog.
    EXPECT_EQ(dlg.Dialog()->labelText(QFileDialog::FileName), "Nom du fichier :");
}

// The translator writes every text back, translated or not, before the dialog is shown; the
// accept button still says what the dialog does.
TEST(OpenSaveDlg, TheAcceptButtonSaysWhatTheDialogDoes) {
    // Both captions are written back in every case, so a later write for the other kind of dialog
    // must not end up on the button.
    const struct {
        const char* what;
        QMap<QString, QString> dictionary;   // "&Open" and "&Save" under "Accept"
        bool save;
        const char* button;
    } cases[] = {
        {"open, untranslated", {}, false, "&Open"},
        {"save, untranslated", {}, true, "&Save"},
        {"open, translated", {{"&Open", "&Ouvrir"}, {"&Save", "&Enregistrer"}}, false, "&Ouvrir"},
        {"save, translated", {{"&Open", "&Ouvrir"}, {"&Save", "&Enregistrer"}}, true, "&Enregistrer"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ui::OpenSaveDlg dlg;
        dlg.SetInitialFolder(dir.path());
        for (QObject* item : dlg.XControls()) {
            const QString text = item->property("Text").toString();
            // A text missing from the dictionary is written back as it was, which is what the
            // untranslated cases test.
            item->setProperty("Text", item->property("Key") == "Accept" ? c.dictionary.value(text, text) : text);
        }
        QString accept;
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            // Found by role and not by text, as the text is what is being checked.
            for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons())
                if (d->findChild<QDialogButtonBox*>()->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b->text();
            // The button text is copied out first; the result of the dialog does not matter here.
            d->reject();
        });
        c.save ? dlg.ShowSave(nullptr) : dlg.ShowOpen(nullptr);
        EXPECT_EQ(accept.toStdString(), c.button) << c.what;
    }
}

TEST(ConfirmNotSaved, EachButtonGivesItsAnswer) {
    // The answers are 1 for cancel, 2 for save and 3 for not saving. Closing the window and
    // pressing Escape must both count as cancel, so leaving the question never looks like a
    // decision about the changes.
    const struct {
        const char* name;
        std::function<void(ui::ConfirmNotSaved*)> act;
        int answer;
    } cases[] = {
        {"save", [](ui::ConfirmNotSaved* q) { QTest::mouseClick(q->SaveButton(), Qt::LeftButton); }, 2},
        {"don't save", [](ui::ConfirmNotSaved* q) { QTest::mouseClick(q->DontSaveButton(), Qt::LeftButton); }, 3},
        {"cancel", [](ui::ConfirmNotSaved* q) { QTest::mouseClick(q->CancelButton(), Qt::LeftButton); }, 1},
        {"closing the window", [](ui::ConfirmNotSaved* q) { q->close(); }, 1},
        {"Escape", [](ui::ConfirmNotSaved* q) { QTest::keyClick(q, Qt::Key_Escape); }, 1},
    };
    for (const auto& c : cases) {
        ui::ConfirmNotSaved question;
        question.SetCaption("HLT-640 Result Viewer - Unsaved Changes");
        // Set up before Show, which blocks until a button or a key ends the question.
        uitest::WhenModal<ui::ConfirmNotSaved>(c.act);
        EXPECT_EQ(question.Show(nullptr), c.answer) << c.name;
        EXPECT_EQ(question.Caption(), "HLT-640 Result Viewer - Unsaved Changes");
    }
    ui::ConfirmNotSaved question;
    QStringList names;
    // The items are checked by object name and in order, from the message to the cancel button.
    for (QObject* o : question.XControls()) names << o->objectName();
    EXPECT_EQ(names, QStringList({"lblMessage", "cmdSave", "cmdDontSave", "cmdCancel"}));
}

void Click(ui::OnScreenKeyboard* k, const QString& key) {
    // A missing key is reported by name, and the function returns before clicking a null widget.
    ASSERT_NE(k->Key(key), nullptr) << key.toStdString();
    QTest::mouseClick(k->Key(key), Qt::LeftButton);
}

TEST(OnScreenKeyboard, TextKeyboard) {
    ui::OnScreenKeyboard k;
    k.SetText("Fib");
    k.SetLayout(ui::OnScreenKeyboard::kLayoutAzerty);
    // Three of the six characters are already used by "Fib".
    k.SetMaxLength(6);
    k.SetTitle("Keyboard");
    k.SetSecondText("Fibre name");
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        // Shift stays on until it is pressed again: the first press makes "a" an A, the second
        // brings back a small z. With the 1 the text is FibAz1, six long; the 2 is refused and
        // Backspace leaves FibAz.
        Click(k, "Shift");
        Click(k, "a");
        Click(k, "Shift");
        Click(k, "z");
        Click(k, "1");
        Click(k, "2");   // a seventh character: refused
        Click(k, "Backspace");
        Click(k, "OK");
    });
    EXPECT_TRUE(k.ShowModal());
    EXPECT_FALSE(k.Cancelled());
    EXPECT_EQ(k.Text(), "FibAz");
    EXPECT_EQ(k.windowTitle(), "Keyboard");

    ui::OnScreenKeyboard lines;
    lines.SetMultiLine(true);
    lines.SetText("a");
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        // Moves the caret behind the existing "a", so that the line break and what follows are
        // typed after it.
        k->findChild<QPlainTextEdit*>()->moveCursor(QTextCursor::End);
        Click(k, "Enter");
        Click(k, "b");
        Click(k, "Space");
        Click(k, "Cancel");
    });
    EXPECT_FALSE(lines.ShowModal());
    EXPECT_TRUE(lines.Cancelled());
    EXPECT_EQ(lines.Text(), "a\nb ");   // what was typed, though the caller ignores it
}

TEST(OnScreenKeyboard, NumericKeypadInTheUsersLocale) {
    // A default-constructed QLocale copies the current default, which is put back at the end for
    // the tests that follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ui::OnScreenKeyboard k;
    k.SetLayout(ui::OnScreenKeyboard::kLayoutNumeric);
    k.SetValue(12.5);
    // The French decimal separator is a comma, both in the text and on the key.
    EXPECT_EQ(k.Text(), "12,5");
    ASSERT_NE(k.Key("Separator"), nullptr);
    EXPECT_EQ(k.Key("Separator")->text(), ",");
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        // The caret goes to the end without selecting, so typing adds to 12,5 and does not replace
        // it.
        k->findChild<QLineEdit*>()->end(false);
        Click(k, "Separator");   // a second separator: not typed
        Click(k, "7");
        // The text is 12,57 by now; Sign makes the whole number negative although the caret is at
        // its end.
        Click(k, "Sign");
        Click(k, "OK");
    });
    EXPECT_TRUE(k.ShowModal());
    EXPECT_DOUBLE_EQ(k.Value(), -12.57);

    ui::OnScreenKeyboard whole;
    whole.SetLayout(ui::OnScreenKeyboard::kLayoutNumeric);
    whole.SetNumberKind(ui::OnScreenKeyboard::kNumberWhole);
    // A keypad for whole numbers has no separator key at all, which is why Key gives null.
    EXPECT_EQ(whole.Key("Separator"), nullptr);
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        // Empties the box first, so that OK can be tried with no number in it.
        Click(k, "Clear");
        Click(k, "OK");   // empty: no number, the keypad stays
        EXPECT_TRUE(k->isVisible());
        Click(k, "1");
        Click(k, "3");
        Click(k, "1");
        Click(k, "0");
        Click(k, "OK");
    });
    EXPECT_TRUE(whole.ShowModal());
    // Read as the number 1310 from four key clicks, after the refused OK left the keypad open.
    EXPECT_EQ(whole.Value(), 1310.0);
    QLocale::setDefault(saved);
}

// Writes a help page with two topics far apart, so that the scroll position tells which one is
// shown. The stream closes when SetUp returns, and the file is complete before a test opens it.
class HelpFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = m_dir.filePath("Help Test.html");
        std::ofstream out(m_file.toStdString());
        out << "<html><head><title>Test guide</title></head><body><a name=\"1000\"></a><h1>Start</h1>";
        for (int i = 0; i < 200; ++i) out << "<p>Filler line " << i << "</p>";
        out << "<a name=\"4100\"></a><h1>About</h1><p>The about window.</p>";
        // Text after the last topic lets its heading scroll up to the top of the view.
        for (int i = 0; i < 50; ++i) out << "<p>More " << i << "</p>";
        out << "</body></html>";
    }
    // Viewers stay registered beyond the test that opened them, so they are closed here even when
    // a check fails.
    void TearDown() override { ui::HelpViewer::CloseAll(); }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(HelpFile, OpensAtTheTopicsAnchorAndCloses) {
    ui::HelpViewer* v = ui::HelpViewer::Open(m_file, "4100");
    ASSERT_NE(v, nullptr);
    // Gives the viewer a chance to lay out the page and scroll before its position is read.
    QApplication::processEvents();
    EXPECT_EQ(v->Browser()->source().fragment(), "4100");
    EXPECT_EQ(v->windowTitle(), "Test guide");
    const int about = v->Browser()->verticalScrollBar()->value();
    EXPECT_GT(about, 1000);   // two hundred lines down
    // The same file again: the same viewer, at the new topic.
    EXPECT_EQ(ui::HelpViewer::Open(m_file, "1000"), v);
    QApplication::processEvents();
    // Near the top again: the 1000 anchor is at the start of the page.
    EXPECT_LT(v->Browser()->verticalScrollBar()->value(), 20);
    EXPECT_EQ(ui::HelpViewer::OpenViewers().size(), 1);
    ui::HelpViewer::CloseAll();
    QApplication::processEvents();
    // processEvents leaves deferred deletions alone, so they are sent explicitly before the list
    // is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ui::HelpViewer::OpenViewers().isEmpty());
}

// The help file and the pictures it shows against what another user plants in a shared folder
// (open to all and sticky, as /tmp): a FIFO, a device, a socket, a folder, their link to root's
// private file, their own file. Nothing waits (a case that would hang ends the program through
// a watchdog), root's file is never shown through their link, a help file that cannot be read
// says why in its place, and nothing planted changes. Planting for another user needs root (CI
// runs as root).
TEST(HelpFiles, WhatAnotherUserPlantsIsNeverWaitedOnNorFollowed) {
    // Run as an ordinary user, the test ends here and passes without checking anything.
    if (::geteuid() != 0) return;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("pictures")) && QDir(dir.path()).mkpath(QStringLiteral("pages")));
    // Root's private picture, which a reader that followed their link would show.
    const std::string secretPicture =
        "/* XPM */\nstatic const char* secret[] = {\"7 3 1 1\", \". c #FF00FF\", \".......\", \".......\", \".......\"};\n";
    // Proves that the data decodes to that size. If it did not, the comparison below could pass
    // for the wrong reason.
    ASSERT_EQ(QImage::fromData(QByteArray::fromStdString(secretPicture)).size(), QSize(7, 3));
    testsupport::PlantedFolder pictures(dir.filePath(QStringLiteral("pictures")).toStdString(), ".png", secretPicture);
    const std::string secretPage = "<html><body><p>root's private page</p></body></html>";
    testsupport::PlantedFolder pages(dir.filePath(QStringLiteral("pages")).toStdString(), ".html", secretPage);
    // Taken before anything is opened and compared at the very end.
    const std::string before = pictures.Fingerprint() + pages.Fingerprint();
    // Lives to the end of the test, so one limit of 180 seconds covers both the pictures and the
    // pages.
    const HangGuard guard{std::chrono::seconds(180)};

    // A help file of root's showing every planted thing as a picture, by a relative name.
    const QString help = dir.filePath(QStringLiteral("Help Pictures.html"));
    {
        // The inner block closes the stream, so the page is fully written before the viewer reads
        // it.
        std::ofstream out(help.toStdString());
        out << "<html><body><h1>Pictures</h1>";
        for (const auto& p : pictures.Things())
            out << "<p>" << p.what << "</p><img src=\"" << QDir(dir.path()).relativeFilePath(QString::fromStdString(p.path)).toStdString()
                << "\"/>";
        out << "</body></html>";
    }
    ui::HelpViewer* viewer = ui::HelpViewer::Open(help, QString());
    ASSERT_NE(viewer, nullptr);
    viewer->grab();   // laid out and drawn, every picture loaded
    // The page itself must still be readable although most of its pictures cannot be loaded.
    EXPECT_TRUE(viewer->Browser()->toPlainText().contains(QStringLiteral("Pictures")));
    for (const auto& p : pictures.Things()) {
        SCOPED_TRACE(p.what);
        // Asks the document for what it holds under the picture's address, so the check does not
        // depend on how the page was drawn.
        const QVariant shown =
            viewer->Browser()->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(p.path)));
        EXPECT_NE(shown.value<QImage>().size(), QSize(7, 3)) << "root's picture read through their link";
    }

    // The help file itself planted.
    for (const auto& p : pages.Things()) {
        SCOPED_TRACE(p.what);
        ui::HelpViewer* page = ui::HelpViewer::Open(QString::fromStdString(p.path), QStringLiteral("1000"));
        // A file that cannot be read still gives a viewer; the reason is shown as its page.
        ASSERT_NE(page, nullptr);
        const QString text = page->Browser()->toPlainText();
        // Checked before the exceptions below, so it holds for each planted thing.
        EXPECT_FALSE(text.contains(QStringLiteral("root's private page")));
        using Kind = testsupport::PlantedThing::Kind;
        if (p.kind == Kind::TheirFile || p.kind == Kind::HardLink) continue;   // reading theirs harms nobody
        // The link is refused on permission, the folder and the sparse file have reasons of their
        // own, and what remains, such as a FIFO, device or socket, is not a regular file.
        const char* words = p.kind == Kind::LinkToPrivate ? "Permission denied"
                            : p.kind == Kind::Folder      ? "Is a directory"
                            : p.kind == Kind::SparseFile  ? "File too large"
                                                          : "Not a regular file";
        // Both values go into one arg call, so a percent sign in the path is not taken for the
        // second placeholder.
        EXPECT_TRUE(text.contains(QStringLiteral("The help file \"%1\" cannot be read: %2.").arg(QString::fromStdString(p.path),
                                                                                                QString::fromLatin1(words))))
            << text.toStdString();
    }
    // The viewers are closed first, so the comparison also covers anything done while closing.
    ui::HelpViewer::CloseAll();
    EXPECT_EQ(pictures.Fingerprint() + pages.Fingerprint(), before) << "something planted was replaced or written";
}

}  // namespace
