// What the three reading panels (Bisweep, ORL, power meter) share: colours kept as 0x00BBGGRR
// values on their labels, lines and backgrounds; the colour switch between the dark scheme
// (green on black) and the light one (dark blue on white); and the split reading of a value
// over an integer label, a decimal point and a decimals label.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

#include <functional>

#include "ui/ole_color.h"

struct IAutoDigit;

namespace reading {

inline constexpr ui::OleColor kBlack = 0x000000;
inline constexpr ui::OleColor kWhite = 0xFFFFFF;
inline constexpr ui::OleColor kGreen = 0x00FF00;
inline constexpr ui::OleColor kDarkGreen = 0x008000;
inline constexpr ui::OleColor kDarkBlue = 0xC00000;
inline constexpr ui::OleColor kLightBlue = 0xFFC0C0;

// The display-digit object the readings format with (the model's).
using DigitTable = std::function<IAutoDigit*()>;

// A label's text colour and a widget's background, kept as values and painted from them.
ui::OleColor ForeColor(const QWidget* widget);
void SetForeColor(QWidget* widget, ui::OleColor color);
ui::OleColor BackColor(const QWidget* widget);
void SetBackColor(QWidget* widget, ui::OleColor color);

// Step 1 of the switch: a black background becomes white, any other black.
void SwitchBackground(QWidget* picture);
// Step 2: a dark blue text becomes green, any other dark blue.
void SwitchLabel(QWidget* label);

struct SplitLabels {
    QLabel* integer;
    QLabel* decimals;
    QLabel* unit;
    QLabel* point;
};
// The value formatted by the display digits in `unit`: the characters before the decimal
// separator, those after it, the unit; the point shown only with decimals. With `ignoreFailures`
// a failing step is skipped and the next one runs; otherwise the failure reaches the caller.
void ShowSplitReading(const DigitTable& digits, double value, long unit, const SplitLabels& labels, bool ignoreFailures);

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect twips, ui::OleColor color);

}  // namespace reading
