/*
 * Hands out unique names from the set of names taken and a suffix counter per base.
 */
#include "FiberNames.h"

#include "errorhandling/TextUtils.h"

namespace formatworks::handheld {

std::string UniqueFiberNames::Take(const std::string& base) {
    if (m_taken.insert(base).second) return base;
    // try_emplace keeps an existing counter; the reference carries each increment into later
    // calls.
    std::int64_t& next = m_nextSuffix.try_emplace(base, 1).first->second;
    std::string suffix;
    for (;; ++next) {
        QuorvelError::FormatString(suffix, " (%lld)", static_cast<long long>(next));
        std::string candidate = base + suffix;
        if (m_taken.insert(candidate).second) {
            ++next;
            return candidate;
        }
    }
}

}  // namespace formatworks::handheld
