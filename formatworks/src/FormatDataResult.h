// The unit conversions of the text renderer that need no renderer: each converts one value
// through a unit converter (Metrand) created for that one call, and throws ECOMError with the
// HRESULT of a failed creation or conversion. A zero or negative ratio or power is not a failure:
// its decibel value is -infinity or NaN, which the callers write as they choose.
#pragma once

#include "com/types.h"

namespace formatworks {

class FormatDataResult {
public:
    static double WattRatioToDb(double ratio);   // W/W to dB: 10·log10(r)
    static double DbToWattRatio(double db);      // dB to W/W
    static double DbmToWatt(double dbm);         // dBm to W
    static double WattToDbm(double watts);       // W to dBm: 10·log10(P / 1 mW)
};

// `value` from unit `from` to unit `to` (Metrand::EUnits codes) through a converter created for
// this call and released after it.
double ConvertUnits(double value, LONG from, LONG to);

}  // namespace formatworks
