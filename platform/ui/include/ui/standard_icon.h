// A style's standard icons, made once per style and shared: making one reads and decodes every
// size of its picture at once, and the program asks for the same few icons in several places.
#pragma once

#include <QIcon>
#include <QStyle>

namespace ui {

// What style->standardIcon(which) gives (no option, no widget); the first call for a style and
// icon makes it, later calls share it. The icons go with the style.
QIcon StandardIcon(const QStyle* style, QStyle::StandardPixmap which);

}  // namespace ui
