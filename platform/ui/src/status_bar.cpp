/*
 * Paints a status bar of sunken panels: state text at the left, mode text, and optionally a
 * battery at the right. The setters only store a value and ask for a repaint. The panels are laid
 * out from the right: BatteryWidth places the mode panel, whose left edge in turn ends the state
 * panel, so showing the battery moves both.
 */
#include "ui/status_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui {
namespace {
constexpr int kGap = 2;
constexpr int kModeWidth = 110;
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusBar::SetStateText(const QString& text) {
    m_state = text;
    update();
}
void StatusBar::SetModeText(const QString& text) {
    m_mode = text;
    update();
}
void StatusBar::SetBatteryVisible(bool visible) {
    m_batteryVisible = visible;
    update();
}
void StatusBar::SetBatteryCapacity(int percent) {
    // Clamped because the fill width in paintEvent is computed straight from it.
    m_capacity = std::clamp(percent, 0, 100);
    update();
}
void StatusBar::SetACLineIn(bool connected) {
    m_acLine = connected;
    update();
}

QSize StatusBar::sizeHint() const { return {400, fontMetrics().height() + 10}; }

int StatusBar::BatteryWidth() const {
    // Measured on the longest text, so the panel keeps its width as the charge changes. The 44
    // covers the cell and margins: the text begins 35 pixels in and has 6 to spare.
    return m_batteryVisible ? fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 44 : 0;
}

QRect StatusBar::BatteryPanel() const {
    const int w = BatteryWidth();
    return w ? QRect(width() - w, 0, w, height()) : QRect();
}

QRect StatusBar::ModePanel() const {
    // At a width of 600 without battery, the mode panel covers 490 to 599 and the state panel 0 to
    // 487.
    const int right = (m_batteryVisible ? width() - BatteryWidth() - kGap : width());
    return {right - kModeWidth, 0, kModeWidth, height()};
}

// A bar too narrow for the mode panel gives an empty state panel, not a negative width.
QRect StatusBar::StatePanel() const { return {0, 0, std::max(0, ModePanel().left() - kGap), height()}; }

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto panel = [&](const QRect& r) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = r;
        frame.frameShape = QFrame::Panel;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
    };
    const QRect state = StatePanel(), mode = ModePanel();
    panel(state);
    panel(mode);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(state.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_state);
    p.drawText(mode.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m_mode);
    if (!m_batteryVisible) return;

    const QRect battery = BatteryPanel();
    panel(battery);
    // The cell: an outline with its tip, filled to the charge; a plug mark beside it on mains.
    const int h = std::max(8, battery.height() - 10);
    const QRect cell(battery.left() + 6, battery.top() + (battery.height() - h) / 2, 24, h);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(cell);
    // The tip is the middle third or so: a height of 14 leaves 4 above, 4 below and 6 for the tip.
    p.fillRect(QRect(cell.right() + 1, cell.top() + h / 3, 2, h - 2 * (h / 3)), palette().color(QPalette::WindowText));
    // Whole pixels, rounded down: 21 at full charge, 10 at 50 percent.
    const int fill = (cell.width() - 3) * m_capacity / 100;
    const QColor charge = m_capacity <= 15 ? QColor(200, 30, 30) : QColor(40, 160, 40);
    p.fillRect(QRect(cell.left() + 2, cell.top() + 2, fill, cell.height() - 3), charge);
    if (m_acLine) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 2));
        const QPoint c = cell.center();
        p.drawLine(c.x() - 3, c.y() - 4, c.x() + 1, c.y());
        p.drawLine(c.x() + 1, c.y(), c.x() - 1, c.y());
        p.drawLine(c.x() - 1, c.y(), c.x() + 3, c.y() + 4);
        // Back to the thin pen, in which the percentage is drawn.
        p.setPen(palette().color(QPalette::WindowText));
    }
    p.drawText(QRect(cell.right() + 6, battery.top(), battery.right() - cell.right() - 8, battery.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("%1 %").arg(m_capacity));
}

}  // namespace ui
