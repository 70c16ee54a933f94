// What the program asks of the person at the machine, and its fixed pauses: message boxes, the
// overwrite question, the beep and the pauses between the steps of a transfer. The program's
// own answers come from real windows (and the pauses wait in a local event loop); tests hand in
// scripted answers and zero pauses.
#pragma once

#include <QString>

class QWidget;

// Buttons, icons and answers of a message box, by the toolkit's numbers.
namespace msgbox {
inline constexpr int kOkOnly = 0, kYesNo = 4;
inline constexpr int kCritical = 16, kQuestion = 32, kExclamation = 48, kInformation = 64;
inline constexpr int kOk = 1, kCancel = 2, kYes = 6, kNo = 7;
}  // namespace msgbox

// How the overwrite question was closed, and the state of its check box
// ("&Do not show this message again") at that moment.
struct OverwriteReply {
    enum Button { Yes, No, Cancel, Closed };
    Button button = Closed;
    bool dontShowAgain = false;
};

class Interaction {
public:
    virtual ~Interaction() = default;
    // Shows a message box (buttons plus icon, as msgbox); gives the button pressed.
    virtual int Message(QWidget* owner, const QString& text, int style, const QString& title) = 0;
    // Asks whether the existing file `fileName` (no folder) may be overwritten.
    virtual OverwriteReply ConfirmOverwrite(QWidget* owner, const QString& fileName) = 0;
    virtual void Beep() = 0;
    // A fixed pause of the transfer and conversion loops.
    virtual void Pause(int ms) = 0;
};

// The program's: message boxes, the overwrite dialog, the system beep, and pauses in a local
// event loop.
class DesktopInteraction final : public Interaction {
public:
    int Message(QWidget* owner, const QString& text, int style, const QString& title) override;
    OverwriteReply ConfirmOverwrite(QWidget* owner, const QString& fileName) override;
    void Beep() override;
    void Pause(int ms) override;
};
