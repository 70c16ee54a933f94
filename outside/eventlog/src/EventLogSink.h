// Where the central event log's lines go: the system log, or a file named by a setting.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "com/types.h"

namespace quillet {

enum class Severity { Error, Warning, Message, Event };

// One line as the event log writes it.
struct Entry {
    Severity severity = Severity::Message;
    LONG id = 0;          // instance identifier, or the event number of an event entry
    LONG category = 0;    // event entries only
    std::string text;     // UTF-8
};

// The file named by OLTS_EVENTLOG_FILE when it holds an absolute path; empty otherwise (the
// system log is used then).
std::string ConfiguredLogFile();

// The text of an entry as one line: control characters (line breaks included) become blanks,
// so one call can never produce more than one line or forge another entry.
std::string EntryText(const Entry& e);

// The full line written to a file (ends with "\n"):
//   2024-05-01T14:03:07.125 host program[pid]: ERROR [id] text
std::string FileLine(const Entry& e, std::chrono::system_clock::time_point when);

class Sink {
public:
    // An empty path means the system log.
    explicit Sink(std::string filePath) : m_file(std::move(filePath)) {}
    // Writes one entry; E_FAIL when the file cannot be opened or written.
    HRESULT Write(const Entry& e) const;
    const std::string& FilePath() const { return m_file; }

private:
    std::string m_file;
};

}  // namespace quillet
