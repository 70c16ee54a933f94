// A cable that forwards to a real one, except for the member told to fail, which answers the
// given HRESULT and leaves its out-argument as the caller had it (with S_OK: a part that comes
// back null with success).
#pragma once

#include <string>
#include <utility>

#include "fw_support.h"

namespace fwtest {

class FaultyCable : public TestObject<ICable> {
public:
    static com::ComPtr<ICable> Over(com::ComPtr<ICable> inner, std::string failing, HRESULT hr) {
        auto* c = new FaultyCable;
        c->m_inner = std::move(inner);
        c->m_failing = std::move(failing);
        c->m_hr = hr;
        return com::ComPtr<ICable>::Attach(c);
    }
#define FORWARD(name, params, args) \
    HRESULT name params override { return m_failing == #name ? m_hr : m_inner->name args; }
    FORWARD(get__NewEnum, (IUnknown * *p), (p))
    FORWARD(get_Item, (LONG n, IFiberTest** p), (n, p))
    FORWARD(get_Count, (LONG * p), (p))
    FORWARD(get_CableInformation, (ICableInformation * *p), (p))
    FORWARD(get_JobInformation, (IJobInformation * *p), (p))
    FORWARD(get_FiberInformation, (IFiberInformation * *p), (p))
    FORWARD(get_Threshold, (IThreshold * *p), (p))
    FORWARD(get_IndexOfFiberID, (BSTR id, LONG* p), (id, p))
    FORWARD(get_AutoDigit, (IAutoDigit * *p), (p))
    FORWARD(Load, (BSTR path, IRegistryFile* f), (path, f))
    FORWARD(Save, (BSTR path, IRegistryFile* f), (path, f))
    FORWARD(NewFiberTest, (IFiberTest * *p), (p))
    FORWARD(AddFiberTest, (IFiberTest * p), (p))
    FORWARD(RemoveFiberTest, (LONG n), (n))
    FORWARD(Clone, (ICable * *p), (p))
    FORWARD(Copy, (ICable * p), (p))
    FORWARD(Clear, (), ())
    FORWARD(IsModified, (VARIANT_BOOL * p), (p))
    FORWARD(SortFiberTest, (), ())
    FORWARD(ListOfWavelength, (LONG t, SAFEARRAY** p), (t, p))
    FORWARD(ListOfWavelengthTest, (LONG t, SAFEARRAY** p), (t, p))
    FORWARD(HasMeasurment, (LONG t, VARIANT_BOOL* p), (t, p))
#undef FORWARD

private:
    com::ComPtr<ICable> m_inner;
    std::string m_failing;
    HRESULT m_hr = S_OK;
};

}  // namespace fwtest
