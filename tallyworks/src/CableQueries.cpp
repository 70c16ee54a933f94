// The queries of a cable over its fibre tests (sort by identifier, wavelength lists, index of an
// identifier, presence of a kind of test) and the autonaming of the next fibre.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "Cable.h"
#include "CableNaming.h"
#include "com/bstr.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"

namespace tallyworks {

namespace {

using QuorvelError::MethodFrame;

// A fibre identifier as the queries compare it: up to its first NUL; a null identifier (or a
// failed read) is no text at all, which differs from the empty one.
using FiberKey = std::optional<std::u16string>;

// A null pointer gives nullopt, while a zero-length string gives an empty text, so the two stay
// distinct in sorting and searching.
FiberKey KeyOf(BSTR text) {
    if (!text) return std::nullopt;
    // SysStringLen counts the stored length, so a NUL inside the text does not end the view by
    // itself; the cut on the next line does. "A", NUL, "B" gives "A". Without a NUL, find returns
    // npos and the whole text is kept.
    const std::u16string_view all(text, SysStringLen(text));
    return std::u16string(all.substr(0, all.find(u'\0')));
}

// A failed read gives the same key as a null identifier, so such a test sorts to the front and is
// found by a search for a null identifier.
FiberKey ReadFiberId(IFiberTest* test) {
    com::Bstr id;
    if (FAILED(test->get_FiberId(&id))) return std::nullopt;
    return KeyOf(id);
}

// Null first, then code-unit order (so the empty identifier before every other).
bool FiberKeyLess(const FiberKey& a, const FiberKey& b) {
    // With two missing keys neither is less, which makes them equivalent; a sort needs that for a
    // strict weak order. With one missing, the answer is true only when it is `a`.
    if (!a || !b) return !a && b;
    return *a < *b;
}

// A plain `<` is false both ways for a NaN and any number, which would make it equivalent to all
// of them and break the order that std::stable_sort requires. NaNs are therefore placed
// explicitly.
bool WavelengthLess(double a, double b) {
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB) {
        // The bits are compared as unsigned integers, so a NaN with its sign bit set comes after
        // one without it, and only bit-identical NaNs are equivalent.
        if (nanA && nanB) return std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b);
        return nanB;   // every number before every NaN
    }
    return a < b;
}

void ToArray(std::vector<double>& wavelengths, SAFEARRAY** out) {
    DistinctAscending(wavelengths);
    QuorvelError::VectorToSafeArray(out, wavelengths.data(), wavelengths.size());
}

// The display wavelength of record `key`, or nothing when it cannot be read.
void AddDisplayWavelength(IResult* result, LONG key, std::vector<double>& out) {
    double wavelength = 0.0;
    if (SUCCEEDED(result->get_DisplayWavelength(key, &wavelength))) out.push_back(wavelength);
}

// The member pointer lets one loop ask whichever kind query the caller chose. The result is
// compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
bool Answer(HRESULT (IResult::*query)(LONG, VARIANT_BOOL*), IResult* result, LONG key) {
    VARIANT_BOOL found = VARIANT_FALSE;
    (result->*query)(key, &found);   // a failed query answers FALSE
    return found != VARIANT_FALSE;
}

LONG TypeOf(IFiberTest* test, LONG ifUnreadable) {
    LONG type = 0;
    return SUCCEEDED(test->get_Type(&type)) ? type : ifUnreadable;
}

// A failed or negative count becomes 0, so the callers' key loops simply do not run.
LONG ResultCountOf(IFiberTest* test) {
    LONG count = 0;
    return SUCCEEDED(test->get_ResultCount(&count)) && count > 0 ? count : 0;
}

}  // namespace

// "Fibre 12 (A)" is cut to "Fibre 12", its digits give 12, and the result is the prefix "Fibre"
// with increment 13. A name without trailing digits keeps the value 0 and so gets increment 1.
NextFiberName SplitFiberName(std::u16string_view id) {
    // find returns npos, the largest value, when there is no bracket, so the minimum is then the
    // full length.
    std::size_t len = std::min(id.size(), id.find(u'('));
    while (len > 0 && id[len - 1] == u' ') --len;
    LONG value = 0, scale = 1;
    std::size_t digits = 0;
    // The limit of three digits leaves earlier ones in the prefix: "F1234" gives "F1" and 235. The
    // test against `len` keeps the index below from passing the start of an all-digit name.
    while (digits < 3 && digits < len) {
        const char16_t c = id[len - 1 - digits];
        if (c < u'0' || c > u'9') break;
        // Digits come from right to left, so `scale` grows 1, 10, 100: "12" adds 2 * 1, then 1 *
        // 10.
        value += (c - u'0') * scale;
        scale *= 10;
        ++digits;
    }
    NextFiberName next;
    next.increment = value + 1 > 999 ? 1 : value + 1;
    std::size_t prefixLength = len - digits;
    if (prefixLength > 0 && id[prefixLength - 1] == u' ') --prefixLength;   // one blank at most
    next.prefix.assign(id.substr(0, prefixLength));
    return next;
}

void DistinctAscending(std::vector<double>& values) {
    // The sort is stable so that, of equivalent values such as 0.0 and -0.0, the one met first
    // stays first and survives the erase below.
    std::stable_sort(values.begin(), values.end(), WavelengthLess);
    // Equality is derived from the sorting order. With `==`, two NaNs of the same bits would never
    // merge, since a NaN does not equal itself.
    const auto same = [](double a, double b) { return !WavelengthLess(a, b) && !WavelengthLess(b, a); };
    values.erase(std::unique(values.begin(), values.end(), same), values.end());
}

// Tests with equivalent identifiers keep their relative order. The collection is written only
// after all reading and sorting is done.
HRESULT CCable::SortFiberTest() {
    return MethodFrame(this, [&] {
        // Each identifier is read once, not at every comparison.
        std::vector<std::pair<FiberKey, com::ComPtr<IFiberTest>>> keyed;
        keyed.reserve(m_coll.size());
        for (const com::ComPtr<IFiberTest>& test : m_coll) keyed.emplace_back(ReadFiberId(test.Get()), test);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return FiberKeyLess(a.first, b.first); });
        // `keyed` holds its own reference to each test, so overwriting a slot cannot lose one that
        // has yet to be put back. It has one entry per slot, so the index stays in range.
        for (std::size_t i = 0; i < keyed.size(); ++i) m_coll[i] = std::move(keyed[i].second);
    });
}

// Selects by the kind of each record, unlike ListOfWavelengthTest, which selects by the kind of
// the test. A kind outside the handled ones leaves `single` null, skips the walk and ends with an
// empty list.
HRESULT CCable::ListOfWavelength(LONG eType, SAFEARRAY** ppList) {
    if (!ppList) return E_POINTER;
    return MethodFrame(this, [&] {
        using Query = HRESULT (IResult::*)(LONG, VARIANT_BOOL*);
        // Power and insertion loss together: the power-or-IL records of IL and power tests only.
        const bool powerOrLoss = (eType & (ETYPE_POWER | ETYPE_IL)) == (ETYPE_POWER | ETYPE_IL);
        Query single = nullptr;
        if (!powerOrLoss) {
            switch (eType) {
                case ETYPE_POWER: single = &IResult::get_IsPowerResult; break;
                case ETYPE_ORL: single = &IResult::get_IsOrlResult; break;
                case ETYPE_IL: single = &IResult::get_IsInsertionLossResult; break;
                case ETYPE_GROUP_DELAY: single = &IResult::get_IsGroupDelayResult; break;
                default: break;   // no other kind counts a record
            }
        }
        std::vector<double> wavelengths;
        if (powerOrLoss || single) {
            for (const com::ComPtr<IFiberTest>& test : m_coll) {
                com::ComPtr<IResult> result;
                // A test that does not offer IResult has no records to ask and is passed over
                // without failing the query.
                if (FAILED(test.As(result)) || !result) continue;
                const LONG count = ResultCountOf(test.Get());
                if (powerOrLoss) {
                    const LONG type = TypeOf(test.Get(), 0);
                    if (type != ETYPE_IL_TEST && type != ETYPE_POWER_TEST) continue;
                }
                for (LONG key = 0; key < count; ++key) {
                    // One record adds its wavelength once even when it holds both kinds: the
                    // insertion-loss query is asked only if the power query said no.
                    const bool found =
                        powerOrLoss ? Answer(&IResult::get_IsPowerResult, result.Get(), key) ||
                                          Answer(&IResult::get_IsInsertionLossResult, result.Get(), key)
                                    : Answer(single, result.Get(), key);
                    if (found) AddDisplayWavelength(result.Get(), key, wavelengths);
                }
            }
        }
        ToArray(wavelengths, ppList);
    });
}

HRESULT CCable::ListOfWavelengthTest(LONG eType, SAFEARRAY** ppList) {
    if (!ppList) return E_POINTER;
    return MethodFrame(this, [&] {
        std::vector<double> wavelengths;
        for (const com::ComPtr<IFiberTest>& test : m_coll) {
            // Once the test's own kind matches, all its records count, whatever results they hold.
            if (TypeOf(test.Get(), 0) != eType) continue;
            com::ComPtr<IResult> result;
            if (FAILED(test.As(result)) || !result) continue;
            const LONG count = ResultCountOf(test.Get());
            for (LONG key = 0; key < count; ++key) AddDisplayWavelength(result.Get(), key, wavelengths);
        }
        ToArray(wavelengths, ppList);
    });
}

// The index is 1-based, so a match in the first slot gives 1; -1 means not found.
HRESULT CCable::get_IndexOfFiberID(BSTR FiberId, LONG* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] {
        const FiberKey wanted = KeyOf(FiberId);
        *pVal = -1;
        for (std::size_t i = 0; i < m_coll.size(); ++i) {
            // Two missing keys compare equal, and texts are compared exactly, case included. With
            // duplicate identifiers the first test wins.
            if (ReadFiberId(m_coll[i].Get()) == wanted) {
                *pVal = static_cast<LONG>(i + 1);
                break;
            }
        }
    });
}

HRESULT CCable::HasMeasurment(LONG eType, VARIANT_BOOL* bHasMeasurment) {
    if (!bHasMeasurment) return E_POINTER;
    return MethodFrame(this, [&] {
        const bool found = std::any_of(m_coll.begin(), m_coll.end(), [&](const com::ComPtr<IFiberTest>& test) {
            LONG type = 0;
            // The read must succeed as well as match, so an unreadable type is no match even when
            // `eType` is 0.
            return SUCCEEDED(test->get_Type(&type)) && type == eType;
        });
        *bHasMeasurment = found ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Looks back for the latest test sharing the numbering and splits its identifier. If that is
// "Fibre 7", the answer is "Fibre" and 8; with nothing to continue from, the caller's defaults
// come back.
HRESULT CCable::GetNextName(BSTR prefixDefaultValue, LONG incrementDefaultValue, LONG typeOfTest, BSTR* newPrefix,
                            LONG* newIncrement) {
    if (!newPrefix || !newIncrement) return E_POINTER;
    return MethodFrame(this, [&]() -> HRESULT {
        // IL tests and power tests share one numbering; every other kind is numbered alone.
        const auto numberedWith = [&](LONG type) {
            if (type == typeOfTest) return true;
            if (typeOfTest == ETYPE_IL_TEST) return type == ETYPE_POWER_TEST;
            if (typeOfTest == ETYPE_POWER_TEST) return type == ETYPE_IL_TEST;
            return false;
        };
        // The last fibre test of that numbering: found from the end.
        IFiberTest* chosen = nullptr;
        // The index is tested before it is decremented, so an empty collection ends at once and
        // the unsigned counter is not used below 0.
        for (std::size_t i = m_coll.size(); i-- > 0;) {
            LONG type = 0;
            if (SUCCEEDED(m_coll[i]->get_Type(&type)) && numberedWith(type)) {
                chosen = m_coll[i].Get();
                break;
            }
        }
        HRESULT result = S_OK;
        com::Bstr id;
        if (chosen) result = chosen->get_FiberId(&id);
        // The defaults serve three cases: no matching test, a failed read and an empty identifier.
        // After a failed read they are written and the failure code is still returned. This also
        // keeps the empty text away from SplitFiberName.
        if (!chosen || FAILED(result) || id.Length() == 0) {
            *newPrefix = com::Bstr::Copy(prefixDefaultValue).Detach();
            *newIncrement = incrementDefaultValue;
            return result;
        }
        NextFiberName next = SplitFiberName(id.View());
        *newPrefix = com::Bstr(std::u16string_view(next.prefix)).Detach();
        *newIncrement = next.increment;
        return result;
    });
}

}  // namespace tallyworks
