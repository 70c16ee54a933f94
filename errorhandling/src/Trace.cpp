/*
 * Prints trace lines to standard error and, for each failure passed to TraceFailure, a block
 * describing the exception and where it happened. TraceFailure picks a record type from the kind
 * of exception; the record's Dump hands its title to DumpLines, which prints through TracePrintf.
 * A process-wide switch starts off, so ReadTraceSwitch has to run before any block can appear.
 */
#include "Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "errorhandling/Exceptions.h"

namespace QuorvelError {

namespace {
std::atomic<bool> g_traceOn{false};
}

void ReadTraceSwitch() noexcept {
    const char* v = std::getenv("OLTS_ERROR_TRACE");
    // Unset, "" and "0" mean off. The whole string is compared, so "1", "00" and "off" all switch
    // the trace on.
    g_traceOn.store(v && v[0] != '\0' && std::strcmp(v, "0") != 0);
}

bool TraceEnabled() noexcept { return g_traceOn.load(std::memory_order_relaxed); }

// Does not look at the switch itself: XTRACE and DumpLines test it first, and a direct call prints
// regardless.
void TracePrintf(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Keeps the exception as a bare pointer, so the exception must outlive the record. The thread ID
// is read here, so the record belongs on the failing thread.
CExceptionTrace::CExceptionTrace(const std::exception* exception, std::string comment, std::string file, int line,
                                 DWORD code)
    : m_exception(exception),
      m_comment(std::move(comment)),
      m_file(std::move(file)),
      m_line(line),
      m_computer(GetTheComputerName()),
      m_processId(GetTheProcessId()),
      m_threadId(GetTheThreadId()),
      m_code(code) {}

void CExceptionTrace::DumpLines(const char* title, const DWORD* classCode, bool withMessage) const {
    if (!TraceEnabled()) return;
    TracePrintf("\n===================================================\n");
    TracePrintf(" EXCEPTION LOG (%s):\n", title);
    TracePrintf("===================================================\n");
    TracePrintf("\tError Code = 0x%X\n", static_cast<unsigned>(m_code));
    if (classCode) TracePrintf("\tExceptionClassCode = 0x%X\n", static_cast<unsigned>(*classCode));
    if (withMessage) TracePrintf("\tError Message = '%s'\n", m_exception ? m_exception->what() : "");
    TracePrintf("\tDevelopper's comment = '%s'\n", m_comment.c_str());
    TracePrintf("\tFile = '%s', Line = '%d'\n", m_file.c_str(), m_line);
    TracePrintf("\tComputer = '%s', Process = '0x%X', Thread = '0x%X'\n", m_computer.c_str(),
                static_cast<unsigned>(m_processId), static_cast<unsigned>(m_threadId));
    TracePrintf("===================================================\n\n");
}

void CBaseExceptionTrace::Dump() const { DumpLines("CBaseException-derived", nullptr, true); }
void CDBCExceptionTrace::Dump() const { DumpLines("CDBCException-derived", nullptr, true); }
void CForeignExceptionTrace::Dump() const {
    // The constructor of the foreign record stores the class code in m_code, so both code lines of
    // the block show the same number.
    const DWORD code = m_code;
    DumpLines("Foreign to framework", &code, true);
}

void TraceFailure(const std::exception& e, const char* comment, const char* file, int line, DWORD code) noexcept {
    try {
        std::unique_ptr<CExceptionTrace> record;
        // The foreign record points to this wrapper, so it has to stay alive until Dump has
        // returned.
        std::unique_ptr<CForeignException> foreign;
        if (IsSignaturedException(&e)) {
            record = std::make_unique<CBaseExceptionTrace>(&e, comment, file, line, code);
        } else if (IsDBCException(&e)) {
            record = std::make_unique<CDBCExceptionTrace>(&e, comment, file, line, code);
        } else {
            foreign = std::make_unique<CForeignException>(e);
            record = std::make_unique<CForeignExceptionTrace>(foreign.get(), foreign->GetExceptionClassCode(), comment,
                                                              file, line);
        }
        record->Dump();
    } catch (...) {
        // A trace record that cannot be built changes nothing for the failure it describes.
    }
}

}  // namespace QuorvelError
