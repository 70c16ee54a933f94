// The folder-browse control of the main window: a folder dialog (Qt's own, not the desktop's)
// with a title, a prompt, a start folder and a font; it remembers the folder last chosen.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>

class QWidget;

class FolderBrowser : public QObject {
    Q_OBJECT
public:
    explicit FolderBrowser(QObject* parent = nullptr) : QObject(parent) {}

    QString Title, Prompt, StartFolder;
    QFont Font;
    // Kept for the callers that set it; the dialog lists folders only whatever it holds.
    bool ShowFiles = false;
    // The folder chosen last (empty before the first choice).
    QString SelectedFolder() const { return m_selected; }

    // Shows the dialog over `owner`; true when the user confirmed a folder, which becomes the
    // selected folder.
    bool Browse(QWidget* owner);

private:
    QString m_selected;
};
