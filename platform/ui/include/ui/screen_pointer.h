// The screen's mouse pointer, one for the whole program, by the pointer codes of the programs'
// toolkit: 0 default, 1 arrow, 2 cross, 3 I-beam, 11 hourglass, 12 no drop, 13 arrow and
// hourglass, 15 size all, 99 the control's own (shown as the default). Setting a code shows it
// over every window of the program at once; 0 gives each window its own pointer back.
#pragma once

namespace ui {

inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;

int ScreenMousePointer();
void SetScreenMousePointer(int code);

}  // namespace ui
