// The question asked before unsaved changes would be lost (the maker's ConfirmNotSaved): Save,
// Don't Save or Cancel. The answer is 1 for Cancel (also when the window is closed), 2 for Save,
// 3 for Don't Save.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace ui {

class ConfirmNotSaved : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ConfirmNotSaved")
public:
    enum Answer { AnswerCancel = 1, AnswerSave = 2, AnswerDontSave = 3 };

    explicit ConfirmNotSaved(QWidget* parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // The message and the three buttons (lblMessage, cmdSave, cmdDontSave, cmdCancel).
    Q_INVOKABLE QList<QObject*> XControls();

    // Modal over `owner`; gives the answer.
    int Show(QWidget* owner);
    int AnswerGiven() const { return m_answer; }

    QPushButton* SaveButton() const { return m_save; }
    QPushButton* DontSaveButton() const { return m_dontSave; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_message;
    QPushButton* m_save;
    QPushButton* m_dontSave;
    QPushButton* m_cancel;
    int m_answer = AnswerCancel;
};

}  // namespace ui
