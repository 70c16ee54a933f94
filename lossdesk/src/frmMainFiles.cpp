// The main window's document commands: open, save, save as and close, with the file dialog and
// the unsaved-changes question. The commands that call them have the document take what is
// typed in the results view first (DocumentCommand), so that the question and the file know of
// the edit.
//
// A plain Save (the Save command, and the save offered by Close, Exit and Open) always writes a
// results file: a name chosen without the extension ".olts" (in any letter case) gets it, so
// answering "Save" never merely exports. Only Save As exports, by the extension chosen. A name
// the program made up (the extension added, or "cable.dat" saved as "cable.olts") that names an
// existing file is replaced only after the user agreed; the file dialog asks for the names it
// was given itself. A folder, a device or a FIFO at such a name is never offered for replacing:
// the save fails at once and says so. Every failure names the file and its cause, in the message
// box and in the event log. The file the document read or last wrote is replaced without a
// question unless its content changed on disk since (another window or program saved it): then
// the user is asked, and No writes nothing and leaves the document unsaved.
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cerrno>

#include "AppSetupShell.h"
#include "CAppConfig.h"
#include "CAppContext.h"
#include "ModGlobal.h"
#include "common/CMousePointer.h"
#include "common/CTranslator.h"
#include "common/FileQuery.h"
#include "system/files.h"
#include "data/CAppResults.h"
#include "data/ComText.h"
#include "data/ReservedFile.h"
#include "frmMain.h"
#include "ui/confirm_not_saved.h"
#include "ui/fit_text.h"
#include "ui/open_save_dialog.h"
#include "views/ucOLTSResults.h"

namespace {

// The extensions Save As exports to, and their filters' positions (1-based) in its filter list.
const QStringList kExportExtensions = {QStringLiteral("xml"), QStringLiteral("html"), QStringLiteral("htm"),
                                       QStringLiteral("txt"), QStringLiteral("csv")};
const char* const kFilterExtensions[] = {".olts", ".xml", ".html", ".txt", ".csv"};

// The text after the last dot of the path's last component; empty when it has none.
QString Extension(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot + 1) : QString();
}

// Only a file is offered for replacing: a folder, a device, a FIFO or a socket where the file
// goes is said at once, in the words its write would fail with.
void RefuseWhatIsNoFile(const QString& path) {
    const QString source = QStringLiteral("frmMain.DoSaveFile");
    const sys::FileKind kind = qtfiles::KindOf(path);
    if (kind == sys::FileKind::Folder) throw lossdesk::FileFailure(EISDIR, path, source);
    if (kind == sys::FileKind::Other) throw lossdesk::FileFailure(sys::kNotRegularFile, path, source);
}

// The path with the extension "olts": the text after the last dot of its last component
// replaced, or ".olts" appended when that component has no dot.
QString WithResultsExtension(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot + 1) + QStringLiteral("olts") : path + QStringLiteral(".olts");
}

}  // namespace

void frmMain::NewOpenSaveDlg() {
    m_oOpenSaveDlg = std::make_unique<ui::OpenSaveDlg>();
    m_oOpenSaveDlg->SetWidth(kDialogWidth);
    m_oOpenSaveDlg->SetHeight(kDialogHeight);
    connect(m_oOpenSaveDlg.get(), &ui::OpenSaveDlg::FileNameTextClick, this, &frmMain::m_oOpenSaveDlg_FileNameTextClick);
    connect(m_oOpenSaveDlg.get(), &ui::OpenSaveDlg::FilterChanged, this, &frmMain::m_oOpenSaveDlg_FilterChanged);
}

void frmMain::TranslateDialog(QObject* dialog, const QString& section) {
    if (m_context.Translator) m_context.Translator->TranslateControls({dialog}, section, QString());
}

void frmMain::DoOpenFile(const std::optional<QString>& given) {
    NewOpenSaveDlg();
    const std::shared_ptr<void> release(nullptr, [this](void*) { m_oOpenSaveDlg.reset(); });
    QString path;
    if (!given) {
        ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
        dialog.SetFlags(0);
        if (qtfiles::IsFolder(m_context.DataPath)) dialog.SetInitialFolder(m_context.DataPath);
        dialog.SetFileName(QString());
        dialog.SetDefaultExtension(m_context.AppConfig->CableExtension());
        dialog.SetFilter(ModGlobal::TranslateText(
            QStringLiteral("Bisweep x640 (*.olts)|*.olts|x616 File Format (*.dat)|*.dat|All Files (*.*)|*.*")));
        dialog.SetTitle(QStringLiteral("Open"));
        TranslateDialog(&dialog, QStringLiteral("OpenSaveDlg"));
        if (!dialog.ShowOpen(m_window, 0)) return;
        path = dialog.FileName();
    } else {
        path = *given;
    }
    if (m_context.WorkFileModified()) {
        const int answer = AskNotSaved();
        if (answer == ui::ConfirmNotSaved::AnswerCancel) return;
        if (answer == ui::ConfirmNotSaved::AnswerSave && !DoSaveFile(false)) return;
    }
    m_context.DataPath = QFileInfo(path).absolutePath();
    const CMousePointer busy;
    using lossdesk::Check;
    const com::Bstr empty(u"");
    Check(m_document.CableInfo()->put_CustomTitle1(empty.Get()));
    Check(m_document.CableInfo()->put_CustomTitle2(empty.Get()));
    Check(m_document.JobInfo()->put_CustomTitle3(empty.Get()));
    Check(m_document.JobInfo()->put_CustomTitle4(empty.Get()));
    m_document.LoadResults(path);
    m_context.SetWorkFileModified(false);
    m_results->UpdateCustomFields();
}

bool frmMain::DoSaveFile(bool saveAs) {
    if (!m_context.WorkFileModified() && !saveAs) return true;
    if (m_context.WorkFileGeneratedName() || saveAs) return SaveThroughDialog(saveAs);
    // A document with a name of its own is saved as a results file beside it.
    const QString target = Extension(m_context.WorkFile).toLower() == QLatin1String("olts")
                               ? m_context.WorkFile
                               : WithResultsExtension(m_context.WorkFile);
    if (target != m_context.WorkFile && qtfiles::Exists(target) && !AskReplace(target)) return SaveThroughDialog(false);
    return WriteDocument(target);
}

bool frmMain::WriteDocument(const QString& path) {
    if (m_document.ChangedOnDisk(path)) {
        QMessageBox box(QMessageBox::Warning, ModGlobal::Texts().WarningTitlePrefix + ModGlobal::Texts().ProgramTitle,
                        ModGlobal::TranslateText(QStringLiteral("The file \"%1%\" was changed on disk after it was opened or "
                                                                "last saved here.%nl%Do you want to replace it with this "
                                                                "document?"),
                                                 QFileInfo(path).fileName()),
                        QMessageBox::Yes | QMessageBox::No, m_window);
        box.setDefaultButton(QMessageBox::No);
        ui::FitToScreen(box);   // a long file name is wrapped, never wider than the screen
        if (box.exec() != QMessageBox::Yes) return false;
    }
    const CMousePointer busy;
    m_window->repaint();
    m_document.SaveResults(path);
    return true;
}

bool frmMain::SaveThroughDialog(bool saveAs) {
    for (;;) {
        NewOpenSaveDlg();
        const std::shared_ptr<void> release(nullptr, [this](void*) { m_oOpenSaveDlg.reset(); });
        ui::OpenSaveDlg& dialog = *m_oOpenSaveDlg;
        dialog.SetFlags(0);
        dialog.SetAddExtension(false);
        dialog.SetConfirmOverwrite(true);
        dialog.SetInitialFolder(m_context.DataPath);
        dialog.SetDefaultExtension(m_context.AppConfig->CableExtension());
        QString filter = ModGlobal::TranslateText(QStringLiteral("Bisweep (*.olts)|*.olts"));
        dialog.SetFileName(QFileInfo(m_document.ResultsFileName()).completeBaseName());
        if (saveAs) {
            filter = ModGlobal::TranslateText(QStringLiteral(
                "Bisweep (*.olts)|*.olts|XML (*.xml)|*.xml|HTML (*.html;*.htm)|*.html;*.htm|Text (*.txt)|*.txt|CSV (*.csv)|*.csv"));
            dialog.SetSaveTitle(QStringLiteral("Save As ..."));
        } else {
            dialog.SetSaveTitle(QStringLiteral("Save"));
        }
        filter.replace(QStringLiteral("olts"), dialog.DefaultExtension(), Qt::CaseInsensitive);
        dialog.SetFilter(filter);
        TranslateDialog(&dialog, QStringLiteral("OpenSaveDlg"));
        if (!dialog.ShowSave(m_window)) return false;

        const QString chosen = dialog.FileName();
        QString name = chosen;
        const QString extension = Extension(name).toLower();
        if (saveAs) {
            const int index = dialog.FilterIndex();
            if (extension != dialog.DefaultExtension() && !kExportExtensions.contains(extension) && index >= 1 && index <= 5)
                name += QString::fromLatin1(kFilterExtensions[index - 1]);
        } else if (extension != QLatin1String("olts")) {
            name += QLatin1Char('.') + dialog.DefaultExtension();
        }
        if (name != chosen && qtfiles::Exists(name) && !AskReplace(name)) continue;
        return WriteDocument(name);
    }
}

bool frmMain::DoCloseFile() {
    if (!LeaveDocument()) return false;
    ResetDocument();
    return true;
}

bool frmMain::LeaveDocument() {
    int answer = ui::ConfirmNotSaved::AnswerDontSave;
    if (m_context.WorkFileModified()) answer = AskNotSaved();
    if (answer == ui::ConfirmNotSaved::AnswerSave) return DoSaveFile(false);
    return answer == ui::ConfirmNotSaved::AnswerDontSave;
}

void frmMain::ResetDocument() {
    const CMousePointer busy;
    m_document.ResetFile();
    m_context.WorkFile.clear();
    m_context.SetWorkFileModified(false);
}

int frmMain::AskNotSaved() {
    ui::ConfirmNotSaved question(m_window);
    TranslateDialog(&question, QStringLiteral("ConfirmNotSaved"));
    question.SetCaption(ModGlobal::kProgramTitle + QStringLiteral(" - ") + question.Caption());
    return question.Show(m_window);
}

bool frmMain::AskReplace(const QString& path) {
    RefuseWhatIsNoFile(path);
    QMessageBox box(QMessageBox::Warning, ModGlobal::Texts().WarningTitlePrefix + ModGlobal::Texts().ProgramTitle,
                    ModGlobal::TranslateText(QStringLiteral("The file \"%1%\" exists already.%nl%Do you want to replace it?"),
                                             QFileInfo(path).fileName()),
                    QMessageBox::Yes | QMessageBox::No, m_window);
    box.setDefaultButton(QMessageBox::No);
    ui::FitToScreen(box);   // a long file name is wrapped, never wider than the screen
    return box.exec() == QMessageBox::Yes;
}

void frmMain::m_oOpenSaveDlg_FileNameTextClick() {
    try {
        ui::OpenSaveDlg* dialog = m_oOpenSaveDlg.get();
        if (!dialog) return;
        QString text = dialog->FileNameText();
        if (ModGlobal::EditTextWithKeyboard(text, true, ModGlobal::TranslateText(QStringLiteral("Keyboard")), QString(), 0))
            dialog->SetFileNameText(text);
    } catch (...) {
    }
}

void frmMain::m_oOpenSaveDlg_FilterChanged(int index) {
    try {
        ui::OpenSaveDlg* dialog = m_oOpenSaveDlg.get();
        if (!dialog) return;
        const QString text = dialog->FileNameText();
        if (dialog->DialogKind() == ui::OpenSaveDlg::KindSave && !text.isEmpty()) {
            // The type comes from the filter now: a known extension typed is dropped.
            const QString extension = Extension(text).toLower();
            static const QStringList known = QStringList{QStringLiteral("olts")} + kExportExtensions;
            if (known.contains(extension) && text.size() > extension.size() + 1) {
                dialog->SetFileNameText(text.left(text.size() - extension.size() - 1));
            } else {
                dialog->SetFileNameText(text + QLatin1Char(' '));
                dialog->SetFileNameText(text);
            }
        } else if (index != 3) {
            dialog->SetFileNameText(QString());
        }
    } catch (...) {
    }
}
