/*
 * Writes one trace entry with a single fwrite; the variable is read at each call, and an empty
 * value counts as off.
 */
#include "app/DebugTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/program.h"

namespace modMain {

void DebugTrace(const QString& text) {
    const char* on = std::getenv("OLTS_ERROR_TRACE");
    if (!on || !*on || std::strcmp(on, "0") == 0) return;
    const std::string line = sys::ProgramBaseName() + "\n" + text.toStdString() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace modMain
