// ucORLInfo: an ORL reading in large type, the ORL and the sensitivity each in dB split into
// integer part, decimal point and decimals, on a coloured background.
#pragma once

#include <QWidget>

#include "views/ReadingPanel.h"

class ucORLInfo : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlType", "ucORLInfo")
public:
    explicit ucORLInfo(reading::DigitTable digits, QWidget* parent = nullptr);

    void SwitchResultWindowColor();
    // Both linear ratios; each shown as the dB reading of its absolute value. Never fails.
    void DisplayValues(double orl, double sensitivity);

    QWidget* Picture1() const { return m_picture; }
    QList<QLabel*> SwitchedLabels() const { return m_switched; }
    const reading::SplitLabels& OrlLabels() const { return m_orl; }
    const reading::SplitLabels& SensitivityLabels() const { return m_sensitivity; }

private:
    reading::DigitTable m_digits;
    QWidget* m_picture;
    QList<QLabel*> m_switched;
    reading::SplitLabels m_orl{};
    reading::SplitLabels m_sensitivity{};
};
