// The about panel and window: contact data from the real registry, links built as URLs and
// parsed back by Python, the copyright line, the module block.

#include <QDate>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModGlobal.h"
#include "XAbout.h"
#include "frmAbout.h"
#include "registry/registry.h"
#include "shell_fixtures.h"
#include "ui/ole_color.h"

namespace {

using ui::TwipsToPixels;

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name as a string, so Open has to be a slot of a moc-processed
    // class; renaming it compiles but delivers nothing.
    UrlCatcher() {
        QDesktopServices::setUrlHandler("mailto", this, "Open");
        QDesktopServices::setUrlHandler("http", this, "Open");
    }
    // URL handlers belong to the whole process, so both schemes are given back before another test
    // runs.
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler("mailto");
        QDesktopServices::unsetUrlHandler("http");
    }
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

class About : public ::testing::Test {
protected:
    // An ASSERT in a helper leaves the helper and not the test, so if the key cannot be created
    // the value is not written and the calling test runs on to its own checks.
    void SetContact(const char* name, const char* value) {
        reg::Key key;
        ASSERT_EQ(reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE\\QUORVEL\\Shell", key), reg::Ok);
        key.SetString(name, value);
    }
    shelltest::TempRegistry m_registry;
};

// Fallback works field by field. The first update runs with no key and must leave the labels as
// the constructor set them. The second finds a city, an empty province and no postal code, so the
// address line mixes registry and built-in data: "Montréal", then "QC" and "G1V 0A1".
TEST_F(About, ContactDataFromTheRegistryOrBuiltIn) {
    XAbout panel;
    const QString town = panel.AboutLabel(3)->text();
    EXPECT_EQ(town, "Québec (QC)  G1V 0A1");
    panel.UpdateInfoFields();   // no key at all: the built-in data
    EXPECT_EQ(panel.AboutLabel(3)->text(), town);
    EXPECT_EQ(panel.InetSupportLabel(0)->text(), "support@quorvel.example");

    SetContact("City", "Montréal");
    SetContact("Province", "");   // empty counts as missing
    SetContact("Phone", "+1 514 555-0100");
    SetContact("MailSupport", "help@example.org");
    SetContact("WebSupport", "example.org/help");
    SetContact("Address1", "1 Rue Principale");
    panel.UpdateInfoFields();
    EXPECT_EQ(panel.AboutLabel(3)->text(), "Montréal (QC)  G1V 0A1");
    EXPECT_EQ(panel.TechSupportLabel(3)->text(), "+1 514 555-0100");
    EXPECT_EQ(panel.TechSupportLabel(1)->text(), "1-800-555-0142");   // not in the registry: kept
    EXPECT_EQ(panel.InetSupportLabel(0)->text(), "help@example.org");
    EXPECT_EQ(panel.InetSupportLabel(1)->text(), "example.org/help");
    EXPECT_EQ(panel.AboutLabel(2)->text(), "1 Rue Principale");
}

// The subject is chosen to break a link that is not fully encoded: "&" would start a second
// parameter, "#" a fragment, and parse_qs would read a bare "+" as a blank. An independent parser
// must find one parameter and give back the same text.
TEST_F(About, TheMailLinkParsedBackByPython) {
    const QString subject = QStringLiteral("I need help about HLT-640 & Co? #1 — Prüfung + 100%");
    const std::optional<QUrl> url = XAbout::MailUrl("support@quorvel.example", subject);
    ASSERT_TRUE(url);
    const std::string parsed = shelltest::Python(
        "import sys, urllib.parse\n"
        "u = urllib.parse.urlsplit(sys.stdin.read().strip())\n"
        "q = urllib.parse.parse_qs(u.query, strict_parsing=True)\n"
        "print(u.scheme); print(u.path); print(len(q)); print(q['subject'][0])\n",
        url->toEncoded().toStdString());
    EXPECT_EQ(QString::fromUtf8(parsed), "mailto\nsupport@quorvel.example\n1\n" + subject + "\n");
    // The control character stands in a literal of its own because a hex escape takes every hex
    // digit after it: "\x01a@b" would begin with the single character 0x1A.
    for (const char* refused : {"a@b?cc=x", "a b@c.org", "nobody", "a@b@c", "a@b#x", "a@b&c", "\x01" "a@b", "@b", "a@",
                                "a@b\n"})
        EXPECT_FALSE(XAbout::MailUrl(refused, "x")) << refused;
}

// Clicks on the two labels go through QDesktopServices, where the catcher receives them in place
// of a mail program or browser. The count is asserted before the list is indexed.
TEST_F(About, LinksGoToTheDesktop) {
    UrlCatcher catcher;
    XAbout panel;
    panel.show();
    QTest::mouseClick(panel.InetSupportLabel(0), Qt::LeftButton);
    QTest::mouseClick(panel.InetSupportLabel(1), Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toEncoded(),
              "mailto:support@quorvel.example?subject=I%20need%20help%20about%20HLT-640%20Result%20Viewer");
    EXPECT_EQ(catcher.urls[1].toEncoded(), "http://www.quorvel.example/support");
    // A web address with user information and a mail address with a query of its own are both
    // stored and read, but opening them returns false.
    SetContact("WebSupport", "someone:secret@www.quorvel.example");
    SetContact("MailSupport", "a@b?cc=x");
    panel.UpdateInfoFields();
    EXPECT_FALSE(panel.OpenWebLink(nullptr));
    EXPECT_FALSE(panel.OpenMailLink(nullptr, "x"));
    EXPECT_EQ(catcher.urls.size(), 2);   // refused links open nothing
    for (const char* refused : {"", "host name.example", "www.example.org:notaport"}) EXPECT_FALSE(XAbout::WebUrl(refused)) << refused;
}

TEST_F(About, TheCopyrightLine) {
    XAbout panel;
    QFont big = panel.AboutLabel(0)->font();
    big.setPointSizeF(12);
    panel.AboutLabel(0)->setFont(big);
    panel.SetCopyright("Copyright ? 2004-%1% ? Maker");
    EXPECT_EQ(panel.Copyright(), "Copyright (c) 2004-%1% ? Maker");   // the first "?" only
    EXPECT_EQ(panel.AboutLabel(0)->font().pointSizeF(), 10);
    QFont small = panel.AboutLabel(0)->font();
    small.setPointSizeF(8.25);
    panel.AboutLabel(0)->setFont(small);
    panel.SetCopyright("No mark");
    EXPECT_EQ(panel.Copyright(), "No mark");
    EXPECT_EQ(panel.AboutLabel(0)->font().pointSizeF(), 8.25);
}

// Offline, the module block is hidden and the software frame is 4050 twips high. Online, the block
// shows and the frame gets 4815 - 90 - 3345 = 1380 twips. Each term is converted by itself, since
// rounding three values can differ by a pixel from rounding their sum.
TEST_F(About, TheModuleBlockFollowsOffline) {
    shelltest::ScopedEnv env;
    for (const bool offline : {true, false}) {
        XAbout panel;
        panel.SetInfoName("HLT-640");
        // The panel reads the flag from the global context: made here with only what it reads.
        std::unique_ptr<CAppContext> context;
        AppParts parts;
        parts.battery = [] { return nullptr; };
        QTemporaryDir home;
        env.Set("XDG_CONFIG_HOME", (home.path() + "/c").toStdString());
        env.Set("XDG_DATA_HOME", (home.path() + "/d").toStdString());
        context = std::make_unique<CAppContext>(std::move(parts));
        context->Offline = offline;
        SetGlobalContext(context.get());
        panel.UpdateInfoFields();
        // The panel was declared first and so outlives the context; the global pointer is cleared
        // before the context goes at the end of the round.
        SetGlobalContext(nullptr);
        EXPECT_EQ(panel.ModuleFrame()->isVisibleTo(&panel), !offline);
        EXPECT_EQ(panel.SoftwareFrame()->height(), offline ? TwipsToPixels(4050) : TwipsToPixels(4815) - TwipsToPixels(90) -
                                                                                      TwipsToPixels(3345));
        EXPECT_EQ(panel.ModuleInfo(0)->text(), "HLT-640");
        EXPECT_EQ(panel.ModuleInfo(1)->text(), "");
    }
}

// One panel is built while the help file text is empty and another after it is set. isVisibleTo is
// asked because neither panel is shown, and isVisible would be false for both.
TEST_F(About, VersionHelpButtonAndStoredValues) {
    ModGlobal::Texts().HelpFile.clear();
    XAbout without;
    EXPECT_FALSE(without.HelpButton()->isVisibleTo(&without));
    ModGlobal::Texts().HelpFile = "/x/Help HLT-640 Result Viewer.html";
    XAbout panel;
    EXPECT_TRUE(panel.HelpButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.SoftwareInfo()->text(), "1.0.0");
    EXPECT_EQ(panel.AppTitle(), "HLT-640 Result Viewer");
    EXPECT_EQ(panel.CaptionHelp(), "User Guide");
    PropertyBag bag;
    panel.SetAppTitle("Viewer");
    panel.SetInfoSerial("SN-42");
    panel.SetModuleInfoVisible(false);
    panel.WriteProperties(bag);
    // A caption still at its default is left out of the bag, so a reader falls back to its own
    // default.
    EXPECT_FALSE(bag.Contains("CaptionHelp"));
    XAbout again;
    again.ReadProperties(bag);
    EXPECT_EQ(again.AppTitle(), "Viewer");
    EXPECT_EQ(again.AboutLabel(5)->text(), "Viewer");
    EXPECT_EQ(again.ModuleInfo(1)->text(), "SN-42");
    EXPECT_FALSE(again.ModuleFrame()->isVisibleTo(&again));
    // The texts are shared by the whole process, so they are put back for the tests that follow.
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

class AboutWindow : public shelltest::ContextTest {};

TEST_F(AboutWindow, CaptionTranslationAndYear) {
    QFile::remove(ProgramFolder() + "/x");
    // Both files must exist before InitializeContext looks for them. A dictionary row gives the
    // class, the control, the source text and the translations, separated by tabs.
    shelltest::WriteFile(ProgramFolder() + "/lossdesk_test_program.language", "OLTS-LANGUAGE 1\n1033\tEnglish\n1036\tF\n");
    shelltest::WriteFile(ProgramFolder() + "/lossdesk_test_program.dictionary",
                         "OLTS-DICTIONARY 1\nfrmAbout\tcmdClose\t\t1036=Fermer\nXAbout\tcmdHelp\t\t1036=Guide\n");
    Make({"/LanguageID:1036"});
    context->InitializeContext();
    frmAbout window;
    const QString year = QString::number(QDate::currentDate().year());
    // The dictionary has no row for the title, so it stays English although the button captions
    // are French.
    EXPECT_EQ(window.windowTitle(), "About - " + context->AppTitle);
    EXPECT_EQ(window.CloseButton()->text(), "Fermer");
    EXPECT_EQ(window.Panel()->CaptionHelp(), "Guide");
    EXPECT_EQ(window.Panel()->Copyright(), "Copyright \u00A9 " + year + " QUORVEL Inc. All rights reserved.");
    EXPECT_FALSE(window.Panel()->ModuleFrame()->isVisibleTo(window.Panel()));   // offline
    window.show();
    QTest::mouseClick(window.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

TEST_F(AboutWindow, TheYearTwiceAndTheTitleUntranslated) {
    Make();
    context->InitializeContext();
    frmAbout window;
    EXPECT_EQ(window.windowTitle(), "About - HLT-640 Result Viewer");
    EXPECT_EQ(frmAbout::CopyrightOfYear("(c) %1% and %1%", 2026), "(c) 2026 and 2026");
    EXPECT_EQ(frmAbout::CopyrightOfYear("no year", 2026), "no year");
    ModGlobal::Texts() = ModGlobal::ProgramTexts();
}

}  // namespace

#include "about_test.moc"
