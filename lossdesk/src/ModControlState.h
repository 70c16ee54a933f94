// modControlState: keeps the main window's controls in step with the open document: which
// command-bar buttons are enabled, whether the results view's toolbar and fibre boxes are
// usable, and, once, which measurement tabs are shown. It runs whenever the context's modified or
// generated-name flag is written and at the end of the main window's initialisation.
//
// Command bar by document state (offline, once enabled):
//   document                        Open  Save  Close  Print  Setup  Help, About  Exit  Start, User Defined
//   new, unchanged                  on    off   off    off    (1)    on           (2)   off
//   new, changed                    on    on    on     on     (1)    on           (2)   off
//   opened or saved, unchanged      on    off   on     on     (1)    on           (2)   off
//   opened or saved, changed        on    on    on     on     (1)    on           (2)   off
// (1) on with the platform's set-up right, (2) on with its exit right.
// With an instrument address on the command line (not offline) nothing is ever changed.
#pragma once

class frmMain;

namespace modControlState {

bool IsControlStateEnabled(const frmMain& window);
void SetControlStateEnabled(frmMain& window, bool enabled);
void UpdateControlState(frmMain& window);
// Shows the results tab (visible, enabled, selected) and hides and disables the others.
void UpdatePanes(frmMain& window);
void UpdateSaveState(frmMain& window);
void UpdateCloseState(frmMain& window);

}  // namespace modControlState
