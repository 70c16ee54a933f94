/*
 * Runs a modal dialog that edits a text or a number with on-screen keys and leaves the result for
 * the caller to read. The caller sets layout, text and limits, then calls ShowModal, which returns
 * true when the entry was confirmed. A click on a key passes its name to Press, which edits the
 * box in use or ends the dialog. Two boxes exist side by side: the multi-line one is in use when
 * m_multiLine is set and the layout is not numeric, the single-line one otherwise. Methods that
 * read, edit or show a box repeat that test, so they must agree on it.
 */
#include "ui/on_screen_keyboard.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/one_line.h"

namespace ui {
namespace {

// Build walks a row up to its terminating null, and each character serves as both the name and the
// label of its key.
struct LetterRows {
    const char* rows[4];
};
// The 11 characters of the first row fill columns 0 to 10, and the 10 of the third, shifted by
// one, fill 1 to 10. Backspace and Enter sit in column 11 of those rows, so a longer row would
// overlap them.
constexpr LetterRows kQwerty{{"1234567890-", "qwertyuiop", "asdfghjkl'", "zxcvbnm,./"}};
constexpr LetterRows kAzerty{{"1234567890-", "azertyuiop", "qsdfghjklm", "wxcvbn,.:/"}};
constexpr LetterRows kQwertz{{"1234567890-", "qwertzuiop", "asdfghjkl'", "yxcvbnm,./"}};

// Taken from the same default locale that Confirm and Value parse with, so the separator key types
// a character they understand.
QString DecimalSeparator() { return QLocale().decimalPoint(); }

}  // namespace

OnScreenKeyboard::OnScreenKeyboard(QWidget* parent)
    : QDialog(parent), m_hint(new QLabel(this)), m_line(new QLineEdit(this)), m_lines(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Keyboard"));
    m_hint->setWordWrap(true);
    m_hint->hide();
    m_lines->hide();
    m_lines->setTabChangesFocus(true);
    // Edited on one line, the text stays one line (a paste brings no tab or line break).
    MakeOneLine(m_line);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_line);
    layout->addWidget(m_lines);
    // Build adds the keys through layout(), so the layout above must be installed first.
    Build();
}

// Both boxes get the text, so it is there whichever of them is shown.
void OnScreenKeyboard::SetText(const QString& text) {
    m_text = text;
    m_line->setText(text);
    m_lines->setPlainText(text);
}

QString OnScreenKeyboard::Text() const {
    return m_multiLine && m_layout != kLayoutNumeric ? m_lines->toPlainText() : OneLineText(m_line->text());
}

void OnScreenKeyboard::SetLayout(int layout) {
    // A layout outside the known range falls back to QWERTY.
    m_layout = layout >= kLayoutQwerty && layout <= kLayoutNumeric ? layout : kLayoutQwerty;
    Build();
}

void OnScreenKeyboard::SetMaxLength(int length) {
    // Zero or less means no limit; 32767 is QLineEdit's own default. The multi-line box has no
    // such setting, so Insert checks the length for it.
    m_maxLength = std::max(0, length);
    m_line->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

void OnScreenKeyboard::SetSecondText(const QString& text) {
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
}

void OnScreenKeyboard::SetMultiLine(bool multiLine) {
    m_multiLine = multiLine;
    const QString text = Text();
    m_line->setVisible(!multiLine || m_layout == kLayoutNumeric);
    m_lines->setVisible(multiLine && m_layout != kLayoutNumeric);
    SetText(text);
}

void OnScreenKeyboard::SetValue(double value) {
    // Fifteen significant digits survive in a double, so 0.1 is shown as 0.1 without the tail of
    // its binary form.
    SetText(QLocale().toString(value, 'g', 15));
}

// Gives 0 when the text is not a number; Confirm refuses such text in the numeric layout.
double OnScreenKeyboard::Value() const { return QLocale().toDouble(m_line->text()); }

void OnScreenKeyboard::SetNumberKind(int kind) {
    m_numberKind = kind;
    // The separator key exists only for kinds other than whole numbers, so the keys are made anew.
    Build();
}

// The name is what Press receives and what m_keys is keyed by; the label is only shown, so Shift
// can change it without changing what the key does.
QAbstractButton* OnScreenKeyboard::AddKey(QGridLayout* grid, const QString& name, const QString& label, int row,
                                          int column, int span) {
    auto* key = new QPushButton(label, m_keyArea);
    key->setObjectName(QStringLiteral("key_") + name);
    key->setFocusPolicy(Qt::NoFocus);   // the text box keeps the cursor
    // Push buttons in a dialog are auto-default, so without this Return on a physical keyboard
    // could click one of the keys.
    key->setAutoDefault(false);
    key->setMinimumSize(36, 32);
    grid->addWidget(key, row, column, 1, span);
    connect(key, &QPushButton::clicked, this, [this, name] { Press(name); });
    m_keys.insert(name, key);
    return key;
}

// Replaces the whole key area. Deleting it deletes its buttons too, so m_keys is emptied at once,
// before its pointers could be used.
void OnScreenKeyboard::Build() {
    delete m_keyArea;
    m_keys.clear();
    m_keyArea = new QWidget(this);
    auto* grid = new QGridLayout(m_keyArea);
    grid->setSpacing(3);
    if (m_layout == kLayoutNumeric) {
        const char* rows[] = {"789", "456", "123"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const QString d{QLatin1Char(rows[r][c])};
                AddKey(grid, d, d, r, c);
            }
        AddKey(grid, QStringLiteral("Sign"), QStringLiteral("\u00B1"), 3, 0);
        AddKey(grid, QStringLiteral("0"), QStringLiteral("0"), 3, 1);
        if (m_numberKind != kNumberWhole) AddKey(grid, QStringLiteral("Separator"), DecimalSeparator(), 3, 2);
        AddKey(grid, QStringLiteral("Backspace"), QStringLiteral("\u2190"), 0, 3);
        AddKey(grid, QStringLiteral("Clear"), QStringLiteral("C"), 1, 3);
        AddKey(grid, QStringLiteral("OK"), QStringLiteral("OK"), 2, 3);
        AddKey(grid, QStringLiteral("Cancel"), QStringLiteral("Cancel"), 3, 3);
        m_line->setAlignment(Qt::AlignRight);
    } else {
        const LetterRows& rows = m_layout == kLayoutAzerty ? kAzerty : m_layout == kLayoutQwertz ? kQwertz : kQwerty;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; rows.rows[r][c]; ++c) {
                const QString ch(QLatin1Char(rows.rows[r][c]));
                // The last two rows start one column in, which leaves column 0 of the fourth row
                // for Shift.
                AddKey(grid, ch, ch, r, c + (r >= 2 ? 1 : 0));
            }
        AddKey(grid, QStringLiteral("Backspace"), QStringLiteral("\u2190"), 0, 11);
        AddKey(grid, QStringLiteral("Enter"), QStringLiteral("Enter"), 2, 11);
        AddKey(grid, QStringLiteral("Shift"), QStringLiteral("Shift"), 3, 0);
        AddKey(grid, QStringLiteral("Space"), QString(), 4, 2, 7);
        AddKey(grid, QStringLiteral("OK"), QStringLiteral("OK"), 4, 9);
        AddKey(grid, QStringLiteral("Cancel"), QStringLiteral("Cancel"), 4, 10, 2);
        m_keys.value(QStringLiteral("Shift"))->setCheckable(true);
        m_line->setAlignment(Qt::AlignLeft);
    }
    layout()->addWidget(m_keyArea);
    // The new Shift key starts unchecked, so the flag starts clear as well; from then on a click
    // flips both.
    m_shift = false;
    // The layout helps decide which box is in use, so visibility is worked out again after a
    // change of layout.
    SetMultiLine(m_multiLine);
}

// Text that would pass the limit is refused whole with a beep, not cut to fit.
void OnScreenKeyboard::Insert(const QString& text) {
    if (m_multiLine && m_layout != kLayoutNumeric) {
        if (m_maxLength > 0 && m_lines->toPlainText().size() + text.size() > m_maxLength) {
            QApplication::beep();
            return;
        }
        m_lines->insertPlainText(text);
    } else {
        // The insertion replaces the selection, so its length is taken off: with a limit of 5,
        // "12345" with two characters selected takes one more, as 5 - 2 + 1 is 4.
        if (m_maxLength > 0 && m_line->text().size() - m_line->selectedText().size() + text.size() > m_maxLength) {
            QApplication::beep();
            return;
        }
        m_line->insert(text);
    }
}

// Named keys must return before the last line, which types the name itself; without its own branch
// "Space" would be inserted as a word.
void OnScreenKeyboard::Press(const QString& name) {
    if (name == QLatin1String("OK")) return Confirm();
    if (name == QLatin1String("Cancel")) {
        m_cancelled = true;
        reject();
        return;
    }
    if (name == QLatin1String("Backspace")) {
        // textCursor() returns a copy, but deleting through it still changes the document.
        if (m_multiLine && m_layout != kLayoutNumeric) m_lines->textCursor().deletePreviousChar();
        else m_line->backspace();
        return;
    }
    if (name == QLatin1String("Clear")) return m_line->clear();
    if (name == QLatin1String("Sign")) {
        const QString t = m_line->text();
        // Toggles the sign: "5" becomes "-5" and "-5" becomes "5".
        m_line->setText(t.startsWith(QLatin1Char('-')) ? t.mid(1) : QStringLiteral("-") + t);
        return;
    }
    if (name == QLatin1String("Separator")) {
        if (!m_line->text().contains(DecimalSeparator())) Insert(DecimalSeparator());
        return;
    }
    if (name == QLatin1String("Shift")) {
        m_shift = !m_shift;
        // Only the labels change. The names stay lower case, and the last line of Press raises
        // them while Shift is on, which lasts until Shift is pressed again.
        for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
            if (it.key().size() == 1 && it.key()[0].isLetter())
                it.value()->setText(m_shift ? it.key().toUpper() : it.key());
        return;
    }
    if (name == QLatin1String("Space")) return Insert(QStringLiteral(" "));
    if (name == QLatin1String("Enter")) {
        if (m_multiLine) Insert(QStringLiteral("\n"));
        else Confirm();
        return;
    }
    Insert(m_shift ? name.toUpper() : name);
}

void OnScreenKeyboard::Confirm() {
    if (m_layout == kLayoutNumeric) {
        bool ok = false;
        const double v = QLocale().toDouble(m_line->text(), &ok);
        // A refused number leaves the dialog open. For whole numbers 2.5 is cut to 2, differs and
        // is refused, while 3.0 passes; an empty box fails the parse.
        if (!ok || (m_numberKind == kNumberWhole && v != static_cast<double>(static_cast<long long>(v)))) {
            QApplication::beep();
            return;
        }
    }
    m_cancelled = false;
    accept();
}

bool OnScreenKeyboard::ShowModal(QWidget* owner) {
    // setParent with the parent alone would reset the window flags and embed the dialog in its
    // owner, so they are passed along.
    if (owner) setParent(owner, windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    // Assumed until Confirm clears it, so closing the window in another way also counts as
    // cancelled.
    m_cancelled = true;
    (m_multiLine && m_layout != kLayoutNumeric ? static_cast<QWidget*>(m_lines) : m_line)->setFocus();
    // Keys typed go on after the text given, as on a physical keyboard: once the window has its
    // focus (which selects a line's text), the cursor is put after the text.
    QTimer::singleShot(0, this, [this] {
        m_line->deselect();
        m_line->end(false);
        m_lines->moveCursor(QTextCursor::End);
    });
    // Blocks until the dialog ends; its event loop is what runs the timer queued above.
    exec();
    return !m_cancelled;
}

}  // namespace ui
