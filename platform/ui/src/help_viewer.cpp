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

namespace ui {
namespace {

QList<QPointer<HelpViewer>>& Viewers() {
    static QList<QPointer<HelpViewer>> viewers;
    return viewers;
}

}  // namespace

HelpViewer::HelpViewer(const QString& file) : m_file(file), m_browser(new QTextBrowser(this)) {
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
