#include "Threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "Classes.h"
#include "Text.h"
#include "com/object.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateThreshold(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CThreshold>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;

// The data read is not valid (a damaged count in a file).
constexpr HRESULT E_DATA_NOT_VALID = MakeHResult(0xC500000A);

com::Bstr Tag(const char16_t* name) { return com::Bstr(name); }

// The path of the element at 0-based `position`: the set's path, "\WAVELENGTH\" and the
// position in decimal.
com::Bstr ElementPath(BSTR path, std::size_t position) {
    std::u16string p = path ? std::u16string(path, SysStringLen(path)) : std::u16string();
    p += u"\\WAVELENGTH\\";
    const std::string digits = std::to_string(position);
    p.append(digits.begin(), digits.end());
    return com::Bstr(std::u16string_view(p));
}

// Two wavelengths match unless they lie 1 nm or more apart; a NaN on either side matches.
bool IsSameWavelength(double a, double b) { return !(std::fabs(a - b) >= 1e-9); }

// The sort key of a wavelength: whole nanometres with 0.1 nm of margin, truncated toward zero.
// A value without a 32-bit key (NaN, out of range) sorts first, as the smallest key.
std::int32_t SortKey(double wavelength) {
    const double x = wavelength * 1e9 + 0.1;
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

// Enumerates a snapshot of a set's elements, taken when the enumerator is made; it holds a
// reference to the set. Elements with IDispatch come as VT_DISPATCH, others as VT_UNKNOWN.
class CThresholdEnum : public com::ObjectRoot, public IEnumVARIANT {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IEnumVARIANT>>;
    using Items = std::shared_ptr<const std::vector<com::ComPtr<IThresholdValues>>>;

    void Init(IUnknown* owner, Items items, std::size_t position) {
        m_owner = owner;
        m_items = std::move(items);
        m_position = position;
    }

    static HRESULT Create(IUnknown* owner, Items items, std::size_t position, IEnumVARIANT** out) {
        com::ComObject<CThresholdEnum>* created = nullptr;
        HRESULT hr = com::ComObject<CThresholdEnum>::CreateInstance(&created);
        if (FAILED(hr)) return hr;
        com::ComPtr<IEnumVARIANT> keep(static_cast<IEnumVARIANT*>(created));
        created->Init(owner, std::move(items), position);
        *out = keep.Detach();
        return S_OK;
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
        if (pCeltFetched) *pCeltFetched = 0;
        if (celt == 0) return S_OK;
        if (!rgVar || (!pCeltFetched && celt > 1)) return E_POINTER;
        sys::CriticalSectionGuard guard(ObjectLock());
        ULONG fetched = 0;
        while (fetched < celt && m_position < m_items->size()) {
            VARIANT& v = rgVar[fetched];
            VariantInit(&v);
            IThresholdValues* element = (*m_items)[m_position].Get();
            IDispatch* dispatch = nullptr;
            if (SUCCEEDED(element->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) && dispatch) {
                v.vt = VT_DISPATCH;
                v.pdispVal = dispatch;
            } else {
                element->AddRef();
                v.vt = VT_UNKNOWN;
                v.punkVal = element;
            }
            ++fetched;
            ++m_position;
        }
        if (pCeltFetched) *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        sys::CriticalSectionGuard guard(ObjectLock());
        const std::size_t left = m_items->size() - m_position;
        m_position += std::min<std::size_t>(left, celt);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        sys::CriticalSectionGuard guard(ObjectLock());
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        sys::CriticalSectionGuard guard(ObjectLock());
        return Create(m_owner.Get(), m_items, m_position, ppEnum);
    }

private:
    com::ComPtr<IUnknown> m_owner;
    Items m_items;
    std::size_t m_position = 0;
};

}  // namespace

CThreshold::CThreshold() : m_bstrTitle(u""), m_bstrKey(u"") {}

HRESULT CThreshold::FinalConstruct() {
    return QuorvelError::MethodFrameNoLock([&] { return Construct(); });
}

void CThreshold::FinalRelease() { ResultsObject::Release(); }

HRESULT CThreshold::CreateElement(Element& out) {
    return CoCreateInstance(CLSID_ThresholdValues, nullptr, CLSCTX_ALL, IID_IThresholdValues,
                            out.ReleaseAndGetVoidAddress());
}

HRESULT CThreshold::ResizeWavelengthThresholds(std::size_t count) {
    if (count <= m_coll.size()) {
        m_coll.erase(m_coll.begin() + static_cast<std::ptrdiff_t>(count), m_coll.end());
        return S_OK;
    }
    std::vector<Element> added;
    added.reserve(count - m_coll.size());
    while (m_coll.size() + added.size() < count) {
        Element e;
        const HRESULT hr = CreateElement(e);
        if (FAILED(hr)) return hr;
        if (!e) return E_UNEXPECTED;
        added.push_back(std::move(e));
    }
    m_coll.insert(m_coll.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Collection

HRESULT CThreshold::get__NewEnum(IUnknown** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    return MethodFrame(this, [&] {
        auto items = std::make_shared<const std::vector<Element>>(m_coll);
        com::ComPtr<IEnumVARIANT> e;
        XCHECK_HR(CThresholdEnum::Create(static_cast<IThreshold*>(this), std::move(items), 0, &e));
        *ppUnk = e.Detach();   // IEnumVARIANT is the enumerator's identity
    });
}

HRESULT CThreshold::get_Item(LONG n, IThresholdValues** ppIThresholdValues) {
    if (!ppIThresholdValues) return E_POINTER;
    *ppIThresholdValues = nullptr;
    return MethodFrame(this, [&]() -> HRESULT {
        const std::size_t index = n <= 0 ? 0 : static_cast<std::size_t>(n) - 1;
        if (index >= m_coll.size()) return E_FAIL;
        return m_coll[index].CopyTo(ppIThresholdValues);
    });
}

HRESULT CThreshold::get_Count(LONG* pnCount) {
    if (!pnCount) return E_POINTER;
    return MethodFrame(this, [&] { *pnCount = static_cast<LONG>(m_coll.size()); });
}

HRESULT CThreshold::NewWavelengthThreshold(IThresholdValues** ppIThresholdValues) {
    if (!ppIThresholdValues) return E_POINTER;
    *ppIThresholdValues = nullptr;
    return MethodFrame(this, [&] {
        Element e;
        XCHECK_HR(CreateElement(e));
        XCHECK_COND(e, E_UNEXPECTED);
        m_coll.push_back(e);
        *ppIThresholdValues = e.Detach();
        Stamp();
    });
}

HRESULT CThreshold::RemoveWavelengthThreshold(LONG lPosition) {
    return MethodFrame(this, [&] {
        XCHECK_COND(lPosition >= 1 && static_cast<std::size_t>(lPosition) <= m_coll.size(), E_INVALIDARG);
        m_coll.erase(m_coll.begin() + (lPosition - 1));
        Stamp();
    });
}

HRESULT CThreshold::AddWavelengthThreshold(IThresholdValues* pIThresholdValues) {
    return MethodFrame(this, [&] {
        // Every later operation calls the elements: an empty one is refused.
        XCHECK_COND(pIThresholdValues != nullptr, E_POINTER);
        m_coll.emplace_back(pIThresholdValues);
        Stamp();
    });
}

HRESULT CThreshold::SortByWavelength() {
    return MethodFrame(this, [&] {
        // Each key is read once, so the order stays consistent while sorting.
        std::vector<std::pair<std::int32_t, Element>> keyed;
        keyed.reserve(m_coll.size());
        for (Element& e : m_coll) {
            double wavelength = std::numeric_limits<double>::quiet_NaN();
            if (FAILED(e->get_Wavelength(&wavelength))) wavelength = std::numeric_limits<double>::quiet_NaN();
            keyed.emplace_back(SortKey(wavelength), std::move(e));
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i) m_coll[i] = std::move(keyed[i].second);
    });
}

// ---------------------------------------------------------------------------------------
// Properties

HRESULT CThreshold::get_Title(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return MethodFrame(this, [&] { return GetAnsiText(m_bstrTitle, pVal); });
}

HRESULT CThreshold::put_Title(BSTR newVal) {
    return MethodFrame(this, [&] {
        PutText(m_bstrTitle, newVal);
        Stamp();
    });
}

HRESULT CThreshold::get_Key(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return MethodFrame(this, [&] { return GetAnsiText(m_bstrKey, pVal); });
}

HRESULT CThreshold::put_Key(BSTR newVal) {
    return MethodFrame(this, [&] {
        PutText(m_bstrKey, newVal);
        Stamp();
    });
}

HRESULT CThreshold::get_ThresholdPerLength(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = m_bThresholdPerLength; });
}

// Stored as given (any 16-bit value); the flag does not stamp the set.
HRESULT CThreshold::put_ThresholdPerLength(VARIANT_BOOL newVal) {
    return MethodFrame(this, [&] { m_bThresholdPerLength = newVal; });
}

// ---------------------------------------------------------------------------------------
// Persistence

HRESULT CThreshold::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        XCHECK_HR(pIRFF->WriteLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION));
        if (m_bstrTitle.Length() != 0) XCHECK_HR(pIRFF->WriteBSTR(path, Tag(u"Title"), m_bstrTitle));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(u"ThresholdQuantity"), static_cast<LONG>(m_coll.size())));
        for (std::size_t i = 0; i < m_coll.size(); ++i) XCHECK_HR(m_coll[i]->Save(ElementPath(path, i), pIRFF));
        // The flag widened with its sign: -1 when per length.
        XCHECK_HR(pIRFF->WriteLong(path, Tag(u"ThresholdLossUnit"), static_cast<LONG>(m_bThresholdPerLength)));
        Stamp();
        MarkSaved();
    });
}

HRESULT CThreshold::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        LONG version = 0;   // every stored version loads the same way
        XCHECK_HR(pIRFF->ReadLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION, &version));
        // An absent title leaves the title exactly as it is.
        com::Bstr title;
        XCHECK_HR(pIRFF->ReadBSTR(path, Tag(u"Title"), m_bstrTitle, &title));
        LONG quantity = 0;
        XCHECK_HR(pIRFF->ReadLong(path, Tag(u"ThresholdQuantity"), 0, &quantity));
        // A damaged count is refused before anything changes.
        XCHECK_COND(quantity >= 0 && quantity <= kMaxThresholdQuantity, E_DATA_NOT_VALID);
        XCHECK_HR(ResizeWavelengthThresholds(static_cast<std::size_t>(quantity)));
        m_bstrTitle = std::move(title);

        // Elements load into the collection's slots in stored order; a stored element that
        // fails to load is skipped (the next one loads into the same slot), and the first such
        // failure becomes the result, so a partial set is never reported as a whole one.
        HRESULT result = S_OK;
        bool failed = false;
        std::size_t loaded = 0;
        for (LONG i = 0; i < quantity; ++i) {
            const HRESULT hr = m_coll[loaded]->Load(ElementPath(path, static_cast<std::size_t>(i)), pIRFF);
            if (SUCCEEDED(hr)) {
                ++loaded;
                if (!failed) result = hr;
            } else if (!failed) {
                failed = true;
                result = hr;
            }
        }

        LONG unit = 0;
        XCHECK_HR(pIRFF->ReadLong(path, Tag(u"ThresholdLossUnit"), 0, &unit));
        m_bThresholdPerLength = unit != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        ResizeWavelengthThresholds(loaded);   // only shrinks
        Stamp();
        MarkSaved();
        return result;
    });
}

HRESULT CThreshold::Clear() {
    return MethodFrame(this, [&] {
        m_bstrTitle = com::Bstr(u"");
        m_bstrKey = com::Bstr(u"");
        m_coll.clear();
        Stamp();
    });
}

// The source set is read (its title, key, flag and elements) before this set's lock is taken;
// under the lock the elements are copied one by one, and an element never waits for a set. So
// two sets copied into each other from two threads never wait on each other.
HRESULT CThreshold::Copy(IThreshold* pIThreshold) {
    return QuorvelError::MethodFrameNoLock([&] {
        XCHECK_COND(pIThreshold != nullptr, E_UNEXPECTED);
        // A getter of the source that fails leaves the matching value as it was; a source that
        // cannot tell its size or hand out its elements cannot be copied at all.
        com::Bstr title, key;
        VARIANT_BOOL perLength = VARIANT_FALSE;
        LONG count = 0;
        const bool hasTitle = SUCCEEDED(pIThreshold->get_Title(&title));
        const bool hasKey = SUCCEEDED(pIThreshold->get_Key(&key));
        const bool hasPerLength = SUCCEEDED(pIThreshold->get_ThresholdPerLength(&perLength));
        XCHECK_HR(pIThreshold->get_Count(&count));
        XCHECK_COND(count >= 0 && count <= kMaxThresholdQuantity, E_DATA_NOT_VALID);
        std::vector<Element> sources;
        sources.reserve(static_cast<std::size_t>(count));
        for (LONG idx = 1; idx <= count; ++idx) {
            Element source;
            XCHECK_HR(pIThreshold->get_Item(idx, &source));
            XCHECK_COND(source, E_POINTER);
            sources.push_back(std::move(source));
        }

        QuorvelError::ObjectLockGuard guard(this);
        XCHECK_HR(ResizeWavelengthThresholds(sources.size()));
        if (hasTitle) m_bstrTitle = std::move(title);
        if (hasKey) m_bstrKey = std::move(key);
        if (hasPerLength) m_bThresholdPerLength = perLength;
        for (std::size_t i = 0; i < sources.size(); ++i) XCHECK_HR(m_coll[i]->Copy(sources[i].Get()));
        Stamp();
    });
}

HRESULT CThreshold::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] {
        bool modified = Modified();
        for (std::size_t i = 0; !modified && i < m_coll.size(); ++i) {
            VARIANT_BOOL element = VARIANT_FALSE;
            XCHECK_HR(m_coll[i]->IsModified(&element));
            modified = element != VARIANT_FALSE;
        }
        *pVal = modified ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CThreshold::Clone(IThreshold** ppIThresholdClone) {
    if (!ppIThresholdClone) return E_POINTER;
    *ppIThresholdClone = nullptr;
    return MethodFrame(this, [&] { CloneInto<CThreshold>(static_cast<IThreshold*>(this), ppIThresholdClone); });
}

// ---------------------------------------------------------------------------------------
// Validations

HRESULT CThreshold::Validate(double wavelength, VARIANT_BOOL* pass,
                             const std::function<bool(IThresholdValues*)>& fails) {
    if (!pass) return E_POINTER;
    return MethodFrame(this, [&] {
        *pass = VARIANT_TRUE;
        for (const Element& e : m_coll) {
            double elementWavelength = 0.0;
            if (FAILED(e->get_Wavelength(&elementWavelength))) continue;   // cannot be judged
            if (!IsSameWavelength(wavelength, elementWavelength)) continue;
            if (fails(e.Get())) {
                *pass = VARIANT_FALSE;
                break;
            }
        }
    });
}

// A measured ratio above the limit fails, and so does a NaN on either side.
HRESULT CThreshold::ValidateOrl(DOUBLE Wavelength, DOUBLE orlValue, VARIANT_BOOL* pass) {
    return Validate(Wavelength, pass, [&](IThresholdValues* e) {
        double limit = 0.0;
        return SUCCEEDED(e->get_Orl(&limit)) && !(limit >= orlValue);
    });
}

// Only a measured ratio below the limit fails; a NaN on either side passes.
HRESULT CThreshold::ValidateInsertionLoss(DOUBLE Wavelength, DOUBLE ilValue, VARIANT_BOOL* pass) {
    return Validate(Wavelength, pass, [&](IThresholdValues* e) {
        double limit = 0.0;
        return SUCCEEDED(e->get_InsertionLoss(&limit)) && limit > ilValue;
    });
}

// A power below the limit fails, and so does a NaN on either side.
HRESULT CThreshold::ValidatePower(DOUBLE Wavelength, DOUBLE powerValue, VARIANT_BOOL* pass) {
    return Validate(Wavelength, pass, [&](IThresholdValues* e) {
        double limit = 0.0;
        return SUCCEEDED(e->get_Power(&limit)) && !(powerValue >= limit);
    });
}

// The measured loss per kilometre against the element's loss of one kilometre (both as
// -10 ln of a ratio): a larger measured loss fails, and so does a NaN on either side.
HRESULT CThreshold::ValidateInsertionLossPerLength(DOUBLE Wavelength, DOUBLE ilValue, DOUBLE DistanceInMeter,
                                                   VARIANT_BOOL* pass) {
    const double measured = -10.0 * std::log(ilValue) / (DistanceInMeter / 1000.0);
    return Validate(Wavelength, pass, [&](IThresholdValues* e) {
        double limit = 0.0;
        return SUCCEEDED(e->get_InsertionLoss(&limit)) && !(-10.0 * std::log(limit) >= measured);
    });
}

// As the power validation, against each matching element's referenced power; elements
// without one are not judged.
HRESULT CThreshold::ValidateReferencedPower(DOUBLE Wavelength, DOUBLE Power, VARIANT_BOOL* pass) {
    return Validate(Wavelength, pass, [&](IThresholdValues* e) {
        com::ComPtr<IThresholdValues2> e2;
        if (FAILED(e->QueryInterface(IID_IThresholdValues2, e2.ReleaseAndGetVoidAddress())) || !e2) return false;
        double limit = 0.0;
        return SUCCEEDED(e2->get_ReferencedPower(&limit)) && !(Power >= limit);
    });
}

}  // namespace tallyworks
