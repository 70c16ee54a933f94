// Moving the keyboard focus as a user does: with Tab, from whatever has it in the window.
#pragma once

#include <QTest>
#include <QWidget>

namespace uitest {

// Presses Tab in `target`'s window until `target` has the window's focus; false when at most
// `limit` presses never reach it. (The window's own focus: a modal window just shown may not
// be the active one yet under the offscreen platform.)
inline bool TabTo(QWidget* target, int limit = 80) {
    QWidget* window = target->window();
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = window->focusWidget();
        if (focus == target) return true;
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return window->focusWidget() == target;
}

}  // namespace uitest
