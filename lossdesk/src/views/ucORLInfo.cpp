/*
 * Builds a fixed-size panel of labels for two dB readings and keeps them up to date. The
 * constructor makes the child widgets once and groups the large labels into one set per reading.
 * DisplayValues then refills both sets in place, while SwitchResultWindowColor recolours the
 * background and the labels collected in m_switched.
 */
#include "views/ucORLInfo.h"

#include <cmath>

#include "unitconverter/metrand.h"

ucORLInfo::ucORLInfo(reading::DigitTable digits, QWidget* parent) : QWidget(parent), m_digits(std::move(digits)) {
    setObjectName(QStringLiteral("ucORLInfo"));
    resize(ui::TwipsToPixels(6000), ui::TwipsToPixels(3000));
    m_picture = new QWidget(this);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    // Needs the resize above, since rect() gives the size at this moment. Nothing here adjusts the
    // picture if the panel is resized later.
    m_picture->setGeometry(rect());
    // A bitmap on the default background: the button face until the first switch.
    reading::SetBackColor(m_picture, ui::kButtonFace);
    using reading::MakeLabel;
    const ui::OleColor g = reading::kGreen;
    m_switched << MakeLabel(m_picture, "lblSource", QStringLiteral("Source:"), {120, 120, 1200, 285}, g);
    m_switched << MakeLabel(m_picture, "lblSourceWavelength", QStringLiteral("1550 nm"), {1400, 120, 1200, 285}, g);
    QFont big = font();
    big.setPointSize(big.pointSize() * 3);
    // Shares its name with the namespace; before :: the lookup skips variables, so
    // reading::SplitLabels still compiles. The braces fill integer, decimals, unit, point, which
    // is not the parameter order.
    auto reading = [&](const char* integer, const char* point, const char* decimals, const char* unit, int top) {
        reading::SplitLabels labels{MakeLabel(m_picture, integer, QStringLiteral("00"), {120, top, 1800, 800}, g),
                                    MakeLabel(m_picture, decimals, QStringLiteral("00"), {2300, top, 1400, 800}, g),
                                    MakeLabel(m_picture, unit, QStringLiteral("dB"), {3800, top, 900, 800}, g),
                                    MakeLabel(m_picture, point, QStringLiteral("."), {1950, top, 300, 800}, g)};
        for (QLabel* l : {labels.integer, labels.decimals, labels.unit, labels.point}) l->setFont(big);
        // Right alignment keeps the last digit beside the point: the box ends at 120 + 1800 = 1920
        // and the point starts at 1950.
        labels.integer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return labels;
    };
    m_orl = reading("LabelOrl", "lblDecimal", "LabelOrlDecimal", "LabelOrlUnit", 500);
    m_switched << MakeLabel(m_picture, "lblSensitivity", QStringLiteral("Sensitivity:"), {120, 1500, 1800, 285}, g);
    m_sensitivity = reading("LabelSens", "lblSensDecimal", "LabelSensDecimal", "LabelSensUnit", 1850);
    auto* picture2 = new QWidget(this);
    picture2->setObjectName(QStringLiteral("Picture2"));
    picture2->setGeometry(ui::TwipsToPixels(4900), ui::TwipsToPixels(120), ui::TwipsToPixels(900), ui::TwipsToPixels(900));
}

void ucORLInfo::SwitchResultWindowColor() {
    reading::SwitchBackground(m_picture);
    for (QLabel* label : m_switched) reading::SwitchLabel(label);
}

void ucORLInfo::DisplayValues(double orl, double sensitivity) {
    // The sign is dropped first, so -0.5 and 0.5 give the same reading.
    reading::ShowSplitReading(m_digits, std::fabs(orl), Metrand::EUNITS_dB, m_orl, true);
    reading::ShowSplitReading(m_digits, std::fabs(sensitivity), Metrand::EUNITS_dB, m_sensitivity, true);
}
