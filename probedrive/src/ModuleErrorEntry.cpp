// The module's error entries, apart from the callback object that reads them, so that the
// readers of the module's bytes link alone (their fuzz target).
#include "ModuleEventSink.h"
#include "errorhandling/TextUtils.h"
#include "probedrive_commands/FieldCodec.h"

namespace probedrive {

ModuleErrorEntry DecodeErrorEntry(ByteSpan payload) {
    ModuleErrorEntry e;
    std::uint32_t cursor = 0;
    ReadByte(payload, cursor, e.severity);
    ReadWord(payload, cursor, e.instrumentList);
    ReadWord(payload, cursor, e.standardCode);
    ReadWord(payload, cursor, e.ddeCode);
    ReadString(payload, cursor, e.message);
    ReadString(payload, cursor, e.fileName);
    ReadWord(payload, cursor, e.lineNumber);
    return e;
}

std::string FormatErrorEntry(const ModuleErrorEntry& e) {
    std::string text;
    QuorvelError::FormatString(text,
                               "errorMessage %s  Severity %x Instrument List %x code standard %x code dde %x  "
                               "fileName %s lineNumber %d ",
                               e.message.c_str(), static_cast<unsigned>(e.severity),
                               static_cast<unsigned>(e.instrumentList),
                               static_cast<unsigned>(static_cast<std::int32_t>(static_cast<std::int16_t>(e.standardCode))),
                               static_cast<unsigned>(e.ddeCode), e.fileName.c_str(), static_cast<int>(e.lineNumber));
    return text;
}

}  // namespace probedrive
