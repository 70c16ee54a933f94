// The translator server module: one class, Translator.
#include "Translator.h"
#include "com/module.h"

namespace {
const com::ClassEntry kClasses[] = {
    com::ClassEntry::Of<translator::CTranslatorComponent>(CLSID_Translator, kTranslatorProgId,
                                                          kTranslatorVersionedProgId, "Translator Class"),
};
}  // namespace

COM_SERVER_MODULE(kClasses, LIBID_TranslatorLib, "TranslatorLib", "1.0")
