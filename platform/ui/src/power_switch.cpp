/*
 * Paints a checkable button as a sliding switch with a knob and the word ON or OFF. The base
 * button holds the state and handles clicks and keys; its toggled signal is passed on as
 * ValueChanged, and painting just reads the state.
 */
#include "ui/power_switch.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

PowerSwitch::PowerSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::toggled, this, &PowerSwitch::ValueChanged);
}

QSize PowerSwitch::sizeHint() const { return {56, 26}; }

void PowerSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.setBrush(on ? QColor(40, 170, 60) : palette().color(isEnabled() ? QPalette::Mid : QPalette::Window));
    p.drawRoundedRect(track, radius, radius);
    // The knob sits right when on, left when off.
    const qreal d = track.height() - 4;
    // At the hinted 56 by 26 the track runs from 1.5 to 54.5 and the knob is 19 wide, so its left
    // edge is at 33.5 when on and 3.5 when off.
    const QRectF knob(on ? track.right() - d - 2 : track.left() + 2, track.top() + 2, d, d);
    p.setBrush(palette().color(QPalette::Button));
    p.drawEllipse(knob);
    p.setPen(on ? Qt::white : palette().color(QPalette::WindowText));
    QFont f = font();
    // A font sized in pixels reports -1 points; the floor of 6 covers that too.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
    f.setBold(true);
    p.setFont(f);
    const QRectF label = on ? QRectF(track.left() + 4, track.top(), track.width() - d - 8, track.height())
                            : QRectF(knob.right() + 2, track.top(), track.right() - knob.right() - 6, track.height());
    p.drawText(label, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

}  // namespace ui
