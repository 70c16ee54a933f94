#include "Cable.h"

#include <algorithm>
#include <memory>
#include <string>

#include "CablePaths.h"
#include "Classes.h"
#include "com/bstr.h"
#include "com/object.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateCable(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CCable>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;
using QuorvelError::MethodFrameCatchAll;
using QuorvelError::MethodFrameNoLock;
using QuorvelError::ObjectLockGuard;

// An object of the server made by class identifier through the runtime, as a client makes it.
template <class I>
com::ComPtr<I> CreatePart(const CLSID& clsid) {
    com::ComPtr<I> part;
    XCHECK_HR(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, part.ReleaseAndGetVoidAddress()));
    return part;
}

// A part of another cable, asked through its interface; it must be an object.
template <class I>
com::ComPtr<I> PartOf(ICable* cable, HRESULT (ICable::*get)(I**)) {
    com::ComPtr<I> part;
    XCHECK_HR((cable->*get)(&part));
    XCHECK_COND(part != nullptr, E_POINTER);
    return part;
}

// The enumerator of get__NewEnum: a snapshot of the collection taken when it was made (so a
// change of the collection never leaves it pointing at freed storage), holding the cable.
class CFiberTestEnum : public com::ObjectRoot, public IEnumVARIANT {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEnumVARIANT>>;
    using Items = std::shared_ptr<const std::vector<com::Variant>>;

    CFiberTestEnum(com::ComPtr<ICable> owner, Items items, std::size_t position)
        : m_owner(std::move(owner)), m_items(std::move(items)), m_position(position) {}

    static HRESULT Create(com::ComPtr<ICable> owner, Items items, std::size_t position, IEnumVARIANT** out) {
        com::ComObject<CFiberTestEnum>* created = nullptr;
        HRESULT hr = com::ComObject<CFiberTestEnum>::CreateInstance(&created, std::move(owner), std::move(items), position);
        if (FAILED(hr)) return hr;
        const com::ComPtr<IEnumVARIANT> enumerator(static_cast<IEnumVARIANT*>(created));
        return enumerator.CopyTo(out);
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
        if (!rgVar || (celt > 1 && !pCeltFetched)) return E_POINTER;
        ObjectLockGuard guard(this);
        ULONG fetched = 0;
        while (fetched < celt && m_position < m_items->size()) {
            VariantInit(&rgVar[fetched]);
            const HRESULT hr = VariantCopy(&rgVar[fetched], &(*m_items)[m_position]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < fetched; ++i) VariantClear(&rgVar[i]);
                if (pCeltFetched) *pCeltFetched = 0;
                return hr;
            }
            ++fetched;
            ++m_position;
        }
        if (pCeltFetched) *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        ObjectLockGuard guard(this);
        const std::size_t left = m_items->size() - m_position;
        m_position += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        ObjectLockGuard guard(this);
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        ObjectLockGuard guard(this);
        return Create(m_owner, m_items, m_position, ppEnum);
    }

private:
    com::ComPtr<ICable> m_owner;
    Items m_items;
    std::size_t m_position;
};

}  // namespace

com::ComPtr<IFiberTest> CCable::CreateFiberTest() { return CreatePart<IFiberTest>(CLSID_FiberTest); }

HRESULT CCable::FinalConstruct() {
    return MethodFrameNoLock([&] {
        XCHECK_HR(Construct());
        // The parts, in this order; the first that cannot be made fails the creation (the
        // parts made so far are released by FinalRelease).
        m_pICableInformation = CreatePart<ICableInformation>(CLSID_CableInformation);
        m_pIFiberInfo = CreatePart<IFiberInformation>(CLSID_FiberInformation);
        m_pIJobInfo = CreatePart<IJobInformation>(CLSID_JobInformation);
        m_pIThreshold = CreatePart<IThreshold>(CLSID_Threshold);
        m_pIAutoDigit = CreatePart<IAutoDigit>(CLSID_AutoDigit);
    });
}

void CCable::FinalRelease() {
    m_pICableInformation.Reset();
    m_pIFiberInfo.Reset();
    m_pIJobInfo.Reset();
    m_pIAutoDigit.Reset();
    m_pIThreshold.Reset();
    ResultsObject::Release();
}

// ---------------------------------------------------------------------------------------
// Collection

HRESULT CCable::get__NewEnum(IUnknown** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    return MethodFrame(this, [&] {
        auto items = std::make_shared<std::vector<com::Variant>>();
        items->reserve(m_coll.size());
        for (const com::ComPtr<IFiberTest>& test : m_coll) {
            com::ComPtr<IDispatch> dispatch;
            com::ComPtr<IUnknown> unknown;
            if (SUCCEEDED(test.As(dispatch)) && dispatch) items->emplace_back(dispatch.Get());
            else if (SUCCEEDED(test.As(unknown)) && unknown) items->emplace_back(unknown.Get());
            else items->emplace_back(static_cast<IUnknown*>(test.Get()));
        }
        com::ComPtr<IEnumVARIANT> enumerator;
        XCHECK_HR(CFiberTestEnum::Create(com::ComPtr<ICable>(static_cast<ICable*>(this)), std::move(items), 0,
                                         &enumerator));
        *ppUnk = enumerator.Detach();
    });
}

HRESULT CCable::get_Item(LONG n, IFiberTest** ppIFiberTest) {
    if (!ppIFiberTest) return E_POINTER;
    return MethodFrame(this, [&]() -> HRESULT {
        // Positions 1 to Count; 0 and below give the first entry.
        const std::size_t index = n <= 1 ? 0 : static_cast<std::size_t>(n) - 1;
        if (index >= m_coll.size()) return E_FAIL;
        return m_coll[index].CopyTo(ppIFiberTest);
    });
}

HRESULT CCable::get_Count(LONG* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = static_cast<LONG>(m_coll.size()); });
}

HRESULT CCable::NewFiberTest(IFiberTest** ppIFiberTest) {
    if (!ppIFiberTest) return E_POINTER;
    *ppIFiberTest = nullptr;
    return MethodFrame(this, [&] {
        com::ComPtr<IFiberTest> test = CreateFiberTest();
        m_coll.push_back(test);
        *ppIFiberTest = test.Detach();
        Stamp();
    });
}

HRESULT CCable::AddFiberTest(IFiberTest* pIFiberTest) {
    return MethodFrameCatchAll(this, [&]() -> HRESULT {
        // Every walk over the collection relies on its entries being objects.
        if (!pIFiberTest) return E_POINTER;
        m_coll.emplace_back(pIFiberTest);
        Stamp();
        return S_OK;
    });
}

HRESULT CCable::RemoveFiberTest(LONG lPosition) {
    return MethodFrame(this, [&] {
        const long long index = static_cast<long long>(lPosition) - 1;
        XCHECK_COND(index >= 0 && index < static_cast<long long>(m_coll.size()), E_INVALIDARG);
        m_coll.erase(m_coll.begin() + static_cast<std::ptrdiff_t>(index));
        Stamp();
    });
}

void CCable::ResizeFiberTests(std::size_t count) {
    if (m_coll.size() > count) {
        m_coll.erase(m_coll.begin() + static_cast<std::ptrdiff_t>(count), m_coll.end());
        return;
    }
    if (m_coll.size() == count) return;
    m_coll.reserve(count);
    while (m_coll.size() < count) {
        m_coll.push_back(CreateFiberTest());
        Stamp();
    }
}

// ---------------------------------------------------------------------------------------
// Parts

namespace {
template <class I>
HRESULT HandOut(com::ObjectRoot* cable, const com::ComPtr<I>& part, I** out) {
    return MethodFrameCatchAll(cable, [&] {
        // A null result pointer receives nothing; the call still succeeds.
        if (out) part.CopyTo(out);
    });
}
}  // namespace

HRESULT CCable::get_CableInformation(ICableInformation** pVal) { return HandOut(this, m_pICableInformation, pVal); }
HRESULT CCable::get_JobInformation(IJobInformation** pVal) { return HandOut(this, m_pIJobInfo, pVal); }
HRESULT CCable::get_FiberInformation(IFiberInformation** pVal) { return HandOut(this, m_pIFiberInfo, pVal); }
HRESULT CCable::get_Threshold(IThreshold** pVal) { return HandOut(this, m_pIThreshold, pVal); }
HRESULT CCable::get_AutoDigit(IAutoDigit** pVal) { return HandOut(this, m_pIAutoDigit, pVal); }

// ---------------------------------------------------------------------------------------
// Clone, Copy, Clear, IsModified

HRESULT CCable::Clone(ICable** ppICable) {
    if (!ppICable) return E_POINTER;
    *ppICable = nullptr;
    return MethodFrame(this, [&] {
        com::ComObject<CCable>* created = nullptr;
        XCHECK_HR(com::ComObject<CCable>::CreateInstance(&created));
        const com::ComPtr<ICable> clone(static_cast<ICable*>(created));
        // The new cable is reached by no one else yet: it may read this one while holding its
        // own lock. A clone that could not be filled is not handed out as if it were whole.
        created->CopyFrom(static_cast<ICable*>(this));
        XCHECK_HR(clone->QueryInterface(IID_ICable, reinterpret_cast<void**>(ppICable)));
    });
}

HRESULT CCable::Copy(ICable* pICable) {
    return MethodFrameNoLock([&]() -> HRESULT {
        if (!pICable) return E_POINTER;
        // The source is first cloned (under its own lock, so the snapshot is whole) while this
        // cable's lock is not held; then the snapshot, which no other thread can reach, is
        // copied into this cable under its lock. No thread ever waits for one cable's lock while
        // holding another's, so two cables copied into each other never deadlock.
        com::ComPtr<ICable> snapshot;
        XCHECK_HR(pICable->Clone(&snapshot));
        XCHECK_COND(snapshot != nullptr, E_POINTER);
        CopyFrom(snapshot.Get());
        return S_OK;
    });
}

void CCable::CopyFrom(ICable* source) {
    ObjectLockGuard guard(this);
    // The parts keep their identity: each takes the contents of the source's part.
    XCHECK_HR(m_pICableInformation->Copy(PartOf(source, &ICable::get_CableInformation).Get()));
    XCHECK_HR(m_pIJobInfo->Copy(PartOf(source, &ICable::get_JobInformation).Get()));
    XCHECK_HR(m_pIFiberInfo->Copy(PartOf(source, &ICable::get_FiberInformation).Get()));
    XCHECK_HR(m_pIThreshold->Copy(PartOf(source, &ICable::get_Threshold).Get()));
    XCHECK_HR(m_pIAutoDigit->Copy(PartOf(source, &ICable::get_AutoDigit).Get()));
    // So do the fibre tests at the positions both cables have.
    LONG count = 0;
    XCHECK_HR(source->get_Count(&count));
    ResizeFiberTests(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (LONG position = 1; position <= count; ++position) {
        com::ComPtr<IFiberTest> test;
        XCHECK_HR(source->get_Item(position, &test));
        XCHECK_HR(m_coll[static_cast<std::size_t>(position) - 1]->Copy(test.Get()));
    }
    Stamp();
}

HRESULT CCable::Clear() {
    return MethodFrame(this, [&] {
        XCHECK_HR(m_pIFiberInfo->Clear());
        XCHECK_HR(m_pICableInformation->Clear());
        XCHECK_HR(m_pIJobInfo->Clear());
        XCHECK_HR(m_pIThreshold->Clear());
        XCHECK_HR(m_pIAutoDigit->Clear());
        m_coll.clear();
        Stamp();
    });
}

HRESULT CCable::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] {
        bool modified = Modified();
        // Every part is asked, whatever the answers so far.
        const auto ask = [&](auto& object) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            XCHECK_HR(object->IsModified(&answer));
            modified = modified || answer != VARIANT_FALSE;
        };
        ask(m_pICableInformation);
        ask(m_pIJobInfo);
        ask(m_pIFiberInfo);
        ask(m_pIThreshold);
        ask(m_pIAutoDigit);
        // The fibre tests only while nothing said modified; the first that does ends the walk.
        for (std::size_t i = 0; !modified && i < m_coll.size(); ++i) ask(m_coll[i]);
        *pVal = modified ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---------------------------------------------------------------------------------------
// Save and Load

HRESULT CCable::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION));
        XCHECK_HR(m_pIJobInfo->Save(ChildPath(path, u"JobInformation"), pIRFF));
        XCHECK_HR(m_pICableInformation->Save(ChildPath(path, u"CableInformation"), pIRFF));
        XCHECK_HR(m_pIFiberInfo->Save(ChildPath(path, u"FiberInformation"), pIRFF));
        XCHECK_HR(m_pIThreshold->Save(ChildPath(path, u"Threshold"), pIRFF));
        XCHECK_HR(m_pIAutoDigit->Save(ChildPath(path, u"AutoDigit"), pIRFF));
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"FiberTestQuantity"), static_cast<LONG>(m_coll.size())));
        for (std::size_t i = 0; i < m_coll.size(); ++i)
            XCHECK_HR(m_coll[i]->Save(ItemPath(path, u"FiberTests", i), pIRFF));
        Stamp();
        MarkSaved();
    });
}

HRESULT CCable::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&]() -> HRESULT {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        LONG version = 0;   // every stored version loads the same way
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION, &version));
        // The count is read and judged before anything is loaded, so a damaged file leaves the
        // document as it was and never makes it allocate for an absurd count.
        LONG count = 0;
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"FiberTestQuantity"), 0, &count));
        XCHECK_COND(count >= 0 && count <= kMaxFiberTests, E_DATA_NOT_VALID);

        XCHECK_HR(m_pIJobInfo->Load(ChildPath(path, u"JobInformation"), pIRFF));
        XCHECK_HR(m_pICableInformation->Load(ChildPath(path, u"CableInformation"), pIRFF));
        XCHECK_HR(m_pIFiberInfo->Load(ChildPath(path, u"FiberInformation"), pIRFF));
        XCHECK_HR(m_pIThreshold->Load(ChildPath(path, u"Threshold"), pIRFF));
        XCHECK_HR(m_pIAutoDigit->Load(ChildPath(path, u"AutoDigit"), pIRFF));

        const HRESULT result = LoadFiberTests(path, pIRFF, count);
        Stamp();
        // A document that lost entries is not marked saved: it stays modified, and the caller
        // gets the first entry's failure rather than a success for a partial document.
        if (SUCCEEDED(result)) MarkSaved();
        return result;
    });
}

HRESULT CCable::LoadFiberTests(BSTR path, IRegistryFile* file, LONG count) {
    HRESULT firstFailure = S_OK;
    std::size_t loaded = 0;
    com::ComPtr<IFiberTest> spare;   // a new entry not yet in the collection
    for (LONG i = 0; i < count; ++i) {
        IFiberTest* target = nullptr;
        if (loaded < m_coll.size()) {
            target = m_coll[loaded].Get();
        } else {
            if (!spare) {
                const HRESULT hr =
                    CoCreateInstance(CLSID_FiberTest, nullptr, CLSCTX_ALL, IID_IFiberTest, spare.ReleaseAndGetVoidAddress());
                if (FAILED(hr)) {
                    if (SUCCEEDED(firstFailure)) firstFailure = hr;
                    break;
                }
            }
            target = spare.Get();
        }
        const HRESULT hr = target->Load(ItemPath(path, u"FiberTests", static_cast<std::size_t>(i)), file);
        if (FAILED(hr)) {
            // Skipped: the next stored entry loads into the same collection entry.
            if (SUCCEEDED(firstFailure)) firstFailure = hr;
            continue;
        }
        if (target == spare.Get()) m_coll.push_back(std::move(spare));
        ++loaded;
    }
    if (m_coll.size() > loaded) m_coll.erase(m_coll.begin() + static_cast<std::ptrdiff_t>(loaded), m_coll.end());
    return firstFailure;
}

}  // namespace tallyworks
