// The program's trace: a line for someone following the program's steps. It goes to standard
// error when OLTS_ERROR_TRACE is set (and not "0"), as the servers' failure traces do.
#pragma once

#include <QString>

namespace modMain {

// Writes the program's file name, a line break and `text`.
void DebugTrace(const QString& text);

}  // namespace modMain
