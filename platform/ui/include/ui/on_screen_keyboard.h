// The on-screen keyboard, for machines without a physical one: a modal window with a text box
// and keys to click.
//
// Layouts: 0 QWERTY, 1 AZERTY, 2 QWERTZ (a text keyboard: letters, digits, a few signs, Shift,
// Space, Backspace, Enter), 3 the numeric keypad (digits, the locale's decimal separator, a sign
// key, Backspace, Clear). Any other layout number is QWERTY. A text keyboard edits Text (at most
// MaxLength characters when that is above 0; several lines when MultiLine is set, where Enter
// starts a new line, otherwise Enter confirms and the text is one line: a tab or line break
// pasted into it becomes a blank, see ui/one_line.h); SecondText, when not empty, is shown
// above the text box as a hint. The numeric keypad edits Value, starting from the value given (or empty);
// NumberKind 1 asks for a whole number (no separator key), 0 for any decimal number. OK confirms
// only a text that reads as a number in the user's locale; otherwise it beeps.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ui {

class OnScreenKeyboard : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLayoutQwerty = 0, kLayoutAzerty = 1, kLayoutQwertz = 2, kLayoutNumeric = 3;
    static constexpr int kNumberDecimal = 0, kNumberWhole = 1;

    explicit OnScreenKeyboard(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    void SetLayout(int layout);
    int Layout() const { return m_layout; }
    void SetMaxLength(int length);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    void SetSecondText(const QString& text);
    void SetMultiLine(bool multiLine);
    void SetValue(double value);
    double Value() const;
    void SetNumberKind(int kind);

    // Modal over `owner`; true when the user confirmed.
    bool ShowModal(QWidget* owner = nullptr);
    bool Cancelled() const { return m_cancelled; }

    // A key by its name: its label ("a", "7", ",", "-") or "Shift", "Space", "Backspace",
    // "Enter", "Sign", "Separator", "Clear", "OK", "Cancel". Null when the layout has none.
    QAbstractButton* Key(const QString& name) const { return m_keys.value(name); }

private:
    void Build();
    void Press(const QString& name);
    void Insert(const QString& text);
    void Confirm();
    QAbstractButton* AddKey(QGridLayout* grid, const QString& name, const QString& label, int row, int column,
                            int span = 1);

    int m_layout = kLayoutQwerty;
    int m_maxLength = 0;
    bool m_multiLine = false;
    bool m_shift = false;
    bool m_cancelled = true;
    int m_numberKind = kNumberDecimal;
    QString m_text;
    QLabel* m_hint;
    QLineEdit* m_line;
    QPlainTextEdit* m_lines;
    QWidget* m_keyArea = nullptr;
    QMap<QString, QAbstractButton*> m_keys;
};

}  // namespace ui
