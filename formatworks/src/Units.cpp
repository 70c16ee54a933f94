#include "Units.h"

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks::units {
namespace {

// A converter for one call, made the way an outside component is made: in any context, run,
// then asked for its interface.
com::ComPtr<IMetrand> NewConverter() {
    com::ComPtr<IUnknown> unknown;
    XCHECK_HR(CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()));
    XCHECK_HR(OleRun(unknown.Get()));
    com::ComPtr<IMetrand> converter;
    XCHECK_HR(unknown.As(converter));
    return converter;
}

}  // namespace

double Convert(double value, LONG from, LONG to) {
    double result = 0.0;
    XCHECK_HR(NewConverter()->Convert(value, from, to, &result));
    return result;
}

std::u16string UnitName(LONG unit) {
    com::Bstr name;
    XCHECK_HR(NewConverter()->NameFromUnit(unit, &name));
    return name.ToU16();
}

double WattRatioToDb(double ratio) { return Convert(ratio, kWattRatio, kDb); }
double DbToWattRatio(double db) { return Convert(db, kDb, kWattRatio); }
double DbmToWatt(double dbm) { return Convert(dbm, kDbm, kWatt); }
double WattToDbm(double watts) { return Convert(watts, kWatt, kDbm); }

}  // namespace formatworks::units
