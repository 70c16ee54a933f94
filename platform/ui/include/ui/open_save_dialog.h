// The file dialog of the programs (the maker's OpenSaveDlg), over Qt's own (non-native) file
// dialog so that it looks and behaves the same everywhere and tests can drive it.
//
// Settings, made before Show...: the dialog's width and height in pixels; Flags (1: hidden files
// are listed; other bits are not used); for saving, AddExtension (the dialog itself appends to a
// name typed without an extension the extension of the chosen filter's first pattern, else the
// default extension, before it asks about an existing file; the main window leaves it off and
// appends its own) and ConfirmOverwrite (asks before an existing file is chosen; a device, a FIFO
// or a socket at the name is no file to replace, and is chosen without a question); the initial
// folder, the file name, the default extension, the filter ("text|pattern|text|pattern",
// patterns separated by ";"), the titles of the open and the save dialog and the 1-based filter
// index.
// After a confirmed Show..., FileName is the full path chosen and FilterIndex the filter that
// was selected. While the dialog is shown, FileNameText reads and writes the text of its name
// box, a click in that box raises FileNameTextClick, and choosing a filter raises
// FilterChanged with its 1-based index.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QFileDialog;
class QLineEdit;
class QWidget;

namespace ui {

class OpenSaveDlg : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "OpenSaveDlg")
public:
    enum Kind { KindNone = 0, KindOpen = 1, KindSave = 2 };
    static constexpr int kFlagShowHidden = 1;

    explicit OpenSaveDlg(QObject* parent = nullptr);
    ~OpenSaveDlg() override;

    void SetWidth(int pixels) { m_width = pixels; }
    void SetHeight(int pixels) { m_height = pixels; }
    int Flags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    bool AddExtension() const { return m_addExtension; }
    void SetAddExtension(bool on) { m_addExtension = on; }
    bool ConfirmOverwrite() const { return m_confirmOverwrite; }
    void SetConfirmOverwrite(bool on) { m_confirmOverwrite = on; }
    QString InitialFolder() const { return m_initialFolder; }
    void SetInitialFolder(const QString& folder) { m_initialFolder = folder; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString DefaultExtension() const { return m_defaultExtension; }
    void SetDefaultExtension(const QString& ext) { m_defaultExtension = ext; }
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& filter) { m_filter = filter; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    QString SaveTitle() const { return m_saveTitle; }
    void SetSaveTitle(const QString& title) { m_saveTitle = title; }
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int oneBased) { m_filterIndex = oneBased; }
    // The kind of the dialog last shown (KindSave for a save dialog).
    int DialogKind() const { return m_kind; }

    // The text of the name box while the dialog is shown (else the file name).
    QString FileNameText() const;
    void SetFileNameText(const QString& text);

    // The dialog's own texts, for the translator: the labels and the two buttons, keyed
    // "LookIn", "FileName", "FileType", "Accept", "Accept", "Reject"; the accept button's text
    // is offered twice, as an open dialog ("&Open") and as a save dialog ("&Save") shows it.
    Q_INVOKABLE QList<QObject*> XControls();

    // Modal over `owner`; true when the user confirmed.
    bool ShowOpen(QWidget* owner, int reserved = 0);
    bool ShowSave(QWidget* owner);

    // The dialog itself (tests drive it); made on first use.
    QFileDialog* Dialog();

    // Qt's filter list from the programs' "text|pattern|..." form: "Bisweep (*.olts)|*.olts"
    // gives "Bisweep (*.olts)", "All Files (*.*)|*.*" gives "All Files (*)", and patterns
    // separated by ";" are separated by blanks.
    static QStringList QtFilters(const QString& filter);

signals:
    void FileNameTextClick();
    void FilterChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Show(QWidget* owner, Kind kind);
    // The extension of the filter's first pattern ("*.html" gives "html"), or the default
    // extension when that pattern is no plain "*.extension".
    QString ExtensionOfFilter(int oneBased) const;
    QLineEdit* NameBox();

    int m_width = 0, m_height = 0, m_flags = 0;
    bool m_addExtension = true, m_confirmOverwrite = false;
    QString m_initialFolder, m_fileName, m_defaultExtension, m_filter, m_title, m_saveTitle;
    QString m_acceptText[3];   // by kind
    int m_filterIndex = 1;
    int m_kind = KindNone;
    QPointer<QFileDialog> m_dialog;
    QObject* m_items = nullptr;
};

}  // namespace ui
