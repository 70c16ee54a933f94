// FrmThresholdName: the small modal dialog in which the user names a new threshold set or
// renames one. For a new set it proposes the collection's next generated name; it refuses only
// a blank name (another set's name is accepted). After it closes the caller reads Canceled and
// ThresholdName.
#pragma once

#include <QDialog>
#include <QString>

#include "com/types.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lossdesk {

class CAppThreshold;
class SetupShell;

class FrmThresholdName : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "FrmThresholdName")
public:
    static constexpr LONG kModeNew = 2, kModeRename = 1;

    explicit FrmThresholdName(SetupShell& shell, QWidget* owner = nullptr);

    // True from loading until OK accepts a name.
    bool Canceled = true;
    // The initial name, and after OK the name exactly as typed.
    QString ThresholdName;

    // `mode` 2: a new set; any other value: a rename.
    void Setup(LONG mode, const QString& name, CAppThreshold* thresholds);
    // Loads the dialog (caption, texts, the proposed name) and shows it modally. A failure while
    // loading (no collection to propose a name from) reaches the caller.
    int exec() override;

    QLineEdit* NameBox() const { return m_txtName; }
    QPushButton* OkButton() const { return m_cmdOK; }
    QPushButton* CancelButton() const { return m_cmdCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void Form_Load();
    void cmdOK_Click();

    SetupShell& m_shell;
    LONG m_mode = kModeRename;
    CAppThreshold* m_thresholds = nullptr;
    QLabel* m_label1;
    QLineEdit* m_txtName;
    QPushButton* m_cmdOK;
    QPushButton* m_cmdCancel;
};

}  // namespace lossdesk
