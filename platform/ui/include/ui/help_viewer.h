// The help viewer: a window that shows an HTML help file at a topic (an anchor of the file).
// Links inside the file are followed in the viewer; links to other places are opened by the
// desktop. One viewer a file: opening a file that is already shown brings its viewer up at the
// new topic. CloseAll closes every viewer of the program.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace ui {

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // Shows `file` (an absolute path) at `anchor` (no anchor: the top); the viewer lives until
    // it is closed.
    static HelpViewer* Open(const QString& file, const QString& anchor);
    static void CloseAll();
    static QList<HelpViewer*> OpenViewers();

    QString File() const { return m_file; }
    QTextBrowser* Browser() const { return m_browser; }

private:
    explicit HelpViewer(const QString& file);
    void ShowTopic(const QString& anchor);

    QString m_file;
    QTextBrowser* m_browser;
};

}  // namespace ui
