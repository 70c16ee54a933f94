// The start-up module of the program: the program-wide objects, the start order, the command
// line, and the small helpers every window uses (progress and status text of the main window,
// message texts with placeholders, folder choice, on-screen keyboard, user guide, button widths,
// trace).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

#include "app/Components.h"
#include "app/DebugTrace.h"
#include "app/Interaction.h"
#include "common/CTranslator.h"
#include "ports/CComInfo.h"
#include "settings/CSettings.h"

class QLineEdit;
class QWidget;
class frmMain;

namespace modMain {

// The six values the program reads of the test platform's settings at start-up.
struct PlatformValues {
    QString dataFolder;       // default destination folder (with the sub-folder "OLTS")
    QString languageFolder;   // first place of the language and dictionary files
    QString helpFolder;
    int languageId = 1033;
    bool keyboardEnabled = false;
    int keyboardLayout = 0;
};
// The platform's values (appstub::PlatformSettings).
PlatformValues ReadPlatformSettings();

// The program itself, as its windows name it.
struct Application {
    QString Title = QStringLiteral("HLT-640 Data Transfer");   // the title the program is built with
    QString HelpFile;       // the user guide's full path; empty: the program has none
    QString Path;           // the program's folder
    QString EXEName = QStringLiteral("cablecart");
    QString LegalCopyright = QStringLiteral("Copyright (C) Quorvel. All rights reserved.");
    // Why the default folder (the platform's data folder and "OLTS") is not used, in words; empty
    // when it is, or when there is no data folder.
    QString FolderRefusal;
};

// What start-up is handed: the command line (the arguments, without the program), and the seams
// tests replace. Unset seams are the program's own.
struct StartOptions {
    QStringList arguments;
    QString programPath;   // default: the running program
    std::optional<PlatformValues> platform;
    std::shared_ptr<ComponentFactory> components;
    std::shared_ptr<Interaction> interaction;
    std::optional<CComPorts> ports;   // default: the ports probed at start
};

// Program-wide objects, made by InitializeApplication and kept until TerminateApplication.
inline std::unique_ptr<CSettings> g_oSettings;
inline std::unique_ptr<CTranslator> g_oTranslator;
inline std::unique_ptr<CComPorts> g_colComPorts;
inline std::unique_ptr<PlatformValues> g_oPlatformSettings;
inline QString g_sErrorCaption;
inline QString g_sWarningCaption;
inline bool g_bFirstBrowse = true;
inline Application App;
inline std::shared_ptr<ComponentFactory> g_oComponents;
inline std::shared_ptr<Interaction> g_oInteraction;
inline QPointer<frmMain> g_frmMain;
// The language and dictionary files chosen at start-up.
inline QString g_sLanguageFile, g_sDictionaryFile;

// The entry point: start-up, title, the main window shown. A failure shows "Error: N" and its
// description and gives false (the program then ends unless the window was shown).
bool Main(const StartOptions& options);
bool InitCommonControlsVB();
void InitializeApplication(const StartOptions& options);
// Releases the program-wide objects (after the main window has unloaded and the event loop
// has ended, so that nothing still running uses them).
void TerminateApplication();

// Applies the options of the command line to g_oSettings (see TokenizeArgument).
void ParseCommandLine(const QStringList& arguments);
// The tokens of one argument: outside double quotes "/" and " " start a new token and are not
// kept; a double quote is kept and toggles the quotes; characters before the first separator
// belong to no token.
QStringList TokenizeArgument(const QString& argument);
// A token's key (upper case) and value: split at the first ":" when it stands at position 3 or
// later (1-based), trimmed, a quoted value of two or more characters without its quotes.
std::pair<QString, QString> SplitSwitch(const QString& token);

// The progress bar of the main window: ShowProgress prepares it (min, max, value min; the
// status panel "progress" shown); SetProgress moves it (-1: one step more), hiding bar and
// panel when the value reaches the maximum.
void ShowProgress(int min, int max);
void SetProgress(int value);
void SetStatusText(const QString& text);

// The translated text with "%nl%" made a line break and "%1%", "%2%"... replaced by the
// arguments in order, each over the whole text built so far (case-insensitive); placeholders
// without an argument stay.
QString FormatMessageText(const QString& text, const QVariantList& args = {});
// The same replacements on a text that is not translated.
QString FillPlaceholders(QString text, const QVariantList& args);

// Lets the user choose a folder for a path box (anything with a "Text" property) and a tool tip;
// true when the box's text changed.
bool BrowseForFolder(const QString& title, QWidget* pathControl, const QString& prompt = QString());
// With the on-screen keyboard in use, lets the user edit the box through it.
void EditTextWithKeyboard(QLineEdit* box, bool useCurrentText, const QString& prompt, const QString& secondText);
// Opens the user guide at `topic`, or says that its file cannot be found.
void ShowUserGuide(const QVariant& topic = QVariant());
// The width a button needs for `text` in the container's font: the text's width and 3 x 6
// pixels, at least `minimum`.
double GetTextWidth(QWidget* container, QWidget* control, const QString& text, double minimum);
// Widens every control narrower than `width` to it; the left edges move by the growth so far,
// left when `shiftLeft` (the list ordered from the rightmost control leftwards).
void WidenControls(double width, bool shiftLeft, const QList<QWidget*>& controls);

// The main window, made when it does not exist yet.
frmMain* MainWindow();
// The message box title prefixes with the application's title.
QString ErrorTitle();
QString WarningTitle();

}  // namespace modMain
