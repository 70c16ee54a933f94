/*
 * Converts between BSTRs and ANSI strings, replaces single characters in narrow text and copies
 * the results model's marker patterns into doubles. The functions share no state.
 */
#include "TextHelpers.h"

#include <cstring>

#include "com/bstr.h"
#include "errorhandling/MethodFrame.h"
#include "system/codepage.h"
#include "tallyworks/tallyworks.h"

namespace formatworks {

std::string ReplaceCharByString(std::string text, std::string character, std::string replacement) {
    std::string result;
    if (character.size() != 1) return result;
    const char c = character[0];
    result.reserve(text.size());
    for (const char byte : text) {
        if (byte == c) {
            result += replacement;
        } else {
            result += byte;
        }
    }
    return result;
}

std::string AnsiFromBstr(BSTR value) {
    // The length comes from the BSTR itself, so an embedded null character does not cut the text
    // short.
    return value ? sys::ToAnsi(std::u16string_view(value, SysStringLen(value))) : std::string();
}

void GiveAnsiAsBstr(const std::string& ansi, BSTR* out) {
    XCHECK_COND(out, E_POINTER);
    *out = com::Bstr(std::u16string_view(sys::FromAnsi(ansi))).Detach();
}

void InvalidValueMarker(double* value) {
    // Copies the 64 bits as they are, with no numeric conversion that could change the pattern.
    std::memcpy(value, &tallyworks::InvalidValueMarker, sizeof *value);
}

void NotMeasuredMarker(double* value) {
    std::memcpy(value, &tallyworks::NotMeasuredMarker, sizeof *value);
}

}  // namespace formatworks
