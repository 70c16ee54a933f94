/*
 * Shows one power reading in large type above a reference line, with source and meter details on
 * top. The constructor creates the labels with sample texts, which stay until a setter replaces
 * them. DisplayValue picks the conversion from the public DisplayUnit at the time of the call, and
 * SetWavelength and ReferenceValue change single labels. Colour switching works from the colours
 * the labels have now, so no separate state flag is kept.
 */
#include "views/ucPowermeterInfo.h"

#include "unitconverter/metrand.h"

ucPowermeterInfo::ucPowermeterInfo(reading::DigitTable digits, QWidget* parent)
    : QWidget(parent), m_digits(std::move(digits)) {
    setObjectName(QStringLiteral("ucPowermeterInfo"));
    resize(ui::TwipsToPixels(6000), ui::TwipsToPixels(3300));
    m_picture = new QWidget(this);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setGeometry(rect());
    reading::SetBackColor(m_picture, reading::kBlack);
    using reading::MakeLabel;
    const ui::OleColor g = reading::kGreen;
    m_switched << MakeLabel(m_picture, "lblSourceHeading", QStringLiteral("Source:"), {120, 120, 900, 285}, g);
    m_switched << MakeLabel(m_picture, "Label3", QStringLiteral("1550 nm"), {1080, 120, 1000, 285}, g);
    m_switched << MakeLabel(m_picture, "lblSrcMod", QStringLiteral("CW"), {2160, 120, 600, 285}, g);
    m_switched << MakeLabel(m_picture, "lblMeterHeading", QStringLiteral("Meter:"), {3000, 120, 900, 285}, g);
    m_switched << MakeLabel(m_picture, "LabelWavelength", QStringLiteral("1550 nm"), {3960, 120, 1000, 285}, g);
    m_switched << MakeLabel(m_picture, "lblMeterMod", QStringLiteral("CW"), {5040, 120, 600, 285}, g);
    QFont big = font();
    big.setPointSize(big.pointSize() * 3);
    // The braces follow the field order integer, decimals, unit, point; swapping two entries would
    // still compile, as all are QLabel pointers, but would send text to the wrong label.
    m_power = {MakeLabel(m_picture, "LabelPower", QStringLiteral("225"), {120, 600, 2000, 900}, g),
               MakeLabel(m_picture, "LabelPowerDecimal", QStringLiteral("2325"), {2450, 600, 1900, 900}, g),
               MakeLabel(m_picture, "LabelUnit", QStringLiteral("dB"), {4400, 600, 1000, 900}, g),
               MakeLabel(m_picture, "lblDecimal", QStringLiteral("."), {2150, 600, 300, 900}, g)};
    for (QLabel* l : {m_power.integer, m_power.decimals, m_power.unit, m_power.point}) l->setFont(big);
    m_power.integer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label7 = MakeLabel(m_picture, "Label7", QStringLiteral("Ref:"), {120, 1800, 700, 285}, reading::kDarkGreen);
    m_label8 = MakeLabel(m_picture, "Label8", QStringLiteral("-8.25"), {900, 1800, 900, 285}, reading::kDarkGreen);
    MakeLabel(m_picture, "Label9", QStringLiteral("dBm"), {1850, 1800, 700, 285}, reading::kDarkGreen);
    MakeLabel(m_picture, "lblCaption", QStringLiteral("Power Meter -> Dut -> Source"), {120, 2700, 4000, 285}, g);
    // Made after m_picture and with the same parent, so it is stacked above it. No member keeps
    // it; the parent owns it and it can be found by its object name.
    auto* picture2 = new QWidget(this);
    picture2->setObjectName(QStringLiteral("Picture2"));
    picture2->setGeometry(ui::TwipsToPixels(4900), ui::TwipsToPixels(1700), ui::TwipsToPixels(900), ui::TwipsToPixels(900));
}

// Searches all descendants by object name and returns null if no label has it. The setters below
// use the result unchecked, so the names they pass must match those given in the constructor.
QLabel* ucPowermeterInfo::Child(const char* name) const {
    return findChild<QLabel*>(QString::fromLatin1(name));
}

// Takes the number without its unit: "1310" is shown as "1310nm". Just the meter's wavelength
// changes, not the source's.
void ucPowermeterInfo::SetWavelength(const QString& wavelength) {
    Child("LabelWavelength")->setText(wavelength + QStringLiteral("nm"));
}

// The unit is written even when valid is false; value is then ignored and dashes are shown.
void ucPowermeterInfo::ReferenceValue(bool valid, const QString& value, const QString& unit) {
    Child("Label9")->setText(unit);
    m_label8->setText(valid ? value : QStringLiteral("--.--"));
}

void ucPowermeterInfo::SwitchResultWindowColor() {
    reading::SwitchBackground(m_picture);
    for (QLabel* label : m_switched) reading::SwitchLabel(label);
    // The reference line has its own pairs of colours.
    for (QLabel* label : {m_label7, m_label8}) {
        // The colour is read once per label and the cases form two swaps, dark blue with green and
        // light blue with dark green. From the initial dark green, one call gives light blue and
        // the next gives dark green again. Any other colour is left alone.
        switch (reading::ForeColor(label)) {
        case reading::kDarkBlue: reading::SetForeColor(label, reading::kGreen); break;
        case reading::kLightBlue: reading::SetForeColor(label, reading::kDarkGreen); break;
        case reading::kGreen: reading::SetForeColor(label, reading::kDarkBlue); break;
        case reading::kDarkGreen: reading::SetForeColor(label, reading::kLightBlue); break;
        default: break;
        }
    }
}

// Changing DisplayUnit alone redraws nothing; the new unit appears with the next call. A value
// outside 0 to 2 leaves the previous reading on screen. The sign of power is passed on unchanged.
// With unit 2, an input of 0.001 W stands for 0 dBm.
void ucPowermeterInfo::DisplayValue(double power) {
    switch (DisplayUnit) {
    case 0: reading::ShowSplitReading(m_digits, power, Metrand::EUNITS_dB, m_power, true); break;
    case 1: reading::ShowSplitReading(m_digits, power, Metrand::EUNITS_W, m_power, false); break;
    case 2: reading::ShowSplitReading(m_digits, power, Metrand::EUNITS_dBm, m_power, false); break;
    default: break;
    }
}
