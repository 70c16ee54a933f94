#include "ui/help_viewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "system/files.h"
#include "ui/document_resources.h"

namespace ui {
namespace {

// A help page or picture larger than this is no help file.
constexpr std::size_t kMaxHelpFileBytes = std::size_t(64) << 20;

// The browser of the help: its pages and pictures are read through the platform's reader, never
// by Qt's loader, which opens any name it is given (a FIFO among them would hold the program).
// A page that cannot be read says so in its place.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource || type == QTextDocument::StyleSheetResource) {
            if (auto loaded = m_resources.Load(type, name, source())) return *loaded;
            return QTextBrowser::loadResource(type, name);   // the program's own resources
        }
        // A page, read each time it is shown.
        const QUrl url = name.isRelative() ? source().resolved(name) : name;
        QByteArray page;
        const int error = url.isLocalFile() ? ReadDocumentFile(url.toLocalFile(), page, kMaxHelpFileBytes) : EINVAL;
        if (error == 0) return page;
        const QString file = url.isLocalFile() ? url.toLocalFile() : url.toString();
        return QStringLiteral("<html><body><p>The help file \"%1\" cannot be read: %2.</p></body></html>")
            .arg(file.toHtmlEscaped(), QString::fromLocal8Bit(sys::FileErrorText(error).c_str()).toHtmlEscaped());
    }

private:
    DocumentResources m_resources{kMaxHelpFileBytes};
};

QList<QPointer<HelpViewer>>& Viewers() {
    static QList<QPointer<HelpViewer>> viewers;
    return viewers;
}

}  // namespace

HelpViewer::HelpViewer(const QString& file) : m_file(file), m_browser(new HelpBrowser(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // Links into the file stay here; any other link goes to the desktop, never to a shell.
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isRelative() || (url.isLocalFile() && url.toLocalFile() == m_file)) m_browser->setSource(url.isRelative() ? QUrl::fromLocalFile(m_file).resolved(url) : url);
        else QDesktopServices::openUrl(url);
    });
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QFileInfo(m_file).completeBaseName() : title);
    });
    new QShortcut(QKeySequence::Back, this, [this] { m_browser->backward(); });
    new QShortcut(QKeySequence::Forward, this, [this] { m_browser->forward(); });
    new QShortcut(QKeySequence::Close, this, [this] { close(); });
    resize(720, 560);
}

HelpViewer* HelpViewer::Open(const QString& file, const QString& anchor) {
    const QString path = QFileInfo(file).absoluteFilePath();
    HelpViewer* viewer = nullptr;
    for (const QPointer<HelpViewer>& v : Viewers())
        if (v && v->m_file == path) viewer = v;
    if (!viewer) {
        viewer = new HelpViewer(path);
        Viewers().push_back(viewer);
    }
    viewer->ShowTopic(anchor);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

void HelpViewer::ShowTopic(const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(m_file);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    m_browser->setSource(url);
    if (!anchor.isEmpty()) m_browser->scrollToAnchor(anchor);
}

void HelpViewer::CloseAll() {
    const auto viewers = Viewers();
    Viewers().clear();
    for (const QPointer<HelpViewer>& v : viewers)
        if (v) v->close();
}

QList<HelpViewer*> HelpViewer::OpenViewers() {
    QList<HelpViewer*> open;
    for (const QPointer<HelpViewer>& v : Viewers())
        if (v) open.push_back(v);
    return open;
}

}  // namespace ui
