/*
 * Keeps an error's description in the exception's own array, cut to leave room for its 0 byte; a
 * null description becomes empty text.
 */
#include "probedrive_commands/CommandError.h"

#include <algorithm>
#include <cstring>

namespace probedrive {

CommandError::CommandError(HRESULT hr, const char* description) noexcept : com::ComError(hr) {
    const char* text = description ? description : "";
    const std::size_t length = std::min(std::strlen(text), sizeof m_description - 1);
    std::memcpy(m_description, text, length);
    m_description[length] = '\0';
}

}  // namespace probedrive
