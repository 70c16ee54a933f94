// The Metrand server module: one class, Metrand.
#include "Metrand.h"
#include "com/module.h"

namespace {
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<unitconverter::CMetrand>(CLSID_Metrand, kMetrandProgId, kMetrandVersionedProgId,
                                                 "Metrand Class"),
};
}  // namespace

const com::DispatchTable& DispatchTableFor(IMetrand*) {
    static const com::DispatchTable t{
        com::MethodRet<&IMetrand::Convert>(u"Convert", 1),
        com::MethodRet<&IMetrand::UnitFromName>(u"UnitFromName", 2),
        com::MethodRet<&IMetrand::NameFromUnit>(u"NameFromUnit", 3),
        com::MethodRet<&IMetrand::ConvertToBestUnit>(u"ConvertToBestUnit", 4),
    };
    return t;
}

COM_SERVER_MODULE(kClasses, LIBID_MetrandLib, "MetrandLib", "1.0")
