/*
 * Draws a rotary selector with captions around its upper arc and lets mouse, keys and wheel turn
 * it. User input ends in SetValue, which checks the range, repaints and emits Turned. Painting and
 * hit testing share Centre, Radius, AngleOf and CaptionRect, so a click lands where the caption
 * was drawn. Positions count from zero, captions from one.
 */
#include "ui/sel_knob.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

SelKnob::SelKnob(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SelKnob::AddPosition(const QString& caption) {
    m_captions.push_back(caption);
    if (m_value < 0) m_value = 0;   // a knob with positions always points at one
    update();
}

// Neither this nor AddPosition emits Turned, though both can change the value.
void SelKnob::ClearPositions() {
    m_captions.clear();
    m_value = -1;
    update();
}

void SelKnob::SetValue(int zeroBased) {
    // Out-of-range values are dropped, not clamped. The key and wheel handlers rely on this to
    // stop at either end.
    if (zeroBased < 0 || zeroBased >= PositionCount() || zeroBased == m_value) return;
    m_value = zeroBased;
    update();
    emit Turned(m_value);
}

void SelKnob::Refresh() { update(); }

QSize SelKnob::sizeHint() const {
    int widest = 0;
    for (const QString& c : m_captions) widest = std::max(widest, fontMetrics().horizontalAdvance(c));
    // A widest caption of 40 pixels gives 150 by 110.
    return {std::max(120, 2 * widest + 70), std::max(90, widest + 70)};
}

QPointF SelKnob::Centre() const {
    return {width() / 2.0, height() - Radius() - 4.0};
}

double SelKnob::Radius() const {
    const int h = fontMetrics().height();
    // Leaves room for captions above and beside the knob. At 220 by 140 with a font height of 16,
    // the width allows 44 and the height 48, so the radius is 44.
    return std::max(8.0, std::min(width() / 5.0, (height() - 2.0 * h - 12) / 2.0));
}

double SelKnob::AngleOf(int zeroBased) const {
    const int n = PositionCount();
    // A single position points straight up; this also keeps n - 1 below from being zero.
    if (n <= 1) return std::numbers::pi / 2;
    // The captions spread over the upper arc, first at the left.
    const double from = std::numbers::pi * 0.95, to = std::numbers::pi * 0.05;
    // Five positions lie 40.5 degrees apart: 171, 130.5, 90, 49.5 and 9 degrees.
    return from + (to - from) * zeroBased / (n - 1);
}

QRect SelKnob::CaptionRect(int oneBased) const {
    const QString caption = PositionCaption(oneBased);
    const double a = AngleOf(oneBased - 1);
    const double r = Radius() + 8;
    const QPointF c = Centre();
    // Screen y grows downwards, hence the minus before the sine.
    const QPointF anchor(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    const int w = fontMetrics().horizontalAdvance(caption) + 4, h = fontMetrics().height();
    // Captions left of the centre end at their anchor, those right of it begin there.
    const double x = std::cos(a) < -0.2 ? anchor.x() - w : std::cos(a) > 0.2 ? anchor.x() : anchor.x() - w / 2.0;
    const double y = anchor.y() - h;
    return QRect(static_cast<int>(x), static_cast<int>(y), w, h);
}

void SelKnob::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = Centre();
    const double r = Radius();
    for (int i = 1; i <= PositionCount(); ++i) {
        const bool current = i - 1 == m_value;
        QFont f = font();
        f.setBold(current);
        p.setFont(f);
        p.setPen(current ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText));
        p.drawText(CaptionRect(i), Qt::AlignCenter, PositionCaption(i));
        const double a = AngleOf(i - 1);
        p.setPen(QPen(palette().color(QPalette::Dark), 1));
        p.drawLine(QPointF(c.x() + (r + 1) * std::cos(a), c.y() - (r + 1) * std::sin(a)),
                   QPointF(c.x() + (r + 6) * std::cos(a), c.y() - (r + 6) * std::sin(a)));
    }
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.5);
    g.setColorAt(0, palette().color(QPalette::Light));
    g.setColorAt(1, palette().color(QPalette::Mid));
    p.setBrush(g);
    p.setPen(QPen(palette().color(QPalette::Shadow), 1));
    p.drawEllipse(c, r, r);
    if (m_value >= 0) {
        const double a = AngleOf(m_value);
        p.setPen(QPen(palette().color(QPalette::Shadow), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, QPointF(c.x() + (r - 3) * std::cos(a), c.y() - (r - 3) * std::sin(a)));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r + 2, r + 2);
    }
}

void SelKnob::mousePressEvent(QMouseEvent* e) {
    // Captions are tried first, with a margin of 3 pixels; where two overlap, the lower position
    // wins.
    for (int i = 1; i <= PositionCount(); ++i)
        if (CaptionRect(i).adjusted(-3, -3, 3, 3).contains(e->position().toPoint())) {
            SetValue(i - 1);
            return;
        }
    // A click on the knob itself turns it one position on, round to the first.
    const QPointF d = e->position() - Centre();
    // From the last of five, (4 + 1) % 5 gives 0. The count is tested first because a modulo by
    // zero is undefined.
    if (PositionCount() > 0 && std::hypot(d.x(), d.y()) <= Radius()) SetValue((m_value + 1) % PositionCount());
}

void SelKnob::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Up) SetValue(m_value + 1);
    else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Down) SetValue(m_value - 1);
    else QWidget::keyPressEvent(e);
}

void SelKnob::wheelEvent(QWheelEvent* e) {
    // One step for each event, however large its delta.
    if (e->angleDelta().y() != 0) SetValue(m_value + (e->angleDelta().y() > 0 ? 1 : -1));
    // Accepted even at an end position, so that a scrolling parent does not move instead.
    e->accept();
}

void SelKnob::resizeEvent(QResizeEvent*) { update(); }

}  // namespace ui
