// The status bar of a main window (the maker's QMBStatusBar): a state text, a mode text and a
// battery indicator (charge in percent, and whether the mains are connected) that can be hidden.
#pragma once

#include <QString>
#include <QWidget>

namespace ui {

class StatusBar : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "QMBStatusBar")
    Q_PROPERTY(QString StateText READ StateText WRITE SetStateText)
    Q_PROPERTY(QString ModeText READ ModeText WRITE SetModeText)
    Q_PROPERTY(bool BatteryVisible READ BatteryVisible WRITE SetBatteryVisible)
    Q_PROPERTY(int BatteryCapacity READ BatteryCapacity WRITE SetBatteryCapacity)
    Q_PROPERTY(bool ACLineIn READ ACLineIn WRITE SetACLineIn)
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString StateText() const { return m_state; }
    void SetStateText(const QString& text);
    QString ModeText() const { return m_mode; }
    void SetModeText(const QString& text);
    bool BatteryVisible() const { return m_batteryVisible; }
    void SetBatteryVisible(bool visible);
    int BatteryCapacity() const { return m_capacity; }
    void SetBatteryCapacity(int percent);   // kept within 0 to 100
    bool ACLineIn() const { return m_acLine; }
    void SetACLineIn(bool connected);

    QSize sizeHint() const override;

    // The three panels, in widget coordinates (the battery's is empty while hidden).
    QRect StatePanel() const;
    QRect ModePanel() const;
    QRect BatteryPanel() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int BatteryWidth() const;
    QString m_state, m_mode;
    bool m_batteryVisible = false;
    int m_capacity = 0;
    bool m_acLine = false;
};

}  // namespace ui
