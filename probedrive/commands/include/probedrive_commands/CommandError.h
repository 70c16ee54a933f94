// The failure a command builder raises by itself, apart from the link's own failures.
//
// It is a com::ComError, so any method frame that maps com::ComError to its HRESULT already
// returns the right code. The driver's own frame catches it before com::ComError to post the
// description as the error information's text:
//
//   hr                    raised when                                   description
//   kModuleErrorHResult   a reply ends before the fields it must hold   names the command and its code
//   E_INVALIDARG          a command would not fit in its 1000-byte      names the command and its code
//                         frame, or a list argument holds more than
//                         65535 bytes; nothing was sent
//
// The description is our own text; the module's bytes never become part of it.
#pragma once

#include <cstddef>

#include "com/ptr.h"
#include "com/types.h"

namespace probedrive {

// The driver's module-error code.
inline constexpr HRESULT kModuleErrorHResult = MakeHResult(0xC5103000);

class CommandError : public com::ComError {
public:
    // The text is copied (and cut at 255 characters, far more than any of ours needs).
    CommandError(HRESULT hr, const char* description) noexcept;

    const char* Description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_description; }

private:
    // A fixed buffer keeps the exception free of the heap and its copies noexcept.
    char m_description[256];
};

}  // namespace probedrive
