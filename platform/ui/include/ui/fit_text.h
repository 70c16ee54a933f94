// Messages that name a file fit the screen: a file name has no blank at which a label could wrap
// it, so a long one would make a message box wider than the screen, its buttons out of reach.
//
//   label->setWordWrap(true);
//   label->setText(ui::WrapLongRuns(text, label->fontMetrics(), ui::MessageTextWidth(owner)));
#pragma once

#include <QFontMetrics>
#include <QString>

class QMessageBox;
class QWidget;

namespace ui {

// `text` with each run of characters between blanks or line breaks that is wider than `width`
// pixels in `metrics` broken into lines that are not (at character boundaries, after a "/",
// "\", "_", "-" or "." where one falls in the last third of a line). A label that wraps its
// words then shows a long file name whole, no wider than `width`. Shorter runs are left as
// they are.
QString WrapLongRuns(const QString& text, const QFontMetrics& metrics, int width);

// The widest a message's text may be on the screen that shows `widget` (the primary screen
// without one): half the screen's available width, at least 240 pixels, leaving room for the
// icon, the margins and the buttons.
int MessageTextWidth(const QWidget* widget);

// Wraps the long runs of a message box's text (set before) to MessageTextWidth of the box's
// parent, in the font its text is drawn in.
void FitToScreen(QMessageBox& box);

}  // namespace ui
