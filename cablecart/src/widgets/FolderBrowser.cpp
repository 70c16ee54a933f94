/*
 * Sets up a folder dialog from the public fields, runs it modally and keeps the folder it returns.
 */
#include "widgets/FolderBrowser.h"

#include <QFileDialog>

bool FolderBrowser::Browse(QWidget* owner) {
    QFileDialog dialog(owner, Title, StartFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!Prompt.isEmpty()) dialog.setLabelText(QFileDialog::FileName, Prompt);
    dialog.setFont(Font);
    // Cancelling leaves m_selected as it was, so SelectedFolder still gives the earlier choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    m_selected = dialog.selectedFiles().constFirst();
    return !m_selected.isEmpty();
}
