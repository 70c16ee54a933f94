// Pure helpers of the cable's queries: the split of a fibre name into the prefix and the next
// number, and the distinct ascending list of wavelengths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace tallyworks {

struct NextFiberName {
    std::u16string prefix;
    LONG increment = 1;
};

// The name that follows `id` (not empty): everything from the first "(" is dropped, then the
// trailing blanks; up to three trailing digits are the number, whose successor (1 after 999) is
// the increment; the rest, less one blank before the number, is the prefix.
NextFiberName SplitFiberName(std::u16string_view id);

// Sorts ascending and drops repeats, in a total order that any double may enter: numbers by
// value (0.0 and -0.0 are one value, the first met is kept), then NaNs, told apart by their bits.
void DistinctAscending(std::vector<double>& values);

}  // namespace tallyworks
