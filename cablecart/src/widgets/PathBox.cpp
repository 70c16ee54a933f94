#include "widgets/PathBox.h"

#include <QEvent>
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
    update();
}

void PathBox::Refresh() { repaint(); }

QRect PathBox::TextRect() const {
    const int inset = m_border != 0 ? 1 : 0;
    return QRect(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
}

QString PathBox::ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const qsizetype sep = LastSeparator(path);
    const QString tail = sep < 0 ? QString() : path.mid(sep);
    const QString head = sep < 0 ? path : path.left(sep);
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
    update();
}

bool PathBox::ShowsMissingNote() const {
    return !m_missingNote.isEmpty() && !m_caption.isEmpty() && !qtfiles::IsFolder(m_caption);
}

QString PathBox::DisplayedPath(bool withNote) const {
    int width = TextRect().width();
    if (withNote) width -= fontMetrics().horizontalAdvance(QLatin1Char(' ') + m_missingNote);
    return ElidePath(m_caption, fontMetrics(), std::max(width, 0));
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
