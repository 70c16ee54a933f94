// Messages that show a file name fit the screen, whatever the name: the overwrite question and
// the message boxes, with a name of 243 bytes (a legal output name) of wide letters, show the
// whole name and keep every button on the screen, where it can be clicked. The suites run on the
// offscreen platform's screen (800 pixels wide), again on one 1280 pixels wide
// (Screen1280.LongFileNames in CMakeLists.txt) and under a real X server
// (Screenshot.LongFileNamesUnderXvfb, which keeps the pictures).
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include "common/CHelpSupport.h"
#include "uitest/modal.h"
#include "uitest/on_screen.h"
#include "window_support.h"
#include "windows/frmConfirmOverwriteFile.h"

using carttest::CartWindow;

namespace {

// The scripted answers, but the program's own overwrite question and message boxes.
class RealDialogs : public carttest::ScriptedInteraction {
public:
    int Message(QWidget* owner, const QString& text, int style, const QString& title) override {
        messages.push_back({text, style, title});
        return DesktopInteraction().Message(owner, text, style, title);
    }
    OverwriteReply ConfirmOverwrite(QWidget* owner, const QString& fileName) override {
        overwriteQuestions.push_back(fileName);
        return DesktopInteraction().ConfirmOverwrite(owner, fileName);
    }
};

// A label's text as read, line breaks the wrapping put in taken out.
QString Unwrapped(const QString& text) { return QString(text).remove(QLatin1Char('\n')); }

}  // namespace

// The question of a transfer whose output file exists: the name of 243 bytes of "W" (the widest
// letter) is wrapped, the dialog and its buttons are on the screen, and No answers it.
TEST(LongFileNames, TheOverwriteQuestionFitsTheScreen) {
    CartWindow cart;
    modMain::g_oInteraction = std::make_shared<RealDialogs>();
    auto& ask = static_cast<RealDialogs&>(*modMain::g_oInteraction);
    // "QUORVEL_" + the name + "_2004-01-13_23-30.txt": 243 bytes.
    const std::u16string id(243 - 8 - 17 - 4, u'W');
    cart.Script().handheld = {{id, 2, 37999.9791666667, S_OK, 1}};
    cart.W().cboDestType->setCurrentIndex(2);
    cart.W().cboDestType_Click();
    ASSERT_TRUE(cart.Connect());
    const QString name = QStringLiteral("QUORVEL_") + QString::fromStdU16String(id) + QStringLiteral("_2004-01-13_23-30.txt");
    ASSERT_EQ(name.toUtf8().size(), 243);
    ASSERT_TRUE(QFile(cart.dest + "/" + name).open(QIODevice::WriteOnly));

    bool asked = false;
    uitest::WhenModal<frmConfirmOverwriteFile>([&](frmConfirmOverwriteFile* d) {
        asked = true;
        EXPECT_EQ(uitest::OffTheScreen(d), "");
        EXPECT_TRUE(Unwrapped(d->lblInfo->text()).contains("'" + name + "'")) << d->lblInfo->text().toStdString();
        carttest::SaveScreenPicture("overwrite-question");
        d->cmdNo->click();
    });
    cart.W().RunConversion();
    EXPECT_TRUE(asked);
    EXPECT_EQ(ask.overwriteQuestions, std::vector<QString>{name});
    EXPECT_EQ(cart.Status(), "Conversion complete. 0 of 1 cables transferred.");
}

// A message box that names a file: Help with the user guide missing from a folder of a long
// name says which file it looked for.
TEST(LongFileNames, AMessageNamingAFileFitsTheScreen) {
    CartWindow cart;
    modMain::g_oInteraction = std::make_shared<RealDialogs>();
    const QString folder = cart.program->Root().Sub(std::string(243, 'W'));
    std::unique_ptr<CHelpSupport>& help = modMain::g_oSettings->HelpSupport;
    help = std::make_unique<CHelpSupport>(CHelpSupport::Folders{folder, folder});
    help->SetHelpPath(folder);
    help->HelpFileExtension = "html";
    help->SetHelpBaseFileName("Help HLT-640 Data Converter");
    bool shown = false;
    uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
        shown = true;
        EXPECT_EQ(uitest::OffTheScreen(box), "");
        EXPECT_TRUE(Unwrapped(box->text()).contains(folder)) << box->text().toStdString();
        carttest::SaveScreenPicture("user-guide-missing");
        box->button(QMessageBox::Ok)->click();
    });
    cart.W().cmdHelp->click();
    EXPECT_TRUE(shown);
}
