#include "Units.h"

#include "com/bstr.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace formatworks::units {
namespace {

// The class object of the innermost ConverterScope of this thread.
thread_local IClassFactory* t_factory = nullptr;

// A converter for one call, made the way an outside component is made: in any context, run,
// then asked for its interface.
com::ComPtr<IMetrand> NewConverter() {
    com::ComPtr<IUnknown> unknown;
    if (t_factory) {
        XCHECK_HR(t_factory->CreateInstance(nullptr, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()));
    } else {
        XCHECK_HR(CoCreateInstance(CLSID_Metrand, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()));
    }
    XCHECK_HR(OleRun(unknown.Get()));
    com::ComPtr<IMetrand> converter;
    XCHECK_HR(unknown.As(converter));
    return converter;
}

}  // namespace

ConverterScope::ConverterScope() : m_previous(t_factory) {
    if (SUCCEEDED(CoGetClassObject(CLSID_Metrand, CLSCTX_ALL, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&m_factory))))
        t_factory = m_factory;
}

ConverterScope::~ConverterScope() {
    if (m_factory) {
        t_factory = m_previous;
        m_factory->Release();
    }
}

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
