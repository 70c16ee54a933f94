/*
 * Draws a caption at the left and a two-tone engraved line from it to the right edge, at a fixed
 * height.
 */
#include "ui/separator_frame.h"

#include <QPainter>

namespace ui {

SeparatorFrame::SeparatorFrame(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeparatorFrame::SetCaption(const QString& caption) {
    m_caption = caption;
    // The size hint depends on the caption, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize SeparatorFrame::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_caption) + 40, fontMetrics().height() + 4};
}

void SeparatorFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The line starts 6 pixels after the text, or at the left edge when there is none.
    const int textWidth = m_caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_caption) + 6;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    const int y = height() / 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(textWidth, y, width() - 1, y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(textWidth, y + 1, width() - 1, y + 1);
}

}  // namespace ui
