// Fuzz target of the translator's file parsers: any bytes, as a language file and as a
// dictionary; a dictionary that is accepted is also looked up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TranslationFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    translator::LanguageList languages;
    translator::ParseLanguageFile(bytes, languages, error);
    translator::Dictionary dictionary;
    if (translator::ParseDictionary(bytes, dictionary, error)) {
        dictionary.Find("frmAbout", "lblAbout", "About", 1036);
        dictionary.Find("", "", "Error - ", 1036);
    }
    return 0;
}
