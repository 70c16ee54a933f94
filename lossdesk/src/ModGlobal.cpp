/*
 * Gives the program its shared helpers for message texts, error boxes, keyboard entry, numbers and
 * button rows. The text and keyboard helpers look up the global context at each call and do
 * without it when it is null: texts stay untranslated and the keyboard counts as not in use. The
 * error boxes take their title from the one ProgramTexts object, so a change made there shows in
 * later boxes.
 */
#include "ModGlobal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include "AppError.h"
#include "CAppContext.h"
#include "CError.h"
#include "ModMain.h"
#include "common/CTranslator.h"
#include "system/locale.h"
#include "ui/fit_text.h"
#include "ui/on_screen_keyboard.h"

namespace ModGlobal {
namespace {

// Floating-point arguments are written in the user's locale with up to 15 significant digits, so
// 0.1 + 0.2 reads 0.3 and not 0.30000000000000004.
QString ArgumentText(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return QLocale().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

void ErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, Texts().ErrorTitlePrefix + Texts().ProgramTitle, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    ui::FitToScreen(box);   // a long file name in the text is wrapped, never wider than the screen
    box.exec();
}

// The keyboard the context asks for, or null when it is not in use.
bool KeyboardInUse() {
    const CAppContext* context = GlobalContext();
    return context && context->UseVirtualKbd;
}

}  // namespace

ProgramTexts& Texts() {
    static ProgramTexts texts;
    return texts;
}

QString TranslateText(const QString& text, const QVariantList& args) {
    CAppContext* context = GlobalContext();
    QString result = context && context->Translator ? context->Translator->Translate(text) : text;
    // Line breaks go in before the arguments, so a "%nl%" inside an argument stays as it is.
    result.replace(QStringLiteral("%nl%"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    for (qsizetype k = 0; k < args.size(); ++k)
        result.replace(QLatin1Char('%') + QString::number(k + 1) + QLatin1Char('%'), ArgumentText(args[k]),
                       Qt::CaseInsensitive);
    return result;
}

// Call it inside a catch block: the CError made here without arguments describes the failure being
// handled.
void ShowErrMessage() { ErrorBox(CError().Description); }

void ShowError(const CError& r) {
    ErrorBox(r.Description + QStringLiteral("\r\n\r\nRoutine: ") + r.Routine + QStringLiteral("\r\nSource: ") + r.Source);
}

void ShowTextBoxKeyboard(QWidget* box, bool takeText, const QString& title, const QString& secondText) {
    if (!KeyboardInUse() || !box) return;
    auto* line = qobject_cast<QLineEdit*>(box);
    auto* edit = qobject_cast<QTextEdit*>(box);
    auto* plain = qobject_cast<QPlainTextEdit*>(box);
    ui::OnScreenKeyboard keyboard;
    if (takeText) keyboard.SetText(line ? line->text() : edit ? edit->toPlainText() : plain ? plain->toPlainText() : QString());
    keyboard.SetLayout(GlobalContext()->VirtKbdLayout);
    // 32767 is the length a QLineEdit has when none was set, so it is passed as 0; a field limited
    // to 20 passes 20.
    keyboard.SetMaxLength(line && line->maxLength() < 32767 ? line->maxLength() : 0);
    keyboard.SetTitle(title);
    keyboard.SetSecondText(secondText);
    keyboard.SetMultiLine(!line);
    if (!keyboard.ShowModal(box->window())) return;
    if (line) line->setText(keyboard.Text());
    else if (edit) edit->setPlainText(keyboard.Text());
    else if (plain) plain->setPlainText(keyboard.Text());
}

bool EditTextWithKeyboard(QString& text, bool takeText, const QString& title, const QString& secondText,
                          int multiLine) {
    if (!KeyboardInUse()) return false;
    ui::OnScreenKeyboard keyboard;
    if (takeText) keyboard.SetText(text);
    keyboard.SetLayout(GlobalContext()->VirtKbdLayout);
    keyboard.SetTitle(title);
    keyboard.SetSecondText(secondText);
    keyboard.SetMultiLine(multiLine != 0);
    if (!keyboard.ShowModal(QApplication::activeWindow())) return false;
    text = keyboard.Text();
    return true;
}

double ParseDouble(const QString& text) {
    bool ok = false;
    // With a German locale "1,5" gives 1.5 and "1.234" gives 1234, as the point groups digits
    // there; an empty text throws.
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw AppError(kErrorInvalidNumber, QStringLiteral("Error Valid Format is :") + QLocale().toString(1.234) +
                                                QStringLiteral(".  Your value: ") + text);
    return v;
}

QString GetLocaleString(int lcid, int kind) {
    return QString::fromStdString(sys::LocaleInfo(static_cast<std::uint32_t>(lcid), static_cast<std::uint32_t>(kind)));
}

double GetTextWidth(QWidget* window, QWidget* /*control*/, const QString& text, double currentMax) {
    // Six pixels are added on each side: a text 50 wide gives 62, or 80 if currentMax is already
    // 80, so a caller can carry the result from one text to the next.
    const double width = QFontMetricsF(window->font()).horizontalAdvance(text) + 2 * 6;
    return std::max(width, currentMax);
}

// With leftwards, list the controls from right to left: each moves by its own growth and that of
// those before it, so the first keeps its right edge and the gaps stay. With minWidth 80 and two
// controls 60 wide at x 200 and 130, grown is 20, then 40, and they end at x 180 and 90.
void WidenControls(double minWidth, bool leftwards, const QList<QWidget*>& controls) {
    double grown = 0;
    for (QWidget* c : controls) {
        int width = c->width();
        if (width < minWidth) {
            grown += minWidth - width;
            width = static_cast<int>(minWidth);
        }
        const int left = static_cast<int>(leftwards ? c->x() - grown : c->x() + grown);
        c->setGeometry(left, c->y(), width, c->height());
    }
}

}  // namespace ModGlobal
