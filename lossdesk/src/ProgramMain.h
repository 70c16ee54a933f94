// Lossdesk's program around its start (modMain): the GUI thread joins a single-threaded
// apartment, the QApplication is made, the Qt event loop serves the apartment's calls, the
// clipboard is Qt's; the parts of the shell are the program's own (main window, results
// document, threshold sets). At the end the wake hook goes before the application object.
#pragma once

#include <functional>

// Runs the program; gives its exit status. `beforeStart` runs once the application object
// exists, before the context is made (the start-up benchmark watches the first paint there).
int LossdeskMain(int argc, char** argv, const std::function<void()>& beforeStart = {});
