/*
 * Exports a cable by setting up a Formatworks reader and an editor and letting the reader convert.
 * The file's extension picks the route: text and XML give the editor a target file, units and
 * options, while HTML first writes an XML report to a temporary file and then transforms it with
 * the style sheet. The clipboard copy uses the same reader and units but has no target file. A
 * converter keeps no state between exports; it holds references to the shell, for settings and
 * messages, and to the source of Formatworks objects.
 */
#include "report/CConverter.h"


#include "ModGlobal.h"
#include "common/FileQuery.h"
#include "data/ComText.h"
#include "AppError.h"
#include "CAppConfig.h"
#include "CError.h"
#include "data/ReservedFile.h"
#include "data/ResultHelpers.h"
#include "report/FormatworksObjects.h"
#include "report/ReportHtml.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "tallyworks/tallyworks.h"

namespace lossdesk {
namespace {

void Target(IEditor* editor, const QString& path) {
    // The editor puts its folder and file name together as they are: the folder ends in "/"
    // ("/" itself for a file of the root), and a bare name has none (the current folder).
    const QString folder = FolderPart(path);
    // Three cases: "/data/a.xml" gives "/data/", "/a.xml" has an empty folder part but starts with
    // a slash and gives "/", and "a.xml" gives an empty string. Without the middle case a file of
    // the root would end up in the current folder.
    const QString directory = !folder.isEmpty() ? ModGlobal::AddBackslash(folder)
                            : path.startsWith(QLatin1Char('/')) ? QStringLiteral("/")
                                                                : QString();
    Check(editor->put_FileName(ToBstr(FileNamePart(path)).Get()));
    Check(editor->put_Directory(ToBstr(directory).Get()));
}

// Converts on this thread into the file the reader's editor writes: a failure names the file.
void Convert(IReader* reader, const QString& fileName) {
    // Tested here and not with Check, so that the error can carry the file name. FAILED lets
    // success codes other than S_OK pass.
    if (const HRESULT hr = reader->Convert(FALSE); FAILED(hr))
        throw WriteFailure(fileName, hr, QStringLiteral("CConverter.ExportToFile"));
}

// Removes the file's name from its folder when it goes out of scope, whatever happened.
struct Removed {
    // Also read by the owner, who needs the name while the file is in use. The object has to be a
    // named variable: an unnamed one would remove the file at the end of its own statement.
    QString path;
    ~Removed() { RemoveFile(path); }   // nothing to do when it is gone
};

}  // namespace

// Keeps references, so the shell and the object source must outlive the converter.
CConverter::CConverter(SetupShell& shell, FormatworksObjects& objects) : m_shell(shell), m_objects(objects) {}

void CConverter::ExportToFile(ICable* cable, const QString& fileName) {
    const QString extension = modResults::GetFileExtension(fileName);
    // Upper case is for the comparisons alone, so "Txt" and "txt" are the same format; the message
    // below shows the extension as the user wrote it.
    const QString upper = extension.toUpper();
    if (upper == QLatin1String("TXT")) return ExportToTextFile(cable, fileName, false);
    if (upper == QLatin1String("CSV")) return ExportToTextFile(cable, fileName, true);
    if (upper == QLatin1String("XML")) return ExportToXmlFile(cable, fileName);
    if (upper == QLatin1String("HTML") || upper == QLatin1String("HTM")) return ExportToHtmlFile(cable, fileName);
    // Reached when no format matched. The user gets a message and the method returns normally, so
    // the caller cannot tell this from a finished export.
    ResultsShell& shell = m_shell.Results();
    shell.ShowMessage(ResultsShell::Icon::Exclamation,
                      ModGlobal::TranslateText(QStringLiteral("Unknown file format extension: %1%!%nl%Valid file extensions "
                                                         "are: olts, xml, csv, txt, html, htm."), extension),
                      ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
}

void CConverter::ExportToTextFile(ICable* cable, const QString& fileName, bool csv) {
    const com::ComPtr<IReader> reader = m_objects.NewReader7740();
    Check(reader->put_DataCable(cable));
    const com::ComPtr<IEditor> editor = m_objects.NewEditor(CLSID_EditorAscii);
    Target(editor.Get(), fileName);
    // Set for CSV alone; for TXT the editor keeps the separator it starts with.
    if (csv) Check(Query<IEditorAscii>(editor)->put_Separator(com::Bstr(u",").Get()));
    // A second interface of the same editor object, so the units set through it apply to the
    // editor that is given to the reader below.
    const com::ComPtr<IUnitUse> units = Query<IUnitUse>(editor);
    CAppConfig& config = m_shell.Results().Config();
    Check(units->put_LengthUnit(config.MeasurmentSystem()));
    Check(units->put_PowerUnit(config.ResultPowerUnit()));
    Check(reader->put_Editor(editor.Get()));
    Convert(reader.Get(), fileName);
}

void CConverter::ExportToXmlFile(ICable* cable, const QString& fileName) {
    const com::ComPtr<IReader> reader = m_objects.NewReader7740();
    // The reader supplies the cable's data and the editor writes it; neither produces a file until
    // Convert runs at the end, which leaves room to set the options in between.
    Check(reader->put_DataCable(cable));
    const com::ComPtr<IEditor> editor = m_objects.NewEditor(CLSID_EditorXml);
    Target(editor.Get(), fileName);
    const com::ComPtr<IEditorXml> xml = Query<IEditorXml>(editor);
    Check(xml->put_LegalCopyright(ToBstr(m_shell.LegalCopyright()).Get()));
    Check(reader->put_Editor(editor.Get()));
    // Sections the cable has nothing for are left out.
    auto has = [&](LONG type) {
        // Starts as false and is compared with VARIANT_FALSE, because a true VARIANT_BOOL is -1
        // and not 1.
        VARIANT_BOOL yes = VARIANT_FALSE;
        Check(cable->HasMeasurment(type, &yes));
        return yes != VARIANT_FALSE;
    };
    // These calls only switch sections off. A section the cable has results for is left at the
    // editor's own setting.
    if (!has(ETYPE_POWER_TEST)) Check(xml->put_PowerResults(VARIANT_FALSE));
    if (!has(ETYPE_ORL_TEST)) Check(xml->put_OrlResults(VARIANT_FALSE));
    if (!has(ETYPE_IL_TEST)) Check(xml->put_LossResults(VARIANT_FALSE));
    if (!has(ETYPE_BISWEEP_TEST)) Check(xml->put_BisweepResults(VARIANT_FALSE));
    com::ComPtr<IThreshold> threshold;
    Check(cable->get_Threshold(&threshold));
    LONG rows = 0;
    Check(threshold->get_Count(&rows));
    // The threshold object is asked for its row count: with 0 rows the section would have nothing
    // to list.
    if (rows == 0) Check(xml->put_Thresholds(VARIANT_FALSE));
    const com::ComPtr<IUnitUse> units = Query<IUnitUse>(editor);
    CAppConfig& config = m_shell.Results().Config();
    Check(units->put_LengthUnit(config.MeasurmentSystem()));
    Check(units->put_PowerUnit(config.ResultPowerUnit()));
    // The language comes from the shell's report setting, through yet another interface of the
    // editor.
    Check(Query<ILanguage>(editor)->put_LanguageStringId(ToBstr(m_shell.ReportLanguage()).Get()));
    Convert(reader.Get(), fileName);
}

void CConverter::ExportToHtmlFile(ICable* cable, const QString& fileNameOut) {
    CAppConfig& settings = m_shell.Results().Config();
    // This check and the next come before the temporary file is reserved, so an export that stops
    // here leaves nothing in the print folder and does not touch the target.
    if (!settings.ReportFolderRefusal().isEmpty()) {   // its style sheet is not the user's: not run
        m_shell.Results().ShowMessage(ResultsShell::Icon::Stop, settings.ReportFolderRefusal(),
                                      ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
        return;
    }
    const QString styleSheet = ModGlobal::JoinPath(settings.ReportPath(), kReportStyleSheet);
    if (!qtfiles::Exists(styleSheet)) {
        ResultsShell& shell = m_shell.Results();
        shell.ShowMessage(ResultsShell::Icon::Stop,
                          ModGlobal::TranslateText(QStringLiteral("Cannot export to HTML file format.%nl%%nl%File named '%1%' "
                                                             "does not exist."), styleSheet),
                          ModGlobal::Texts().ErrorTitlePrefix + ModGlobal::Texts().ProgramTitle);
        return;
    }
    // A hidden file of our own in the print folder, removed whatever happens.
    const Removed temporary{ReserveFile(settings.PrintPath(), QStringLiteral("."), QStringLiteral(".tmp.xml"))};
    // Both steps finish before the method returns, and the temporary file has to last through the
    // second one. If either throws, the destructor still removes it on the way out.
    ExportToXmlFile(cable, temporary.path);
    // The target is committed after the whole transformation has run, so a style sheet that fails
    // midway does not reach that step.
    WriteHtmlReport(styleSheet, temporary.path, fileNameOut);
}

// Takes the units from the same settings as the file exports, so copied values agree with exported
// ones.
void CConverter::CopyToClipboard(ICable* cable) {
    const com::ComPtr<IEditor> editor = m_objects.NewEditor(CLSID_EditorClipboard);
    const com::ComPtr<IUnitUse> units = Query<IUnitUse>(editor);
    CAppConfig& config = m_shell.Results().Config();
    Check(units->put_LengthUnit(config.MeasurmentSystem()));
    Check(units->put_PowerUnit(config.ResultPowerUnit()));
    const com::ComPtr<IReader> reader = m_objects.NewReader7740();
    Check(reader->put_DataCable(cable));
    Check(reader->put_Editor(editor.Get()));
    // Uses Check and not the helper Convert, since there is no file to name in an error.
    Check(reader->Convert(FALSE));
}

}  // namespace lossdesk
