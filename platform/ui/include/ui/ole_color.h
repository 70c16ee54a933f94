// Colours and lengths as the programs keep them: colours are 32-bit 0x00BBGGRR values (the high
// bit set marks a palette role, as 0x8000000F is the button face), made a QColor only to paint;
// lengths of a design are in twips, 15 to a pixel.
#pragma once

#include <QColor>

#include <cstdint>

namespace ui {

using OleColor = std::uint32_t;

inline constexpr OleColor kButtonFace = 0x8000000F;
inline constexpr int kTwipsPerPixel = 15;

constexpr OleColor Rgb(int r, int g, int b) {
    return static_cast<OleColor>(r & 0xFF) | (static_cast<OleColor>(g & 0xFF) << 8) |
           (static_cast<OleColor>(b & 0xFF) << 16);
}

// The colour to paint: the RGB value, or for a palette role the application palette's colour of
// that role (0 scroll bar ... 15 button face, 18 button text ...; an unknown role is black).
QColor ToQColor(OleColor color);

// Twips to pixels, rounded to the nearest pixel.
constexpr int TwipsToPixels(double twips) {
    const double px = twips / kTwipsPerPixel;
    return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

}  // namespace ui
