// The QuorvelRegistryFileFormat server module: one class, QuorvelRegistryFileFormat.
#include "QuorvelRegistryFileFormat.h"
#include "com/module.h"

namespace {
// Ties the class id and both ProgIDs to the implementing C++ class; a further class would need its
// own entry here to reach the module macro below.
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<registryfile::CQuorvelRegistryFileFormat>(
        CLSID_QuorvelRegistryFileFormat, registryfile::kProgId, registryfile::kVersionedProgId,
        "QuorvelRegistryFileFormat Class"),
};
}  // namespace

// The members of IRegistryFile reachable by name; the reserved slots have none.
const com::DispatchTable& DispatchTableFor(IRegistryFile*) {
    // Built once, on the first call, and shared by later ones, so the returned reference outlives
    // the call. The numbers run from 1 to 12 without counting reserved slots: Clear is 11 although
    // it is declared between ReservedSlot22 and ReservedSlot24. MethodRet marks the four Read
    // methods, whose last parameter receives the result; InfoComponentGet has three output
    // parameters and uses plain Method.
    static const com::DispatchTable t{
        com::Method<&IRegistryFile::LoadFile>(u"LoadFile", 1),
        com::Method<&IRegistryFile::SaveFile>(u"SaveFile", 2),
        com::MethodRet<&IRegistryFile::ReadLong>(u"ReadLong", 3),
        com::Method<&IRegistryFile::WriteLong>(u"WriteLong", 4),
        com::MethodRet<&IRegistryFile::ReadDouble>(u"ReadDouble", 5),
        com::Method<&IRegistryFile::WriteDouble>(u"WriteDouble", 6),
        com::MethodRet<&IRegistryFile::ReadBSTR>(u"ReadBSTR", 7),
        com::Method<&IRegistryFile::WriteBSTR>(u"WriteBSTR", 8),
        com::MethodRet<&IRegistryFile::ReadBytes>(u"ReadBytes", 9),
        com::Method<&IRegistryFile::WriteBytes>(u"WriteBytes", 10),
        com::Method<&IRegistryFile::Clear>(u"Clear", 11),
        com::Method<&IRegistryFile::InfoComponentGet>(u"InfoComponentGet", 12),
    };
    return t;
}

COM_SERVER_MODULE(kClasses, LIBID_QuorvelRegistryFileFormatLib, "QuorvelRegistryFileFormatLib", "1.0")
