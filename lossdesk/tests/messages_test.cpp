// The error message boxes and text entry through the on-screen keyboard.

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include "AppError.h"
#include "CError.h"
#include "ModGlobal.h"
#include "shell_fixtures.h"
#include "ui/on_screen_keyboard.h"
#include "uitest/modal.h"

namespace {

// Checks ModGlobal's error boxes and keyboard entry against real modal dialogs. A modal call
// blocks until its dialog closes, so uitest::WhenModal is armed first with a handler that inspects
// the dialog and clicks it shut; the expectations after the call then use what the handler
// captured. The keyboard test steers the called functions through the shared context's
// UseVirtualKbd and VirtKbdLayout.
class Messages : public shelltest::ContextTest {};


TEST_F(Messages, ErrorBoxes) {
    std::string title, text;
    uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        box->button(QMessageBox::Ok)->click();
    });
    try {
        throw AppError(76, "Path not found: /x", "Lossdesk");
    } catch (...) {
        // No error is handed over here: the description and source in the box come from the
        // exception being handled, so this must stay inside the catch block.
        CError record;
        record.Routine = "frmMain.fbQmbButtons_OnOpen";
        ModGlobal::ShowError(record);
    }
    EXPECT_EQ(title, "Error - HLT-640 Result Viewer");
    EXPECT_EQ(text, "Path not found: /x\r\n\r\nRoutine: frmMain.fbQmbButtons_OnOpen\r\nSource: Lossdesk");
    uitest::WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    try {
        // Thrown without a source and shown without a record, so the box holds the description
        // alone, with no Routine or Source lines.
        throw AppError(5, "Invalid procedure call");
    } catch (...) {
        ModGlobal::ShowErrMessage();
    }
    EXPECT_EQ(text, "Invalid procedure call");
}

TEST_F(Messages, TheKeyboardOnlyWhenInUse) {
    Make();
    context->UseVirtualKbd = false;
    QString text = "Fiber";
    // No modal handler is armed here, so a keyboard opening by mistake would block the test.
    EXPECT_FALSE(ModGlobal::EditTextWithKeyboard(text, true, "Keyboard", "", 0));
    QLineEdit box("Fiber");
    ModGlobal::ShowTextBoxKeyboard(&box, true, "Name", "");   // nothing happens
    EXPECT_EQ(box.text(), "Fiber");

    context->UseVirtualKbd = true;
    context->VirtKbdLayout = ui::OnScreenKeyboard::kLayoutQwertz;
    std::string title;
    uitest::WhenModal<ui::OnScreenKeyboard>([&](ui::OnScreenKeyboard* k) {
        title = k->windowTitle().toStdString();
        EXPECT_EQ(k->Layout(), ui::OnScreenKeyboard::kLayoutQwertz);
        EXPECT_NE(k->Key("z"), nullptr);
        QTest::mouseClick(k->Key("z"), Qt::LeftButton);
        QTest::mouseClick(k->Key("OK"), Qt::LeftButton);
    });
    EXPECT_TRUE(ModGlobal::EditTextWithKeyboard(text, true, "Keyboard", "", 0));
    EXPECT_EQ(title, "Keyboard");
    EXPECT_EQ(text, "Fiberz");

    // "Fiber" has five characters, so a limit of six leaves room for the "1" and not the "2".
    box.setMaxLength(6);
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        QTest::mouseClick(k->Key("1"), Qt::LeftButton);
        QTest::mouseClick(k->Key("2"), Qt::LeftButton);   // beyond the box's length: refused
        QTest::mouseClick(k->Key("OK"), Qt::LeftButton);
    });
    ModGlobal::ShowTextBoxKeyboard(&box, true, "Name", "");
    EXPECT_EQ(box.text(), "Fiber1");

    QPlainTextEdit notes("a");
    uitest::WhenModal<ui::OnScreenKeyboard>([](ui::OnScreenKeyboard* k) {
        QTest::mouseClick(k->Key("Enter"), Qt::LeftButton);   // several lines: a new line
        QTest::mouseClick(k->Key("Cancel"), Qt::LeftButton);
    });
    ModGlobal::ShowTextBoxKeyboard(&notes, true, "Notes", "");
    EXPECT_EQ(notes.toPlainText(), "a");   // cancelled: unchanged
}

}  // namespace
