// File sources with stand-in readers and editors: the scan of a folder, the conversion loop.
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "uitest/modal.h"
#include "window_support.h"
#include "windows/frmSetup.h"

using carttest::CartWindow;

namespace {

// A window with the files a.olts, b.olts and c.olts in its source folder, holding the cables
// A, B and C, output as CSV.
struct Files : CartWindow {
    Files() {
        for (const char* name : {"a", "b", "c"}) {
            const QString path = source + "/" + name + ".olts";
            QFile(path).open(QIODevice::WriteOnly);
            Script().files[path.toStdU16String()] = {QString(name).toUpper().toStdU16String(), 3};
        }
        W().cboDestType->setCurrentIndex(1);
        W().cboDestType_Click();
        ChooseSource(frmMain::kSourceOlts);
        Ask().onPause = [this](int ms) { pauses.push_back(ms); };
    }
    // The row of a file, by its name.
    int Row(const QString& file) const { return Column(2).indexOf(file); }
    std::vector<int> pauses;
};

const char* kConversionFailure =
    "An unexpected error occurred!\n\nError N:-2147287035\nDescription: The file cannot be written.\n\nDo you want "
    "to continue?";

}  // namespace

TEST(FileSource, ScanListsEveryReadableFile) {
    Files f;
    EXPECT_EQ(f.W().lvCables->topLevelItemCount(), 3);
    QStringList files = f.Column(2);
    files.sort();
    EXPECT_EQ(files, (QStringList{"a.olts", "b.olts", "c.olts"}));
    EXPECT_EQ(f.Column(0)[f.Row("b.olts")], "B");
    EXPECT_EQ(f.Column(1), (QStringList{"3", "3", "3"}));
    EXPECT_EQ(f.Checked(), (QList<bool>{true, true, true}));
    EXPECT_EQ(f.W().lvCables->headerItem()->text(2), "Source Filename");
    EXPECT_TRUE(f.W().cmdConvert->isEnabled());
    EXPECT_FALSE(f.W().cmdConnect->isEnabled());
    EXPECT_FALSE(f.W().cboSourceType->Locked()) << "unlocked by the source state that follows";
    EXPECT_EQ(f.Connection()->PictureKey(), "archive");
    EXPECT_EQ(f.W().Cables()->Find(f.Keys()[f.Row("a.olts")])->SourceFileName, f.source + "/a.olts");
    for (const auto& id : f.fakes->Locked([](fakes::Shared& s) { return s.workThreads; }))
        EXPECT_NE(id, std::this_thread::get_id()) << "read off the GUI thread";
}

TEST(FileSource, AnUnreadableFileBeepsAndUsesUpItsNumber) {
    Files f;
    // b.olts cannot be read; x.OLTS (another letter case) is listed too; a.txt is not.
    f.Script().files[(f.source + "/b.olts").toStdU16String()].readFailure = E_FAIL;
    QFile(f.source + "/x.OLTS").open(QIODevice::WriteOnly);
    f.Script().files[(f.source + "/x.OLTS").toStdU16String()] = {u"A", 1};
    QFile(f.source + "/a.txt").open(QIODevice::WriteOnly);
    f.ChooseSource(frmMain::kSourceOlts);
    EXPECT_EQ(f.Ask().beeps, 1);
    EXPECT_EQ(f.W().lvCables->topLevelItemCount(), 3);
    EXPECT_EQ(f.Row("b.olts"), -1);
    // The keys follow the files' order with one number left out for b.olts.
    const QStringList keys = f.Keys();
    EXPECT_EQ(keys.size(), 3);
    for (const QString& key : keys) EXPECT_TRUE(QStringList({"Key0", "Key1", "Key2", "Key3"}).contains(key));
    // Two cables called A get distinct names.
    QStringList names = f.Column(0);
    names.sort();
    EXPECT_EQ(names, (QStringList{"A", "A_001", "C"}));
}

TEST(FileSource, AMissingFolderLeavesTheListAlone) {
    Files f;
    f.W().txtSourceFolder->SetText(f.source + "/gone");
    f.ChooseSource(frmMain::kSourceDat);
    EXPECT_EQ(f.W().lvCables->topLevelItemCount(), 3) << "the list is not touched";
    EXPECT_EQ(f.Connection()->PictureKey(), "archiveerror");
}

// "source" and "SOURCE" are two folders: chosen in the settings dialog, the second one is listed
// and converted, not the first one again.
TEST(FileSource, AFolderChosenInTheSettingsThatDiffersOnlyInLetterCaseIsAnotherFolder) {
    Files f;
    const QString upper = f.program->Root().Sub("SOURCE");
    QFile(upper + "/d.olts").open(QIODevice::WriteOnly);
    f.Script().files[(upper + "/d.olts").toStdU16String()] = {u"D", 2};
    {
        frmSetup setup(&f.W());
        uitest::WhenModal<QFileDialog>([&](QFileDialog* d) {
            d->setDirectory(upper);
            QMetaObject::invokeMethod(d, "accept");
        });
        setup.cmdBrowseSource_Click();
        ASSERT_EQ(setup.txtSourcePath->Text(), upper);
        setup.cmdOK_Click();
    }
    EXPECT_EQ(modMain::g_oSettings->SourcePath(), upper);
    EXPECT_EQ(f.W().txtSourceFolder->Text(), upper);
    EXPECT_EQ(f.Column(2), QStringList{"d.olts"});
    EXPECT_EQ(f.Column(0), QStringList{"D"});
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "File conversion complete. 1 of 1 files transferred.");
    EXPECT_EQ(QDir(f.dest).entryList(QDir::Files), QStringList{"d.csv"});
}

TEST(FileConversion, ConvertsTheCheckedFiles) {
    Files f;
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "File conversion complete. 3 of 3 files transferred.");
    EXPECT_EQ(f.Checked(), (QList<bool>{false, false, false}));
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) EXPECT_TRUE(QFile::exists(f.dest + "/" + name)) << name;
    EXPECT_EQ(f.pauses, (std::vector<int>{250, 300, 250, 300, 250, 300}));
    EXPECT_TRUE(f.W().pbarProgress->isHidden());
    modMain::SetStatusText(QString());
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "") << "nothing checked: no status";
}

TEST(FileConversion, AFailureAsksWhetherToGoOn) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "Yes" : "No");
        Files f;
        // Convert in list order, the second row failing.
        const QString second = f.Column(2)[1];
        f.Script().editFailures[(QFileInfo(second).completeBaseName() + ".csv").toStdU16String()] =
            static_cast<HRESULT>(0x80030005);
        f.Ask().answers.push_back(goOn ? msgbox::kYes : msgbox::kNo);
        f.W().RunConversion();
        ASSERT_EQ(f.Ask().messages.size(), 1u);
        EXPECT_EQ(f.Ask().messages[0].text, kConversionFailure);
        EXPECT_EQ(f.Ask().messages[0].style, msgbox::kYesNo | msgbox::kInformation);
        if (goOn) {
            EXPECT_EQ(f.Status(), "File conversion complete. 2 of 3 files transferred.");
            EXPECT_EQ(f.Checked(), (QList<bool>{false, true, false}));
        } else {
            EXPECT_EQ(f.Status(), "File conversion canceled. 1 of 3 files transferred.");
            EXPECT_EQ(f.Checked(), (QList<bool>{false, true, true}));
        }
    }
}

// A hidden source file converts to a file that is not hidden: its leading "." becomes "_".
TEST(FileConversion, AHiddenSourceFileGivesAVisibleOne) {
    Files f;
    QFile(f.source + "/.cfg.olts").open(QIODevice::WriteOnly);
    f.Script().files[(f.source + "/.cfg.olts").toStdU16String()] = {u"CFG", 1};
    f.ChooseSource(frmMain::kSourceOlts);
    ASSERT_GE(f.Row(".cfg.olts"), 0);
    f.CheckOnly({f.Row(".cfg.olts")});
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "File conversion complete. 1 of 1 files transferred.");
    EXPECT_EQ(QDir(f.dest).entryList(QDir::Files | QDir::Hidden), QStringList{"_cfg.csv"});
}

TEST(FileConversion, NoInTheOverwriteQuestionSkipsOneFile) {
    Files f;
    QFile(f.dest + "/b.csv").open(QIODevice::WriteOnly);
    f.Ask().overwriteReplies.push_back({OverwriteReply::No, false});
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "File conversion complete. 2 of 3 files transferred.");
    EXPECT_TRUE(f.Checked()[f.Row("b.olts")]);
}

TEST(FileConversion, IntoItsOwnFolderTheQuestionNamesTheSourceItself) {
    Files f;
    f.W().cboDestType->setCurrentIndex(0);
    f.W().cboDestType_Click();
    f.W().txtDestFolder->SetText(f.source);
    f.Ask().defaultAnswer = msgbox::kYes;
    f.Ask().overwriteReplies = {{OverwriteReply::Yes, false}, {OverwriteReply::Yes, false}, {OverwriteReply::Yes, false}};
    f.W().RunConversion();
    std::vector<QString> asked = f.Ask().overwriteQuestions;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<QString>{"a.olts", "b.olts", "c.olts"}));
    for (const auto& path : f.fakes->Locked([](fakes::Shared& s) { return s.edits; }))
        EXPECT_TRUE(QFile::exists(QString::fromStdU16String(path)));
}

TEST(FileConversion, CancelStopsAfterTheCurrentFile) {
    Files f;
    f.Ask().onPause = [&](int ms) {
        if (ms == 250) {
            f.W().cmdCancelConvert->click();
            f.Ask().onPause = nullptr;
        }
    };
    f.W().RunConversion();
    EXPECT_EQ(f.Status(), "File conversion canceled. 1 of 3 files transferred.");
    EXPECT_EQ(f.Checked(), (QList<bool>{false, true, true}));
}

TEST(FileConversion, TheEndOfTheSessionDuringAReadLeavesTheReaderToTheLoop) {
    Files f;
    // The desktop session ends while the first file is read: the window closes and lets its
    // source go; the read under way finishes on the reader the loop holds, and nothing more is
    // written or asked.
    f.Script().duringRead = [&] {
        EXPECT_TRUE(carttest::OnGuiThread([&] { EXPECT_TRUE(f.W().CloseFor(frmMain::vbAppWindows)); }));
    };
    f.W().RunConversion();
    EXPECT_TRUE(f.W().Closing());
    EXPECT_FALSE(f.W().Reader());
    EXPECT_EQ(f.fakes->Locked([](fakes::Shared& s) { return s.reads.size(); }), 4u) << "the scan's three and one";
    EXPECT_TRUE(f.fakes->Locked([](fakes::Shared& s) { return s.edits.empty(); }));
    EXPECT_TRUE(f.Ask().messages.empty());
    EXPECT_TRUE(carttest::WaitUntil([&] { return f.fakes->Locked([](fakes::Shared& s) { return s.live; }) == 0; }));
}
