/*
 * Each colour is kept twice: as a dynamic property holding the exact 0x00BBGGRR value, and as
 * palette entries that Qt paints with. The switch functions compare the stored value, so they need
 * no separate record of the current scheme, but they do rely on colours being set through the
 * setters here. A split reading is formatted into local texts first and then spread over the
 * labels in separate steps.
 */
#include "views/ReadingPanel.h"

#include <QLocale>

#include "ModuleAutoDigit.h"

namespace reading {
namespace {

const char* const kFore = "OleForeColor";
const char* const kBack = "OleBackColor";

}  // namespace

// A widget that was never given a colour has no such property, and the invalid variant reads as 0,
// the same value as kBlack.
ui::OleColor ForeColor(const QWidget* widget) {
    return widget->property(kFore).toUInt();
}

void SetForeColor(QWidget* widget, ui::OleColor color) {
    widget->setProperty(kFore, color);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ui::ToQColor(color));
    palette.setColor(QPalette::Text, ui::ToQColor(color));
    widget->setPalette(palette);
}

ui::OleColor BackColor(const QWidget* widget) {
    return widget->property(kBack).toUInt();
}

void SetBackColor(QWidget* widget, ui::OleColor color) {
    widget->setProperty(kBack, color);
    // A plain child widget does not fill itself with its Window colour unless this is on.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::ToQColor(color));
    widget->setPalette(palette);
}

void SwitchBackground(QWidget* picture) {
    SetBackColor(picture, BackColor(picture) == kBlack ? kWhite : kBlack);
}

void SwitchLabel(QWidget* label) {
    SetForeColor(label, ForeColor(label) == kDarkBlue ? kGreen : kDarkBlue);
}

void ShowSplitReading(const DigitTable& digits, double value, long unit, const SplitLabels& labels, bool ignoreFailures) {
    QString valueText, unitText;
    int integerDigits = 0;
    // Each step has its own guard, while the texts live outside them. If formatting fails before
    // it writes anything, the later steps still run on empty texts and so clear the labels.
    auto step = [&](const std::function<void()>& action) {
        if (!ignoreFailures) return action();
        try {
            action();
        } catch (...) {
        }
    };
    step([&] { ModuleAutoDigit::FormatPowerValue(digits ? digits() : nullptr, value, unit, valueText, unitText, integerDigits); });
    // The characters before the separator: the formatter's count leaves out a minus sign, so
    // the text is cut where its separator stands (or whole when it has none).
    step([&] {
        // With a point as separator, "-12.34" has it at 3, giving "-12" and "34"; "100" has none,
        // so all three characters go to the integer label and the decimals are emptied.
        const qsizetype separator = valueText.indexOf(QLocale().decimalPoint());
        const qsizetype n = separator < 0 ? valueText.size() : separator;
        labels.integer->setText(valueText.left(n));
        labels.decimals->setText(separator < 0 ? QString() : valueText.mid(n + 1));
    });
    step([&] { labels.unit->setText(unitText); });
    // Asks the label and not the local text, so the point agrees with what is displayed even if
    // the split step was skipped.
    step([&] { labels.point->setVisible(!labels.decimals->text().isEmpty()); });
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect twips, ui::OleColor color) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ui::TwipsToPixels(twips.x()), ui::TwipsToPixels(twips.y()), ui::TwipsToPixels(twips.width()),
                       ui::TwipsToPixels(twips.height()));
    label->setAttribute(Qt::WA_TranslucentBackground);
    SetForeColor(label, color);
    return label;
}

}  // namespace reading
