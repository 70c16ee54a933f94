#include "ui/ole_color.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {
namespace {

// The system colour indexes the programs use, with the palette colour standing for each.
struct Role {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};
constexpr Role kRoles[] = {
    {0, QPalette::Active, QPalette::Mid},            // scroll bar
    {1, QPalette::Active, QPalette::Window},         // desktop
    {2, QPalette::Active, QPalette::Highlight},      // active caption
    {4, QPalette::Active, QPalette::Window},         // menu
    {5, QPalette::Active, QPalette::Base},           // window background
    {6, QPalette::Active, QPalette::Shadow},         // window frame
    {7, QPalette::Active, QPalette::WindowText},     // menu text
    {8, QPalette::Active, QPalette::Text},           // window text
    {9, QPalette::Active, QPalette::HighlightedText},// caption text
    {13, QPalette::Active, QPalette::Highlight},     // selected item
    {14, QPalette::Active, QPalette::HighlightedText},
    {15, QPalette::Active, QPalette::Button},        // button face
    {16, QPalette::Active, QPalette::Dark},          // button shadow
    {17, QPalette::Disabled, QPalette::Text},        // grey text
    {18, QPalette::Active, QPalette::ButtonText},    // button text
    {20, QPalette::Active, QPalette::Light},         // button highlight
    {21, QPalette::Active, QPalette::Shadow},        // dark shadow
    {22, QPalette::Active, QPalette::Midlight},      // light
    {23, QPalette::Active, QPalette::ToolTipText},
    {24, QPalette::Active, QPalette::ToolTipBase},
};

}  // namespace

QColor ToQColor(OleColor color) {
    if (color & 0x80000000u) {
        const int index = static_cast<int>(color & 0xFF);
        const QPalette palette = QGuiApplication::palette();
        for (const Role& r : kRoles)
            if (r.index == index) return palette.color(r.group, r.role);
        return Qt::black;
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace ui
