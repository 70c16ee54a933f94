// A selector knob (the maker's Rotamb XSelKnob): a round knob whose positions carry captions,
// set around it in an arc. Positions form a 1-based collection (Position(1) is the first
// caption); the knob itself reports where it points as a 0-based position: Turned(p) is raised
// with the new 0-based position whenever it changes, by the user (a click on a caption, the
// wheel, the arrow keys) or by the program.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace ui {

class SelKnob : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "XSelKnob")
    Q_PROPERTY(int Value READ Value WRITE SetValue)
public:
    explicit SelKnob(QWidget* parent = nullptr);

    // The collection of positions, 1-based.
    void AddPosition(const QString& caption);
    void ClearPositions();
    int PositionCount() const { return static_cast<int>(m_captions.size()); }
    QString PositionCaption(int oneBased) const { return m_captions.value(oneBased - 1); }

    // Where the knob points, 0-based (-1 while it has no position). A value outside the
    // positions is refused.
    int Value() const { return m_value; }
    void SetValue(int zeroBased);
    // Lays the captions out again after positions were added.
    void Refresh();

    // The caption area of a 1-based position, in widget coordinates (a click there turns the
    // knob to it).
    QRect CaptionRect(int oneBased) const;
    QSize sizeHint() const override;

signals:
    void Turned(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double AngleOf(int zeroBased) const;   // radians, pi (left) to 0 (right)
    QPointF Centre() const;
    double Radius() const;

    QStringList m_captions;
    int m_value = -1;
};

}  // namespace ui
