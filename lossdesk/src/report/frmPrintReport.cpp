// The report dialog: the report itself, written through Formatworks, shown, previewed, printed
// and saved (see frmPrint.h).

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "ModGlobal.h"
#include "common/FileQuery.h"
#include "data/ComText.h"
#include "AppError.h"
#include "CAppConfig.h"
#include "CError.h"
#include "data/ReservedFile.h"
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

// Releases the save dialog object when the command that uses it ends, whatever happens.
struct ReleaseDialog {
    std::unique_ptr<ui::OpenSaveDlg>& dialog;
    ~ReleaseDialog() { dialog.reset(); }
};

// Preparing or printing a small report shows no progress dialog.
constexpr std::chrono::milliseconds kProgressDelay(500);

}  // namespace

bool frmPrint::GenerateReport(LongWork& work, const std::optional<QString>& fileName) {
    ResultsShell& shell = m_shell.Results();
    CAppConfig& settings = m_shell.Results().Config();
    const com::ComPtr<IEditor> editor = m_objects.NewEditor(CLSID_EditorXml);
    const com::ComPtr<IEditorXml> xml = Query<IEditorXml>(editor);
    // The temporary report is the file reserved when the dialog opened; the editor replaces it
    // whole, so it is not deleted first.
    const QString target = fileName ? *fileName : m_sTempReportFile;
    const QString styleSheet = ModGlobal::JoinPath(settings.ReportPath(), kReportStyleSheet);
    const bool haveStyleSheet = qtfiles::Exists(styleSheet);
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
    const QString logo =
        m_textLogo->text().trimmed().isEmpty() || !LogoUsable() ? QString() : QStringLiteral("images/") + m_textLogo->text();
    Check(xml->put_LogoRelativePathAndFileName(ToBstr(logo).Get()));
    Check(xml->put_StyleSheetRelativePathAndFileName(ToBstr(kReportStyleSheet).Get()));
    const com::ComPtr<IUnitUse> units = Query<IUnitUse>(editor);
    CAppConfig& config = shell.Config();
    Check(units->put_LengthUnit(config.MeasurmentSystem()));
    Check(units->put_PowerUnit(config.ResultPowerUnit()));
    Check(Query<ILanguage>(editor)->put_LanguageStringId(ToBstr(m_shell.ReportLanguage()).Get()));

    // Writing the report reads the whole cable, and making it HTML the whole report: seconds for
    // a cable of thousands of fibres, on a worker.
    QString html;
    work.Run([&] {
        if (const HRESULT hr = reader->Convert(FALSE); FAILED(hr))
            throw WriteFailure(target, hr, QStringLiteral("frmPrint.GenerateReport"));
        if (!fileName) html = HtmlReportText(styleSheet, target);
    });
    if (!fileName) {
        m_reportHtml = std::move(html);
        m_reportBase = QUrl::fromLocalFile(ModGlobal::AddBackslash(settings.ReportPath()));
        m_previewPrinter.reset();   // with the former report's pages
        m_previewPages.reset();
        ++m_loads;
        m_bReportReady = true;   // only once it is HTML: a report that failed is written again
    }
    return true;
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

QString frmPrint::PreparingText() {
    return ModGlobal::TranslateText(QStringLiteral("Preparing the report ..."));
}

// One progress from the click until the preview shows: writing the report, then painting its
// pages when the preview asks for them.
void frmPrint::cmdPriview_Click() {
    try {
        LongWork work(PreparingText(), kProgressDelay, this);
        if (!GenerateReport(work)) return;
        if (!m_previewPrinter) m_previewPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintPreviewDialog preview(m_previewPrinter.get(), this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [&](QPrinter* printer) { PreviewPaintRequested(preview, *printer, work); });
        // The preview's own Print chooses as Print does: its print dialog would offer a file of
        // its own.
        const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction* action : preview.findChildren<QAction*>())
            if (action->text() == print) {
                disconnect(action, &QAction::triggered, &preview, nullptr);
                connect(action, &QAction::triggered, this, [&] { PreviewPrint_Click(preview, work); });
            }
        if (ShowPreview)
            ShowPreview(preview);
        else
            preview.exec();
    } catch (...) {
        ReportFailure(QStringLiteral("frmPrint::cmdPriview_Click"));
    }
}

// The preview asks for its pages when it opens and after each change of the page; its Print
// button asks the same of the printer its print dialog set up. Pages the printer holds for this
// report and this page are shown as they are; else they are painted on a worker. A slot: a
// failure is told here.
void frmPrint::PreviewPaintRequested(QPrintPreviewDialog& preview, QPrinter& printer, LongWork& work) {
    const auto page = [&printer] {
        return std::array<int, 4>{printer.width(), printer.height(), printer.logicalDpiX(), printer.logicalDpiY()};
    };
    try {
        if (printer.paintEngine()->type() != QPaintEngine::Picture) {   // printing, not the preview's pages
            work.Done();
            PrintReport(printer);
            return;
        }
        if (m_previewPages != page()) {
            // Painting drops the pages the preview shows: it is not drawn until it holds the new ones.
            preview.setUpdatesEnabled(false);
            m_previewPages.reset();
            work.Run([&] { PrintHtmlReport(m_reportHtml, m_reportBase, printer); });
            m_previewPages = page();   // printing may have given it margins
            ++m_previewPaintings;
            preview.setUpdatesEnabled(true);
        }
        work.Done();
    } catch (...) {
        work.Done();
        preview.setUpdatesEnabled(true);
        ReportFailure(QStringLiteral("frmPrint::cmdPriview_Click"));
        QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
    }
}

// The preview's Print: the printer or PDF chosen, the report printed, the preview closed. A slot:
// a failure is told here, and the preview stays open.
void frmPrint::PreviewPrint_Click(QPrintPreviewDialog& preview, LongWork& work) {
    try {
        work.Done();
        QString pdfFile;
        if (!ChooseOutput(*preview.printer(), pdfFile, &preview)) return;
        PrintReport(*preview.printer(), pdfFile);
        preview.accept();
    } catch (...) {
        ReportFailure(QStringLiteral("frmPrint::cmdPriview_Click"));
    }
}

// The print dialog offers the printers only: with its own "Print to File" it would open the
// name typed there itself, before anything judged it (a FIFO there holds the program, another
// user's link there is followed). A PDF is asked for with its "PDF File ..." button, or by
// printing without a printer, and named in the program's own save dialog; only the report's
// PDF writer touches that name.
bool frmPrint::ChooseOutput(QPrinter& printer, QString& pdfFile, QWidget* parent) {
    pdfFile.clear();
    if (ChoosePrinter) return ChoosePrinter(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    bool pdf = false;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        QPushButton* toPdf = buttons->addButton(ModGlobal::TranslateText(QStringLiteral("PDF File ...")),
                                                QDialogButtonBox::ActionRole);
        toPdf->setObjectName(QStringLiteral("cmdPdfFile"));
        connect(toPdf, &QPushButton::clicked, &dialog, [&] {
            pdf = true;
            dialog.accept();   // the dialog's choices (pages, copies, page setup) taken as for a printer
        });
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    if (!pdf && !printer.printerName().isEmpty()) return true;
    const std::optional<QString> file = AskPdfFile();
    if (!file) return false;
    pdfFile = *file;
    return true;
}

std::optional<QString> frmPrint::AskPdfFile() {
    ui::OpenSaveDlg& dialog = NewSaveDialog(QStringLiteral("PDF File (*.pdf)|*.pdf"), QStringLiteral("pdf"),
                                            QStringLiteral("Save Report as PDF ..."));
    const ReleaseDialog release{m_oOpenSaveDlg};
    if (!dialog.ShowSave(nullptr)) return std::nullopt;
    return dialog.FileName();
}

// The worker prints from a document of its own, made from the HTML: a QTextDocument belongs to
// one thread, and printing lays out a copy anyway.
void frmPrint::PrintReport(QPrinter& printer, const QString& pdfFile) {
    RunLongWork(ModGlobal::TranslateText(QStringLiteral("Printing the report ...")),
                [&] {
                    if (pdfFile.isEmpty())
                        PrintHtmlReport(m_reportHtml, m_reportBase, printer);
                    else
                        PrintHtmlReportToPdf(m_reportHtml, m_reportBase, printer, pdfFile);
                },
                kProgressDelay, this);
}

void frmPrint::cmdPrint_Click() {
    try {
        if (m_chkSaveToFile->isChecked()) return SaveReport();
        {
            LongWork work(PreparingText(), kProgressDelay, this);
            if (!GenerateReport(work)) return;
        }
        QPrinter printer(QPrinter::HighResolution);
        QString pdfFile;
        if (!ChooseOutput(printer, pdfFile, this)) return;
        PrintReport(printer, pdfFile);
    } catch (...) {
        ReportFailure(QStringLiteral("frmPrint::cmdPrint_Click"));
    }
}

// The save dialog suggests the results file's name without ".olts", in the report folder; it
// asks before a file is replaced, and a name typed without an extension gets the chosen
// filter's. A click into its name box brings the on-screen keyboard.
ui::OpenSaveDlg& frmPrint::NewSaveDialog(const QString& filter, const QString& defaultExtension, const QString& title) {
    ResultsShell& shell = m_shell.Results();
    m_bBrowseLogo = false;
    m_oOpenSaveDlg = std::make_unique<ui::OpenSaveDlg>();
    ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
    dialog.SetDefaultExtension(defaultExtension);
    QString suggested = FileNamePart(shell.WorkFile());
    if (suggested.right(5).compare(QLatin1String(".olts"), Qt::CaseInsensitive) == 0) suggested.chop(5);
    dialog.SetFileName(suggested);
    dialog.SetFilter(filter);
    dialog.SetFilter(ModGlobal::TranslateText(dialog.Filter()));
    dialog.SetInitialFolder(shell.Config().ReportPath());
    dialog.SetSaveTitle(title);
    shell.TranslateControls(dialog.Dialog(), QStringLiteral("OpenSaveDlg"));
    dialog.SetConfirmOverwrite(true);
    dialog.SetAddExtension(true);
    connect(&dialog, &ui::OpenSaveDlg::FileNameTextClick, this, [this] { SaveDialog_FileNameTextClick(); });
    return dialog;
}

void frmPrint::SaveReport() {
    CAppConfig& settings = m_shell.Results().Config();
    ui::OpenSaveDlg& dialog =
        NewSaveDialog(QStringLiteral("HTML File (*.html;*.htm)|*.html;*.htm|OLTS XML Export File (*.xml;)|*.xml"),
                      QStringLiteral("html"), QStringLiteral("Save Report ..."));
    const ReleaseDialog release{m_oOpenSaveDlg};
    connect(&dialog, &ui::OpenSaveDlg::FilterChanged, this, [this] { SaveDialog_FilterChanged(); });
    if (auto* types = dialog.Dialog()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        if (auto* name = dialog.Dialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(types, &QComboBox::currentIndexChanged, this, [this, name] { m_nameBeforeFilterChange = name->text(); });
    if (!dialog.ShowSave(nullptr)) return;
    const QString chosen = dialog.FileName();
    LongWork work(PreparingText(), kProgressDelay, this);
    if (dialog.FilterIndex() == 2) {
        GenerateReport(work, chosen);   // the XML report; the shown report is left as it is
        return;
    }
    if (!GenerateReport(work)) return;
    work.Run([&] { WriteHtmlReport(ModGlobal::JoinPath(settings.ReportPath(), kReportStyleSheet), m_sTempReportFile, chosen); });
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
