/*
 * Starts the program and holds its one application context. Main makes the context, copies the
 * report style sheet, reads the command line into the context and then initialises it, so that the
 * initialisation runs with the switches already set. The static pointer in Global owns the
 * context, while g_context is a plain pointer to it, and Release clears both. A failure to make or
 * initialise the context ends the start; one in the style sheet or in a single command-line
 * element does not.
 */
#include "ModMain.h"

#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "AppError.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "CError.h"
#include "CLog.h"
#include "ModGlobal.h"
#include "common/FileQuery.h"
#include "common/Unregistered.h"
#include "system/files.h"
#include "system/program.h"
#include "ui/fit_text.h"

namespace {

std::unique_ptr<CAppContext>& Global() {
    static std::unique_ptr<CAppContext> context;
    return context;
}
// Owns nothing: Main sets it once the context is made and Release clears it, so users of
// GlobalContext have to expect null.
CAppContext* g_context = nullptr;

// The switches, in the order they are tried.
enum class Switch { Color, VKey, Url, RunAppId, NoHosted, Config, LanguageId };
struct SwitchRow {
    const char* key;
    Switch what;
};
// The keys are in upper case, since an element's key is upper-cased before it is compared; a new
// row also needs its case in UnscrambleCommandLine.
constexpr SwitchRow kSwitches[] = {
    {"COLOR", Switch::Color},     {"VKEY", Switch::VKey},         {"URL", Switch::Url},
    {"RUNAPPID", Switch::RunAppId}, {"NOHOSTED", Switch::NoHosted}, {"CONFIG", Switch::Config},
    {"LANGUAGEID", Switch::LanguageId},
};
// Keys known besides the table's: the results view looks for SHOWBUTTONS itself.
constexpr const char* kOtherKeys[] = {"SHOWBUTTONS"};

bool IsKnownKey(const QString& key) {
    const QString upper = key.toUpper();
    for (const SwitchRow& s : kSwitches)
        if (upper == QLatin1String(s.key)) return true;
    for (const char* k : kOtherKeys)
        if (upper == QLatin1String(k)) return true;
    return false;
}

qint32 NumberOrZero(const QString& value) { return modMain::CommandLineNumber(value).value_or(0); }

}  // namespace

CAppContext* GlobalContext() { return g_context; }
void SetGlobalContext(CAppContext* context) { g_context = context; }

namespace modMain {

CAppContext* Context() { return Global().get(); }

void Release() {
    // The reset runs the context's destructor while g_context still points to it, so GlobalContext
    // is not yet null during the teardown, though Context already is.
    Global().reset();
    SetGlobalContext(nullptr);
}

std::optional<qint32> CommandLineNumber(const QString& value) {
    // The whole text has to be a number: "1e3", ".5" and "7." pass, "12abc" and the empty text
    // give nothing.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = value.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    const double d = t.toDouble();
    const int saved = std::fegetround();
    // nearbyint follows the current rounding mode, so it is set to nearest-even for this call and
    // put back afterwards: 2.5 gives 2, 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(d);
    std::fesetround(saved);
    // The range is tested after rounding, so 2147483647.4 fits and 2147483647.5, rounded to
    // 2147483648, throws; "1e999" becomes infinite and throws too.
    if (!std::isfinite(r) || r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        throw AppError(kErrorOverflow, QStringLiteral("Overflow"));
    return static_cast<qint32>(r);
}

QString CopyReportStyleSheet(const QString& programFolder, const QString& reportFolder) {
    const QString target = ModGlobal::JoinPath(reportFolder, kStyleSheet);
    // A look only, to spare the read: the write below never replaces anything at the name.
    sys::FileKind there = sys::FileKind::None;
    if (qtfiles::JudgeName(target, there) == 0 && there != sys::FileKind::None) return QString();
    const QString source = ModGlobal::JoinPath(programFolder, kStyleSheet);
    std::string bytes;
    if (const int err = sys::ReadFile(QFile::encodeName(source).toStdString(), bytes, kMaxStyleSheetBytes)) {
        if (err == ENOENT) return QString();
        return QStringLiteral("The report style sheet %1 cannot be read: %2")
            .arg(source, QString::fromStdString(sys::FileErrorText(err)));
    }
    sys::AtomicWriteOptions options;
    // A file may have appeared since the look above; noReplace leaves it alone, and the resulting
    // EEXIST counts as done.
    options.noReplace = true;
    const int err = sys::WriteFileAtomic(QFile::encodeName(target).toStdString(), bytes, options);
    if (err == 0 || err == EEXIST) return QString();
    return QStringLiteral("The report style sheet cannot be copied to %1: %2")
        .arg(target, QString::fromStdString(sys::FileErrorText(err)));
}

// Lets no failure out, so an unwritable report folder cannot stop the start; without an AppLog
// only the warning is lost.
void EnsureReportStyleSheet(CAppContext& context) {
    try {
        if (context.AppConfig->ReportPath().isEmpty()) return;   // not the user's own: not used
        const QString failure = CopyReportStyleSheet(context.ProgramFolder(), context.AppConfig->ReportPath());
        if (!failure.isEmpty() && context.AppLog) context.AppLog->LogWarning(failure, QStringLiteral("modMain.Main"));
    } catch (...) {
        // The report builder then works without its style sheet.
    }
}

// Walks the elements in order, so of two switches with the same key the later one wins. The
// language switch needs AppConfig to exist, and the failure branch needs AppLog.
void UnscrambleCommandLine(CAppContext& context) {
    const QStringList& elements = context.CommandLine;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // Each element has its own try: an overflowing number such as "/COLOR:9e9" is logged,
        // ColorTheme keeps its value and the next element is read.
        try {
            const QString element = elements[i].trimmed();
            QString key, value;
            bool isSwitch = false;
            if (element.startsWith(QLatin1Char('/'))) {
                const qsizetype colon = element.indexOf(QLatin1Char(':'));
                // Only the first colon divides, so "/CONFIG:a:b" gives the value "a:b". A path
                // such as "/home/x" yields the candidate "home/x", which is no known key, and
                // stays a plain argument.
                const QString candidate = colon < 0 ? element.mid(1) : element.mid(1, colon - 1);
                if (IsKnownKey(candidate.trimmed())) {
                    isSwitch = true;
                    key = candidate;
                    value = colon < 0 ? QString() : element.mid(colon + 1);
                }
            }
            if (!isSwitch) key = value = element;
            key = key.trimmed();
            value = value.trimmed();
            // The length test keeps a lone quote mark from being taken for a pair.
            if (value.size() > 1 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            bool applied = false;
            if (isSwitch) {
                const QString upper = key.toUpper();
                for (const SwitchRow& s : kSwitches) {
                    if (upper != QLatin1String(s.key)) continue;
                    applied = true;
                    switch (s.what) {
                        case Switch::Color: context.ColorTheme = NumberOrZero(value); break;
                        case Switch::VKey: context.UseVirtualKbd = value.toUpper() == QLatin1String("TRUE"); break;
                        case Switch::Url: context.InstrumentURL = value.toUpper(); break;
                        case Switch::RunAppId: context.AppID = NumberOrZero(value); break;
                        case Switch::NoHosted: context.NoHosted = true; break;
                        case Switch::Config: context.ConfigFile = value; break;
                        case Switch::LanguageId: context.AppConfig->SetLanguage(NumberOrZero(value)); break;
                    }
                    break;
                }
            }
            // A plain argument counts only in last place: "a" followed by "/VKEY:TRUE" leaves
            // WorkFile as it was.
            if (!applied && i == elements.size() - 1) context.WorkFile = value;
        } catch (...) {
            context.AppLog->LogError2(QStringLiteral("modMain::UnscrambleCommandLine"),
                                      QStringLiteral("Bad command line parameter: ") + context.CommandLineText());
        }
    }
    context.AppTitle = ModGlobal::kProgramTitle;
    // Worked out after the loop, since the URL switch may stand in any place.
    context.Offline = context.InstrumentURL.isEmpty();
}

std::optional<int> Main(const QStringList& arguments, AppParts parts) {
    // Taken before parts is moved from below, as the failure branch still needs the folder.
    const QString programFolder =
        parts.programFolder.isEmpty() ? QString::fromStdString(sys::ProgramFolder()) : parts.programFolder;
    try {
        Global() = std::make_unique<CAppContext>(std::move(parts));
        SetGlobalContext(Global().get());
    } catch (...) {
        // Without the servers nothing can be made: say where they were looked for and how to
        // register them.
        const CError failure;
        const QString why = failure.Number == static_cast<std::int32_t>(REGDB_E_CLASSNOTREG)
                                ? UnregisteredText(QStringLiteral("lossdesk"), programFolder)
                                : failure.Description;
        std::fprintf(stderr, "lossdesk: cannot start: %s\n", why.toLocal8Bit().constData());
        Release();
        // Started from a desktop launcher, the standard error is seen by nobody: the box says it.
        QMessageBox box(QMessageBox::Critical, ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle,
                        QStringLiteral("The program cannot start: ") + why, QMessageBox::Ok);
        ui::FitToScreen(box);
        box.exec();
        return 1;
    }
    CAppContext& context = *Global();
    context.CommandLine = arguments;
    // This call and the next use AppConfig although InitializeContext has not run yet, so it has
    // to be there once the constructor is done.
    EnsureReportStyleSheet(context);
    UnscrambleCommandLine(context);
    try {
        context.InitializeContext();
        context.InitializeApplication();
        if (context.AppExit) {
            context.TerminateApplication();
            Release();
            return 0;
        }
    } catch (...) {
        const CError failure;
        if (context.AppLog)
            context.AppLog->LogError2(QStringLiteral("modMain::Main"), QStringLiteral("Abnormality application termination."));
        std::fprintf(stderr, "lossdesk: Abnormality application termination. %s\n",
                     failure.Description.toLocal8Bit().constData());
        Release();
        return 1;
    }
    // The context stays alive for the event loop; the caller ends it with Release.
    return std::nullopt;
}

}  // namespace modMain
