// ModGlobal: the helpers all of Lossdesk uses: message texts through the translator with their
// placeholders, the two error message boxes, text entry through the on-screen keyboard, number
// parsing, folders and paths, locale texts and two layout helpers for rows of buttons.
//
// Paths are written with "/" (a path given with "\" is understood as well).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

class CError;
class QWidget;

namespace ModGlobal {

// The texts translated once at start-up (before that, their English texts).
struct ProgramTexts {
    QString ErrorTitlePrefix = QStringLiteral("Error - ");
    QString WarningTitlePrefix = QStringLiteral("Warning! - ");
    QString InvalidValueText = QStringLiteral("Invld");
    QString NotAvailableText = QStringLiteral("N/A");
    QString NewThresholdText = QStringLiteral("New Threshold ");
    // The program's title (translated at start-up) and its help file.
    QString ProgramTitle = QStringLiteral("HLT-640 Result Viewer");
    QString HelpFile;
};
ProgramTexts& Texts();
// The title the program is built with.
inline const QString kProgramTitle = QStringLiteral("HLT-640 Result Viewer");

// Translates `text` (no section, no key), then replaces "%nl%" by a line break (CR LF) and
// "%1%", "%2%" ... by the arguments in order, without regard to letter case; a placeholder
// without an argument stays.
QString TranslateText(const QString& text, const QVariantList& args = {});
template <class... Args>
QString TranslateText(const QString& text, const QVariant& first, const Args&... rest) {
    return TranslateText(text, QVariantList{first, QVariant::fromValue(rest)...});
}

// The failure being handled, in a message box (exclamation icon, OK), titled with the error
// prefix and the program's title.
void ShowErrMessage();
// The record's description, routine and source, in the same box.
void ShowError(const CError& record);

// With the on-screen keyboard in use: edits the text of `box` (a line edit or a text edit).
void ShowTextBoxKeyboard(QWidget* box, bool takeText, const QString& title, const QString& secondText);
// With the on-screen keyboard in use: edits `text`; true when the user confirmed. False, and
// `text` untouched, when the keyboard is not in use.
bool EditTextWithKeyboard(QString& text, bool takeText, const QString& title, const QString& secondText,
                          int multiLine);

// The number a text stands for in the user's locale; AppError 0x80040001 when it is none.
double ParseDouble(const QString& text);
inline QString DefaultNumberFormat() { return QStringLiteral("0.00"); }
// A locale's information text (sys::LocaleInfo): empty when the locale has none of that kind.
QString GetLocaleString(int lcid, int kind);

// Creates the folder and its missing parents; AppError 76 when one cannot be made.
void EnsureFolder(const QString& path);
// The path with a trailing separator ("/"); an empty path stays empty.
QString AddBackslash(const QString& path);
// Joins a folder and a name with one separator.
QString JoinPath(const QString& folder, const QString& name);

double GetTextWidth(QWidget* window, QWidget* control, const QString& text, double currentMax);
void WidenControls(double minWidth, bool leftwards, const QList<QWidget*>& controls);

}  // namespace ModGlobal
