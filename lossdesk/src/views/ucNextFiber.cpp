/*
 * Joins a fibre prefix and number into a full name through text-change connections, so every route
 * that alters either box updates the name without calling anything else. The property setters
 * store a value and then announce it with PropertyChanged, while InitName and ReadProperties fill
 * the boxes silently. ReadProperties and WriteProperties mirror each other: they have to use the
 * same keys and defaults for a stored control to come back unchanged.
 */
#include "views/ucNextFiber.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>

#include <cmath>

#include "ui/separator_frame.h"

namespace {

// Bounds what the user types; texts set in code do not pass through it.
class LengthLimit : public QValidator {
public:
    // The limit is inclusive: with 3, "123" is accepted and "1234" is not. Empty text is
    // acceptable too.
    LengthLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    // Invalid makes the line edit refuse the keystroke or paste. The box's own maxLength would not
    // do here, as it also cuts texts set in code.
    State validate(QString& input, int&) const override { return input.size() <= m_limit ? Acceptable : Invalid; }

private:
    int m_limit;
};

QLineEdit* Box(QWidget* parent, const char* name, int limit, QRect twips) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The box is the validator's parent and deletes it; setValidator alone does not take
    // ownership.
    box->setValidator(new LengthLimit(limit, box));
    box->setGeometry(ui::TwipsToPixels(twips.x()), ui::TwipsToPixels(twips.y()), ui::TwipsToPixels(twips.width()),
                     ui::TwipsToPixels(twips.height()));
    return box;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, QRect twips) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ui::TwipsToPixels(twips.x()), ui::TwipsToPixels(twips.y()), ui::TwipsToPixels(twips.width()),
                       ui::TwipsToPixels(twips.height()));
    return label;
}

}  // namespace

ucNextFiber::ucNextFiber(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ucNextFiber"));
    m_frame = new QGroupBox(QStringLiteral("Quick Save Name"), this);
    m_frame->setObjectName(QStringLiteral("fraNextFiber"));
    m_frame->setGeometry(0, 0, ui::TwipsToPixels(3345), ui::TwipsToPixels(3315));
    auto* cable = new ui::SeparatorFrame(QStringLiteral("Cable"), m_frame);
    cable->setObjectName(QStringLiteral("XSeparatorCable"));
    cable->setGeometry(ui::TwipsToPixels(120), ui::TwipsToPixels(300), ui::TwipsToPixels(3100), ui::TwipsToPixels(285));
    Caption(m_frame, "lblCableName", "Name:", {120, 660, 1100, 285});
    m_cable = Box(m_frame, "txtCableName", 15, {1260, 630, 1950, 315});
    m_cable->setReadOnly(true);
    QPalette face = m_cable->palette();
    // Base is the background of a line edit; in the button-face colour the box looks as read-only
    // as it is.
    face.setColor(QPalette::Base, ui::ToQColor(ui::kButtonFace));
    m_cable->setPalette(face);
    auto* fiber = new ui::SeparatorFrame(QStringLiteral("Fiber"), m_frame);
    fiber->setObjectName(QStringLiteral("XSeparatorFiber"));
    fiber->setGeometry(ui::TwipsToPixels(120), ui::TwipsToPixels(1140), ui::TwipsToPixels(3100), ui::TwipsToPixels(285));
    Caption(m_frame, "lblFiberPrefix", "Prefix:", {120, 1530, 1100, 285});
    m_prefix = Box(m_frame, "TxtFiberPrefix", 12, {1260, 1500, 1950, 315});
    Caption(m_frame, "lblFiberNumber", "#:", {120, 1980, 1100, 285});
    m_number = Box(m_frame, "txtFiberNumber", 3, {1260, 1950, 900, 315});
    Caption(m_frame, "lblFiberName", "Full Name:", {120, 2610, 1100, 285});
    m_name = Box(m_frame, "txtFiberName", 15, {1260, 2580, 1950, 315});
    resize(ui::TwipsToPixels(3345), ui::TwipsToPixels(3315));
    // Starts from the control's own font, the same default that the property bag calls pass for
    // this key.
    m_font = font();
    // Whatever changes the prefix or the number (typing, a property, stored values) makes the
    // full name again.
    connect(m_prefix, &QLineEdit::textChanged, this, &ucNextFiber::JoinName);
    connect(m_number, &QLineEdit::textChanged, this, &ucNextFiber::JoinName);
}

// The joining goes one way. The full name box stays editable, and what the user types there lasts
// until the prefix or number next changes and overwrites it.
void ucNextFiber::JoinName() {
    m_name->setText(m_prefix->text() + m_number->text());
}

// Examples, with a point as decimal separator: "7" gives "007", "7.6" gives "008", "-4" gives
// "-004", "1234" stays "1234" and "A7" is returned as it came.
QString ucNextFiber::FormatNumber(const QString& text) {
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    // A second try in the C locale accepts a number written with a point where the user's locale
    // expects a comma.
    if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" parse as numbers but have no digits to pad, so they are returned as text.
    // The untrimmed original is given back.
    if (!ok || !std::isfinite(value)) return text;
    const double whole = std::round(value);
    // The sign is left off while padding, since "-4" padded directly would become "0-4". Format
    // 'f' keeps large values out of exponent notation, and a result longer than three digits is
    // not cut.
    const QString digits = QString::number(std::fabs(whole), 'f', 0).rightJustified(3, QLatin1Char('0'));
    // A value such as -0.4 rounds to negative zero, which is not below 0, so it gives "000"
    // without a sign.
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

// Like the setters after it, this stores first and signals second, so a listener that reads the
// property back gets the new value. The signal goes out even when the value is the same as before.
void ucNextFiber::SetBackColor(ui::OleColor color) {
    m_backColor = color;
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void ucNextFiber::SetForeColor(ui::OleColor color) {
    m_foreColor = color;
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

// Separate from QWidget's own enabled state, which this does not touch.
void ucNextFiber::SetEnabledProperty(bool enabled) {
    m_enabled = enabled;
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void ucNextFiber::SetFont(const QFont& font) {
    m_font = font;
    emit PropertyChanged(QStringLiteral("Font"));
}

void ucNextFiber::SetBackStyle(short style) {
    m_backStyle = style;
    emit PropertyChanged(QStringLiteral("BackStyle"));
}

void ucNextFiber::SetBorderStyle(short style) {
    m_borderStyle = style;
    emit PropertyChanged(QStringLiteral("BorderStyle"));
}

QString ucNextFiber::FiberPrefix() const {
    return m_prefix->text();
}

void ucNextFiber::SetFiberPrefix(const QString& prefix) {
    // JoinName runs inside this call when the text differs, so the full name is already up to date
    // when PropertyChanged goes out.
    m_prefix->setText(prefix);
    emit PropertyChanged(QStringLiteral("FiberPrefix"));
}

QString ucNextFiber::FiberNumber() const {
    return m_number->text();
}

void ucNextFiber::SetFiberNumber(const QString& number) {
    m_number->setText(FormatNumber(number));
    emit PropertyChanged(QStringLiteral("FiberNumber"));
}

QString ucNextFiber::fiberName() const {
    return m_name->text();
}

// The name is joined after each change: going from "A" and "001" to "B" and "002", it passes
// through "B001" before settling at "B002".
void ucNextFiber::InitName(const QString& prefix, const QString& number) {
    m_prefix->setText(prefix);
    m_number->setText(number);
}

QString ucNextFiber::CableName() const {
    return m_cable->text();
}

void ucNextFiber::SetCableName(const QString& name) {
    // Read-only stops the user's typing, not setText.
    m_cable->setText(name);
    emit PropertyChanged(QStringLiteral("CableName"));
}

// Members and boxes are written directly and not through the setters, so loading stored values
// does not report them as changes.
void ucNextFiber::ReadProperties(const PropertyBag& bag) {
    m_backColor = bag.Read(QStringLiteral("BackColor"), 0u).toUInt();
    m_foreColor = bag.Read(QStringLiteral("ForeColor"), 0u).toUInt();
    m_enabled = bag.Read(QStringLiteral("Enabled"), false).toBool();
    m_font = bag.Read(QStringLiteral("Font"), font()).value<QFont>();
    m_backStyle = static_cast<short>(bag.Read(QStringLiteral("BackStyle"), 0).toInt());
    m_borderStyle = static_cast<short>(bag.Read(QStringLiteral("BorderStyle"), 0).toInt());
    m_prefix->setText(bag.Read(QStringLiteral("FiberPrefix"), QString()).toString());
    m_number->setText(bag.Read(QStringLiteral("FiberNumber"), QString()).toString());   // as stored
    m_cable->setText(bag.Read(QStringLiteral("CableName"), QString()).toString());
}

// The full name has no key of its own: when ReadProperties fills prefix and number, the name is
// joined again from them.
void ucNextFiber::WriteProperties(PropertyBag& bag) const {
    bag.Write(QStringLiteral("BackColor"), m_backColor, 0u);
    bag.Write(QStringLiteral("ForeColor"), m_foreColor, 0u);
    bag.Write(QStringLiteral("Enabled"), m_enabled, false);
    bag.Write(QStringLiteral("Font"), m_font, font());
    bag.Write(QStringLiteral("BackStyle"), m_backStyle, 0);
    bag.Write(QStringLiteral("BorderStyle"), m_borderStyle, 0);
    bag.Write(QStringLiteral("FiberPrefix"), m_prefix->text(), QString());
    bag.Write(QStringLiteral("FiberNumber"), m_number->text(), QString());
    bag.Write(QStringLiteral("CableName"), m_cable->text(), QString());
}
