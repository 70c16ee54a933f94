// The module of the conversion server: its eight classes, in the order of registration,
// unregistration and class lookup.
#include "Classes.h"
#include "com/module.h"
#include "formatworks/formatworks.h"

namespace {

// Builds an entry from one bare name: Reader7716 yields CLSID_Reader7716, the text "Reader7716
// Class" and the factory formatworks::CreateReader7716. The ".1" is joined to progId as adjacent
// literals, so progId must be a string literal, not a variable.
#define FORMATWORKS_CLASS(name, progId)                                                            \
    com::ClassEntry {                                                                              \
        &CLSID_##name, progId, progId ".1", #name " Class", "Free", &formatworks::Create##name     \
    }

// EditorXml's program identifier lacks the "Quorvel.FormatworksLib." prefix of the others; clients
// look these texts up as written.
const com::ClassEntry kClasses[] = {
    FORMATWORKS_CLASS(Reader7716, "Quorvel.FormatworksLib.Reader7716"),
    FORMATWORKS_CLASS(Reader7740, "Quorvel.FormatworksLib.Reader7740"),
    FORMATWORKS_CLASS(Vuraza640, "Quorvel.FormatworksLib.Vuraza640"),
    FORMATWORKS_CLASS(Editor7740, "Quorvel.FormatworksLib.Editor7740"),
    FORMATWORKS_CLASS(EditorClipboard, "Quorvel.FormatworksLib.EditorClipboard"),
    FORMATWORKS_CLASS(EditorAscii, "Quorvel.FormatworksLib.EditorAscii"),
    FORMATWORKS_CLASS(Editor7716, "Quorvel.FormatworksLib.Editor7716"),
    FORMATWORKS_CLASS(EditorXml, "Formatworks.EditorXml"),
};

}  // namespace

COM_SERVER_MODULE(kClasses, LIBID_FormatworksLib, "FormatworksLib", "1.0")
