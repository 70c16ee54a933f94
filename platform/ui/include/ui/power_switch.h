// An on/off switch (the CWButton of the programs' panels): a click toggles its Boolean value and
// raises ValueChanged; setting the value from the program raises it too when it changes.
#pragma once

#include <QAbstractButton>

namespace ui {

class PowerSwitch : public QAbstractButton {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "CWButton")
    Q_PROPERTY(bool Value READ Value WRITE SetValue)
public:
    explicit PowerSwitch(QWidget* parent = nullptr);

    bool Value() const { return isChecked(); }
    void SetValue(bool on) { setChecked(on); }
    QSize sizeHint() const override;

signals:
    void ValueChanged(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ui
