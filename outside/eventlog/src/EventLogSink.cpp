#include "EventLogSink.h"

#include <errno.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "system/clock.h"
#include "system/files.h"
#include "system/thread.h"
#include "eventlog/eventlog.h"

namespace quillet {

namespace {

const char* SeverityWord(Severity s) {
    switch (s) {
        case Severity::Error: return "ERROR";
        case Severity::Warning: return "WARNING";
        case Severity::Message: return "MESSAGE";
        case Severity::Event: return "EVENT";
    }
    return "MESSAGE";
}

int SyslogPriority(Severity s) {
    switch (s) {
        case Severity::Error: return LOG_ERR;
        case Severity::Warning: return LOG_WARNING;
        case Severity::Message: return LOG_INFO;
        case Severity::Event: return LOG_NOTICE;
    }
    return LOG_INFO;
}

// "[id] text" or, for an event entry, "[event n, category c] text".
std::string Body(const Entry& e) {
    char head[64];
    if (e.severity == Severity::Event)
        std::snprintf(head, sizeof head, "[event %ld, category %ld] ", static_cast<long>(e.id),
                      static_cast<long>(e.category));
    else
        std::snprintf(head, sizeof head, "[%ld] ", static_cast<long>(e.id));
    return head + EntryText(e);
}

}  // namespace

std::string ConfiguredLogFile() {
    const char* v = std::getenv(kEventLogFileVariable);
    if (!v || v[0] != '/') return {};
    return v;
}

std::string EntryText(const Entry& e) {
    std::string s = e.text;
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return s;
}

std::string FileLine(const Entry& e, std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    if (millis < 0) {
        millis += 1000;
        --secs;
    }
    struct tm tmv {};
    localtime_r(&secs, &tmv);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld", tmv.tm_year + 1900,
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, millis);
    std::string line = stamp;
    line += ' ';
    line += sys::ComputerName();
    line += ' ';
    line += program_invocation_short_name;
    line += '[';
    line += std::to_string(::getpid());
    line += "]: ";
    line += SeverityWord(e.severity);
    line += ' ';
    line += Body(e);
    line += '\n';
    return line;
}

HRESULT Sink::Write(const Entry& e) const {
    if (m_file.empty()) {
        const std::string body = Body(e);
        ::syslog(LOG_USER | SyslogPriority(e.severity), "%s %s", SeverityWord(e.severity), body.c_str());
        return S_OK;
    }
    const std::string line = FileLine(e, sys::Now());
    // One write per line on an append descriptor: lines of several writers never interleave.
    // No link is followed on the way, only a regular file is written (a FIFO never holds the
    // call), and in a shared folder only our own file: the log is never handed to another user.
    int fd = -1;
    if (sys::OpenFileForAppending(m_file, 0600, fd) != 0) return E_FAIL;
    std::size_t done = 0;
    bool ok = true;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok ? S_OK : E_FAIL;
}

}  // namespace quillet
