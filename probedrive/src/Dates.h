// Dates between the driver's interfaces (OLE DATEs) and the module (the eight SYSTEMTIME words:
// year, month, day of week, day, hour, minute, second, milliseconds).
#pragma once

#include <optional>

#include "com/oleauto.h"

namespace probedrive {

// The DATE of the words a module sent; words that form no date (all zero: a date never set)
// and dates before 30 December 1899 give 0.0, "no date".
DATE DateOfSystemTime(const SYSTEMTIME& words);

// The words of a DATE, the day of the week included; nullopt for a DATE that names no date
// (not finite, or outside the years the conversion takes).
std::optional<SYSTEMTIME> SystemTimeOfDate(DATE date);

}  // namespace probedrive
