// Key and value names compare case-insensitively and keep the case they were given.
#pragma once

#include <string>
#include <string_view>

// Parts of the library only: not exported from it.
#pragma GCC visibility push(hidden)

namespace reg::detail {

// The form a name is compared and sorted by: each character in its Unicode upper case (ASCII
// and every other letter the C.UTF-8 locale knows); bytes that are not UTF-8 stay themselves.
std::string Fold(std::string_view name);

}  // namespace reg::detail

#pragma GCC visibility pop
