// The main window: the transfer of the checked cables from the handheld.
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include "app/Automation.h"
#include "app/LocalWait.h"
#include "app/modMain.h"
#include "widgets/CableListView.h"
#include "windows/frmMain.h"

using modMain::FormatMessageText;

namespace {

// The cable's test date; none when it cannot be read or is the no-date value.
std::optional<DATE> TestDate(const com::ComPtr<ICable>& cable) {
    try {
        com::ComPtr<IJobInformation> job;
        if (FAILED(cable->get_JobInformation(&job)) || !job) return std::nullopt;
        // Starts as the no-date value, so a getter that succeeds without writing a date also
        // counts as none.
        DATE date = INVALID_DATE;
        if (FAILED(job->get_TestDate(&date)) || date == INVALID_DATE) return std::nullopt;
        return date;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Shared by both conversion loops. Any answer but Yes sets ProcessCanceled, which also makes the
// closing status text say that the run was canceled.
bool frmMain::AskToContinue(const QString& message) {
    const int answer = modMain::g_oInteraction->Message(this, message, msgbox::kYesNo | msgbox::kInformation,
                                                        modMain::ErrorTitle());
    if (answer == msgbox::kYes) return true;
    ProcessCanceled = true;
    return false;
}

// Reads each checked cable from the handheld, exports it and unchecks its row. An error in one
// cable leads to a question, and the rest follow if the user says Yes.
void frmMain::TransferCablesFromModule() {
    int total = 0, transferred = 0;
    try {
        total = CountCheckedItems();
        // Returns before the closing status text, so a run with nothing checked reports nothing.
        if (total == 0) return;
        // The names are cut for the prefix and the date switch of the files written now.
        FitCableNames();
        // Four checked cables give a range of 0 to 9: one call before the loop and two for each
        // cable that goes through.
        modMain::ShowProgress(0, 2 * total + 1);
        modMain::SetProgress(-1);
        for (const QString& key : RowKeys()) {
            QTreeWidgetItem* row = FindRow(key);
            if (!row || row->checkState(0) != Qt::Checked) continue;
            // True only during the read itself, so the catch block can tell a broken transfer from
            // any other error.
            bool reading = false;
            try {
                modMain::SetStatusText(FormatMessageText(QStringLiteral("Conversion in progress...")));
                // Lets the new status text be painted, but may also close the window or empty the
                // list, hence the checks that follow.
                QCoreApplication::processEvents();
                if (m_bClosing) break;
                if (!FindRow(key) || !m_colCableInfo) continue;   // the row went while messages ran
                const std::shared_ptr<CCableInfo> info = m_colCableInfo->Find(key);
                if (!info) continue;
                const com::ComPtr<IVuraza640> handheld = GetReader();
                com::ComPtr<IReader> reader;
                // The same handheld object seen through the general reader interface, which has
                // the Read call.
                CheckCall(handheld.As(reader));
                // For the handheld, FileName carries the key of the cable to read: key 12 is
                // passed as the text "12".
                automation::PutText(reader.Get(), u"FileName", QString::number(info->CableKey));
                com::ComPtr<ICable> cable;
                reading = true;
                localwait::Run([&] { CheckCall(reader->Read(&cable)); });
                reading = false;
                modMain::g_oInteraction->Pause(75);
                modMain::SetProgress(-1);
                // CableID is already cut and unique. A cable without a readable test date passes
                // an empty optional, and the transfer goes on.
                const QString name = modMain::g_oSettings->OutputFileName(info->CableID, TestDate(cable));
                // A skipped cable keeps its mark, so it is still chosen for the next run.
                if (ExportCableToFile(name, cable)) {
                    ++transferred;
                    // Exporting handles events, so the earlier row pointer may no longer be valid.
                    if (QTreeWidgetItem* done = FindRow(key)) {
                        const QSignalBlocker quiet(lvCables);
                        // Column 2 is the one ConnectHandheld heads "Output Filename"; it stays
                        // empty until the file is written.
                        done->setText(2, name);
                        done->setCheckState(0, Qt::Unchecked);
                    }
                }
            } catch (...) {
                QString message;
                if (reading) {
                    message = FormatMessageText(QStringLiteral(
                        "An unexpected error occurred during data transfer from HLT 640!%nl%%nl%Do you want to continue?"));
                } else {
                    const CartError e = ErrorFromException(std::current_exception());
                    message = FormatMessageText(QStringLiteral("An unexpected error occurred!%nl%%nl%Error N:%1%%nl%"
                                                               "Description: %2%%nl%%nl%Do you want to continue?"),
                                                {static_cast<qint32>(e.Number), e.Description});
                }
                if (!AskToContinue(message)) break;
            }
            // ExportCableToFile reports a Cancel only through this flag, and a close during the
            // waits shows only in m_bClosing.
            if (ProcessCanceled || m_bClosing) break;
            modMain::SetProgress(-1);
        }
    } catch (...) {
    }
    try {
        // Also reached after a cancel or an error, with the number of cables written so far.
        const QString text = ProcessCanceled ? QStringLiteral("Transfer canceled. %1% of %2% cables transferred.")
                                             : QStringLiteral("Conversion complete. %1% of %2% cables transferred.");
        modMain::SetStatusText(FormatMessageText(text, {transferred, total}));
    } catch (...) {
    }
}
