// The report dialog: the report itself, written through Formatworks, shown, previewed, printed
// and saved (see frmPrint.h).

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include "ModGlobal.h"
#include "data/ComText.h"
#include "AppError.h"
#include "CAppConfig.h"
#include "CError.h"
#include "data/ResultHelpers.h"
#include "dialogs/LongWork.h"
#include "report/FormatworksObjects.h"
#include "report/ReportHtml.h"
#include "report/frmPrint.h"
#include "setup/FormHelpers.h"
#include "setup/SetupShell.h"
#include "tallyworks/tallyworks.h"
#include "ui/open_save_dialog.h"

namespace lossdesk {
namespace {

// What the report leaves out, in the order it is applied: a section row that is not selected,
// or a cable without the tests or threshold rows a section shows. The editor's switches start
// on (System Information off); these only ever switch off.
struct Switch {
    enum Kind { RowNotSelected, NoTestOfType, NoThresholdRows } kind;
    const char* row;   // the row's key
    LONG testType;     // ETypeTest
    HRESULT (IEditorXml::*off)(VARIANT_BOOL);
};
const Switch kSwitches[] = {
    {Switch::RowNotSelected, "LOGO", 0, &IEditorXml::put_Logo},
    {Switch::RowNotSelected, "CABLEINFO", 0, &IEditorXml::put_CableInformation},
    {Switch::RowNotSelected, "JOBINFO", 0, &IEditorXml::put_JobInformation},
    {Switch::RowNotSelected, "BISWEEPRESTULTS", 0, &IEditorXml::put_BisweepResults},
    {Switch::RowNotSelected, "POWERMETERRESULTS", 0, &IEditorXml::put_PowerResults},
    {Switch::RowNotSelected, "ORLRESULTS", 0, &IEditorXml::put_OrlResults},
    {Switch::NoTestOfType, nullptr, ETYPE_POWER_TEST, &IEditorXml::put_PowerResults},
    {Switch::NoTestOfType, nullptr, ETYPE_ORL_TEST, &IEditorXml::put_OrlResults},
    {Switch::NoTestOfType, nullptr, ETYPE_IL_TEST, &IEditorXml::put_LossResults},
    {Switch::NoTestOfType, nullptr, ETYPE_BISWEEP_TEST, &IEditorXml::put_BisweepResults},
    {Switch::NoThresholdRows, nullptr, 0, &IEditorXml::put_Thresholds},
    {Switch::RowNotSelected, "ILRESULTS", 0, &IEditorXml::put_LossResults},
    {Switch::RowNotSelected, "THRESHOLDS", 0, &IEditorXml::put_Thresholds},
    {Switch::RowNotSelected, "UNITINFO", 0, &IEditorXml::put_SystemInformation},
    {Switch::RowNotSelected, "FIBERCOMMENT", 0, &IEditorXml::put_FiberComment},
    {Switch::RowNotSelected, "LOSSREFERENCE", 0, &IEditorXml::put_Reference},
};

// Loading or printing a small report shows no progress dialog.
constexpr std::chrono::milliseconds kProgressDelay(500);

}  // namespace

bool frmPrint::GenerateReport(const std::optional<QString>& fileName) {
    ResultsShell& shell = m_shell.Results();
    CAppConfig& settings = m_shell.Results().Config();
    const com::ComPtr<IEditor> editor = m_objects.NewEditor(CLSID_EditorXml);
    const com::ComPtr<IEditorXml> xml = Query<IEditorXml>(editor);
    // The temporary report is the file reserved when the dialog opened; the editor replaces it
    // whole, so it is not deleted first.
    const QString target = fileName ? *fileName : m_sTempReportFile;
    const QString styleSheet = ModGlobal::JoinPath(settings.ReportPath(), kReportStyleSheet);
    const bool haveStyleSheet = QFileInfo::exists(styleSheet);
    if (fileName && !haveStyleSheet) {
        shell.ShowMessage(ResultsShell::Icon::Stop,
                          ModGlobal::TranslateText(QStringLiteral("Cannot save the report in HTML file format.%nl%%nl%File "
                                                             "named '%1%' does not exist."), styleSheet),
                          ErrorTitle());
        return false;
    }
    if (!fileName && m_bReportReady) return true;
    if (!fileName && !haveStyleSheet) {
        shell.ShowMessage(ResultsShell::Icon::Stop,
                          ModGlobal::TranslateText(QStringLiteral("Cannot generate the report.%nl%%nl%File named '%1%' does "
                                                             "not exist."), styleSheet),
                          ErrorTitle());
        return false;
    }

    const com::ComPtr<ICable> cable = m_shell.DocumentCable();
    const com::ComPtr<IReader> reader = m_objects.NewReader7740();
    Check(reader->put_DataCable(cable.Get()));
    Check(editor->put_FileName(ToBstr(FileNamePart(target)).Get()));
    Check(editor->put_Directory(ToBstr(ModGlobal::AddBackslash(FolderPart(target))).Get()));
    Check(reader->put_Editor(editor.Get()));

    for (const Switch& s : kSwitches) {
        bool off = false;
        switch (s.kind) {
        case Switch::RowNotSelected:
            off = RowIcon(QString::fromLatin1(s.row)) == kIconUnselected;
            break;
        case Switch::NoTestOfType: {
            VARIANT_BOOL has = VARIANT_FALSE;
            Check(cable->HasMeasurment(s.testType, &has));
            off = has == VARIANT_FALSE;
            break;
        }
        case Switch::NoThresholdRows: {
            com::ComPtr<IThreshold> threshold;
            Check(cable->get_Threshold(&threshold));
            LONG rows = 0;
            Check(threshold->get_Count(&rows));
            off = rows == 0;
            break;
        }
        }
        if (off) Check((xml.Get()->*s.off)(VARIANT_FALSE));
    }

    Check(xml->put_ReportName(ToBstr(m_textTitle->text()).Get()));
    Check(xml->put_LegalCopyright(ToBstr(m_shell.LegalCopyright()).Get()));
    const QString logo = m_textLogo->text().trimmed().isEmpty() ? QString() : QStringLiteral("images/") + m_textLogo->text();
    Check(xml->put_LogoRelativePathAndFileName(ToBstr(logo).Get()));
    Check(xml->put_StyleSheetRelativePathAndFileName(ToBstr(kReportStyleSheet).Get()));
    const com::ComPtr<IUnitUse> units = Query<IUnitUse>(editor);
    CAppConfig& config = shell.Config();
    Check(units->put_LengthUnit(config.MeasurmentSystem()));
    Check(units->put_PowerUnit(config.ResultPowerUnit()));
    Check(Query<ILanguage>(editor)->put_LanguageStringId(ToBstr(m_shell.ReportLanguage()).Get()));
    Check(reader->Convert(FALSE));

    if (!fileName) {
        LoadReport();
        m_bReportReady = true;   // only once it is shown: a report that failed to load is written again
    }
    return true;
}

// The temporary report made HTML and loaded into the document that is shown; its base is the
// report folder, where the relative style sheet and "images/..." lie. Both steps take seconds for
// a cable of thousands of fibres: they run on a worker, and the document it makes is handed to
// this thread.
void frmPrint::LoadReport() {
    const QString reportFolder = m_shell.Results().Config().ReportPath();
    const QString styleSheet = ModGlobal::JoinPath(reportFolder, kReportStyleSheet);
    const QString xml = m_sTempReportFile;
    const QUrl base = QUrl::fromLocalFile(ModGlobal::AddBackslash(reportFolder));
    QThread* const here = QThread::currentThread();
    QString html;
    std::unique_ptr<QTextDocument> document;
    RunLongWork(
        ModGlobal::TranslateText(QStringLiteral("Preparing the report ...")),
        [&] {
            html = HtmlReportText(styleSheet, xml);
            document = NewReportDocument(html, base);
            document->moveToThread(here);
        },
        kProgressDelay, this);
    m_report = std::move(document);
    m_reportHtml = std::move(html);
    m_reportBase = base;
    ++m_loads;
}

void frmPrint::ReportFailure(const QString& routine) {
    CError failure;
    failure.Routine = routine;
    ResultsShell& shell = m_shell.Results();
    shell.LogError2(routine, failure);
    shell.ShowMessage(ResultsShell::Icon::Exclamation,
                      failure.Description + QStringLiteral("\r\n\r\nRoutine: ") + routine + QStringLiteral("\r\nSource: ") +
                          failure.Source,
                      ErrorTitle());
}

void frmPrint::cmdPriview_Click() {
    try {
        if (!GenerateReport()) return;
        if (ShowPreview) return ShowPreview(*m_report);
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer, this);
        QTextDocument* report = m_report.get();
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [report](QPrinter* p) { report->print(p); });
        preview.exec();
    } catch (...) {
        ReportFailure(QStringLiteral("frmPrint::cmdPriview_Click"));
    }
}

void frmPrint::cmdPrint_Click() {
    try {
        if (m_chkSaveToFile->isChecked()) return SaveReport();
        if (!GenerateReport()) return;
        QPrinter printer(QPrinter::HighResolution);
        bool chosen = false;
        if (ChoosePrinter) {
            chosen = ChoosePrinter(printer);
        } else {
            QPrintDialog dialog(&printer, this);
            chosen = dialog.exec() == QDialog::Accepted;
        }
        if (!chosen) return;
        // The worker prints from a document of its own, made from the same HTML: a QTextDocument
        // belongs to one thread, and printing lays out a copy anyway.
        RunLongWork(ModGlobal::TranslateText(QStringLiteral("Printing the report ...")),
                    [&] { PrintHtmlReport(m_reportHtml, m_reportBase, printer); }, kProgressDelay, this);
    } catch (...) {
        ReportFailure(QStringLiteral("frmPrint::cmdPrint_Click"));
    }
}

void frmPrint::SaveReport() {
    ResultsShell& shell = m_shell.Results();
    CAppConfig& settings = m_shell.Results().Config();
    m_bBrowseLogo = false;
    m_oOpenSaveDlg = std::make_unique<ui::OpenSaveDlg>();
    struct Release {
        std::unique_ptr<ui::OpenSaveDlg>& dialog;
        ~Release() { dialog.reset(); }
    } release{m_oOpenSaveDlg};
    ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
    dialog.SetDefaultExtension(QStringLiteral("html"));
    QString suggested = FileNamePart(shell.WorkFile());
    if (suggested.right(5).compare(QLatin1String(".olts"), Qt::CaseInsensitive) == 0) suggested.chop(5);
    dialog.SetFileName(suggested);
    dialog.SetFilter(QStringLiteral("HTML File (*.html;*.htm)|*.html;*.htm|OLTS XML Export File (*.xml;)|*.xml"));
    dialog.SetFilter(ModGlobal::TranslateText(dialog.Filter()));
    dialog.SetInitialFolder(settings.ReportPath());
    dialog.SetSaveTitle(QStringLiteral("Save Report ..."));
    shell.TranslateControls(dialog.Dialog(), QStringLiteral("OpenSaveDlg"));
    dialog.SetConfirmOverwrite(true);
    dialog.SetAddExtension(true);   // a name typed without an extension gets the chosen filter's
    connect(&dialog, &ui::OpenSaveDlg::FilterChanged, this, [this] { SaveDialog_FilterChanged(); });
    if (auto* types = dialog.Dialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        if (auto* name = dialog.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(types, &QComboBox::currentIndexChanged, this, [this, name] { m_nameBeforeFilterChange = name->text(); });
    connect(&dialog, &ui::OpenSaveDlg::FileNameTextClick, this, [this] { SaveDialog_FileNameTextClick(); });
    if (!dialog.ShowSave(nullptr)) return;
    const QString chosen = dialog.FileName();
    if (dialog.FilterIndex() == 2) {
        GenerateReport(chosen);   // the XML report; the shown report is left as it is
        return;
    }
    if (!GenerateReport()) return;
    WriteHtmlReport(ModGlobal::JoinPath(settings.ReportPath(), kReportStyleSheet), m_sTempReportFile, chosen);
}

void frmPrint::SaveDialog_FilterChanged() {
    if (m_bBrowseLogo || !m_oOpenSaveDlg) return;
    ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
    if (dialog.DialogKind() != ui::OpenSaveDlg::KindSave) return;
    const QString text = m_nameBeforeFilterChange.value_or(dialog.FileNameText());
    m_nameBeforeFilterChange.reset();
    if (text.isEmpty()) return;
    dialog.SetFileNameText(text);   // the name as typed, whatever extension the dialog put on it
    const QString extension = modResults::GetFileExtension(text).toLower();
    if (QStringLiteral("|xml|html|htm|").contains(QLatin1Char('|') + extension + QLatin1Char('|')) &&
        text.size() > extension.size() + 1)
        dialog.SetFileNameText(text.left(text.size() - extension.size() - 1));
}

void frmPrint::SaveDialog_FileNameTextClick() {
    if (m_bBrowseLogo || !m_oOpenSaveDlg) return;
    QString text = m_oOpenSaveDlg->FileNameText();
    if (m_shell.EditTextWithKeyboard(text, true, QStringLiteral("Keyboard"), QString(), 0)) m_oOpenSaveDlg->SetFileNameText(text);
}

}  // namespace lossdesk
