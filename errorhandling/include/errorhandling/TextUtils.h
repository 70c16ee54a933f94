// Text utilities.
#pragma once

#include <cstdarg>
#include <string>

namespace QuorvelError {

// printf-style formatting into `target`, which receives exactly the formatted text: the
// buffer is sized by a first formatting pass, so nothing is ever cut or overrun. Numbers are
// written in the "C" conventions (a full stop as decimal separator) whatever locale the host
// program has set. Formats are always literals of our own code. A format that cannot be
// formatted (an invalid wide character) leaves `target` empty.
void FormatString(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatStringV(std::string& target, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace QuorvelError
