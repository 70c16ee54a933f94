// Whether a window can be answered: the window and every button it shows lie within the
// available area of its screen.
//
//   EXPECT_EQ(uitest::OffTheScreen(box), "");
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <string>

namespace uitest {

// Empty when the window and its visible buttons are on its screen; else what is not, and where.
inline std::string OffTheScreen(QWidget* window) {
    const QRect screen = window->screen()->availableGeometry();
    std::string why;
    if (!screen.contains(window->frameGeometry()))
        why += "the window " + std::to_string(window->frameGeometry().width()) + " px wide at x=" +
               std::to_string(window->frameGeometry().x()) + "; ";
    bool anyButton = false;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        anyButton = true;
        const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!screen.contains(global))
            why += b->text().toStdString() + " at x=" + std::to_string(global.x()) + ".." +
                   std::to_string(global.right()) + "; ";
    }
    if (!anyButton) why += "no button shown; ";
    if (!why.empty()) why += "the screen " + std::to_string(screen.width()) + " px wide";
    return why;
}

}  // namespace uitest
