// The main window: the file sources (results files and legacy 7716 files of a folder), the
// conversion run shared by every source, the destination type, the folders and the helpers that
// keep the buttons in step.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <cerrno>
#include <vector>

#include "app/Automation.h"
#include "app/LocalWait.h"
#include "app/modMain.h"
#include "common/CMousePointer.h"
#include "common/FileQuery.h"
#include "errorhandling/FileFailure.h"
#include "ui/ole_color.h"
#include "widgets/CableListView.h"
#include "widgets/LockableComboBox.h"
#include "widgets/PathBox.h"
#include "windows/frmMain.h"

using modMain::FormatMessageText;

namespace {

// The files of `folder` whose extension is `extension` (any letter case), hidden and read-only
// ones included, in the order the file system gives them: every entry but a folder (a link to
// one included), so that a FIFO, a device or a link that leads nowhere is listed and its reader
// says why it is not read. The folder and the links are judged as the file helpers judge a name.
QStringList FilesOf(const QString& folder, const QString& extension) {
    std::vector<sys::FolderEntry> entries;
    QStringList names;
    // A folder that cannot be listed gives an empty list, the same as a folder without matching
    // files.
    if (sys::ListFolder(qtfiles::LocalName(folder), entries) != 0) return names;
    // The dot is part of the suffix: "DAT" becomes ".DAT", which takes "a.dat" but not "adat".
    const QString suffix = QLatin1Char('.') + extension;
    for (const sys::FolderEntry& entry : entries) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.name));
        if (!name.endsWith(suffix, Qt::CaseInsensitive) || entry.kind == sys::FileKind::Folder) continue;
        // The entry kind of a link says nothing about its target, so a link is followed here to
        // drop those that lead to a folder.
        if (entry.kind == sys::FileKind::Link && qtfiles::IsFolder(QDir(folder).filePath(name))) continue;
        names << name;
    }
    return names;
}

}  // namespace

void frmMain::ScanOltsFiles() { ScanFiles(CLSID_Reader7740, QStringLiteral("olts")); }

void frmMain::ScanDatFiles() { ScanFiles(CLSID_Reader7716, QStringLiteral("DAT")); }

// Fills the list from the files of the source folder. Each file is read once just to learn its
// cable name and fibre count; the cable itself is not kept, and ReadAndConvertFile reads the file
// again. Without a valid folder the present list stays as it is.
void frmMain::ScanFiles(const CLSID& readerClass, const QString& extension) {
    const QString folder = txtSourceFolder->Text();
    if (!qtfiles::IsFolder(folder)) return;
    try {
        // Also empties the list and releases the former reader, so it must come before the new
        // reader and collection are stored.
        DisconnectHandheld();
        cmdConvert->setEnabled(false);
        m_oReader = modMain::g_oComponents->Make<IReader>(readerClass);
        m_colCableInfo = std::make_unique<CableCollection>();
        CMousePointer hourglass;
        SetComboEnabled(cboSourceType, false);
        SetColumnHeader(2, FormatMessageText(QStringLiteral("Source Filename")));
        m_columnTags[0] = true;
        // This reference keeps the reader alive while a file is read, and comparing it with
        // m_oReader afterwards shows whether another source has taken over.
        const com::ComPtr<IReader> reader = m_oReader;
        const std::size_t budget = CableNameBudget();
        m_colCableInfo->SetNameBudget(budget);
        std::int32_t n = 0;
        for (const QString& name : FilesOf(folder, extension)) {
            // The number advances before the file is read, so a file that fails leaves a gap but
            // no key is used twice: if the third of four files fails, the keys are Key0, Key1 and
            // Key3.
            const QString key = QStringLiteral("Key%1").arg(n++);
            try {
                const QString path = QDir(folder).filePath(name);
                com::ComPtr<ICable> cable;
                localwait::Run([&] {
                    automation::PutText(reader.Get(), u"FileName", path);
                    cable = automation::Read(reader.Get());
                });
                // A close, or another source, while the file was read ends the scan.
                if (m_bClosing || m_oReader != reader || !m_colCableInfo) return;
                com::ComPtr<ICableInformation> cableInfo;
                CheckCall(cable->get_CableInformation(&cableInfo));
                BSTR id = nullptr;
                // The string returned by the getter belongs to the caller, hence the SysFreeString
                // once its text is copied.
                CheckCall(cableInfo->get_CableId(&id));
                const QString cableId = automation::FromBstr(id);
                SysFreeString(id);
                LONG count = 0;
                CheckCall(cable->get_Count(&count));
                auto info = std::make_shared<CCableInfo>();
                // The first argument is the handheld's cable key, which a file does not have, so
                // it is 0. The full path is kept for the later conversion, while the row shows
                // only the file name.
                info->Init(0, MakeUniqueCableName(CableNames::SafeCableName(cableId, budget)), count, path);
                info->SourceID = cableId;
                m_colCableInfo->Add(key, info);
                AddRow(key, *info, name);
            } catch (...) {
                // One unreadable file costs a beep and its row; the scan goes on with the next
                // name.
                modMain::g_oInteraction->Beep();
            }
        }
    } catch (...) {
    }
    cmdConvert->setEnabled(CountCheckedItems() > 0);
}

// Converts the checked files one after the other. The reader is taken by value, so the run holds
// its own reference even if m_oReader is replaced while events are handled.
void frmMain::ReadAndConvertFile(com::ComPtr<IReader> reader) {
    int total = 0, converted = 0;
    try {
        // Leaves before the status text is touched, so a run with nothing checked reports no
        // result.
        if (CountCheckedItems() == 0) return;
    } catch (...) {
        return;
    }
    try {
        modMain::SetStatusText(FormatMessageText(QStringLiteral("File conversion in progress...")));
        QCoreApplication::processEvents();
        total = CountCheckedItems();
        // Three checked files give a range of 0 to 7: one SetProgress(-1) call before the loop,
        // and two for each converted file, after reading and after exporting.
        modMain::ShowProgress(0, 2 * total + 1);
        modMain::SetProgress(-1);
        bool stopped = false;
        // Works on a copy of the keys and looks each row up afresh, because waits and message
        // boxes inside the loop can change the list.
        for (const QString& key : RowKeys()) {
            if (m_bClosing) break;
            QTreeWidgetItem* row = FindRow(key);
            if (!row || row->checkState(0) != Qt::Checked) continue;
            QString reading;   // the source file while it is read
            try {
                const std::shared_ptr<CCableInfo> info = m_colCableInfo ? m_colCableInfo->Find(key) : nullptr;
                if (!info) continue;
                com::ComPtr<ICable> cable;
                // Set only around the read: a name still here in the catch block below means that
                // the reading failed, an empty one that the failure came later.
                reading = info->SourceFileName;
                localwait::Run([&] {
                    automation::PutText(reader.Get(), u"FileName", info->SourceFileName);
                    cable = automation::Read(reader.Get());
                });
                reading.clear();
                modMain::g_oInteraction->Pause(250);
                modMain::SetProgress(-1);
                // completeBaseName removes only the last extension: "a.b.olts" with the output
                // type text "csv" gives "a.b.csv".
                const QString name = CableNames::Unhidden(QFileInfo(info->SourceFileName).completeBaseName() +
                                                          QLatin1Char('.') + modMain::g_oSettings->OutputTypeText());
                // False means that nothing was written, as when the user keeps an existing file;
                // the row then stays checked and is not counted.
                if (ExportCableToFile(name, cable)) {
                    ++converted;
                    // The export handles events, so the row is looked up again before it is
                    // touched.
                    if (QTreeWidgetItem* done = FindRow(key)) {
                        modMain::DebugTrace(QStringLiteral("ReadAndConvertFile: ") + done->text(0) +
                                            QStringLiteral(" = False"));
                        // Keeps the change from reaching lvCables_ItemCheck, which would clear the
                        // status text now that m_bConverting is false again.
                        const QSignalBlocker quiet(lvCables);
                        done->setCheckState(0, Qt::Unchecked);
                    }
                }
            } catch (...) {
                CartError e = ErrorFromException(std::current_exception());
                // A source file removed since it was listed is said so, whatever code its reader
                // gives for a file it cannot open.
                sys::FileKind there = sys::FileKind::None;
                const int judged = qtfiles::JudgeName(reading, there);
                // The file counts as gone when the check reports ENOENT, or when it succeeds but
                // finds nothing at the name. For a failure after the read, reading is empty and
                // the description stays that of the error.
                if (!reading.isEmpty() && (judged == ENOENT || (judged == 0 && there == sys::FileKind::None)))
                    e.Description = CodeText(QuorvelError::kFileGone);
                const QString message = FormatMessageText(
                    QStringLiteral("An unexpected error occurred!%nl%%nl%Error N:%1%%nl%Description: %2%%nl%%nl%Do "
                                   "you want to continue?"),
                    {static_cast<qint32>(e.Number), e.Description});
                if (!AskToContinue(message)) {
                    stopped = true;
                    break;
                }
            }
            // Cancel in the overwrite question sets this flag inside ExportCableToFile without
            // throwing, so it has to be checked here as well.
            if (ProcessCanceled) break;
            modMain::SetProgress(-1);
        }
        if (!stopped) modMain::SetProgress(-1);
    } catch (...) {
    }
    try {
        // Reached after a full run, a cancel or an error, so the counts can differ: two of three
        // files written reads "2 of 3".
        const QString text = ProcessCanceled ? QStringLiteral("File conversion canceled. %1% of %2% files transferred.")
                                             : QStringLiteral("File conversion complete. %1% of %2% files transferred.");
        modMain::SetStatusText(FormatMessageText(text, {converted, total}));
    } catch (...) {
    }
}

// Runs the conversion that fits the chosen source; with any other source type nothing is
// converted. The parts have separate try blocks, so that EnableControls(false) is called however
// the run ends.
void frmMain::RunConversion() {
    QCoreApplication::processEvents();
    CMousePointer hourglass;
    try {
        EnableControls(true);
        const int type = SelectedSourceType();
        if (type == kSourceModule) TransferCablesFromModule();
        else if (type == kSourceOlts || type == kSourceDat) ReadAndConvertFile(m_oReader);
    } catch (...) {
    }
    try {
        modMain::SetProgress(2 * lvCables->topLevelItemCount() + 1);
    } catch (...) {
    }
    try {
        EnableControls(false);
    } catch (...) {
    }
}

// The order matters: CreateEditor reads the type back from the settings, so the new type must be
// stored there first.
void frmMain::cboDestType_Click() {
    modMain::g_oSettings->SetOutputType(cboDestType->currentIndex());
    try {
        modMain::g_oSettings->SaveSettings();
    } catch (...) {
        // Not kept for the next start; this run still writes the type chosen, whose extension
        // the output names now carry, so its editor is made all the same.
    }
    CreateEditor();
}

void frmMain::cmdBrowseSource_Click() {
    try {
        if (modMain::BrowseForFolder(FormatMessageText(QStringLiteral("Browse for Source Folder...")), txtSourceFolder,
                                     FormatMessageText(QStringLiteral("Selected Folder:")))) {
            // Only a folder that differs from the stored setting is marked as changed; choosing
            // the same one again leaves the flag as it was.
            if (txtSourceFolder->Text() != modMain::g_oSettings->SourcePath())
                m_bSourceFolderChanged = true;
            txtSourceFolder->setToolTip(txtSourceFolder->Text());
        }
        // The list of a file source comes from this folder, so the handler of the source type runs
        // again for it. The handheld's list does not depend on the folder and stays.
        if (SelectedSourceType() != 0 && SelectedSourceType() != kSourceModule) cboSourceType_Click();
    } catch (...) {
    }
}

// Nothing is listed again here: ExportCableToFile reads the destination box anew for each cable.
void frmMain::cmdBrowseDest_Click() {
    try {
        if (modMain::BrowseForFolder(FormatMessageText(QStringLiteral("Browse for Destination Folder...")),
                                     txtDestFolder, FormatMessageText(QStringLiteral("Selected Folder:")))) {
            if (txtDestFolder->Text() != modMain::g_oSettings->DestPath())
                m_bDestFolderChanged = true;
            txtDestFolder->setToolTip(txtDestFolder->Text());
        }
    } catch (...) {
    }
}

void frmMain::UpdateConvertButton() {
    // During an export the status line shows the progress text, which a refresh of the button must
    // not wipe out.
    if (!m_bConverting) modMain::SetStatusText(QString());
    cmdConvert->setEnabled(CountCheckedItems() > 0);
}

// Connect stays off just while an attempt is pending. Unlike UpdateConvertButton, this leaves the
// status text alone.
void frmMain::UpdateCommandButtons() {
    cmdConnect->setEnabled(!IsConnecting());
    cmdConvert->setEnabled(CountCheckedItems() > 0);
}

// Locks the box instead of disabling it, and sets the look by hand to match. Both text roles get
// one colour and both background roles another, so the box looks the same whichever of them the
// style paints with.
void frmMain::SetComboEnabled(LockableComboBox* combo, bool enabled) {
    combo->SetLocked(!enabled);
    QPalette pal = combo->palette();
    pal.setColor(QPalette::Text, ui::ToQColor(enabled ? 0x80000008 : 0x80000011));
    pal.setColor(QPalette::ButtonText, ui::ToQColor(enabled ? 0x80000008 : 0x80000011));
    pal.setColor(QPalette::Base, ui::ToQColor(enabled ? 0x80000005 : 0x8000000F));
    pal.setColor(QPalette::Button, ui::ToQColor(enabled ? 0x80000005 : 0x8000000F));
    combo->setPalette(pal);
}
