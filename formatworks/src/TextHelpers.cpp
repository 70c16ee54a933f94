#include "TextHelpers.h"

#include <cstring>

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

void InvalidValueMarker(double* value) {
    std::memcpy(value, &tallyworks::InvalidValueMarker, sizeof *value);
}

void NotMeasuredMarker(double* value) {
    std::memcpy(value, &tallyworks::NotMeasuredMarker, sizeof *value);
}

}  // namespace formatworks
