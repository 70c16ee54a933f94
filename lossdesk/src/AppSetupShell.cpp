/*
 * Serves the setup and report dialogs from the application context, which is looked up again at
 * each call when none was given. Actions on the main window's results view go through hooks that
 * do nothing while unset. The exporter factory ties new converters to a setup shell and to one
 * shared set of Formatworks objects.
 */
#include "AppSetupShell.h"

#include <QDate>

#include "AppError.h"
#include "CAppContext.h"
#include "ModGlobal.h"
#include "ModMain.h"
#include "XAbout.h"
#include "data/CAppResults.h"
#include "report/CConverter.h"
#include "report/FormatworksObjects.h"

namespace lossdesk {

CAppContext& AppSetupShell::Context() const {
    CAppContext* context = m_context ? m_context : GlobalContext();
    if (!context) throw AppError(91, QStringLiteral("The application context does not exist."), QStringLiteral("Lossdesk"));
    return *context;
}

bool AppSetupShell::UseVirtualKbd() const { return Context().UseVirtualKbd; }

bool AppSetupShell::EditTextWithKeyboard(QString& text, bool fromText, const QString& title, const QString& extra,
                                         int multiLine) {
    return ModGlobal::EditTextWithKeyboard(text, fromText, title, extra, multiLine);
}

QString AppSetupShell::ReportLanguage() const { return Context().ReportLanguage; }

// The program's legal notice: the about panel's copyright line with the current year.
QString AppSetupShell::LegalCopyright() const {
    // The year is taken at each call, so "%1%" becomes, say, 2024 during that year.
    return XAbout::DefaultCopyright().replace(QStringLiteral("%1%"), QString::number(QDate::currentDate().year()));
}

QString AppSetupShell::HelpFileName() const { return ModGlobal::Texts().HelpFile; }

void AppSetupShell::ShowApplicationHelp(const QVariant& topic) { Context().ShowApplicationHelp(topic); }

// Throws error 91 when no document is open or it is not a CAppResults, so a caller need not tell
// these cases apart.
com::ComPtr<ICable> AppSetupShell::DocumentCable() {
    auto* results = dynamic_cast<CAppResults*>(Context().AppResults.get());
    if (!results) throw AppError(91, QStringLiteral("No results document is open."), QStringLiteral("Lossdesk"));
    return results->GetCable();
}

void AppSetupShell::FillThreshold(bool refreshListOnly) {
    if (fillThreshold) fillThreshold(refreshListOnly);
}

void AppSetupShell::UpdateCustomFields() {
    if (updateCustomFields) updateCustomFields();
}

void AppSetupShell::SwitchResultWindowColors() {
    if (switchResultWindowColors) switchResultWindowColors();
}

// Made on first use and shared by the converters that ConverterFactory makes.
FormatworksObjects& ProgramFormatworks() {
    static FormatworksObjects objects;
    return objects;
}

// The returned function holds shell by reference, so shell must outlive the function and the
// converters it makes.
std::function<std::unique_ptr<ResultsExporter>()> ConverterFactory(SetupShell& shell) {
    return [&shell] { return std::make_unique<CConverter>(shell, ProgramFormatworks()); };
}

}  // namespace lossdesk
