// CLog: Lossdesk's log. Error, warning and message entries go to the central event log
// (outside/eventlog, created by class identifier) as framed groups of lines; with UseTrace set
// (nothing sets it) every entry, and trace entries, also go to the debugger output, which here
// is standard error. Every entry names the program (its file name without extension) and, as
// its source, the class and routine that wrote it ("CAppContext::InitializeApplication").
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "com/ptr.h"

struct IEventLog;
class CError;

class CLog {
public:
    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    bool DisableQuorvelLog = false;
    bool UseTrace = false;

    // Records the failure being handled (see CError) with `source` as its routine and
    // `description` as the routine's description, and writes it as an error entry.
    void LogError2(const QString& source, const QVariant& description = QVariant());
    void LogError(const CError& record);
    void LogWarning(const QString& text, const QString& source = QString());
    void LogInfo(const QString& text, const QString& source = QString());

    // The program carries no string resources: every identifier is unknown (AppError 326).
    QString GetMessageText(std::int32_t id, const QVariantList& args = {});
    // The text with its "%s" placeholders replaced by the arguments in order (one argument that
    // is itself a list gives the values); placeholders without a value stay.
    static QString FormatText(const QString& text, const QVariantList& args = {});
    // A trace entry, only with UseTrace set: a text, or a message identifier and its arguments.
    void Trace(const QVariant& textOrId, const QVariantList& args = {});

    // The program's name as entries carry it.
    QString ProgramName() const { return m_program; }

    // Where the debugger output goes (standard error unless a test says otherwise).
    static void SetDebugOutput(std::function<void(const QString&)> output);

private:
    enum class Kind { Error, Warning, Message };
    // Sends the lines of one entry; false when one is refused (the rest is skipped).
    bool Send(Kind kind, const QStringList& lines, QString& failure);
    void Debug(const QString& text);
    void Fallback(const QString& failure);

    com::ComPtr<IEventLog> m_log;
    QString m_program;
    long m_instance;
};
