// Where the program's readers and editors come from: one factory, asked by class identifier.
// The program's factory is the component runtime (CoCreateInstance); tests hand in their own,
// which makes stand-ins in the test process.
#pragma once

#include <memory>

#include "app/CartError.h"
#include "com/ptr.h"
#include "com/types.h"
#include "com/unknown.h"

class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;
    virtual HRESULT Create(const CLSID& clsid, const IID& iid, void** object) = 0;

    // A new object of the class answering T; throws CartError when it cannot be made.
    template <class T>
    com::ComPtr<T> Make(const CLSID& clsid) {
        com::ComPtr<T> p;
        CheckCall(Create(clsid, T::iid, p.ReleaseAndGetVoidAddress()));
        return p;
    }
};

// The component runtime: CoCreateInstance from the registry.
class RuntimeComponents final : public ComponentFactory {
public:
    HRESULT Create(const CLSID& clsid, const IID& iid, void** object) override;
};
