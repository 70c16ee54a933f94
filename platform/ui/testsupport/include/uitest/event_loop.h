// Running the application's event loop from a test as a program's main does, to see whether the
// program would end.
#pragma once

#include <QApplication>
#include <QTimer>

namespace uitest {

// Runs QApplication::exec() and gives its status: 0 when the loop ended by itself (its last
// window closed), 1 when it was still running after `deadlineMs` and was ended so that the test
// goes on.
inline int ExecUntilItEnds(int deadlineMs = 20000) {
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(deadlineMs);
    return QApplication::exec();
}

}  // namespace uitest
