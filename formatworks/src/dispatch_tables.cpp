// The dispatch tables of the Formatworks interfaces: the members that late-bound callers reach
// by name, with the dispatch identifiers of the type library.
#include "com/dispatch.h"
#include "formatworks/formatworks.h"

namespace {
// Shared by the interfaces that add nothing to reach by name. The empty list is written with its
// full type, so the table is built from a list of zero members; bare braces would pick a default
// constructor if the class has one.
const com::DispatchTable& NoMembers() {
    static const com::DispatchTable t(std::initializer_list<com::DispMember>{});
    return t;
}
}  // namespace

// The parameter is unnamed: its type alone selects the overload, so the pointer's value plays no
// part. The table is built on the first call and the same object is returned afterwards. FileName
// has two entries under one identifier, one to read and one to write; EditSection and Directory
// can be written but not read.
const com::DispatchTable& DispatchTableFor(IEditor*) {
    static const com::DispatchTable t{
        com::Get<&IEditor::get_FileName>(u"FileName", 0x65),
        com::Put<&IEditor::put_FileName>(u"FileName", 0x65),
        com::Put<&IEditor::put_EditSection>(u"EditSection", 0x66),
        com::Put<&IEditor::put_Directory>(u"Directory", 0x67),
        com::Method<&IEditor::Edit>(u"Edit", 0x96),
    };
    return t;
}

// The identifiers stand in decimal here: 101 is the 0x65 of IEditor's FileName, but 102 is Editor
// here and EditSection (0x66) there, so an identifier has a meaning only together with its
// interface.
const com::DispatchTable& DispatchTableFor(IReader*) {
    static const com::DispatchTable t{
        com::Get<&IReader::get_FileName>(u"FileName", 101),
        com::Put<&IReader::put_FileName>(u"FileName", 101),
        com::Put<&IReader::put_Editor>(u"Editor", 102),
        com::Put<&IReader::put_DataCable>(u"DataCable", 103),
        com::Method<&IReader::Convert>(u"Convert", 150),
        com::Method<&IReader::Read>(u"Read", 151),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IReader7716*) { return NoMembers(); }
const com::DispatchTable& DispatchTableFor(IReader7740*) { return NoMembers(); }

const com::DispatchTable& DispatchTableFor(IVuraza640*) {
    static const com::DispatchTable t{
        com::Method<&IVuraza640::Connect>(u"Connect", 1),
        com::Method<&IVuraza640::ReadInfo>(u"ReadInfo", 2),
        com::Method<&IVuraza640::ReadCableInfo>(u"ReadCableInfo", 3),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IEditor7740*) {
    static const com::DispatchTable t{
        com::Get<&IEditor7740::get_ExportJob>(u"ExportJob", 1),
        com::Put<&IEditor7740::put_ExportJob>(u"ExportJob", 1),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IEditorClipboard*) { return NoMembers(); }

const com::DispatchTable& DispatchTableFor(IEditorAscii*) {
    static const com::DispatchTable t{
        com::Put<&IEditorAscii::put_Separator>(u"Separator", 1),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IUnitUse*) {
    static const com::DispatchTable t{
        com::Put<&IUnitUse::put_PowerUnit>(u"PowerUnit", 1),
        com::Put<&IUnitUse::put_LengthUnit>(u"LengthUnit", 2),
    };
    return t;
}

// Late-bound callers pass the name as text, so the spelling "DictionnaryLocation" is part of the
// interface and must stay as it is.
const com::DispatchTable& DispatchTableFor(ILanguage*) {
    static const com::DispatchTable t{
        com::Put<&ILanguage::put_LanguageId>(u"LanguageId", 1),
        com::Put<&ILanguage::put_DictionnaryLocation>(u"DictionnaryLocation", 2),
        com::Put<&ILanguage::put_LanguageStringId>(u"LanguageStringId", 3),
        com::Get<&ILanguage::get_LanguageStringId>(u"LanguageStringId", 3),
    };
    return t;
}

const com::DispatchTable& DispatchTableFor(IEditor7716*) { return NoMembers(); }

const com::DispatchTable& DispatchTableFor(IEditorXml*) {
// One row makes two entries, a read and a write under the same identifier: XML_PROPERTY(Logo, 13)
// gives get_Logo and put_Logo, both named u"Logo". A property therefore needs both accessors to be
// listed this way.
#define XML_PROPERTY(name, id) \
    com::Get<&IEditorXml::get_##name>(u## #name, id), com::Put<&IEditorXml::put_##name>(u## #name, id)
    static const com::DispatchTable t{
        XML_PROPERTY(JobInformation, 1),
        XML_PROPERTY(CableInformation, 2),
        XML_PROPERTY(Thresholds, 3),
        XML_PROPERTY(FiberInformation, 4),
        XML_PROPERTY(OrlResults, 5),
        XML_PROPERTY(BisweepResults, 6),
        XML_PROPERTY(LossResults, 7),
        XML_PROPERTY(PowerResults, 8),
        XML_PROPERTY(ReportName, 9),
        XML_PROPERTY(LogoRelativePathAndFileName, 10),
        XML_PROPERTY(LegalCopyright, 11),
        XML_PROPERTY(SystemInformation, 12),
        XML_PROPERTY(Logo, 13),
        XML_PROPERTY(StyleSheetRelativePathAndFileName, 14),
        XML_PROPERTY(FiberComment, 15),
        XML_PROPERTY(Reference, 16),
    };
#undef XML_PROPERTY
    return t;
}
