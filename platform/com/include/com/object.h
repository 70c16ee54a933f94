// Object templates for component servers, in the manner of the classic template library.
//
//   class CThing : public com::ObjectRoot, public IThing, public ISupportErrorInfo {
//   public:
//       using Interfaces = com::InterfaceMap<com::Iface<IThing>, com::Iface<IDispatch, IThing>,
//                                            com::Iface<ISupportErrorInfo>>;
//       HRESULT FinalConstruct();   // optional
//       void FinalRelease();        // optional
//       ...
//   };
//
// ComObject<T> is the non-aggregated form, ComAggObject<T> the aggregated one. Both hold one
// lock on the server's module while they live. The first entry of the map is the object's
// identity (its IUnknown). Every object also answers IAgileObject (unless its class sets
// ObjectRoot::kAnswersAgileObject to false), so that as an event sink it is called directly on
// the raising thread.
//
// Creation (CreateObject, or the class factory): allocate (E_OUTOFMEMORY), construct (module
// lock taken), FinalConstruct with a temporary reference, destroy on failure, then query.
// Destruction (last Release): FinalRelease, the module lock given back, the class destructor.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "com/ptr.h"
#include "com/unknown.h"
#include "system/sync.h"

namespace com {

// ---------------------------------------------------------------------------------------
// Module lock count

class ModuleBase {
public:
    LONG Lock() noexcept { return ++m_locks; }
    LONG Unlock() noexcept { return --m_locks; }
    LONG LockCount() const noexcept { return m_locks.load(); }

private:
    std::atomic<LONG> m_locks{0};
};

// The module of the library the calling code is compiled into. Every server defines its own
// (COM_SERVER_MODULE in module.h); programs and tests get the process-wide default.
ModuleBase& ThisModule();

// ---------------------------------------------------------------------------------------
// Interface maps

// One entry: the interface Q, reached through the base Via (for IDispatch of a class with two
// dual interfaces, Via names the one IDispatch answers as).
template <class Q, class Via = Q>
struct Iface {
    using Interface = Q;
    using Path = Via;
};

template <class... Entries>
struct InterfaceMap {};

namespace detail {
template <class T, class Entry>
bool TryEntry(T* self, REFIID riid, void** ppv) {
    if (riid != Entry::Interface::iid) return false;
    using Via = typename Entry::Path;
    *ppv = static_cast<typename Entry::Interface*>(static_cast<Via*>(self));
    return true;
}

template <class T, class First, class... Rest>
IUnknown* Identity(T* self, InterfaceMap<First, Rest...>*) {
    return static_cast<IUnknown*>(static_cast<typename First::Path*>(self));
}

template <class T, class... Entries>
HRESULT QueryMap(T* self, REFIID riid, void** ppv, InterfaceMap<Entries...>*) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || (riid == IID_IAgileObject && T::kAnswersAgileObject)) {
        *ppv = Identity(self, static_cast<typename T::Interfaces*>(nullptr));
        return S_OK;
    }
    if ((TryEntry<T, Entries>(self, riid, ppv) || ...)) return S_OK;
    return E_NOINTERFACE;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------
// The count an object holds while it is destroyed (from its last Release to the end of its
// destructor), so that references taken and given back meanwhile never destroy it twice.
inline constexpr LONG kRefCountWhileDestroyed = 1 << 30;

// A reference taken through a weak link: the object's final release must first clear the link
// under the lock that the caller holds around this call, so the object's memory is still there.
// AddRef, then true when the object was alive. False when it is being destroyed (its count
// was 0, or the count of destruction): the count is then left as it is and the object must not
// be used; its destructor overwrites or ignores it.
inline bool AddRefIfAlive(IUnknown* object) {
    const ULONG n = object->AddRef();
    return n > 1 && n < static_cast<ULONG>(kRefCountWhileDestroyed);
}

// ---------------------------------------------------------------------------------------
// Root of every object: reference count, re-entrant object lock, outer unknown.

class ObjectRoot {
public:
    // Whether the object answers IAgileObject, and nothing more. The runtime reads it in one
    // place: a sink that answers it is called directly on the raising thread, one that does not
    // is, when advised from a single-threaded apartment, called on that apartment's thread. A
    // client object that must run on the thread that made it (a GUI thread's event sink) sets
    // it to false. It makes nothing thread-safe: the object lock does that.
    static constexpr bool kAnswersAgileObject = true;

    ObjectRoot() = default;
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    // The object lock (re-entrant): held by each method for the whole call.
    void Lock() { m_lock.Enter(); }
    void Unlock() { m_lock.Leave(); }
    sys::CriticalSection& ObjectLock() { return m_lock; }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // The outer object when this one is aggregated, else null.
    IUnknown* OuterUnknown() const { return m_outer; }

    // Internal: used by the templates.
    ULONG InternalAddRef() noexcept { return static_cast<ULONG>(++m_refs); }
    ULONG InternalRelease() noexcept { return static_cast<ULONG>(--m_refs); }
    void SetRefs(LONG n) noexcept { m_refs = n; }
    void SetOuter(IUnknown* outer) noexcept { m_outer = outer; }

private:
    std::atomic<LONG> m_refs{0};
    IUnknown* m_outer = nullptr;
    sys::CriticalSection m_lock;
};

template <class T>
HRESULT InternalQueryInterface(T* self, REFIID riid, void** ppv) {
    return detail::QueryMap(self, riid, ppv, static_cast<typename T::Interfaces*>(nullptr));
}

// ---------------------------------------------------------------------------------------
// Non-aggregated form

template <class T>
class ComObject final : public T {
public:
    template <class... A>
    explicit ComObject(A&&... a) : T(std::forward<A>(a)...) { ThisModule().Lock(); }
    ~ComObject() {
        this->SetRefs(kRefCountWhileDestroyed);
        this->FinalRelease();
        ThisModule().Unlock();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        HRESULT hr = InternalQueryInterface(static_cast<T*>(this), riid, ppv);
        if (SUCCEEDED(hr)) static_cast<IUnknown*>(*ppv)->AddRef();
        return hr;
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        ULONG n = this->InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    using IUnknown::QueryInterface;

    // The in-server creation (as Clone uses it): the object after a successful
    // FinalConstruct, holding no reference; the caller queries it.
    template <class... A>
    static HRESULT CreateInstance(ComObject** pp, A&&... a) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) ComObject(std::forward<A>(a)...);
        if (!p) return E_OUTOFMEMORY;
        // The temporary reference is added and taken away again: a reference that
        // FinalConstruct handed out (the object given to another that keeps it) stays counted.
        p->InternalAddRef();
        HRESULT hr;
        try {
            hr = p->FinalConstruct();
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// ---------------------------------------------------------------------------------------
// Aggregated form: the outer object's IUnknown answers for every interface but the inner
// (non-delegating) IUnknown, which the outer object keeps.

template <class T>
class ComContainedObject final : public T {
public:
    explicit ComContainedObject(IUnknown* outer) { this->SetOuter(outer); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->OuterUnknown()->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return this->OuterUnknown()->AddRef(); }
    ULONG Release() override { return this->OuterUnknown()->Release(); }
    using IUnknown::QueryInterface;
};

template <class T>
class ComAggObject final : public IUnknown {
public:
    explicit ComAggObject(IUnknown* outer) : m_contained(outer) { ThisModule().Lock(); }
    ~ComAggObject() {
        m_refs = kRefCountWhileDestroyed;
        m_contained.FinalRelease();
        ThisModule().Unlock();
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        HRESULT hr = InternalQueryInterface(static_cast<T*>(&m_contained), riid, ppv);
        if (SUCCEEDED(hr)) static_cast<IUnknown*>(*ppv)->AddRef();
        return hr;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    T* Contained() { return &m_contained; }

    static HRESULT CreateInstance(IUnknown* outer, ComAggObject** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!outer) return E_INVALIDARG;
        auto* p = new (std::nothrow) ComAggObject(outer);
        if (!p) return E_OUTOFMEMORY;
        ++p->m_refs;   // the temporary reference, taken away again as in ComObject
        HRESULT hr;
        try {
            hr = p->m_contained.FinalConstruct();
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        --p->m_refs;
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

private:
    std::atomic<LONG> m_refs{0};
    ComContainedObject<T> m_contained;
};

// Creates an object of class T, aggregated when outer is given (then only IUnknown may be
// asked for), and queries it for riid.
template <class T>
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) {
        if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        ComAggObject<T>* p = nullptr;
        HRESULT hr = ComAggObject<T>::CreateInstance(outer, &p);
        if (FAILED(hr)) return hr;
        p->AddRef();
        *ppv = static_cast<IUnknown*>(p);
        return S_OK;
    }
    ComObject<T>* p = nullptr;
    HRESULT hr = ComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();   // destroys the object when the query failed
    return hr;
}

// Creates a non-aggregated object and hands back a typed interface.
template <class T, class Q>
HRESULT CreateObject(Q** pp) {
    return CreateObject<T>(nullptr, Q::iid, reinterpret_cast<void**>(pp));
}

// ---------------------------------------------------------------------------------------
// ISupportErrorInfo answering S_OK for the listed interfaces, S_FALSE for the rest.

template <class... Supported>
class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return ((riid == Supported::iid) || ...) ? S_OK : S_FALSE;
    }
};

// ---------------------------------------------------------------------------------------
// The standard class factory. The module holds one reference to it for its lifetime; while a
// client holds another (the count going from 1 to 2) it holds one module lock.

class ClassFactoryBase : public IClassFactory {
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
    explicit ClassFactoryBase(Creator creator, ModuleBase& module) : m_creator(creator), m_module(module) {}
    virtual ~ClassFactoryBase() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;
    using IUnknown::QueryInterface;

private:
    Creator m_creator;
    ModuleBase& m_module;
    sys::CriticalSection m_lock;
    LONG m_refs = 0;
};

}  // namespace com
