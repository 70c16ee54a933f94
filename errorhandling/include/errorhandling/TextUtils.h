// Text utilities.
#pragma once

#include <cstdarg>
#include <string>

#include "com/bstr.h"

namespace QuorvelError {

// printf-style formatting into `target`, which receives exactly the formatted text: each
// conversion is sized as it is formatted, so nothing is ever cut or overrun. Numbers are
// written in the "C" conventions (a full stop as decimal separator) whatever locale the host
// program has set, and each %e, %E, %g and %G conversion that has an exponent writes it with a
// sign and at least three digits ("%.10e" of 0.001 is "1.0000000000e-003"; a width counts the
// widened exponent). Nothing else is changed: the literal text of the format and the text of
// %s arguments are copied as they are. Formats are always literals of our own code; positional
// arguments ("%1$d") are not supported and %n stores nothing. A format that cannot be
// formatted (a malformed conversion, an invalid wide character) leaves `target` empty.
void FormatString(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatStringV(std::string& target, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// A text property's get: a new BSTR holding the stored text after a round trip through the
// system's ANSI code page (a character the code page cannot hold comes back as its default
// character); a null stored text gives a null BSTR. E_POINTER for a null out-parameter.
HRESULT GetAnsiText(const com::Bstr& stored, BSTR* out);

}  // namespace QuorvelError
