#include "FormatDataResult.h"

#include "com/ptr.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"
#include "unitconverter/metrand.h"

namespace formatworks {

double ConvertUnits(double value, LONG from, LONG to) {
    // Made as every client of the converter makes it: any context, running, then its interface.
    com::ComPtr<IUnknown> unknown;
    XCHECK_HR(CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())));
    XCHECK_HR(OleRun(unknown.Get()));
    com::ComPtr<IMetrand> converter;
    XCHECK_HR(unknown.As(converter));
    double result = 0.0;
    XCHECK_HR(converter->Convert(value, from, to, &result));
    return result;
}

double FormatDataResult::WattRatioToDb(double ratio) {
    return ConvertUnits(ratio, Metrand::EUNITS_WattRatio, Metrand::EUNITS_dB);
}

double FormatDataResult::DbToWattRatio(double db) {
    return ConvertUnits(db, Metrand::EUNITS_dB, Metrand::EUNITS_WattRatio);
}

double FormatDataResult::DbmToWatt(double dbm) { return ConvertUnits(dbm, Metrand::EUNITS_dBm, Metrand::EUNITS_W); }

double FormatDataResult::WattToDbm(double watts) {
    return ConvertUnits(watts, Metrand::EUNITS_W, Metrand::EUNITS_dBm);
}

}  // namespace formatworks
