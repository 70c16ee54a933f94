/*
 * Answers the program's questions with real windows and waits out its pauses in a local event
 * loop, turning the toolkit's results into the program's own numbers.
 */
#include "app/Interaction.h"

#include <QApplication>
#include <QMessageBox>

#include "app/LocalWait.h"
#include "ui/fit_text.h"
#include "windows/frmConfirmOverwriteFile.h"

int DesktopInteraction::Message(QWidget* owner, const QString& text, int style, const QString& title) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    ui::FitToScreen(box);   // a long file name in the text is wrapped, never wider than the screen
    // The icon sits in the bits of 0x70 and the buttons in the low four, so a style of 36 (32 + 4)
    // gives the question icon here and Yes and No below.
    switch (style & 0x70) {
        case msgbox::kCritical: box.setIcon(QMessageBox::Critical); break;
        case msgbox::kQuestion: box.setIcon(QMessageBox::Question); break;
        case msgbox::kExclamation: box.setIcon(QMessageBox::Warning); break;
        case msgbox::kInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    if ((style & 0x0F) == msgbox::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only a pressed Yes counts as consent; any other way of closing the box gives kNo.
        return box.exec() == QMessageBox::Yes ? msgbox::kYes : msgbox::kNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return msgbox::kOk;
}

OverwriteReply DesktopInteraction::ConfirmOverwrite(QWidget* owner, const QString& fileName) {
    frmConfirmOverwriteFile dialog(owner);
    dialog.FileName = fileName;
    return dialog.Ask();
}

void DesktopInteraction::Beep() { QApplication::beep(); }

void DesktopInteraction::Pause(int ms) { localwait::Sleep(ms); }
