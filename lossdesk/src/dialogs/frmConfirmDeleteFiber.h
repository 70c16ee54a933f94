// frmConfirmDeleteFiber: asks whether the selected fibre test is to be deleted. Cancelled stays
// true unless Yes was pressed; the check box switches the question off (the context's
// ConfirmDeleteFiber) until the program ends.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lossdesk {

class ResultsShell;

class frmConfirmDeleteFiber : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "Form")
public:
    frmConfirmDeleteFiber(ResultsShell& shell, QWidget* parent = nullptr);

    bool Cancelled = true;

    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }
    QCheckBox* DontShowBox() const { return m_dontShow; }

private:
    ResultsShell& m_shell;
    QPushButton* m_yes;
    QPushButton* m_no;
    QCheckBox* m_dontShow;
};

}  // namespace lossdesk
