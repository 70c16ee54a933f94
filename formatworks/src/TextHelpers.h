// Small text and value helpers shared by the readers and the renderers. Numbers become text
// with the error library's FormatString (errorhandling/TextUtils.h).
#pragma once

#include <string>

#include "com/oleauto.h"

namespace formatworks {

// `text` with every occurrence of the one character of `character` replaced by `replacement`
// (an empty replacement removes it); the other characters keep their order. An empty text, or
// a `character` that is not exactly one character long, gives an empty result.
std::string ReplaceCharByString(std::string text, std::string character, std::string replacement);

// The narrow file and folder names of the legacy and text editors, kept in the system's ANSI
// code page: a BSTR stored as such (a character the code page lacks becomes its default
// character, a null BSTR the empty text), and handed back as a new BSTR converted from it
// (ECOMError E_POINTER for a null out pointer).
std::string AnsiFromBstr(BSTR value);
void GiveAnsiAsBstr(const std::string& ansi, BSTR* out);

// Store the results model's marker patterns, bit for bit, into *value: an invalid reading
// (0xFFF8000000000001) and a value not measured (0xFFF8000500000001). Both are NaNs: tell them
// apart by their 64 bits, never by comparing doubles.
void InvalidValueMarker(double* value);
void NotMeasuredMarker(double* value);

}  // namespace formatworks
