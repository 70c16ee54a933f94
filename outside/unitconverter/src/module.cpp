// The Metrand server module: one class, Metrand.
#include "Metrand.h"
#include "com/module.h"

namespace {
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<unitconverter::CMetrand>(CLSID_Metrand, kMetrandProgId, kMetrandVersionedProgId,
                                                 "Metrand Class"),
};
}  // namespace

COM_SERVER_MODULE(kClasses, LIBID_MetrandLib, "MetrandLib", "1.0")
