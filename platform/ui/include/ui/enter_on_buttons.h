// Enter on a focused command button presses it, as on any desktop: Return or the keypad's Enter
// clicks the push button or tool button that has the keyboard focus (Space already does). In a
// dialog with a default button the focused button is the one pressed, not the default one.
// Held down, the key presses once. Each program installs it once, for all its windows.
#pragma once

namespace ui {

// Installs the application-wide filter (again: nothing more). Needs the QApplication.
void InstallEnterOnButtons();

}  // namespace ui
