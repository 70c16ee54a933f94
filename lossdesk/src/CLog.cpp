/*
 * Builds framed, multi-line entries and sends them line by line to the central event log, then
 * repeats each as one block on the debugger output when UseTrace is set. If the central log cannot
 * be set up, the constructor turns that half off and the rest carries on. A failed send ends the
 * entry: the reason goes to the fallback trace and the normal trace block is skipped. Standard
 * exceptions raised while an error, warning or message is being written stop here, so logging from
 * a catch block does not replace the failure being reported with one of those.
 */
#include "CLog.h"

#include <unistd.h>

#include <cstdio>

#include "AppError.h"
#include "CError.h"
#include "com/bstr.h"
#include "com/runtime.h"
#include "eventlog/eventlog.h"
#include "system/program.h"

namespace {

const QString kErrorOpen = QStringLiteral("==[ ERROR ! ]==============================");
const QString kErrorClose = QStringLiteral("===========================================");
const QString kWarningOpen = QStringLiteral("--[ WARNING! ]-----------------------------");
const QString kWarningClose = QStringLiteral("-------------------------------------------");
const QString kMessageOpen = QStringLiteral("- [ MESSAGE ] - - - - - - - - - - - - - - -");
const QString kMessageClose = QStringLiteral("- - - - - - - - - - - - - - - - - - - - - -");
const QString kCrLf = QStringLiteral("\r\n");

// One output function shared by every CLog in the process. As a function-local static it is built
// on first use, so a log made during static initialisation already finds it.
std::function<void(const QString&)>& DebugOutput() {
    static std::function<void(const QString&)> output = [](const QString& text) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
    };
    return output;
}

com::Bstr B(const QString& s) {
    return com::Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
}

}  // namespace

void CLog::SetDebugOutput(std::function<void(const QString&)> output) { DebugOutput() = std::move(output); }

CLog::CLog() : m_program(QString::fromStdString(sys::ProgramBaseName())), m_instance(static_cast<long>(::getpid())) {
    // Without the central event log the log goes on with the debugger output alone.
    com::ComPtr<ICentralizedEventLog> central;
    // The checks run in order and stop at the first failure: create the object, ask it for the
    // centralised interface, switch that on. An object that was created but fails a later step is
    // released too, so m_log is set only when all three succeeded.
    if (FAILED(com::CreateInstance(CLSID_EventLog, &m_log)) || FAILED(m_log.As(central)) ||
        FAILED(central->put_UseCentralizedLog(VARIANT_TRUE))) {
        m_log = nullptr;
        DisableQuorvelLog = true;
    }
}

CLog::~CLog() = default;

void CLog::Debug(const QString& text) { DebugOutput()(text); }

// Reports why an entry could not be written. It uses only the debugger output, never Send, so a
// failing event log cannot lead back into itself; with UseTrace off the reason is dropped.
void CLog::Fallback(const QString& failure) {
    if (UseTrace) Debug(QStringLiteral("[") + m_program + QStringLiteral("] TRACE") + kCrLf + QStringLiteral("  ") + failure + kCrLf);
}

bool CLog::Send(Kind kind, const QStringList& lines, QString& failure) {
    if (!m_log) {
        failure = QStringLiteral("The central event log is not available.");
        return false;
    }
    // Each line is a separate call to the log. If the third is refused, the first two are already
    // written and stay there without their closing frame.
    for (const QString& line : lines) {
        const com::Bstr text = B(line);
        const HRESULT hr = kind == Kind::Error     ? m_log->LogError(m_instance, text)
                           : kind == Kind::Warning ? m_log->LogWarning(m_instance, text)
                                                   : m_log->LogMessage(m_instance, text);
        if (FAILED(hr)) {
            failure = QString::fromStdString(com::SystemMessageText(hr));
            return false;
        }
    }
    return true;
}

// Call this inside the catch block: the CError made here picks up the exception being handled.
// Elsewhere the entry has number 0 and no description.
void CLog::LogError2(const QString& source, const QVariant& description) {
    CError record;
    record.Routine = source;
    record.RoutineDesc = description.toString();
    LogError(record);
}

void CLog::LogError(const CError& r) {
    QString failure;
    try {
        if (!DisableQuorvelLog) {
            QStringList lines{kErrorOpen};
            // For program P, routine R and source S this line reads "  {P:R[Err Source:S]}";
            // without a routine the ":R" part is left out.
            lines << QStringLiteral("  {") + m_program + (r.Routine.isEmpty() ? QString() : QStringLiteral(":") + r.Routine) +
                         QStringLiteral("[Err Source:") + r.Source + QStringLiteral("]}");
            // Number 0 means no error code was recorded, so its line is left out.
            if (r.Number != 0) lines << QStringLiteral("  ") + QString::number(r.Number);
            lines << QStringLiteral("  ") + r.Description;
            if (!r.RoutineDesc.isEmpty()) lines << QStringLiteral("  {") + r.RoutineDesc + QStringLiteral("}");
            lines << kErrorClose;
            // Returning here also skips the trace block below, so a refused entry leaves only the
            // fallback text.
            if (!Send(Kind::Error, lines, failure)) return Fallback(failure);
        }
        if (UseTrace)
            Debug(QStringLiteral("[") + m_program +
                  (r.Routine.isEmpty() ? QStringLiteral("]") : QStringLiteral(":") + r.Routine + QStringLiteral("]")) +
                  QStringLiteral("[Err Source:") + r.Source + QStringLiteral("]") + kCrLf + QStringLiteral(" ERROR:") +
                  kCrLf + QStringLiteral("  N:") + QString::number(r.Number) + kCrLf + QStringLiteral("  D:") +
                  r.Description + kCrLf +
                  (r.RoutineDesc.isEmpty() ? QString() : QStringLiteral(" RD:") + r.RoutineDesc) + kCrLf);
    } catch (const std::exception& e) {
        Fallback(QString::fromUtf8(e.what()));
    }
}

void CLog::LogWarning(const QString& text, const QString& source) {
    QString failure;
    try {
        const QString origin = source.isEmpty() ? QStringLiteral("  {") + m_program + QStringLiteral("}")
                                                : QStringLiteral("  {") + m_program + QStringLiteral(":") + source + QStringLiteral("}");
        // With the central log disabled, Send is not called at all and the entry goes straight to
        // the trace step.
        if (!DisableQuorvelLog && !Send(Kind::Warning, {kWarningOpen, origin, QStringLiteral("  ") + text, kWarningClose}, failure))
            return Fallback(failure);
        if (UseTrace)
            Debug(QStringLiteral("[") + m_program + (source.isEmpty() ? QStringLiteral("]") : QStringLiteral(":") + source + QStringLiteral("]")) +
                  kCrLf + QStringLiteral(" WARNING: ") + text + kCrLf);
    } catch (const std::exception& e) {
        Fallback(QString::fromUtf8(e.what()));
    }
}

void CLog::LogInfo(const QString& text, const QString& source) {
    QString failure;
    try {
        const QString origin = source.isEmpty() ? QStringLiteral("  {") + m_program + QStringLiteral("}")
                                                : QStringLiteral("  {") + m_program + QStringLiteral(":") + source + QStringLiteral("}");
        if (!DisableQuorvelLog && !Send(Kind::Message, {kMessageOpen, origin, QStringLiteral("  ") + text, kMessageClose}, failure))
            return Fallback(failure);
        if (UseTrace)
            Debug(QStringLiteral("[") + m_program + (source.isEmpty() ? QStringLiteral("]") : QStringLiteral(":") + source + QStringLiteral("]")) +
                  kCrLf + QStringLiteral(" MESSAGE: ") + text + kCrLf);
    } catch (const std::exception& e) {
        Fallback(QString::fromUtf8(e.what()));
    }
}

QString CLog::GetMessageText(std::int32_t id, const QVariantList& args) {
    Q_UNUSED(args);
    // Throws for every identifier, so callers must be ready for an AppError.
    throw AppError(326, QStringLiteral("Resource with identifier '%1' not found").arg(id));
}

QString CLog::FormatText(const QString& text, const QVariantList& args) {
    if (args.isEmpty()) return text;
    // A single argument that is itself a list is unpacked, so a caller can pass on a list it
    // received as one value.
    const QVariantList values =
        args.size() == 1 && args[0].typeId() == QMetaType::QVariantList ? args[0].toList() : args;
    const QStringList pieces = text.split(QStringLiteral("%s"));
    QString result;
    // Value i follows piece i. "a %s b %s" with the one value 5 splits into "a ", " b " and "",
    // and gives "a 5 b %s": the second gap has no value, so its placeholder is put back.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result += pieces[i];
        if (i < values.size()) result += values[i].toString();
        else if (i + 1 < pieces.size()) result += QStringLiteral("%s");
    }
    return result;
}

void CLog::Trace(const QVariant& textOrId, const QVariantList& args) {
    // Leaving first matters for identifiers: looking one up throws, and nothing here catches it,
    // so with tracing off such a call does nothing.
    if (!UseTrace) return;
    const QString text = textOrId.typeId() == QMetaType::QString ? textOrId.toString()
                                                                : GetMessageText(textOrId.toInt(), args);
    Debug(QStringLiteral("[") + m_program + QStringLiteral("] TRACE") + kCrLf + QStringLiteral("  ") + text + kCrLf);
}
