// The member table of IMetrand's late binding.
#include "com/dispatch.h"
#include "unitconverter/metrand.h"

// The pointer only selects the overload and is never read, as DispatchImpl passes null; the static
// table is built once, on the first call.
const com::DispatchTable& DispatchTableFor(IMetrand*) {
    static const com::DispatchTable t{
        com::MethodRet<&IMetrand::Convert>(u"Convert", 1),
        com::MethodRet<&IMetrand::UnitFromName>(u"UnitFromName", 2),
        com::MethodRet<&IMetrand::NameFromUnit>(u"NameFromUnit", 3),
        com::MethodRet<&IMetrand::ConvertToBestUnit>(u"ConvertToBestUnit", 4),
    };
    return t;
}
