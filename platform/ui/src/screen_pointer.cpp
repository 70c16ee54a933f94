/*
 * Keeps one pointer code for the whole program and shows it through Qt's stack of override
 * cursors. The globals g_pointer and g_overriding carry the state between calls: the second tells
 * whether an entry pushed here is still on the stack, so that it is popped once and no foreign
 * entry is taken.
 */
#include "ui/screen_pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {
namespace {

int g_pointer = kPointerDefault;
bool g_overriding = false;

Qt::CursorShape ShapeOf(int code) {
    switch (code) {
        case 2: return Qt::CrossCursor;
        case 3: return Qt::IBeamCursor;
        case 11: return Qt::WaitCursor;
        case 12: return Qt::ForbiddenCursor;
        case 13: return Qt::BusyCursor;
        case 15: return Qt::SizeAllCursor;
        default: return Qt::ArrowCursor;
    }
}

}  // namespace

int ScreenMousePointer() { return g_pointer; }

void SetScreenMousePointer(int code) {
    g_pointer = code;
    // One override of our own at most: changed in place, removed for the default pointer.
    const bool wanted = code != kPointerDefault && code != 99;
    // Without a GUI application the code is still remembered, but no cursor is touched.
    if (!qGuiApp) return;
    if (wanted && g_overriding) QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(code)));
    else if (wanted) QGuiApplication::setOverrideCursor(QCursor(ShapeOf(code)));
    else if (g_overriding) QGuiApplication::restoreOverrideCursor();
    g_overriding = wanted;
}

}  // namespace ui
