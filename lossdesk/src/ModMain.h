// modMain: Lossdesk's start. Main makes the one application context (the global context
// object), puts the report style sheet in the report folder, reads the command line into the
// context, then lets the context initialise itself and open the main window.
//
// The command line is the program's arguments, one element each; they are never cut at "/", so
// an absolute path stays a path. An element is a switch only when it is "/" and a key the
// program knows (below, or SHOWBUTTONS, any case) followed by ":" or by its end; anything else is
// a plain argument. Keys and values are trimmed, a value loses one pair of enclosing double
// quotes, and the first matching key of the table applies:
//   COLOR      a number: ColorTheme (rounded, halves to even; 0 when not a number)
//   VKEY       UseVirtualKbd = the value is "TRUE" (any case)
//   URL        InstrumentURL = the value, upper-cased
//   RUNAPPID   a number: AppID
//   NOHOSTED   NoHosted = true
//   CONFIG     ConfigFile = the value
//   LANGUAGEID a number: the settings' language
// An element that matches no key sets WorkFile to its value (a plain argument: to itself) only
// when it is the last one. A number beyond 32 bits logs "Bad command line parameter: " with the
// command line, and the switch has no effect.
#pragma once

#include <QStringList>

#include <cstddef>
#include <optional>

#include "AppSeams.h"

class CAppContext;

// The global context object; null before Main made it and after it was released.
CAppContext* GlobalContext();
void SetGlobalContext(CAppContext* context);

namespace modMain {

// Runs the start. Gives the exit status when the process must end now (1 when the context could
// not be made or the main window could not be shown; 0 when the window was closed before this
// returned), or nothing when the program goes on running its event loop. A context that cannot
// be made is said on the standard error and in a message box (which the start waits for), with
// UnregisteredText (common/Unregistered.h) when a server is not registered.
std::optional<int> Main(const QStringList& arguments, AppParts parts);

// The global context object, made by Main (null before, and after Release).
CAppContext* Context();
// Releases the global context object (the end of the program).
void Release();

// Copies the report style sheet from beside the program into the report folder when it is not
// there, and logs a warning when it cannot (the report builder then works without it).
void EnsureReportStyleSheet(CAppContext& context);
// The copy itself: the shipped style sheet (a regular file of at most kMaxStyleSheetBytes)
// written into `reportFolder` as a new file, never over anything at its name (a copy there is
// the user's and is kept). Empty when copied or when there is nothing to do (a file there
// already, none shipped), else the words of the failure, with the file's name.
QString CopyReportStyleSheet(const QString& programFolder, const QString& reportFolder);
void UnscrambleCommandLine(CAppContext& context);

// The value of a switch as a whole number, rounded half to even; nothing when it is no number,
// or a failure (AppError) when it does not fit 32 bits.
std::optional<qint32> CommandLineNumber(const QString& value);

inline const QString kStyleSheet = QStringLiteral("OLTS Report.xsl");
// The shipped style sheet is some 18 KiB.
inline constexpr std::size_t kMaxStyleSheetBytes = std::size_t(4) << 20;

}  // namespace modMain
