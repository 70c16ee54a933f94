// The files installed with the program (share/olts beside bin): its language and dictionary
// files and its user guide, as the program finds them through the platform's settings.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "system/program.h"
#include "ui/help_viewer.h"
#include "window_support.h"
#include "windows/frmConfirmOverwriteFile.h"
#include "windows/frmSetup.h"

namespace {

// The anchors the document names.
QStringList AnchorsOf(const QTextDocument* document) {
    QStringList names;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        names << block.charFormat().anchorNames();
        for (auto it = block.begin(); !it.atEnd(); ++it) names << it.fragment().charFormat().anchorNames();
    }
    return names;
}

// The caption of a control the window translates (labels, buttons, check and option boxes,
// frames) of the window itself, by the control's name; controls without a name or with a caption of symbols only
// ("...") are not translated.
std::vector<std::pair<QString, QString>> Captions(const QWidget& window) {
    std::vector<std::pair<QString, QString>> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window) continue;   // a dialog of the window has its own section
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(w)) caption = frame->title();
        else continue;
        if (w->objectName().isEmpty() || !caption.contains(QRegularExpression(QStringLiteral("\\w")))) continue;
        out.emplace_back(w->objectName(), caption);
    }
    return out;
}

}  // namespace

TEST(ShippedFiles, TheDictionaryAndTheUserGuideAreFoundAndUsed) {
    carttest::TempFolder root;
    // The platform's own folders (the build's share folder), English.
    modMain::PlatformValues platform = modMain::ReadPlatformSettings();
    platform.dataFolder = root.Sub("data");
    platform.languageId = 1033;
    auto fakes = std::make_shared<fakes::FakeComponents>();
    carttest::Program program({.components = fakes, .platform = platform});
    const QString share = QString::fromStdString(sys::InstalledShareFolder());
    EXPECT_EQ(modMain::g_sDictionaryFile.toStdString(), (share + "/cablecart.dictionary").toStdString());
    EXPECT_EQ(modMain::g_sLanguageFile.toStdString(), (share + "/cablecart.language").toStdString());
    CTranslator& translator = *modMain::g_oTranslator;
    EXPECT_EQ(translator.Initialize(modMain::g_sDictionaryFile, modMain::g_sLanguageFile, 1033, "SimSun", 12), 0)
        << "both files are accepted and English is their language";

    // Every caption a window shows comes from the dictionary: its entry answers the control's
    // name whatever the text asked about.
    const QString unknown = QStringLiteral("\x01");
    frmMain window;
    frmSetup setup(&window);
    frmConfirmOverwriteFile overwrite(&window);
    const std::pair<const QWidget*, const char*> windows[] = {
        {&window, "frmMain"}, {&setup, "frmSetup"}, {&overwrite, "frmConfirmOverwriteFile"}};
    for (const auto& [w, section] : windows) {
        const auto captions = Captions(*w);
        EXPECT_GE(captions.size(), 5u) << section;
        for (const auto& [name, caption] : captions) {
            const QString entry = translator.Translate(unknown, QString::fromLatin1(section), name);
            EXPECT_NE(entry, unknown) << section << "." << name.toStdString() << " is not in the dictionary";
            // A caption with a value filled in (the date example, the file name) differs.
            if (!entry.contains(QLatin1Char('%'))) {
                EXPECT_EQ(entry.toStdString(), caption.toStdString()) << section << "." << name.toStdString();
            }
        }
    }
    EXPECT_EQ(translator.Translate(unknown, "frmMain", "cmdConvert"), "Convert");

    // Help opens the shipped user guide at its topic.
    ASSERT_FALSE(window.cmdHelp->isHidden());
    window.cmdHelp_Click();
    EXPECT_TRUE(program.Ask().messages.empty()) << program.Ask().messages.front().text.toStdString();
    const QList<ui::HelpViewer*> viewers = ui::HelpViewer::OpenViewers();
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_EQ(viewers[0]->File(), share + "/Help HLT-640 Data Converter.html");
    EXPECT_EQ(viewers[0]->Browser()->source().fragment(), "1000");
    EXPECT_TRUE(AnchorsOf(viewers[0]->Browser()->document()).contains("1000"));
    ui::HelpViewer::CloseAll();
}
