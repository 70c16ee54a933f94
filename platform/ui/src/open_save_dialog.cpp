/*
 * Wraps one Qt file dialog, made on first use and kept for later showings. Show copies the stored
 * settings into it, runs it, and on confirmation stores the chosen name and filter number back.
 * While the dialog is visible the file name is read from and written to its name box, otherwise
 * the stored name is used. On saving, a hook that runs just before acceptance settles the
 * extension and the overwrite question, since both depend on what is chosen at that moment.
 */
#include "ui/open_save_dialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>

#include <functional>

#include "system/filequery.h"
#include "ui/translation_item.h"

namespace ui {
namespace {

// Qt's file dialog, telling before it takes the name typed.
class FileDialog : public QFileDialog {
public:
    // Runs before QFileDialog::accept, which adds the default suffix and asks about overwriting,
    // so options set here still take effect.
    std::function<void()> beforeAccept;
    void accept() override {
        if (beforeAccept) beforeAccept();
        QFileDialog::accept();
    }
};

}  // namespace

OpenSaveDlg::OpenSaveDlg(QObject* parent) : QObject(parent) {
    // Qt's own texts of the button in the two kinds.
    m_acceptText[KindOpen] = QFileDialog::tr("&Open");
    m_acceptText[KindSave] = QFileDialog::tr("&Save");
}

// The dialog is made without a parent, and Show takes its owner off again, so no parent would
// delete it.
OpenSaveDlg::~OpenSaveDlg() { delete m_dialog; }

QStringList OpenSaveDlg::QtFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        // The text's own "(pattern)" is dropped: Qt reads the patterns from the last parentheses.
        if (text.endsWith(QLatin1Char(')')) && text.contains(QLatin1Char('(')))
            text = text.left(text.lastIndexOf(QLatin1Char('('))).trimmed();
        QStringList patterns;
        // To Qt "*.*" matches only names that contain a dot, so it becomes "*".
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        result << QStringLiteral("%1 (%2)").arg(text, patterns.join(QLatin1Char(' ')));
    }
    return result;
}

// The patterns of filter n are part 2n - 1: in "A|*.txt|B|*.csv;*.tsv" filter 2 is part 3, whose
// first pattern gives "csv". A number out of range yields an empty part, and that, like a pattern
// with wildcards in its extension, gives the default extension.
QString OpenSaveDlg::ExtensionOfFilter(int oneBased) const {
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    const QString first = parts.value(2 * oneBased - 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
    const QString extension = first.mid(2);
    if (!first.startsWith(QLatin1String("*.")) || extension.isEmpty() || extension.contains(QLatin1Char('*')) ||
        extension.contains(QLatin1Char('?')))
        return m_defaultExtension;
    return extension;
}

QFileDialog* OpenSaveDlg::Dialog() {
    if (!m_dialog) {
        auto* dialog = new FileDialog;
        dialog->beforeAccept = [this] {
            if (m_kind != KindSave) return;
            // A name typed without an extension gets the one of the filter chosen last.
            if (m_addExtension) {
                // QtFilters keeps the order of the pairs, so the position in the dialog's list
                // leads back to the pair in m_filter.
                const auto chosen = m_dialog->nameFilters().indexOf(m_dialog->selectedNameFilter());
                m_dialog->setDefaultSuffix(ExtensionOfFilter(static_cast<int>(chosen) + 1));
            }
            // Only a file is offered for replacing: a device, a FIFO or a socket at the name is
            // taken as chosen, and the program's write says what is there (a folder is opened).
            const QString chosen = m_dialog->selectedFiles().value(0);
            const bool noFile =
                !chosen.isEmpty() && sys::KindOf(QFile::encodeName(chosen).toStdString()) == sys::FileKind::Other;
            // Replaces the value Show has set, because the kind of file at the chosen name is
            // known only now.
            m_dialog->setOption(QFileDialog::DontConfirmOverwrite, !m_confirmOverwrite || noFile);
        };
        m_dialog = dialog;
        // NameBox and the event filter work on the widgets of Qt's own dialog, which a native one
        // would not use.
        m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        connect(m_dialog, &QFileDialog::filterSelected, this, [this](const QString& f) {
            // Filter numbers count from 1; a filter that is not in the list gives 0.
            emit FilterChanged(static_cast<int>(m_dialog->nameFilters().indexOf(f)) + 1);
        });
        if (QLineEdit* box = NameBox()) box->installEventFilter(this);
    }
    return m_dialog;
}

// Finds the box by the object name Qt's dialog gives it. The result can be null, so callers test
// it.
QLineEdit* OpenSaveDlg::NameBox() {
    return m_dialog ? m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

QString OpenSaveDlg::FileNameText() const {
    // NameBox is not const, but it only looks the box up.
    auto* self = const_cast<OpenSaveDlg*>(this);
    if (m_dialog && m_dialog->isVisible())
        if (QLineEdit* box = self->NameBox()) return box->text();
    return m_fileName;
}

void OpenSaveDlg::SetFileNameText(const QString& text) {
    if (m_dialog && m_dialog->isVisible())
        if (QLineEdit* box = NameBox()) {
            box->setText(text);
            return;
        }
    m_fileName = text;
}

QList<QObject*> OpenSaveDlg::XControls() {
    QFileDialog* d = Dialog();
    delete m_items;
    m_items = new QObject(this);
    QList<QObject*> items;
    const struct {
        const char* key;
        QFileDialog::DialogLabel label;
    } labels[] = {{"LookIn", QFileDialog::LookIn},
                  {"FileName", QFileDialog::FileName},
                  {"FileType", QFileDialog::FileType},
                  {"Reject", QFileDialog::Reject}};
    for (const auto& l : labels) {
        // Becomes null when the dialog is destroyed, so an item that outlives it does nothing.
        QPointer<QFileDialog> dialog = d;
        const QFileDialog::DialogLabel which = l.label;
        items << new TranslationItem(QString::fromLatin1(l.key), d->labelText(which),
                                     [dialog, which](const QString& text) {
                                         if (dialog) dialog->setLabelText(which, text);
                                     },
                                     m_items);
    }
    // The accept button's text depends on the kind of dialog, which is known only when it is
    // shown: both texts are offered, and Show puts the one of its kind on the button.
    for (const Kind kind : {KindSave, KindOpen})
        items.insert(3, new TranslationItem(QStringLiteral("Accept"), m_acceptText[kind],
                                            [this, kind](const QString& text) { m_acceptText[kind] = text; }, m_items));
    // The list now runs LookIn, FileName, FileType, Accept for opening, Accept for saving, Reject:
    // the second insertion at 3 pushes the first one back.
    return items;
}

bool OpenSaveDlg::ShowOpen(QWidget* owner, int) { return Show(owner, KindOpen); }
bool OpenSaveDlg::ShowSave(QWidget* owner) { return Show(owner, KindSave); }

// The dialog is reused, so settings that differ between opening and saving are set for both kinds;
// one left out would carry over from the last showing.
bool OpenSaveDlg::Show(QWidget* owner, Kind kind) {
    QFileDialog* d = Dialog();
    m_kind = kind;
    d->setParent(owner, d->windowFlags() | Qt::Dialog);
    d->setWindowModality(Qt::ApplicationModal);
    d->setWindowTitle(kind == KindOpen ? m_title : m_saveTitle);
    d->setAcceptMode(kind == KindOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    d->setLabelText(QFileDialog::Accept, m_acceptText[kind]);
    d->setFileMode(kind == KindOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    d->setOption(QFileDialog::DontConfirmOverwrite, !(kind == KindSave && m_confirmOverwrite));
    // Only the hidden bit changes; the other filter bits stay as they are.
    d->setFilter(m_flags & kFlagShowHidden ? d->filter() | QDir::Hidden : d->filter() & ~QDir::Hidden);
    d->setDefaultSuffix(kind == KindSave && m_addExtension ? m_defaultExtension : QString());   // as chosen on accepting
    // A dimension left at 0 is raised to the minimum hint, so a caller may set just the width.
    if (m_width > 0 || m_height > 0)
        d->resize(std::max(m_width, d->minimumSizeHint().width()), std::max(m_height, d->minimumSizeHint().height()));
    if (!m_initialFolder.isEmpty()) d->setDirectory(m_initialFolder);
    const QStringList filters = QtFilters(m_filter);
    // The fallback is not counted in filters, so with an empty filter the selection below is
    // skipped.
    d->setNameFilters(filters.isEmpty() ? QStringList{QStringLiteral("All Files (*)")} : filters);
    if (m_filterIndex >= 1 && m_filterIndex <= filters.size()) d->selectNameFilter(filters[m_filterIndex - 1]);
    d->selectFile(m_fileName);
    const bool confirmed = d->exec() == QDialog::Accepted;
    // After a cancel the stored name and filter number stay as they were.
    if (confirmed) {
        m_fileName = d->selectedFiles().value(0);
        m_filterIndex = static_cast<int>(d->nameFilters().indexOf(d->selectedNameFilter())) + 1;
    }
    // Taken off the owner, whose deletion would otherwise delete the dialog kept for the next
    // showing.
    d->setParent(nullptr);
    return confirmed;
}

bool OpenSaveDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched == NameBox()) emit FileNameTextClick();
    // The click is only reported; it still goes on to the box.
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
