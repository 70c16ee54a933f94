// The one enumerator of the runtime: a snapshot of items shared by an enumerator and its
// clones, each with its own position. `CopyOut(const Stored&, Elem&)` hands one item to the
// caller (with its own reference or copy).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "com/unknown.h"

namespace com::detail {

// The item vector is const and shared, so only m_pos needs the mutex, and a clone costs no copying
// of items. An object starts with zero references, so whoever constructs one must call AddRef
// before handing it out.
template <class IEnum, class Elem, class Stored, HRESULT (*CopyOut)(const Stored&, Elem&), void (*Discard)(Elem&)>
class Enumerator final : public IEnum {
public:
    using Items = std::shared_ptr<const std::vector<Stored>>;
    Enumerator(Items items, std::size_t pos) : m_items(std::move(items)), m_pos(pos) {}

    // A new enumerator with one reference for the caller.
    static HRESULT Create(std::vector<Stored> items, IEnum** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Building the shared vector and the object can both throw, and no exception may leave
        // through a COM-style call.
        try {
            auto* e = new Enumerator(std::make_shared<const std::vector<Stored>>(std::move(items)), 0);
            e->AddRef();
            *out = e;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IEnum::iid || riid == IID_IAgileObject) {
            *ppv = static_cast<IEnum*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        // The result is kept in a local because the members are gone once delete has run.
        LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    HRESULT Next(ULONG celt, Elem* out, ULONG* fetched) override {
        // A null fetched is accepted only for requests of at most one item, where the return code
        // alone tells whether the item was delivered.
        if (!out || (celt > 1 && !fetched)) return E_POINTER;
        std::lock_guard lk(m_mutex);
        ULONG got = 0;
        while (got < celt && m_pos < m_items->size()) {
            HRESULT hr = CopyOut((*m_items)[m_pos], out[got]);
            if (FAILED(hr)) {
                // A failed call leaves the caller owning nothing: the slots already filled are
                // given back and the count is zero.
                for (ULONG i = 0; i < got; ++i) Discard(out[i]);
                if (fetched) *fetched = 0;
                return hr;
            }
            ++got;
            ++m_pos;
        }
        if (fetched) *fetched = got;
        // With five items and the position at 3, Next(4) copies two, sets fetched to 2 and returns
        // S_FALSE.
        return got == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        std::lock_guard lk(m_mutex);
        // No path moves m_pos past the size, so this subtraction cannot wrap. With five items at
        // position 3, Skip(4) finds two left, stops at 5 and returns S_FALSE.
        const std::size_t left = m_items->size() - m_pos;
        m_pos += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lk(m_mutex);
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** pp) override {
        if (!pp) return E_POINTER;
        std::lock_guard lk(m_mutex);
        auto* c = new (std::nothrow) Enumerator(m_items, m_pos);
        if (!c) return E_OUTOFMEMORY;
        c->AddRef();
        *pp = c;
        return S_OK;
    }

private:
    std::atomic<LONG> m_refs{0};
    std::mutex m_mutex;
    Items m_items;
    std::size_t m_pos;
};

}  // namespace com::detail
