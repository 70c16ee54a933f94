// Metrand: the unit converter, an outside in-process server. It converts a value between two
// unit codes of one kind (length, power, power ratio), names a unit, finds the unit of a name
// and picks the sub-unit of W (or of m) in which a value reads best.
//
// Callers create a new object by class identifier for each conversion or name they need, or
// keep one; an object holds no state, so both give the same results. Creating one touches no
// file and no registry key once its class has been created in the process.
//
// Units, conversion formulas and names are listed in docs/units.md. In short:
//   - a linear unit is an exact multiple of its kind's base unit (1 ft = 0.3048 m,
//     1 mi = 1609.344 m exactly), and a conversion between two of them is rounded once;
//   - dBm = 10·log10(P / 1 mW) and dB = 10·log10(r): the log of 0 gives -infinity and of a
//     negative number NaN, with S_OK (a non-finite input gives a non-finite result, too);
//   - an unknown code, or two codes of different kinds, gives E_INVALIDARG and leaves the out
//     value unwritten; a null out pointer gives E_POINTER.
#pragma once

#include "com/oleauto.h"
#include "com/types.h"
#include "com/unknown.h"

namespace com {
class DispatchTable;
}

namespace Metrand {

// The unit codes. A code is its kind's base plus the decimal exponent of the unit (1003: 10^3 m,
// 120006: 10^-6 W, 130001: the decibel).
enum EUnits : LONG {
    EUNITS_m = 0,
    EUNITS_nm = 9,
    EUNITS_km = 1003,
    EUNITS_ft = 80000,
    EUNITS_kft = 81003,
    EUNITS_mi = 90000,
    EUNITS_W = 120000,
    EUNITS_mW = 120003,
    EUNITS_uW = 120006,
    EUNITS_nW = 120009,
    EUNITS_pW = 120012,
    EUNITS_fW = 120015,
    EUNITS_dB = 130001,
    EUNITS_dBm = 140000,
    EUNITS_WattRatio = 210000,
};

}  // namespace Metrand

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The converter's interface (dual). Unit arguments are Metrand::EUnits codes.
struct IMetrand : IDispatch {
    static constexpr IID iid = com::MakeGuid("3C0BCC55-619B-4D33-A579-12351300BEC1");

    // Slot 7. `value` in unit `from`, written to `result` in unit `to`.
    virtual HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* result) = 0;        // dispid 1 [retval]
    // Slot 8. The code of a unit name as NameFromUnit gives it ("uW" is accepted for "µW").
    // Names are compared exactly (case matters: "mW" is not "MW").
    virtual HRESULT UnitFromName(BSTR name, LONG* unit) = 0;                               // dispid 2 [retval]
    // Slot 9. The display name of a unit ("W", "mW", "dBm", "km"...), a new BSTR the caller frees.
    virtual HRESULT NameFromUnit(LONG unit, BSTR* name) = 0;                               // dispid 3 [retval]
    // Slot 10. The unit among `base` and its decimal sub-units in which `value` (in unit `from`)
    // reads best, and the value in it: the largest unit in which the value is at least 1 in
    // magnitude, else the smallest sub-unit; `base` itself for 0 and for a non-finite value.
    // A base without sub-units (dBm, km, ft...) is its own best unit. `from` and `base` must be
    // of one kind.
    virtual HRESULT ConvertToBestUnit(DOUBLE value, LONG from, LONG base, LONG* best,
                                      DOUBLE* result) = 0;                                 // dispid 4 [retval: result]
};
// Defined by the component's own sources.
const com::DispatchTable& DispatchTableFor(IMetrand*);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr GUID LIBID_MetrandLib = com::MakeGuid("595E496C-91CA-4DAE-830C-63779E258CA7");
inline constexpr CLSID CLSID_Metrand = com::MakeGuid("AEC91E7B-D0F4-4182-A8D0-D31FBB1893C6");
inline constexpr const IID& IID_IMetrand = IMetrand::iid;

// Registration names.
inline constexpr const char* kMetrandProgId = "Quorvel.Metrand";
inline constexpr const char* kMetrandVersionedProgId = "Quorvel.Metrand.1";
