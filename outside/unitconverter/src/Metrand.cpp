#include "Metrand.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <string_view>

#include "com/bstr.h"

namespace unitconverter {

namespace {

enum class Kind { Length, Power, Ratio };

// A linear unit is num/den of its kind's base unit, both exact integers, so that a conversion
// between two linear units uses one exact ratio. A logarithmic unit (num 0) is
// 10·log10(x / ref) of the base unit's value x.
struct Unit {
    LONG code;
    std::u16string_view name;
    Kind kind;
    std::uint64_t num;
    std::uint64_t den;
    double ref;      // logarithmic units: the base-unit value of 0 (1 mW for dBm, 1 for dB)
    LONG subunitOf;  // decimal sub-units name their base unit; -1 for the others
};

// Sub-units follow their base unit from the largest to the smallest: the best-unit search walks
// them in this order.
constexpr Unit kUnits[] = {
    {Metrand::EUNITS_m, u"m", Kind::Length, 1, 1, 0.0, -1},
    {Metrand::EUNITS_nm, u"nm", Kind::Length, 1, 1000000000, 0.0, Metrand::EUNITS_m},
    {Metrand::EUNITS_km, u"km", Kind::Length, 1000, 1, 0.0, -1},
    {Metrand::EUNITS_ft, u"ft", Kind::Length, 3048, 10000, 0.0, -1},
    {Metrand::EUNITS_kft, u"kft", Kind::Length, 3048, 10, 0.0, -1},
    {Metrand::EUNITS_mi, u"mi", Kind::Length, 1609344, 1000, 0.0, -1},
    {Metrand::EUNITS_W, u"W", Kind::Power, 1, 1, 0.0, -1},
    {Metrand::EUNITS_mW, u"mW", Kind::Power, 1, 1000, 0.0, Metrand::EUNITS_W},
    {Metrand::EUNITS_uW, u"\u00B5W", Kind::Power, 1, 1000000, 0.0, Metrand::EUNITS_W},
    {Metrand::EUNITS_nW, u"nW", Kind::Power, 1, 1000000000, 0.0, Metrand::EUNITS_W},
    {Metrand::EUNITS_pW, u"pW", Kind::Power, 1, 1000000000000, 0.0, Metrand::EUNITS_W},
    {Metrand::EUNITS_fW, u"fW", Kind::Power, 1, 1000000000000000, 0.0, Metrand::EUNITS_W},
    {Metrand::EUNITS_dBm, u"dBm", Kind::Power, 0, 0, 1e-3, -1},
    {Metrand::EUNITS_WattRatio, u"W/W", Kind::Ratio, 1, 1, 0.0, -1},
    {Metrand::EUNITS_dB, u"dB", Kind::Ratio, 0, 0, 1.0, -1},
};

// Other spellings UnitFromName accepts.
struct Alias {
    std::u16string_view name;
    LONG code;
};
constexpr Alias kAliases[] = {{u"uW", Metrand::EUNITS_uW}};

const Unit* Find(LONG code) {
    for (const Unit& u : kUnits)
        if (u.code == code) return &u;
    return nullptr;
}

bool IsLog(const Unit& u) { return u.num == 0; }

// v × num ÷ den, rounded once but in the rarest cases: the product is kept exactly as a pair
// (p + lo, by fma) and the quotient corrected by its remainder. num and den are exact doubles.
double MulDiv(double v, double num, double den) {
    if (den == 1.0) return v * num;
    if (num == 1.0) return v / den;
    const double p = v * num;
    const double q = p / den;
    if (!std::isfinite(p) || !std::isfinite(q) || q == 0.0) return q;
    const double lo = std::fma(v, num, -p);
    const double r = std::fma(-q, den, p) + lo;
    return q + r / den;
}

// `v` from linear unit `a` to linear unit `b` of the same kind, through one reduced ratio.
double Linear(double v, const Unit& a, const Unit& b) {
    std::uint64_t num = a.num * b.den;
    std::uint64_t den = a.den * b.num;
    const std::uint64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num == den) return v;
    return MulDiv(v, static_cast<double>(num), static_cast<double>(den));
}

// The base unit of a kind (its linear unit with ratio 1).
const Unit& BaseOf(Kind kind) {
    for (const Unit& u : kUnits)
        if (u.kind == kind && u.num == 1 && u.den == 1) return u;
    return kUnits[0];
}

double ConvertUnits(double v, const Unit& from, const Unit& to) {
    if (from.code == to.code) return v;   // bit for bit, marker NaNs included
    if (!IsLog(from) && !IsLog(to)) return Linear(v, from, to);
    const Unit& base = BaseOf(from.kind);
    // Through the base unit: x = ref · 10^(v/10) one way, 10·log10(x / ref) the other.
    const double x = IsLog(from) ? from.ref * std::pow(10.0, v / 10.0) : Linear(v, from, base);
    if (!IsLog(to)) return Linear(x, base, to);
    return 10.0 * std::log10(x / to.ref);
}

// The two units of one conversion, or E_INVALIDARG.
HRESULT Pair(LONG fromCode, LONG toCode, const Unit*& from, const Unit*& to) {
    from = Find(fromCode);
    to = Find(toCode);
    if (!from || !to || from->kind != to->kind) return E_INVALIDARG;
    return S_OK;
}

std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

}  // namespace

HRESULT CMetrand::Convert(DOUBLE value, LONG from, LONG to, DOUBLE* result) {
    if (!result) return E_POINTER;
    const Unit* a = nullptr;
    const Unit* b = nullptr;
    if (const HRESULT hr = Pair(from, to, a, b); FAILED(hr)) return hr;
    *result = ConvertUnits(value, *a, *b);
    return S_OK;
}

HRESULT CMetrand::UnitFromName(BSTR name, LONG* unit) {
    if (!unit) return E_POINTER;
    const std::u16string_view n = View(name);
    for (const Unit& u : kUnits) {
        if (u.name == n) {
            *unit = u.code;
            return S_OK;
        }
    }
    for (const Alias& a : kAliases) {
        if (a.name == n) {
            *unit = a.code;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CMetrand::NameFromUnit(LONG unit, BSTR* name) {
    if (!name) return E_POINTER;
    const Unit* u = Find(unit);
    if (!u) return E_INVALIDARG;
    BSTR b = SysAllocStringLen(u->name.data(), static_cast<UINT>(u->name.size()));
    if (!b) return E_OUTOFMEMORY;
    *name = b;
    return S_OK;
}

HRESULT CMetrand::ConvertToBestUnit(DOUBLE value, LONG from, LONG base, LONG* best, DOUBLE* result) {
    if (!best || !result) return E_POINTER;
    const Unit* a = nullptr;
    const Unit* b = nullptr;
    if (const HRESULT hr = Pair(from, base, a, b); FAILED(hr)) return hr;
    const double inBase = ConvertUnits(value, *a, *b);
    const Unit* chosen = b;
    double shown = inBase;
    if (inBase != 0.0 && std::isfinite(inBase) && !(std::fabs(inBase) >= 1.0)) {
        // Each candidate is converted from the caller's unit, so the value is rounded once.
        for (const Unit& u : kUnits) {
            if (u.subunitOf != b->code) continue;
            chosen = &u;
            shown = ConvertUnits(value, *a, u);
            if (std::fabs(shown) >= 1.0) break;
        }
    }
    *best = chosen->code;
    *result = shown;
    return S_OK;
}

}  // namespace unitconverter
