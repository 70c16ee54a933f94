// The overwrite question: "A file named '...' already exists. Are you sure you want to
// overwrite it?" with Yes, No and Cancel, and "Do not show this message again". A new dialog for
// every question; Escape presses Cancel; there is no default button. While it is shown the
// screen's pointer is the normal arrow (the caller shows the hourglass), and it comes back after.
// A file name too wide for the screen is wrapped (ui::WrapLongRuns): the dialog and its buttons
// stay on the screen.
#pragma once

#include <QDialog>
#include <QString>

#include "app/Interaction.h"

class QCheckBox;
class QLabel;
class QPushButton;

class frmConfirmOverwriteFile : public QDialog {
    Q_OBJECT
public:
    explicit frmConfirmOverwriteFile(QWidget* parent = nullptr);
    ~frmConfirmOverwriteFile() override;

    // True from the dialog's load until "&Yes" is pressed.
    bool Cancel = true;
    // The file name (no folder) the message names; set before the dialog is shown.
    QString FileName;

    // Shows the dialog modally; how it was closed and the check box's state then.
    OverwriteReply Ask();

    QLabel* lblInfo;
    QCheckBox* chkDontShow;
    QPushButton* cmdYes;
    QPushButton* cmdNo;
    QPushButton* cmdCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    OverwriteReply::Button m_button = OverwriteReply::Closed;
    int m_savedPointer = 0;
    bool m_loaded = false;
};
