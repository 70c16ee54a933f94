// Class Metrand: the unit converter. It holds no state: every member works on its arguments
// alone, so no member takes the object lock.
#pragma once

#include "com/dispatch.h"
#include "com/object.h"
#include "unitconverter/metrand.h"

namespace unitconverter {

class CMetrand : public com::ObjectRoot,
                 public com::DispatchImpl<IMetrand>,
                 public com::SupportErrorInfoImpl<IMetrand> {
public:
    using Interfaces =
        com::InterfaceMap<com::Iface<IMetrand>, com::Iface<IDispatch, IMetrand>, com::Iface<ISupportErrorInfo>>;

    HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* result) override;
    HRESULT UnitFromName(BSTR name, LONG* unit) override;
    HRESULT NameFromUnit(LONG unit, BSTR* name) override;
    HRESULT ConvertToBestUnit(DOUBLE value, LONG from, LONG base, LONG* best, DOUBLE* result) override;
};

}  // namespace unitconverter
