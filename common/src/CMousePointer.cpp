/*
 * Shows the hourglass while an object lives, then restores the pointer found at construction, so
 * nested objects must end in reverse order.
 */
#include "common/CMousePointer.h"

#include "ui/screen_pointer.h"

CMousePointer::CMousePointer() : m_original(ui::ScreenMousePointer()) {
    ui::SetScreenMousePointer(ui::kPointerHourglass);
}

CMousePointer::~CMousePointer() { ui::SetScreenMousePointer(m_original); }

int CMousePointer::MousePointer() const { return ui::ScreenMousePointer(); }

void CMousePointer::SetMousePointer(int pointer) { ui::SetScreenMousePointer(pointer); }
