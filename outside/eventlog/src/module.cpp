// The QuilletLib server module: one class, EventLog.
#include "EventLog.h"
#include "com/module.h"

namespace {
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<quillet::CEventLog>(CLSID_EventLog, kEventLogProgId, kEventLogVersionedProgId,
                                            "EventLog Class"),
};
}  // namespace

COM_SERVER_MODULE(kClasses, LIBID_QuilletLib, "QuilletLib", "1.0")
