// The trace sink of the library and the trace records of failures.
//
// The sink is off: no line is formatted or written and no argument of a line is evaluated.
// The environment variable OLTS_ERROR_TRACE (read once when the library loads; any value other
// than "" and "0") sends the lines to the standard error stream instead, for debugging.
// The records themselves are always built.
#pragma once

#include <exception>
#include <string>

#include "com/types.h"

namespace QuorvelError {

bool TraceEnabled() noexcept;
void TracePrintf(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
// Re-reads the switch (the load step calls it; tests may too).
void ReadTraceSwitch() noexcept;

#define XTRACE(...)                                                 \
    do {                                                            \
        if (::QuorvelError::TraceEnabled()) ::QuorvelError::TracePrintf(__VA_ARGS__); \
    } while (0)

// What one failure looked like: the exception, the failed expression, where, and on which
// computer, process and thread.
class CExceptionTrace {
public:
    CExceptionTrace(const std::exception* exception, std::string comment, std::string file, int line,
                    DWORD code);
    virtual ~CExceptionTrace() = default;
    CExceptionTrace(const CExceptionTrace&) = delete;
    CExceptionTrace& operator=(const CExceptionTrace&) = delete;

    // Writes the record through the trace sink (nothing while it is off).
    virtual void Dump() const = 0;

    const std::string& Comment() const { return m_comment; }
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    const std::string& Computer() const { return m_computer; }
    DWORD ProcessId() const { return m_processId; }
    DWORD ThreadId() const { return m_threadId; }
    DWORD Code() const { return m_code; }

protected:
    void DumpLines(const char* title, const DWORD* classCode, bool withMessage) const;

    const std::exception* m_exception;
    std::string m_comment;
    std::string m_text2;
    std::string m_text3;
    std::string m_file;
    int m_line;
    std::string m_computer;
    DWORD m_processId;
    DWORD m_threadId;
    DWORD m_code;
};

class CBaseExceptionTrace final : public CExceptionTrace {
public:
    using CExceptionTrace::CExceptionTrace;
    void Dump() const override;
};

class CDBCExceptionTrace final : public CExceptionTrace {
public:
    using CExceptionTrace::CExceptionTrace;
    void Dump() const override;
};

class CForeignExceptionTrace final : public CExceptionTrace {
public:
    CForeignExceptionTrace(const std::exception* foreign, DWORD classCode, std::string comment, std::string file,
                           int line)
        : CExceptionTrace(foreign, std::move(comment), std::move(file), line, classCode) {}
    void Dump() const override;
};

// Builds the record that fits the exception (framework, design-by-contract or foreign), dumps
// it and discards it. Never throws.
void TraceFailure(const std::exception& e, const char* comment, const char* file, int line, DWORD code) noexcept;

}  // namespace QuorvelError
