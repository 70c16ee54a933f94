// Help resolution over folder trees made for the test, and opening the help.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <fstream>

#include "common/CHelpSupport.h"
#include "common/CMousePointer.h"
#include "ui/help_viewer.h"
#include "ui/screen_pointer.h"

namespace {

// Each test gets its own temporary root with three empty folders, so a test sees only the files it
// puts there itself. QTemporaryDir deletes the tree when the fixture goes.
class HelpTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"help", "shared", "program"}) QDir(m_root.path()).mkpath(f);
    }
    QString Folder(const char* f) const { return m_root.filePath(f); }
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a search looks for it. The default text carries an anchor named 1000, the topic
    // number several tests ask for.
    void Put(const char* folder, const QString& name, const std::string& text = "<html><body>"
                                                                               "<a name=\"1000\"></a>Guide</body></html>") {
        std::ofstream((Folder(folder) + "/" + name).toStdString()) << text;
    }
    // 1036 is the Windows language number of French (France), which is why the tests expect names
    // ending in (fr-fr) or (fr). No search is forced here: a caller can still change the extension
    // or read the path as it was set.
    std::unique_ptr<CHelpSupport> Make(int lcid = 1036) {
        auto h = std::make_unique<CHelpSupport>(CHelpSupport::Folders{Folder("shared"), Folder("program")});
        h->HelpFileExtension = "html";
        h->LanguageID = lcid;
        h->SetHelpPath(Folder("help"));
        h->SetHelpBaseFileName("Help HLT-640 Result Viewer");
        return h;
    }
    QTemporaryDir m_root;
};

// The table pins a nested order: within one folder the name with language and country wins, then
// the language alone, then the bare name, and all three are tried before the next folder. So a
// bare file in the help path beats an (fr-fr) file in the shared folder.
TEST_F(HelpTree, TheLanguagesOwnFileFirstInEachFolder) {
    const QString base = "Help HLT-640 Result Viewer";
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> files;
        const char* folder;
        QString file;
    } cases[] = {
        {"language and country in the help path",
         {{"help", base + " (fr-fr).html"}, {"help", base + " (fr).html"}, {"help", base + ".html"}},
         "help", base + " (fr-fr).html"},
        {"language alone", {{"help", base + " (fr).html"}, {"help", base + ".html"}}, "help", base + " (fr).html"},
        {"the help path before the other folders", {{"help", base + ".html"}, {"shared", base + " (fr-fr).html"}},
         "help", base + ".html"},
        {"the shared folder", {{"shared", base + " (fr).html"}, {"program", base + " (fr-fr).html"}}, "shared",
         base + " (fr).html"},
        {"found only in the program's folder", {{"program", base + ".html"}}, "program", base + ".html"},
        {"another language's file is not taken", {{"help", base + " (de).html"}}, "help", base + ".html"},
    };
    for (const auto& c : cases) {
        // The cases share one tree, so the previous case's files must go first. Otherwise the
        // second case would still find the (fr-fr) file of the first.
        for (const char* f : {"help", "shared", "program"})
            for (const QString& e : QDir(Folder(f)).entryList(QDir::Files)) QFile::remove(Folder(f) + "/" + e);
        for (const auto& [folder, name] : c.files) Put(folder, name);
        // A new object for each case, because a search leaves the path at the folder where it
        // found the file.
        auto h = Make();
        // The name is asked for before the path, since finding the file is what moves HelpPath to
        // its folder.
        EXPECT_EQ(h->HelpFileName(), c.file) << c.name;
        EXPECT_EQ(h->HelpPath(), Folder(c.folder) + "/") << c.name;
        EXPECT_EQ(h->HelpFileNameWithPath(), Folder(c.folder) + "/" + c.file) << c.name;
    }
}

// With no file anywhere, the name and path are still filled in, so a non-empty name is no proof of
// a file; HelpFileExists tells the two cases apart.
TEST_F(HelpTree, NoFileFallsBackToTheBaseName) {
    auto h = Make();
    EXPECT_EQ(h->HelpFileName(), "Help HLT-640 Result Viewer.html");
    EXPECT_EQ(h->HelpPath(), Folder("help") + "/");
    EXPECT_FALSE(h->HelpFileExists());
    h->ShowHelp(nullptr, 1000);   // nothing to show: nothing happens
    EXPECT_TRUE(ui::HelpViewer::OpenViewers().isEmpty());
}

// Other.html lies in both the help and the program folder. The program's copy is expected because
// the first search moved the path there, and the next search begins at that path.
TEST_F(HelpTree, ANewBaseNameSearchesAgainFromWhereTheLastWasFound) {
    Put("program", "Help HLT-640 Result Viewer.html");
    Put("program", "Other.html");
    Put("help", "Other.html");
    auto h = Make();
    EXPECT_EQ(h->HelpPath(), Folder("help") + "/");
    // Called for its effect on the path; the returned name is not needed.
    h->HelpFileName();
    EXPECT_EQ(h->HelpPath(), Folder("program") + "/");
    h->SetHelpBaseFileName("Other");
    EXPECT_EQ(h->HelpFileNameWithPath(), Folder("program") + "/Other.html");
}

// A slash is added unless the path already ends in a colon or a slash, so setting a finished path
// again does not double it.
TEST(HelpPath, SeparatorRule) {
    CHelpSupport h(CHelpSupport::Folders{});
    h.SetHelpPath("C:");
    EXPECT_EQ(h.HelpPath(), "C:");
    h.SetHelpPath("/opt/help");
    EXPECT_EQ(h.HelpPath(), "/opt/help/");
    h.SetHelpPath("/opt/help/");
    EXPECT_EQ(h.HelpPath(), "/opt/help/");
}

TEST_F(HelpTree, OpensTheViewerAtTheTopicAndClosesIt) {
    Put("help", "Help HLT-640 Result Viewer (fr).html");
    auto h = Make();
    ASSERT_TRUE(h->HelpFileExists());
    // The topic becomes the URL fragment as text: an invalid QVariant gives 0, and the double
    // 4100.0 gives 4100 without a decimal part.
    const struct {
        QVariant topic;
        const char* anchor;
    } cases[] = {{1000, "1000"}, {QVariant(), "0"}, {QString("1200"), "1200"}, {QString("Thresholds"), "Thresholds"},
                 {4100.0, "4100"}};
    for (const auto& c : cases) {
        h->ShowHelp(nullptr, c.topic);
        // The loop never closes the viewer, so a count of 1 after each call shows that the open
        // one is used again. ASSERT protects the index on the next line.
        ASSERT_EQ(ui::HelpViewer::OpenViewers().size(), 1);
        EXPECT_EQ(ui::HelpViewer::OpenViewers()[0]->Browser()->source().fragment(), c.anchor);
    }
    h->CloseAll();
    EXPECT_TRUE(ui::HelpViewer::OpenViewers().isEmpty());
}

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // It must be a slot, because QDesktopServices calls the handler by its name through the
    // meta-object.
    void Open(const QUrl& url) { urls << url; }
};

TEST_F(HelpTree, OtherFilesGoToTheDesktop) {
    Put("help", "Help HLT-640 Result Viewer.pdf", "%PDF");
    auto h = Make();
    // Changed before the first search, so the lookup is for the .pdf file.
    h->HelpFileExtension = "pdf";
    UrlCatcher catcher;
    // Diverts file URLs to the catcher; without it the test would start a real application on the
    // desktop.
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    h->ShowHelp(nullptr, 1000);
    // Removed before the checks, because a failing ASSERT returns from the test at once and would
    // skip it.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(Folder("help") + "/Help HLT-640 Result Viewer.pdf"));
    EXPECT_TRUE(ui::HelpViewer::OpenViewers().isEmpty());
}

// A guard saves the pointer it finds, sets 11, and puts the saved one back when it is destroyed.
// Here the outer saves 0 and the inner saves 11, so the values run 0, 11, 11, 11, 0.
TEST(MousePointer, GuardsNestAndRestore) {
    ASSERT_EQ(ui::ScreenMousePointer(), 0);
    {
        CMousePointer outer;
        EXPECT_EQ(outer.OrgMousePointer(), 0);
        EXPECT_EQ(ui::ScreenMousePointer(), 11);
        {
            CMousePointer inner;
            EXPECT_EQ(inner.OrgMousePointer(), 11);
        }
        EXPECT_EQ(ui::ScreenMousePointer(), 11);   // the inner one restored the hourglass
    }
    EXPECT_EQ(ui::ScreenMousePointer(), 0);
    {
        CMousePointer guard;
        // Replaces the saved value, so the guard leaves 2 behind instead of the 0 it found.
        guard.SetOrgMousePointer(2);
    }
    EXPECT_EQ(ui::ScreenMousePointer(), 2);
    // The pointer outlives the guards, so it is put back to the 0 that this test demands at its
    // start.
    ui::SetScreenMousePointer(0);
}

}  // namespace

#include "help_test.moc"
