// ucPowermeterInfo: a power-meter reading in large type (dB, W or dBm after DisplayUnit, split
// into integer part, decimal point and decimals), the source and meter wavelengths and
// modulations, and a reference value, on a coloured background.
#pragma once

#include <QWidget>

#include "views/ReadingPanel.h"

class ucPowermeterInfo : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucPowermeterInfo")
public:
    explicit ucPowermeterInfo(reading::DigitTable digits, QWidget* parent = nullptr);

    void SetWavelength(const QString& wavelength);
    void ReferenceValue(bool valid, const QString& value, const QString& unit);
    void SwitchResultWindowColor();
    void StartTimer() {}
    void Reset() {}
    // 0 dB, 1 W, 2 dBm; 2 whenever the panel is made.
    long DisplayUnit = 2;
    // The power (W; a ratio for dB) in the unit of DisplayUnit. The dB reading never fails; a
    // failure of the W and dBm readings reaches the caller.
    void DisplayValue(double power);

    QWidget* Picture1() const { return m_picture; }
    QLabel* Child(const char* name) const;
    const reading::SplitLabels& PowerLabels() const { return m_power; }

private:
    reading::DigitTable m_digits;
    QWidget* m_picture;
    QList<QLabel*> m_switched;
    QLabel* m_label7;
    QLabel* m_label8;
    reading::SplitLabels m_power{};
};
