#include "com/enumvariant.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace com {

namespace {

class EnumVariant final : public IEnumVARIANT {
public:
    EnumVariant(std::shared_ptr<const std::vector<Variant>> items, std::size_t pos) : m_items(std::move(items)), m_pos(pos) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT || riid == IID_IAgileObject) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    using IUnknown::QueryInterface;

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (!rgVar || (celt > 1 && !fetched)) return E_POINTER;
        std::lock_guard lk(m_mutex);
        ULONG got = 0;
        while (got < celt && m_pos < m_items->size()) {
            VariantInit(&rgVar[got]);
            HRESULT hr = VariantCopy(&rgVar[got], &(*m_items)[m_pos]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < got; ++i) VariantClear(&rgVar[i]);
                if (fetched) *fetched = 0;
                return hr;
            }
            ++got;
            ++m_pos;
        }
        if (fetched) *fetched = got;
        return got == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        std::lock_guard lk(m_mutex);
        const std::size_t left = m_items->size() - m_pos;
        m_pos += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lk(m_mutex);
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** pp) override {
        if (!pp) return E_POINTER;
        std::lock_guard lk(m_mutex);
        auto* c = new (std::nothrow) EnumVariant(m_items, m_pos);
        if (!c) return E_OUTOFMEMORY;
        c->AddRef();
        *pp = c;
        return S_OK;
    }

private:
    std::atomic<LONG> m_refs{0};
    std::mutex m_mutex;
    std::shared_ptr<const std::vector<Variant>> m_items;
    std::size_t m_pos;
};

}  // namespace

HRESULT CreateEnumVariant(std::vector<Variant> items, IEnumVARIANT** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        auto shared = std::make_shared<const std::vector<Variant>>(std::move(items));
        auto* e = new EnumVariant(std::move(shared), 0);
        e->AddRef();
        *out = e;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace com
