/*
 * Starts and ends the program and holds the helpers its windows share for progress, messages,
 * folder choice, text entry, help and layout. Main calls InitializeApplication, which fills the
 * module's globals step by step: components, platform values, default settings, stored settings,
 * command line, help and translator. Later steps read what earlier ones set, so their order
 * matters. MainWindow makes the window on first use, which means the helpers that call it may
 * create it, and TerminateApplication destroys it before the objects behind it.
 */
#include "app/modMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <limits>

#include "appstub/platform_settings.h"
#include "common/CHelpSupport.h"
#include "common/CMousePointer.h"
#include "common/CTranslator.h"
#include "common/FileQuery.h"
#include "common/Unregistered.h"
#include "registry/registry.h"
#include "system/files.h"
#include "system/program.h"
#include "ui/on_screen_keyboard.h"
#include "widgets/CartStatusBar.h"
#include "widgets/FolderBrowser.h"
#include "windows/frmMain.h"

namespace modMain {
namespace {

bool FolderExists(const QString& path) { return qtfiles::IsFolder(path); }

// Joins two path parts with exactly one separator between them.
QString JoinPath(QString first, QString second) {
    while (first.size() > 1 && (first.endsWith(QLatin1Char('/')) || first.endsWith(QLatin1Char('\\')))) first.chop(1);
    while (second.startsWith(QLatin1Char('/')) || second.startsWith(QLatin1Char('\\'))) second.remove(0, 1);
    // The first loop stops at one character, so a root folder keeps its separator: "/" and "a"
    // give "/a", while "/x//" and "/a" give "/x/a".
    if (first.isEmpty()) return second;
    return first.endsWith(QLatin1Char('/')) ? first + second : first + QLatin1Char('/') + second;
}

// A whole number of a switch value (halves to even); nothing when it is not a number or does
// not fit 32 bits.
std::optional<int> SwitchNumber(const QString& value) {
    bool ok = false;
    const double d = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is checked before the
    // cast, because converting a double that does not fit an int is undefined.
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(r);
}

// Lets ParseCommandLine tell text that is no number from a number SwitchNumber cannot hold; the
// two are treated differently there.
bool IsNumberText(const QString& value) {
    bool ok = false;
    value.trimmed().toDouble(&ok);
    return ok;
}

// Main may have to report a failure that came before InitializeApplication set the interaction, so
// one is made here when there is none.
Interaction& Ask() {
    if (!g_oInteraction) g_oInteraction = std::make_shared<DesktopInteraction>();
    return *g_oInteraction;
}

}  // namespace

PlatformValues ReadPlatformSettings() {
    const appstub::PlatformSettings platform;
    PlatformValues v;
    v.dataFolder = QString::fromStdString(platform.DataFolder());
    v.languageFolder = QString::fromStdString(platform.DictionaryFolder());
    v.helpFolder = QString::fromStdString(platform.HelpFolder());
    v.languageId = platform.LanguageId();
    v.keyboardEnabled = platform.KeyboardEnabled();
    v.keyboardLayout = platform.KeyboardLayout();
    return v;
}

bool InitCommonControlsVB() { return true; }   // Qt registers its controls itself

bool Main(const StartOptions& options) {
    try {
        InitCommonControlsVB();
        InitializeApplication(options);
        // This must follow InitializeApplication: the mode may come from the command line, and the
        // title goes through the translator made there.
        if (g_oSettings->AppMode != 2) App.Title = FormatMessageText(QStringLiteral("HLT-640 Data Converter"));
        else App.Title = FormatMessageText(App.Title);
        MainWindow()->show();
        return true;
    } catch (...) {
        // A failure in any step above, including making the window, ends as a message box and a
        // false result.
        const CartError e = ErrorFromException(std::current_exception());
        if (e.Number == REGDB_E_CLASSNOTREG) {
            // Without its servers the program is nothing: which registry was read, and how to
            // register them there, in the box and on the standard error (whoever started it).
            const QString why = UnregisteredText(QStringLiteral("cablecart"), App.Path);
            std::fprintf(stderr, "cablecart: cannot start: %s\n", why.toLocal8Bit().constData());
            Ask().Message(nullptr, QStringLiteral("The program cannot start: ") + why, msgbox::kCritical,
                          "Error - " + App.Title);
            return false;
        }
        Ask().Message(nullptr, "Error: " + QString::number(e.Number) + "\n" + e.Description, msgbox::kCritical,
                      "Error - " + App.Title);
        return false;
    }
}

void InitializeApplication(const StartOptions& options) {
    g_bFirstBrowse = true;
    // Whatever the caller hands in is used; a null pointer or absent value selects the program's
    // own.
    g_oComponents = options.components ? options.components : std::make_shared<RuntimeComponents>();
    g_oInteraction = options.interaction ? options.interaction : std::make_shared<DesktopInteraction>();
    const QString programPath =
        options.programPath.isEmpty() ? QString::fromStdString(sys::ProgramPath()) : options.programPath;
    App.FolderRefusal.clear();
    App.Path = QFileInfo(programPath).absolutePath();
    App.EXEName = QFileInfo(programPath).fileName();

    g_oPlatformSettings = std::make_unique<PlatformValues>(options.platform ? *options.platform : ReadPlatformSettings());
    g_oSettings = std::make_unique<CSettings>();
    g_oTranslator = std::make_unique<CTranslator>();
    g_colComPorts = std::make_unique<CComPorts>(options.ports ? *options.ports : EnumerateComPorts());

    CSettings& s = *g_oSettings;
    const PlatformValues& platform = *g_oPlatformSettings;
    s.AppSubPath = QStringLiteral("OLTS");
    // The stored settings are not loaded yet, so this block only works out defaults. A data folder
    // "/data" gives "/data/OLTS" as the destination.
    if (s.DestPath().isEmpty() && FolderExists(platform.dataFolder)) {
        // The default folder is the program's own: made when missing, and used only when it is
        // there and the user's own; any other outcome (another user's folder, one others may
        // change, a file at its name, a folder that cannot be made) leaves no destination and is
        // said in words.
        const QString own = JoinPath(platform.dataFolder, s.AppSubPath);
        std::string why;
        if (sys::MakeOwnFolder(QFile::encodeName(own).toStdString(), 0755, &why) != 0) {
            App.FolderRefusal = QStringLiteral("The folder %1 is not used: %2.").arg(own, QString::fromLocal8Bit(why.c_str()));
            std::fprintf(stderr, "cablecart: %s\n", App.FolderRefusal.toLocal8Bit().constData());
            s.SetDestPath(QString());
        } else {
            s.SetDestPath(own);
        }
    } else {
        s.SetDestPath(QString());
    }
    if (const std::string registry = reg::RegistryFolderRefusal(); !registry.empty())
        std::fprintf(stderr, "cablecart: %s\n", registry.c_str());   // its settings are not kept there
    // Kept because LoadSettings may replace the destination; it is put back below if the stored
    // value turns out empty.
    const QString defaultDestPath = s.DestPath();
    if (!FolderExists(s.SourcePath())) s.SetSourcePath(s.DestPath());
    s.AppMode = 1;
    s.ColorTheme = 0;
    s.UseVirtualKbd = platform.keyboardEnabled;
    s.VirtualKbdLayout = platform.keyboardLayout;
    s.AppID = 0;
    s.LanguageID = platform.languageId;

    // The language files are named after the program.
    QString base = App.EXEName;
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) base.chop(4);
    const QString language = base + QStringLiteral(".language"), dictionary = base + QStringLiteral(".dictionary");
    // Both files must be in the same folder. A folder holding just one of them is passed over, so
    // a language file is not paired with a dictionary from elsewhere.
    const auto bothIn = [&](const QString& folder) {
        return !folder.isEmpty() && qtfiles::Exists(JoinPath(folder, language)) &&
               qtfiles::Exists(JoinPath(folder, dictionary));
    };
    if (bothIn(platform.languageFolder)) {
        g_sLanguageFile = JoinPath(platform.languageFolder, language);
        g_sDictionaryFile = JoinPath(platform.languageFolder, dictionary);
    } else if (bothIn(App.Path)) {
        g_sLanguageFile = JoinPath(App.Path, language);
        g_sDictionaryFile = JoinPath(App.Path, dictionary);
    } else {
        // With no complete pair found, the bare names without a folder go to the translator.
        g_sLanguageFile = language;
        g_sDictionaryFile = dictionary;
    }

    // Loads over the defaults set above and takes the port list, which therefore has to be filled
    // first.
    s.LoadSettings(*g_colComPorts);
    // A stored folder that does not exist now (on a drive not plugged in, say) stays what is
    // stored: the windows show it with a word that it is not there, and it is stored again as it
    // is unless the user chooses another. An empty stored value takes the default.
    if (s.DestPath().isEmpty()) s.SetDestPath(defaultDestPath);
    if (s.SourcePath().isEmpty()) s.SetSourcePath(s.DestPath());

    // Runs after LoadSettings so that a switch wins over the stored value, and before the language
    // is handed to the help and the translator below.
    ParseCommandLine(options.arguments);

    CHelpSupport& help = *s.HelpSupport;
    help.LanguageID = s.LanguageID;
    help.SetHelpPath(platform.helpFolder);
    help.HelpFileExtension = QStringLiteral("html");
    help.SetHelpBaseFileName(QStringLiteral("Help HLT-640 Data Converter"));
    App.HelpFile = help.HelpFileNameWithPath();

    g_oTranslator->Initialize(g_sDictionaryFile, g_sLanguageFile, s.LanguageID, QStringLiteral("SimSun"), 12);
    // The captions are translated once, after Initialize has given the translator its files and
    // language; ErrorTitle and WarningTitle put them before the program's title.
    g_sErrorCaption = g_oTranslator->Translate(QStringLiteral("Error")) + QStringLiteral(" - ");
    g_sWarningCaption = g_oTranslator->Translate(QStringLiteral("Warning!")) + QStringLiteral(" - ");
}

void TerminateApplication() {
    // The window goes first, while the settings, translator and components still exist for
    // anything its destruction may need. Calling MainWindow after this would make a new window.
    delete g_frmMain.data();
    g_frmMain = nullptr;
    g_colComPorts.reset();
    g_oSettings.reset();
    g_oTranslator.reset();
    g_oPlatformSettings.reset();
    g_oComponents.reset();
    g_oInteraction.reset();
}

void ParseCommandLine(const QStringList& arguments) {
    CSettings& s = *g_oSettings;
    for (const QString& argument : arguments) {
        // One argument may hold several switches; they are applied in order, so the last of a
        // repeated switch counts. Unknown keys are ignored.
        for (const QString& token : TokenizeArgument(argument)) {
            const auto [key, value] = SplitSwitch(token);
            if (key == QLatin1String("COLOR")) {
                // Text that is no number resets the theme to 0, while a number that does not fit
                // leaves it alone: "abc" gives 0, "2.5" gives 2 and "1e12" changes nothing.
                // RUNAPPID follows the same rule.
                if (!IsNumberText(value)) s.ColorTheme = 0;
                else if (const auto n = SwitchNumber(value)) s.ColorTheme = *n;
            } else if (key == QLatin1String("VKEY")) {
                s.UseVirtualKbd = value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
            } else if (key == QLatin1String("RUNAPPID")) {
                if (!IsNumberText(value)) s.AppID = 0;
                else if (const auto n = SwitchNumber(value)) s.AppID = *n;
            } else if (key == QLatin1String("APPMODE")) {
                // Any value other than "simple" selects mode 1, even when the stored mode was 2.
                s.AppMode = value.compare(QLatin1String("simple"), Qt::CaseInsensitive) == 0 ? 2 : 1;
            } else if (key == QLatin1String("LANGUAGEID")) {
                // Unlike COLOR, a value that is no number keeps the language already set.
                if (const auto n = SwitchNumber(value)) s.LanguageID = *n;
            }
        }
    }
}

frmMain* MainWindow() {
    if (!g_frmMain) g_frmMain = new frmMain;
    return g_frmMain;
}

void ShowProgress(int min, int max) {
    frmMain* w = MainWindow();
    QProgressBar* bar = w->pbarProgress;
    bar->setRange(min, max);
    bar->setValue(min);
    StatusPanel* panel = w->sbarStatus->Panel(QStringLiteral("progress"));
    panel->SetVisible(true);
    // The panel has just been made visible; the pending events let the status bar lay it out
    // before its geometry is read. Other queued handlers may run here too.
    QCoreApplication::processEvents();
    const QRect sb = w->sbarStatus->geometry();
    const QRect p = panel->geometry();
    const int g = sb.height() / 5;
    // The panel's position is relative to the status bar, so the two offsets are added. With a
    // status bar 30 high and a panel 100 wide, the gap is 6 and the bar is 88 wide and 20 high.
    // The bar is not shown here; SetProgress does that.
    bar->setGeometry(sb.left() + p.left() + g, sb.top() + g, p.width() - 2 * g, sb.height() * 2 / 3);
}

void SetProgress(int value) {
    frmMain* w = MainWindow();
    QProgressBar* bar = w->pbarProgress;
    StatusPanel* panel = w->sbarStatus->Panel(QStringLiteral("progress"));
    // A value of -1 means one step further.
    if (value == -1) value = bar->value() + 1;
    // Reaching the maximum hides the bar instead of drawing it full: with a range of 0 to 10 and
    // the bar at 9, a step of -1 gives 10 and ends the display.
    if (bar->maximum() <= value) {
        bar->hide();
        panel->SetVisible(false);
    } else if (bar->minimum() <= bar->value()) {
        bar->setValue(value);
        if (bar->isHidden()) {
            bar->show();
            bar->raise();
            panel->SetVisible(true);
        }
    }
}

void SetStatusText(const QString& text) { MainWindow()->sbarStatus->Panel(QStringLiteral("main"))->SetText(text); }

QString FillPlaceholders(QString text, const QVariantList& args) {
    text.replace(QLatin1String("%nl%"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // Placeholders count from 1 while the list counts from 0: "Copy %1% to %2%" with "a" and "b"
    // gives "Copy a to b". Line breaks were replaced before this, so a "%nl%" inside an argument
    // stays as it is.
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('%') + QString::number(i + 1) + QLatin1Char('%'), args[i].toString(),
                     Qt::CaseInsensitive);
    return text;
}

QString FormatMessageText(const QString& text, const QVariantList& args) {
    // The text is translated with its placeholders still in it, since the filled text would differ
    // from call to call and match no dictionary entry. Without a translator the text is used as it
    // stands.
    const QString translated = g_oTranslator ? g_oTranslator->Translate(text) : text;
    return FillPlaceholders(translated, args);
}

bool BrowseForFolder(const QString& title, QWidget* pathControl, const QString& prompt) {
    // Property names are case-sensitive: some controls declare "Text", Qt's own line edit "text".
    const char* textProperty = pathControl->metaObject()->indexOfProperty("Text") >= 0 ? "Text" : "text";
    const QString boxText = pathControl->property(textProperty).toString();
    FolderBrowser* browser = MainWindow()->bffFolders;
    browser->Title = title;
    browser->Prompt = prompt;
    // A folder that is not there now is not offered as the starting point; the browser gets an
    // empty one.
    browser->StartFolder = FolderExists(boxText) ? boxText : QString();
    StdFont font;
    font.font = pathControl->font();
    browser->Font = g_oTranslator ? g_oTranslator->PatchFont(font).font : font.font;
    browser->ShowFiles = false;

    const QString before = browser->SelectedFolder();
    const bool confirmed = browser->Browse(MainWindow());
    bool accepted = confirmed && !before.isEmpty();
    if (!accepted && g_bFirstBrowse) {
        accepted = !browser->SelectedFolder().isEmpty();
        g_bFirstBrowse = !accepted;
    } else {
        g_bFirstBrowse = false;
    }
    if (!accepted) return false;
    const QString chosen = browser->SelectedFolder();
    // The result tells whether the folder differs from the text the control held on entry, so
    // confirming the same folder gives false.
    const bool changed = chosen != boxText;   // names in other letters are other folders
    pathControl->setProperty(textProperty, chosen);
    // The tool tip is read back from the control, so it shows what the control really holds after
    // the assignment.
    pathControl->setToolTip(pathControl->property(textProperty).toString());
    return changed;
}

void EditTextWithKeyboard(QLineEdit* box, bool useCurrentText, const QString& prompt, const QString& secondText) {
    // With the on-screen keyboard switched off, or before the settings exist, the box is left for
    // ordinary typing.
    if (!g_oSettings || !g_oSettings->UseVirtualKbd) return;
    ui::OnScreenKeyboard keyboard(box->window());
    if (useCurrentText) keyboard.SetText(box->text());
    keyboard.SetLayout(g_oSettings->VirtualKbdLayout);
    // The box's own limit is passed on, so that the keyboard does not accept more than the box can
    // hold.
    keyboard.SetMaxLength(box->maxLength());
    keyboard.SetTitle(prompt);
    keyboard.SetSecondText(secondText);
    keyboard.SetMultiLine(false);
    keyboard.ShowModal(box->window());
    // A cancelled keyboard leaves the box's text untouched.
    if (!keyboard.Cancelled()) box->setText(keyboard.Text());
}

void ShowUserGuide(const QVariant& topic) {
    try {
        CHelpSupport& help = *g_oSettings->HelpSupport;
        if (help.HelpFileExists()) {
            CMousePointer hourglass;
            help.ShowHelp(MainWindow(), topic);
        } else {
            Ask().Message(MainWindow(),
                          FormatMessageText(QStringLiteral("The User Guide file cannot be found.%nl%%nl%Filename: \"%1%\""),
                                            {help.HelpFileNameWithPath()}),
                          msgbox::kInformation, ErrorTitle());
        }
    } catch (...) {
    }
}

double GetTextWidth(QWidget* container, QWidget*, const QString& text, double minimum) {
    // The text gets 18 pixels of room: one 50 wide needs 68, and a minimum of 75 would raise that
    // to 75. The second widget does not enter into it.
    const double w = QFontMetricsF(container->font()).horizontalAdvance(text) + 3 * 6;
    return w < minimum ? minimum : w;
}

void WidenControls(double width, bool shiftLeft, const QList<QWidget*>& controls) {
    int shift = 0;
    const int target = static_cast<int>(std::lround(width));
    for (QWidget* c : controls) {
        if (c->width() < target) {
            shift += target - c->width();
            c->resize(target, c->height());
        }
        // The shift already includes this control's own growth, so with shiftLeft the first
        // control keeps its right edge and later ones make room for those before them; a row is
        // therefore listed from right to left. For a width of 80, a control 60 wide at 200 moves
        // to 180, and the next, 70 wide at 130, moves to 100.
        c->move(c->x() + (shiftLeft ? -shift : shift), c->y());
    }
}

QString ErrorTitle() { return g_sErrorCaption + App.Title; }
QString WarningTitle() { return g_sWarningCaption + App.Title; }

}  // namespace modMain
