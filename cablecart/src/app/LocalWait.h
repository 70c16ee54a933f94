// Long work off the GUI thread, with the window alive: a step that may take seconds (reading a
// cable from the handheld or a file, converting it) runs on a worker thread while the GUI thread
// waits in a local event loop. The loop repaints, moves the progress bar, runs the calls queued
// to the GUI thread's apartment (the reader's events; the runtime's wake hook posts them) and
// lets timers tick, but drops the user's input to the program's windows, except to the controls
// marked with MarkAsStopControl (those that stop the work, and Exit) and to a modal window opened
// meanwhile. The window's close request still arrives; the window's own close rules decide.
//
// The GUI thread must be a single-threaded apartment whose wake hook is installed
// (ui::InstallQtApartmentWake), else an event raised on the worker would wait for ever.
#pragma once

#include <functional>

class QWidget;

namespace localwait {

// Runs `work` on a worker thread (which joins the multithreaded apartment) and returns when it
// has ended; what `work` throws is thrown again here. Waits may nest.
void Run(const std::function<void()>& work);

// Waits `ms` milliseconds the same way (a pause that keeps the window alive).
void Sleep(int ms);

// True while a wait of this thread runs.
bool Waiting();

// The control (and its children) keeps taking input during waits (a control that stops the
// work, or one whose own rules refuse what cannot be done meanwhile).
void MarkAsStopControl(QWidget* control);

}  // namespace localwait
