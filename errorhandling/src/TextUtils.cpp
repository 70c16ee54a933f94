#include "errorhandling/TextUtils.h"

#include <locale.h>

#include <cstdio>
#include <utility>

namespace QuorvelError {

namespace {

// The "C" locale, made once; formatting switches the calling thread to it for the call only.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class ThreadLocaleScope {
public:
    ThreadLocaleScope() {
        if (locale_t c = CLocale()) m_previous = ::uselocale(c);
    }
    ~ThreadLocaleScope() {
        if (m_previous) ::uselocale(m_previous);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

}  // namespace

void FormatStringV(std::string& target, const char* format, va_list args) {
    ThreadLocaleScope cLocale;
    va_list sizing;
    va_copy(sizing, args);
    const int needed = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (needed < 0) {
        target.clear();
        return;
    }
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    const int written = std::vsnprintf(text.data(), text.size(), format, args);
    if (written < 0) {
        target.clear();
        return;
    }
    text.resize(static_cast<std::size_t>(written < needed ? written : needed));
    target = std::move(text);
}

void FormatString(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        FormatStringV(target, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

}  // namespace QuorvelError
