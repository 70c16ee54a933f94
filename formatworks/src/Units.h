// Unit conversions and unit names through the outside unit converter Metrand, shared by every
// writer of Formatworks (the text renderer, the XML report, the legacy reader).
//
// Each conversion and each name creates a new converter for that one call (by class
// identifier, put in the running state, asked for IMetrand) and releases it afterwards: nothing
// is cached. A failing creation, conversion or name raises ECOMError with that HRESULT, which
// ends the caller's section (or Edit) with it. A non-finite result is not a failure: callers
// turn it into their "Invld" or empty text.
#pragma once

#include <string>

#include "com/types.h"
#include "com/unknown.h"
#include "unitconverter/metrand.h"

namespace formatworks::units {

// The unit codes the writers use (Metrand::EUnits).
inline constexpr LONG kMetre = Metrand::EUNITS_m;
inline constexpr LONG kKilometre = Metrand::EUNITS_km;
inline constexpr LONG kFoot = Metrand::EUNITS_ft;
inline constexpr LONG kKilofoot = Metrand::EUNITS_kft;
inline constexpr LONG kMile = Metrand::EUNITS_mi;
inline constexpr LONG kWatt = Metrand::EUNITS_W;
inline constexpr LONG kDbm = Metrand::EUNITS_dBm;
inline constexpr LONG kDb = Metrand::EUNITS_dB;
inline constexpr LONG kWattRatio = Metrand::EUNITS_WattRatio;

// `value` from unit `from` to unit `to`.
double Convert(double value, LONG from, LONG to);
// The converter's display name of a unit.
std::u16string UnitName(LONG unit);

// While one lives on a thread, that thread's conversions and names create their converters
// through the class object taken when it was made, instead of finding the class each time:
// still a new converter for each call. Renderers hold one for their rendering. When the class
// cannot be had, conversions go on finding it (and fail with its HRESULT).
class ConverterScope {
public:
    ConverterScope();
    ~ConverterScope();
    ConverterScope(const ConverterScope&) = delete;
    ConverterScope& operator=(const ConverterScope&) = delete;

private:
    IClassFactory* m_factory = nullptr;
    IClassFactory* m_previous = nullptr;
};

double WattRatioToDb(double ratio);    // WattRatio -> dB
double DbToWattRatio(double db);       // dB -> WattRatio
double DbmToWatt(double dbm);          // dBm -> W
double WattToDbm(double watts);        // W -> dBm

}  // namespace formatworks::units
