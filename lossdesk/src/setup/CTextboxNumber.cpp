/*
 * Keeps a line edit to characters that can build a number and, on a left click, offers a numeric
 * keypad for it. Init attaches an event filter to the box; the filter passes typed keys to
 * NumberKeyAccepted, which judges the character against the text as it would stand without the
 * selection. Typing is not held to the limits set by InitVKeyboard: IsValid tests them when asked,
 * and ShowKeypad tests them before it writes to the box. One locale serves reading, writing and
 * the decimal separator, so text written here can be read back.
 */
#include "setup/CTextboxNumber.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "ModGlobal.h"
#include "setup/SetupShell.h"
#include "ui/on_screen_keyboard.h"

namespace lossdesk {

// LimitsText fills the placeholders. The minimum and maximum lines are separate texts, so a
// missing limit adds no line.
const QString CTextboxNumber::kDefaultMessage =
    QStringLiteral("Value \"%value%\" is out of bounds or is an invalid number. Please enter a valid value.");
const QString CTextboxNumber::kDefaultMessageMin = QStringLiteral("%nl%Minimum = %minimum%");
const QString CTextboxNumber::kDefaultMessageMax = QStringLiteral("%nl%Maximum = %maximum%");

namespace {

bool IsSign(int code) { return code == u'+' || code == u'-'; }

// A sign at the second character or later of the text without its leading blanks.
bool HasInnerSign(const QString& text) {
    // The scan starts one past the first non-blank: in "  -5" the sign at index 2 is leading and
    // passes, while the one in "1-5" counts as inner.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ') ++start;
    for (qsizetype i = start + 1; i < text.size(); ++i)
        if (IsSign(text[i].unicode())) return true;
    return false;
}

}  // namespace

bool NumberKeyAccepted(int code, const QString& text, int caret, int selectionLength, LONG precision,
                       LONG allowedSign, QChar separator) {
    if (allowedSign == 0 && IsSign(code)) return false;
    if ((allowedSign == 1 || allowedSign == 2) && code == u'+') return false;

    // The text once the selection is replaced by the key (the key not yet in it).
    const qsizetype start = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max(selectionLength, 0), start, text.size());
    const QString rest = text.left(start) + text.mid(end);
    // Being 1-based, this is also the caret position just after the separator: 2 for "1.25".
    const qsizetype separatorAt = rest.indexOf(separator) + 1;   // 1-based, 0 when none

    // Control characters such as Backspace must pass before the digit test below, which would
    // refuse them.
    if (code < 32) return true;
    // A sign is taken only at the very front; anywhere else it falls through to the digit test and
    // is refused.
    if (IsSign(code) && caret == 0) return !HasInnerSign(rest);
    // Precision 0 allows whole numbers only; a negative precision allows a separator with no limit
    // on the decimals.
    if (code == separator.unicode() && precision != 0 && separatorAt == 0) return true;
    if (code < u'0' || code > u'9') return false;
    if (HasInnerSign(rest)) return false;
    // With precision 2 and "1.25", a digit at caret 2 to 4 is refused (4 - 2 = 2 decimals
    // already), but one at caret 0 or 1 is accepted. With the "5" selected the rest is "1.2", so a
    // replacement digit fits.
    if (precision > 0 && separatorAt > 0 && caret >= separatorAt && rest.size() - separatorAt >= precision)
        return false;
    return true;
}

CTextboxNumber::CTextboxNumber(SetupShell& shell, QLocale locale, QObject* parent)
    : QObject(parent), m_shell(shell), m_locale(std::move(locale)) {
    // Without this, 1234.5 could be written with a group separator, a character the key filter
    // refuses.
    m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::OmitGroupSeparator);
}

CTextboxNumber::~CTextboxNumber() {
    if (m_box) m_box->removeEventFilter(this);
}

// May be called again: the filter leaves the old box before the new one is taken. A null box
// leaves nothing attached.
void CTextboxNumber::Init(QLineEdit* box, LONG precision, LONG allowedSign) {
    if (m_box) m_box->removeEventFilter(this);
    m_box = box;
    m_precision = precision;
    m_allowedSign = allowedSign;
    if (m_box) m_box->installEventFilter(this);
}

void CTextboxNumber::InitVKeyboard(const QString& windowTitle, LONG numType, std::optional<double> minValue,
                                   std::optional<double> maxValue, bool initWithValue, bool showLimitsOnError) {
    m_windowTitle = windowTitle;
    m_numType = numType;
    m_min = minValue;
    m_max = maxValue;
    m_initWithValue = initWithValue;
    m_showLimitsOnError = showLimitsOnError;
}

// The limits are inclusive, and an absent limit is not tested. Empty text or no box counts as
// invalid.
bool CTextboxNumber::IsValid() const {
    if (!m_box) return false;
    bool numeric = false;
    const double value = m_locale.toDouble(m_box->text().trimmed(), &numeric);
    if (!numeric) return false;
    if (m_min && value < *m_min) return false;
    if (m_max && value > *m_max) return false;
    return true;
}

QString CTextboxNumber::NumberText(double value) const {
    return m_locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

// An invalid variant means the box's text is shown as it stands; a double is written in the
// locale's form.
QString CTextboxNumber::LimitsText(const QVariant& value) const {
    QString shown;
    if (!value.isValid())
        shown = m_box ? m_box->text() : QString();
    else if (value.typeId() == QMetaType::Double)
        shown = NumberText(value.toDouble());
    else
        shown = value.toString();

    QString text = m_message;
    // Appended before the replacements, so the placeholders in these lines are filled too.
    if (m_min) text += m_messageMin;
    if (m_max) text += m_messageMax;
    text.replace(QStringLiteral("%value%"), shown);
    text.replace(QStringLiteral("%minimum%"), m_min ? NumberText(*m_min) : QString());
    text.replace(QStringLiteral("%maximum%"), m_max ? NumberText(*m_max) : QString());
    text.replace(QStringLiteral("%nl%"), QStringLiteral("\r\n"));
    return text;
}

void CTextboxNumber::ShowLimits(const QVariant& value) {
    m_shell.Results().ShowMessage(ResultsShell::Icon::Information, LimitsText(value),
                                  ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
}

// The box changes only when the keypad is accepted with a value within the limits; otherwise its
// text stays as it was.
void CTextboxNumber::ShowKeypad() {
    if (!m_box || !m_shell.UseVirtualKbd()) return;
    ui::OnScreenKeyboard keypad(m_box->window());
    bool numeric = false;
    const double current = m_locale.toDouble(m_box->text().trimmed(), &numeric);
    if (numeric && m_initWithValue) keypad.SetValue(current);
    keypad.SetNumberKind(static_cast<int>(m_numType));
    keypad.SetLayout(ui::OnScreenKeyboard::kLayoutNumeric);
    keypad.SetTitle(m_windowTitle);
    if (!keypad.ShowModal(m_box->window())) return;
    const double value = keypad.Value();
    if ((m_min && value < *m_min) || (m_max && value > *m_max)) {
        if (m_showLimitsOnError)
            ShowLimits(value);
        else
            QApplication::beep();
        return;
    }
    m_box->setText(NumberText(value));
}

bool CTextboxNumber::eventFilter(QObject* watched, QEvent* event) {
    // Only these two matter; a box being destroyed sends others, and is no line edit any more.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonRelease) return false;
    if (watched != static_cast<QObject*>(m_box.data())) return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (typed.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;   // moving the caret, shortcuts: not characters
        // The cursor may stand at either end of a selection, so its start is used: with "23"
        // selected in "1234" the caret is 1 whichever way it was dragged.
        const int caret = m_box->hasSelectedText() ? m_box->selectionStart() : m_box->cursorPosition();
        const int selected = m_box->hasSelectedText() ? static_cast<int>(m_box->selectedText().size()) : 0;
        if (NumberKeyAccepted(typed[0].unicode(), m_box->text(), caret, selected, m_precision, m_allowedSign,
                              m_locale.decimalPoint().front()))
            return false;
        QApplication::beep();
        // Consuming the event keeps the refused character out of the box.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        ShowKeypad();
    // The release is passed on even after the keypad was shown, so the line edit still finishes
    // its own click handling.
    return false;
}

}  // namespace lossdesk
