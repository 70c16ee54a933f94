#include "widgets/PathBox.h"

#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "common/FileQuery.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

qsizetype LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

}  // namespace

PathBox::PathBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void PathBox::SetBackColor(ui::OleColor color) {
    m_back = color;
    update();
}

void PathBox::SetForeColor(ui::OleColor color) {
    m_fore = color;
    update();
}

void PathBox::SetEnabled(bool enabled) {
    setEnabled(enabled);
    update();
}

void PathBox::SetFont(const QFont& f) {
    setFont(f);
    update();
}

void PathBox::SetCaption(const QString& caption) {
    m_caption = caption;
    WatchForFolder();
    update();
}

void PathBox::Refresh() { repaint(); }

void PathBox::SetShowsName(bool name) {
    m_showsName = name;
    update();
}

QRect PathBox::TextRect() const {
    const int inset = m_border != 0 ? 1 : 0;
    return QRect(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
}

QString PathBox::ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype sep = LastSeparator(path);
    // A bare name (a file name) loses its middle, so that its end (the cable's name and the
    // extension) stays in view.
    if (sep < 0) return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString tail = path.mid(sep);
    const QString head = path.left(sep);
    // The longest start of the folder part that fits with the ellipsis and the last component.
    qsizetype lo = 0, hi = head.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(head.left(mid) + kEllipsis + tail) <= width) lo = mid;
        else hi = mid - 1;
    }
    if (lo > 0 || metrics.horizontalAdvance(kEllipsis + tail) <= width) return head.left(lo) + kEllipsis + tail;
    // Not even the last component fits: it is shown from its start, cut by the box's edge.
    return kEllipsis + tail;
}

void PathBox::SetMissingNote(const QString& note) {
    m_missingNote = note;
    WatchForFolder();
    update();
}

void PathBox::WatchForFolder() {
    // The nearest existing folder above the path: it changes when the path's next folder appears
    // in it (or goes), and the watch then moves down (or up) to where the next change will be.
    QString watched;
    if (!m_missingNote.isEmpty() && !m_caption.isEmpty()) {
        QString path = QFileInfo(m_caption).absoluteFilePath();
        for (QString parent = QFileInfo(path).path(); parent != path; parent = QFileInfo(path).path()) {
            if (qtfiles::IsFolder(parent)) {
                watched = parent;
                break;
            }
            path = parent;
        }
    }
    if (!m_watcher) {
        if (watched.isEmpty()) return;
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            WatchForFolder();
            update();
        });
    }
    const QStringList now = m_watcher->directories();
    if (now == QStringList{watched}) return;
    if (!now.isEmpty()) m_watcher->removePaths(now);
    if (!watched.isEmpty()) m_watcher->addPath(watched);
}

bool PathBox::ShowsMissingNote() const {
    return !m_missingNote.isEmpty() && !m_caption.isEmpty() && !qtfiles::IsFolder(m_caption);
}

QString PathBox::DisplayedPath(bool withNote) const {
    int width = TextRect().width();
    if (withNote) width -= fontMetrics().horizontalAdvance(QLatin1Char(' ') + m_missingNote);
    width = std::max(width, 0);
    if (m_showsName) return fontMetrics().elidedText(m_caption, Qt::ElideMiddle, width);
    return ElidePath(m_caption, fontMetrics(), width);
}

QString PathBox::DisplayedText() const {
    const bool note = ShowsMissingNote();
    const QString path = DisplayedPath(note);
    return note ? path + QLatin1Char(' ') + m_missingNote : path;
}

bool PathBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ShowsMissingNote()) {
        // The path the windows give as the tip, and the note on a line of its own.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTip().isEmpty() ? m_missingNote : toolTip() + QLatin1Char('\n') + m_missingNote;
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

QSize PathBox::sizeHint() const { return QSize(200, fontMetrics().height() + 6); }

void PathBox::paintEvent(QPaintEvent*) {
    ++m_draws;
    QPainter painter(this);
    painter.fillRect(rect(), ui::ToQColor(m_back));
    if (m_border != 0) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setPen(ui::ToQColor(isEnabled() ? m_fore : kGrayText));
    const QRect r = TextRect();
    painter.setClipRect(r);
    const bool note = ShowsMissingNote();
    const QString path = DisplayedPath(note);
    m_drawn = note ? path + QLatin1Char(' ') + m_missingNote : path;
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, path);
    if (note) {
        painter.setPen(isEnabled() ? QColor(0xC0, 0, 0) : ui::ToQColor(kGrayText));
        const int x = fontMetrics().horizontalAdvance(path + QLatin1Char(' '));
        painter.drawText(r.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_missingNote);
    }
}

void PathBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}
