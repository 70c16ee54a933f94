/*
 * Holds one fibre test: its settings, a vector of measurement records addressed by 0-based key,
 * and the error texts gathered while they are queried. Setters fill a record and mark which kinds
 * of result it holds; kind getters check those marks, and the derived values (loss, return loss,
 * dispersion) are computed from the raw fields on request. Save and Load move the whole state
 * through a registry file, with the records packed into one byte array, while Copy works through
 * the source's interfaces. Methods run in frames that turn failed checks into result codes, mostly
 * under the object's lock, which nested calls take again on the same thread.
 */
#include "FiberTest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "Classes.h"
#include "FiberTestFormulas.h"
#include "Text.h"
#include "com/safearray.h"
#include "dispersion/dispersion_fitter.h"
#include "errorhandling/MethodFrame.h"
#include "errorhandling/SafeArrayConv.h"
#include "system/codepage.h"

namespace tallyworks {

HRESULT CreateFiberTest(IUnknown* outer, REFIID riid, void** ppv) { return com::CreateObject<CFiberTest>(outer, riid, ppv); }

using QuorvelError::MethodFrame;
using QuorvelError::MethodFrameCatchAll;
using QuorvelError::MethodFrameNoLock;
using QuorvelError::ObjectLockGuard;

namespace {

// The tags of the fibre test's node, each made once: every save and load of every fibre test
// passes the same texts. A tag is named by its text, found in the table when compiling.
constexpr std::u16string_view kNodeTags[] = {
    u"ObjVersion",     u"ResultQuantity", u"BranchCfg",     u"Type",           u"TemperatureA",
    u"TemperatureB",   u"DeltaTimer",     u"DelayRef",      u"Date",           u"FiberId",
    u"FiberComment",   u"MeanGroupDelay", u"ReferenceState", u"RequestedTest", u"ReferenceType",
    u"Version",        u"BurstPerFrame",  u"CyclesPerBurst", u"IsMeasure616",  u"Results",
};

// Being consteval, it runs only in the compiler: a known name becomes its index (u"Type" gives 3),
// and an unknown one reaches the throw, which stops the build.
consteval std::size_t NodeTag(std::u16string_view name) {
    for (std::size_t i = 0; i < std::size(kNodeTags); ++i)
        if (kNodeTags[i] == name) return i;
    throw "not a tag of the fibre test's node";
}

BSTR Tag(std::size_t index) {
    // The array is built on the first call, and the language makes that initialisation happen once
    // even when threads race. The returned string stays owned by the array, so a caller must not
    // free it.
    static const auto tags = [] {
        std::array<com::Bstr, std::size(kNodeTags)> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = com::Bstr(kNodeTags[i]);
        return made;
    }();
    return tags[index].Get();
}

// An empty text: a string of length 0 (not null).
com::Bstr EmptyText() { return com::Bstr(std::u16string_view()); }

// A value read from another object whose kind check may fail: the value is written all the
// same, so "not valid" is accepted and any other failure ends the call.
void CheckValueRead(HRESULT hr, const char* expression) {
    // GetKindField shows why this code is acceptable: it writes the field first and returns
    // E_DATA_NOT_VALID only to say that the record does not hold that kind.
    if (hr != CFiberTest::E_DATA_NOT_VALID) QuorvelError::CheckHResult(expression, hr, __FILE__, __LINE__);
}

double DoubleFromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Distinct wavelengths in ascending order (WavelengthLess), NaNs last.
void SortDistinct(std::vector<double>& values) {
    std::sort(values.begin(), values.end(), WavelengthLess);
    // std::unique removes only neighbours, so the sort must come first.
    values.erase(std::unique(values.begin(), values.end(), WavelengthSame), values.end());
}

// Equality of two wavelengths where a NaN on either side counts as equal.
bool SameOrNaN(double a, double b) { return a == b || std::isnan(a) || std::isnan(b); }

// Wavelengths are in metres: 1.55e-6 is 1550 nm, the 5e-9 below is 5 nm, and 1.305e-6 is 1305 nm.
constexpr double kTarget1550 = 1.55e-6;
constexpr double kNear1550 = 5e-9;
constexpr double kBelowSingleMode = 1.305e-6;

// Within 5 nm of 1550 nm, bounds excluded; a NaN counts as inside.
bool IsNear1550(double w) {
    // The window runs from 1545 to 1555 nm: 1551 nm is inside, 1556 nm is outside.
    const double low = kTarget1550 - kNear1550;
    const double high = kTarget1550 + kNear1550;
    return std::isnan(w) || (low < w && w < high);
}

// Some listed wavelength is below 1305 nm (or is a NaN).
bool HasWavelengthBelow1305(const std::vector<double>& list) {
    return std::any_of(list.begin(), list.end(), [](double w) { return std::isnan(w) || w < kBelowSingleMode; });
}

// Everything Copy reads from its source, before it takes its own lock. An attribute whose
// getter fails is left out (the target keeps its own value).
struct SourceSnapshot {
    // An empty optional means that the getter failed, which is different from a value of 0 that
    // was read.
    std::optional<LONG> type, branchCfg, fiberType, requestedTest, referenceType, version, burstPerFrame,
        cyclesPerBurst, isMeasure616;
    std::optional<double> temperatureA, temperatureB, deltaTimer, delayRef, meanGroupDelay;
    std::optional<DATE> date;
    std::optional<com::Bstr> fiberId, comment;
    // Unlike the attributes, the records are all or nothing: a failure in reading one ends the
    // copy.
    std::vector<CResultItem> records;
};

// The getter is a member pointer, so one body serves every numeric attribute. `out` is left empty
// on failure, whatever the getter wrote.
template <class T, class Source, class Getter>
void ReadAttribute(std::optional<T>& out, Source* source, Getter getter) {
    T value{};
    if (SUCCEEDED((source->*getter)(&value))) out = value;
}

template <class Source, class Getter>
void ReadText(std::optional<com::Bstr>& out, Source* source, Getter getter) {
    BSTR raw = nullptr;
    const HRESULT hr = (source->*getter)(&raw);
    // The string is taken into ownership before the code is looked at, so one handed out together
    // with a failure is still freed.
    com::Bstr text = com::Bstr::Attach(raw);
    if (SUCCEEDED(hr)) out = std::move(text);
}

// One record of the source, as its kind queries and getters give it: every kind the source
// holds both valid and requested, with its values; the others absent, at their defaults.
// `source2` (null when the source lacks IResult2) reads the received power without a kind test.
CResultItem ReadSourceRecord(IResult* source, IResult2* source2, LONG key) {
    // The record starts from its defaults and each kind block adds only its own fields. A failed
    // check ends the whole copy, so a half-read record does not reach the target.
    CResultItem r;
    // With a CFiberTest as source, reading the two wavelengths and the direction stamps the
    // source, so copying from it also leaves it modified.
    XCHECK_HR(source->get_DisplayWavelength(key, &r.m_dWavelengthDisplay));
    XCHECK_HR(source->get_SourceWavelength(key, &r.m_dWavelengthSource));
    XCHECK_HR(source->get_Direction(key, &r.m_lDirection));

    VARIANT_BOOL is = VARIANT_FALSE;
    // Remembers that the power fields are already filled, so that the insertion-loss block below
    // does not read them a second time.
    bool powerRead = false;
    XCHECK_HR(source->get_IsPowerResult(key, &is));
    if (is) {
        XCHECK_HR(source->get_Power(key, &r.m_dPower));
        XCHECK_HR(source->get_MinPower(key, &r.m_dMinPower));
        XCHECK_HR(source->get_MaxPower(key, &r.m_dMaxPower));
        LONG dbm = 0, watt = 0;
        XCHECK_HR(source->get_PowerdBmResolution(key, &dbm));
        XCHECK_HR(source->get_PowerWattResolution(key, &watt));
        // Packs two resolutions into one number, dBm from bit 8 upwards and watt below: dbm 2 and
        // watt 3 give 515, which the getters split into 515 >> 8 = 2 and 515 & 0xF = 3. The sum is
        // formed in 64 bits and cut to its low 32, so a negative dbm survives: -1 and 3 give -253,
        // which splits back into -1 and 3.
        r.m_lResolution = static_cast<LONG>(static_cast<std::uint32_t>(watt + 256LL * dbm));
        // Both bits are set because the kind query answers true only for a result that is valid
        // and requested. A kind that was only one of the two in a CFiberTest source is absent in
        // the copy.
        r.m_dwValidBits |= ETYPE_POWER;
        r.m_dwRequestedBits |= ETYPE_POWER;
        powerRead = true;
    }

    XCHECK_HR(source->get_IsGroupDelayResult(key, &is));
    if (is) {
        XCHECK_HR(source->get_DeltaGroupDelay(key, &r.m_dDeltaGroupDelay));
        // The received power of the point decides whether the dispersion fit takes it; the copy
        // carries it even when the record holds no insertion-loss result of its own.
        if (source2) XCHECK_HR(source2->get_Ref(key, &r.m_dILReceived));
        else CheckValueRead(source->get_IlReceivedPower(key, &r.m_dILReceived), "source->get_IlReceivedPower");
        r.m_dwValidBits |= ETYPE_GROUP_DELAY;
        r.m_dwRequestedBits |= ETYPE_GROUP_DELAY;
    }

    XCHECK_HR(source->get_IsInsertionLossResult(key, &is));
    if (is) {
        // The strict check fits here because the kind has just been confirmed, so E_DATA_NOT_VALID
        // would be a real failure and not an expected answer.
        XCHECK_HR(source->get_IlReceivedPower(key, &r.m_dILReceived));
        XCHECK_HR(source->get_IlEmitted(key, &r.m_dILEmitted));
        XCHECK_HR(source->get_IlOffset(key, &r.m_dILOffset));
        XCHECK_HR(source->get_Reference(key, &r.m_dReference));
        if (!powerRead) {
            // The insertion loss divides by the power; the copy carries it with its range and
            // resolution even when the record holds no power result of its own.
            CheckValueRead(source->get_Power(key, &r.m_dPower), "source->get_Power");
            CheckValueRead(source->get_MinPower(key, &r.m_dMinPower), "source->get_MinPower");
            CheckValueRead(source->get_MaxPower(key, &r.m_dMaxPower), "source->get_MaxPower");
            // The decibel part comes from the loss getter, whose kind this record does hold. The
            // watt part has only a getter that tests for power, so its "not valid" is expected and
            // its value is used.
            LONG db = 0, watt = 0;
            CheckValueRead(source->get_LossdBResolution(key, &db), "source->get_LossdBResolution");
            CheckValueRead(source->get_PowerWattResolution(key, &watt), "source->get_PowerWattResolution");
            r.m_lResolution = static_cast<LONG>(static_cast<std::uint32_t>(watt + 256LL * db));
        }
        r.m_dwValidBits |= ETYPE_IL;
        r.m_dwRequestedBits |= ETYPE_IL;
    }

    XCHECK_HR(source->get_IsOrlResult(key, &is));
    // The offset and the reference are both copied. A setter fills one and zeroes the other, and
    // which of them counts depends on the type of the test.
    if (is) {
        XCHECK_HR(source->get_OrlEmittedPower(key, &r.m_dORLTransmitPower));
        XCHECK_HR(source->get_OrlReflectPower(key, &r.m_dORLReflectPower));
        XCHECK_HR(source->get_OrlParasiticPower(key, &r.m_dORLParasiticPower));
        XCHECK_HR(source->get_OrlOffset(key, &r.m_dORLCalibOffset));
        XCHECK_HR(source->get_OrlReference(key, &r.m_dORLReference));
        r.m_dwValidBits |= ETYPE_ORL;
        r.m_dwRequestedBits |= ETYPE_ORL;
    }

    // The quality of the group-delay point weights the dispersion fit.
    XCHECK_HR(source->GetPhaseStandardDeviation(key, &r.m_lPhaseStandardDeviation));
    return r;
}

// Attributes may fail one by one, but the record count, the IResult interface and the records may
// not. Only `s` is written here, so an exception leaves the copying object untouched.
void ReadSource(IFiberTest* source, SourceSnapshot& s) {
    ReadAttribute(s.type, source, &IFiberTest::get_Type);
    ReadAttribute(s.branchCfg, source, &IFiberTest::get_BranchCfg);
    ReadAttribute(s.temperatureA, source, &IFiberTest::get_TemperatureA);
    ReadAttribute(s.temperatureB, source, &IFiberTest::get_TemperatureB);
    ReadAttribute(s.deltaTimer, source, &IFiberTest::get_DeltaTimer);
    ReadAttribute(s.delayRef, source, &IFiberTest::get_DelayRef);
    ReadAttribute(s.date, source, &IFiberTest::get_Date);
    ReadText(s.fiberId, source, &IFiberTest::get_FiberId);
    ReadText(s.comment, source, &IFiberTest::get_Comment);
    ReadAttribute(s.meanGroupDelay, source, &IFiberTest::get_MeanGroupDelay);
    ReadAttribute(s.fiberType, source, &IFiberTest::get_FiberType);
    ReadAttribute(s.requestedTest, source, &IFiberTest::get_RequestedTest);
    ReadAttribute(s.referenceType, source, &IFiberTest::get_ReferenceType);
    ReadAttribute(s.version, source, &IFiberTest::get_EmbeddedFileVersion);
    ReadAttribute(s.burstPerFrame, source, &IFiberTest::get_BurstPerFrame);
    ReadAttribute(s.cyclesPerBurst, source, &IFiberTest::get_CyclesPerBurst);
    ReadAttribute(s.isMeasure616, source, &IFiberTest::get_IsMeasure616);

    // Without the count the records cannot be copied: the copy fails and changes nothing.
    LONG count = 0;
    XCHECK_HR(source->get_ResultCount(&count));
    // An empty source is a success: `records` stays empty, and Copy then replaces the target's
    // records with none.
    if (count <= 0) return;
    com::ComPtr<IResult> result;
    XCHECK_HR(source->QueryInterface(IResult::iid, result.ReleaseAndGetVoidAddress()));
    com::ComPtr<IResult2> result2;
    // IResult2 is optional. Without it, ReadSourceRecord falls back to the getter that tests the
    // kind.
    if (FAILED(source->QueryInterface(IResult2::iid, result2.ReleaseAndGetVoidAddress()))) result2 = nullptr;
    // The reservation is capped at 1024 records, so a very large count reported by the source does
    // not allocate memory up front; the vector still grows beyond that as records arrive.
    s.records.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), 1024));
    for (LONG key = 0; key < count; ++key) s.records.push_back(ReadSourceRecord(result.Get(), result2.Get(), key));
}

template <class T>
void Apply(T& member, const std::optional<T>& value) {
    // An attribute that could not be read leaves the member at its present value instead of
    // resetting it to 0.
    if (value) member = *value;
}

// Little-endian bytes of doubles, and back: the records' bytes in the results file.
void PutDoubleBytes(BYTE* out, const double* values, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        // memcpy requires valid pointers even for zero bytes, and an empty buffer may have a null
        // one, hence the test of `n`.
        if (n) std::memcpy(out, values, n * sizeof(double));
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[k]);
            // Writes the lowest byte first: 1.0 has the bits 0x3FF0000000000000 and becomes six
            // zero bytes, then F0, then 3F.
            for (int i = 0; i < 8; ++i) out[k * 8 + i] = static_cast<BYTE>(bits >> (8 * i));
        }
    }
}
// The exact inverse of PutDoubleBytes. It reads `n` * 8 bytes without a check, so the caller must
// have made sure that they exist.
void GetDoubleBytes(const BYTE* in, double* values, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(values, in, n * sizeof(double));
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            std::uint64_t bits = 0;
            // Each byte is widened to 64 bits before the shift; as a plain int it could not be
            // shifted by up to 56 places.
            for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in[k * 8 + i]) << (8 * i);
            values[k] = std::bit_cast<double>(bits);
        }
    }
}

// The single-precision points of one direction handed to the dispersion fit.
struct FitPoints {
    // Four parallel arrays: index k in each belongs to the same point, and only the first `count`
    // entries are filled.
    float wavelength[dispersion::kMaxPointsPerDirection] = {};
    float delay[dispersion::kMaxPointsPerDirection] = {};
    float power[dispersion::kMaxPointsPerDirection] = {};
    std::uint8_t quality[dispersion::kMaxPointsPerDirection] = {};
    std::uint16_t count = 0;

    // A record beyond the fifth of its direction has no place and is ignored.
    void Add(const CResultItem& r) {
        // The limit is checked before anything is written, which keeps all four arrays within
        // their bounds. The points kept are the first ones in record order.
        if (count >= dispersion::kMaxPointsPerDirection) return;
        wavelength[count] = ToSingle(r.m_dWavelengthSource);
        delay[count] = ToSingle(r.m_dDeltaGroupDelay);
        power[count] = ToSingle(r.m_dILReceived);
        // Only the low 8 bits are kept, so 300 becomes 44 and -1 becomes 255.
        quality[count] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r.m_lPhaseStandardDeviation) & 0xFFu);
        ++count;
    }
};

// Two out arrays made together: either both are handed out or neither.
void MakeDoubleArrays(const std::vector<double>& first, SAFEARRAY** firstOut, const std::vector<double>& second,
                      SAFEARRAY** secondOut) {
    SAFEARRAY* a = nullptr;
    SAFEARRAY* b = nullptr;
    QuorvelError::VectorToSafeArray<double>(&a, first.data(), first.size());
    // The holder owns the first array while the second is made. If that fails, the first is
    // released and neither out pointer has been touched.
    com::SafeArray holdA = com::SafeArray::Attach(a);
    QuorvelError::VectorToSafeArray<double>(&b, second.data(), second.size());
    *firstOut = holdA.Detach();
    *secondOut = b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lifetime

CFiberTest::CFiberTest() = default;

// The event-log hook, stamp and mark saved; the texts start empty (not null). Allocating them
// here rather than in the constructor keeps every failure inside the frame.
HRESULT CFiberTest::FinalConstruct() {
    // No object lock is taken during construction. The result of Construct is kept and returned
    // after the texts have been set, so they are set whatever it says.
    return MethodFrameNoLock([&] {
        const HRESULT hr = Construct();
        m_bstrFiberId = EmptyText();
        m_bstrComment = EmptyText();
        return hr;
    });
}

// The records and error texts are dropped before the base class's Release runs; the qualified name
// calls that version without virtual dispatch.
void CFiberTest::FinalRelease() {
    m_vErrorDescrition.clear();
    m_vResults.clear();
    ResultsObject::Release();
}

// ---------------------------------------------------------------------------------------
// Shared bodies

template <class T>
HRESULT CFiberTest::GetMember(const T& member, T* pVal) {
    // The shared body of the plain getters. The member is read inside the frame, under the lock,
    // and reading does not stamp.
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = member;
    });
}

// The shared body of the plain setters. It stamps even when the value does not change, so any put
// counts as a modification.
template <class T>
HRESULT CFiberTest::PutMember(T& member, T newVal) {
    return MethodFrame(this, [&] {
        member = newVal;
        Stamp();
    });
}

// The member pointer selects the field, so one body serves the record getters that test no kind.
// `stamp` says whether the read counts as a change.
template <class T>
HRESULT CFiberTest::GetRecordField(LONG lItemKey, T CResultItem::*field, T* pVal, bool stamp) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = Record(lItemKey).*field;
        if (stamp) Stamp();
    });
}

// A bad key fails inside Record, before the assignment and the stamp, so a refused put does not
// mark the test modified.
template <class T>
HRESULT CFiberTest::PutRecordField(LONG lItemKey, T CResultItem::*field, T newVal) {
    return MethodFrame(this, [&] {
        Record(lItemKey).*field = newVal;
        Stamp();
    });
}

// The one place where keys are checked: valid keys run from 0 to the record count less one, and
// others end the call with E_INVALIDARG. The returned reference lasts only until the vector gains,
// loses or reorders records.
CResultItem& CFiberTest::Record(LONG lItemKey) {
    XCHECK_COND(lItemKey >= 0 && lItemKey < static_cast<LONG>(m_vResults.size()), E_INVALIDARG);
    return m_vResults[static_cast<std::size_t>(lItemKey)];
}

// Appends a text that GetErrorCount and GetError later expose. The list grows with every such
// query and is emptied by Clear and by the final release, not by Load or Copy.
void CFiberTest::AddMeasureError(LONG eType) {
    const char* text = "The measure is not of the requested type.";
    switch (eType) {
        case ETYPE_POWER: text = "The measure is not of type power."; break;
        case ETYPE_ORL: text = "The measure is not of type ORL."; break;
        case ETYPE_IL: text = "The measure is not of type insertion loss."; break;
        case ETYPE_GROUP_DELAY: text = "The measure is not of type group delay."; break;
        default: break;
    }
    m_vErrorDescrition.emplace_back(text);
}

// The key must already have been checked, since the vector is indexed directly. Valid and
// requested gives true and S_OK; any other state gives false and E_DATA_NOT_VALID, and a result
// that is valid but was not requested also adds an error text.
HRESULT CFiberTest::IsResultOfType(LONG lItemKey, LONG eType, VARIANT_BOOL* pVal) {
    const CResultItem& r = m_vResults[static_cast<std::size_t>(lItemKey)];
    const DWORD kind = static_cast<DWORD>(eType);
    // One shared bit is enough, so a mask of several kinds would count as held if any one of them
    // is present.
    const bool valid = (r.m_dwValidBits & kind) != 0;
    const bool requested = (r.m_dwRequestedBits & kind) != 0;
    if (valid && requested) {
        *pVal = VARIANT_TRUE;
        return S_OK;
    }
    *pVal = VARIANT_FALSE;
    if (valid) AddMeasureError(eType);
    return E_DATA_NOT_VALID;
}

// For callers that need only the code. The error text is still added, so even this check can
// change the error list.
HRESULT CFiberTest::CheckResultType(LONG lItemKey, LONG eType) {
    VARIANT_BOOL dropped = VARIANT_FALSE;
    return IsResultOfType(lItemKey, eType, &dropped);
}

// The value is written even when the record lacks the kind, and the returned code tells the two
// cases apart. ReadSourceRecord relies on this when it accepts "not valid" and still uses the
// value.
HRESULT CFiberTest::GetKindField(LONG lItemKey, double CResultItem::*field, LONG eType, DOUBLE* pVal) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        // Record comes first because CheckResultType indexes the vector without a check of its
        // own.
        const CResultItem& r = Record(lItemKey);
        const HRESULT hr = CheckResultType(lItemKey, eType);
        *pVal = r.*field;
        return hr;
    });
}

HRESULT CFiberTest::IsKind(LONG lItemKey, LONG eType, VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        // Called only for its check of the key; the reference is not needed.
        Record(lItemKey);
        IsResultOfType(lItemKey, eType, pVal);   // its code is not the member's
    });
}

// A bisweep test works from received power, emitted power and offset. Every other type works from
// the reference and the power, the fields that SetInsertionLossResult fills. The inputs are
// narrowed to single precision before the calculation.
double CFiberTest::ComputeInsertionLoss(const CResultItem& r) const {
    const OrlCalculator calculator;
    if (m_lTestType == ETYPE_BISWEEP_TEST)
        return calculator.ComputeILBisweep(ToSingle(r.m_dILReceived), ToSingle(r.m_dILEmitted), ToSingle(r.m_dILOffset));
    // A negative reference answers -1.0 without a calculation. The NaN needs its own test because
    // every `<` comparison with it is false.
    if (r.m_dReference < 0.0 || std::isnan(r.m_dReference)) return -1.0;
    return calculator.ComputeIL(ToSingle(r.m_dReference), ToSingle(r.m_dPower));
}

// ---------------------------------------------------------------------------------------
// IFiberTest: plain properties

HRESULT CFiberTest::get_Date(DATE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = m_testDate.GetDate();
    });
}

// The date is stored exactly as given, without a range check, and is marked valid.
HRESULT CFiberTest::put_Date(DATE newVal) {
    return MethodFrame(this, [&] {
        m_testDate.SetDate(newVal);
        Stamp();
    });
}

HRESULT CFiberTest::get_BranchCfg(LONG* pVal) { return GetMember(m_lBranchCfg, pVal); }
HRESULT CFiberTest::put_BranchCfg(LONG newVal) { return PutMember(m_lBranchCfg, newVal); }

HRESULT CFiberTest::get_Comment(BSTR* pVal) {
    return MethodFrame(this, [&] { XCHECK_HR(GetAnsiText(m_bstrComment, pVal)); });
}

HRESULT CFiberTest::put_Comment(BSTR newVal) {
    return MethodFrame(this, [&] {
        m_bstrComment = TextUpToNul(newVal);
        Stamp();
    });
}

HRESULT CFiberTest::get_TemperatureA(DOUBLE* pVal) { return GetMember(m_dTemperatureA, pVal); }
HRESULT CFiberTest::put_TemperatureA(DOUBLE newVal) { return PutMember(m_dTemperatureA, newVal); }
HRESULT CFiberTest::get_TemperatureB(DOUBLE* pVal) { return GetMember(m_dTemperatureB, pVal); }
HRESULT CFiberTest::put_TemperatureB(DOUBLE newVal) { return PutMember(m_dTemperatureB, newVal); }

HRESULT CFiberTest::get_FiberId(BSTR* pVal) {
    return MethodFrame(this, [&] { XCHECK_HR(GetAnsiText(m_bstrFiberId, pVal)); });
}

HRESULT CFiberTest::put_FiberId(BSTR newVal) {
    return MethodFrame(this, [&] {
        m_bstrFiberId = TextUpToNul(newVal);
        Stamp();
    });
}

HRESULT CFiberTest::get_DeltaTimer(DOUBLE* pVal) { return GetMember(m_dDeltaTimer, pVal); }
HRESULT CFiberTest::put_DeltaTimer(DOUBLE newVal) { return PutMember(m_dDeltaTimer, newVal); }
HRESULT CFiberTest::get_Type(LONG* pVal) { return GetMember(m_lTestType, pVal); }
HRESULT CFiberTest::put_Type(LONG newVal) { return PutMember(m_lTestType, newVal); }
HRESULT CFiberTest::get_MeanGroupDelay(DOUBLE* pVal) { return GetMember(m_dMeanGroupDelay, pVal); }
HRESULT CFiberTest::put_MeanGroupDelay(DOUBLE newVal) { return PutMember(m_dMeanGroupDelay, newVal); }
HRESULT CFiberTest::get_DelayRef(DOUBLE* pVal) { return GetMember(m_dDelayRef, pVal); }
HRESULT CFiberTest::put_DelayRef(DOUBLE newVal) { return PutMember(m_dDelayRef, newVal); }
HRESULT CFiberTest::get_FiberType(LONG* pVal) { return GetMember(m_lFiberType, pVal); }
HRESULT CFiberTest::put_FiberType(LONG newVal) { return PutMember(m_lFiberType, newVal); }

HRESULT CFiberTest::get_RequestedTest(LONG* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = m_lRequestedTest.load(std::memory_order_relaxed);
    });
}

HRESULT CFiberTest::put_RequestedTest(LONG newVal) {
    return MethodFrame(this, [&] {
        m_lRequestedTest.store(newVal, std::memory_order_relaxed);
        Stamp();
    });
}

HRESULT CFiberTest::get_ReferenceType(LONG* pVal) { return GetMember(m_lReferenceType, pVal); }
HRESULT CFiberTest::put_ReferenceType(LONG newVal) { return PutMember(m_lReferenceType, newVal); }
HRESULT CFiberTest::get_EmbeddedFileVersion(LONG* pVal) { return GetMember(m_lVersion, pVal); }
HRESULT CFiberTest::put_EmbeddedFileVersion(LONG newVal) { return PutMember(m_lVersion, newVal); }
HRESULT CFiberTest::get_BurstPerFrame(LONG* pVal) { return GetMember(m_lBurstPerFrame, pVal); }
HRESULT CFiberTest::put_BurstPerFrame(LONG newVal) { return PutMember(m_lBurstPerFrame, newVal); }
HRESULT CFiberTest::get_CyclesPerBurst(LONG* pVal) { return GetMember(m_lCyclesPerBurst, pVal); }
HRESULT CFiberTest::put_CyclesPerBurst(LONG newVal) { return PutMember(m_lCyclesPerBurst, newVal); }
HRESULT CFiberTest::get_IsMeasure616(LONG* pVal) { return GetMember(m_lIsMeasure616, pVal); }
HRESULT CFiberTest::put_IsMeasure616(LONG newVal) { return PutMember(m_lIsMeasure616, newVal); }

// One 32-bit read, without the object lock.
HRESULT CFiberTest::get_HasLength(VARIANT_BOOL* pVal) {
    return MethodFrameNoLock([&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = VARIANT_FALSE;
        // Tests bit 0x01 of the requested test, so 3 answers true and 2 answers false.
        // get_IsValidLengthResult gives the same answer, but under the lock.
        if (m_lRequestedTest.load(std::memory_order_relaxed) & 0x01) *pVal = VARIANT_TRUE;
    });
}

HRESULT CFiberTest::get_IsReference(VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        // A null pointer gives E_INVALIDARG here and in get_MasterIsLocal, while most other
        // getters give E_POINTER.
        XCHECK_COND(pVal != nullptr, E_INVALIDARG);
        // Reference is decided by the type of the test alone; the stored reference type plays no
        // part in it.
        const bool reference = m_lTestType == ETYPE_RefSideBySide_Test || m_lTestType == ETYPE_RefLoopBack_Test ||
                               m_lTestType == ETYPE_Ref616SideBySide_Test;
        *pVal = reference ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CFiberTest::get_MasterIsLocal(VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_INVALIDARG);
        *pVal = (m_lRequestedTest.load(std::memory_order_relaxed) & 0x80) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CFiberTest::GetErrorCount(LONG* Count) {
    return MethodFrame(this, [&] {
        XCHECK_COND(Count != nullptr, E_POINTER);
        *Count = static_cast<LONG>(m_vErrorDescrition.size());
    });
}

HRESULT CFiberTest::GetError(LONG index, BSTR* Description) {
    return MethodFrame(this, [&] {
        XCHECK_COND(Description != nullptr, E_POINTER);
        // The index is 0-based and must lie below the count from GetErrorCount, which may have
        // grown or been cleared since it was read.
        XCHECK_COND(index >= 0 && index < static_cast<LONG>(m_vErrorDescrition.size()), E_INVALIDARG);
        // The texts are stored as narrow strings and converted only when asked for. The copy
        // handed out belongs to the caller.
        const std::u16string text = sys::FromAnsi(m_vErrorDescrition[static_cast<std::size_t>(index)]);
        com::Bstr copy(std::u16string_view{text});
        *Description = copy.Detach();
    });
}

// ---------------------------------------------------------------------------------------
// IFiberTest: whole-object operations

HRESULT CFiberTest::Save(BSTR path, IRegistryFile* pIRFF) {
    // Each failed write ends the call, so the stamps at the end are reached only when all tags
    // were accepted. Load reads the same tags, so a tag added here needs its counterpart there.
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_POINTER);
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"ObjVersion")), kResultObjVersion));
        // Load needs this count to know how many records to take from the byte array, and checks
        // it against the array's size.
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"ResultQuantity")), static_cast<LONG>(m_vResults.size())));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"BranchCfg")), m_lBranchCfg));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"Type")), m_lTestType));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"TemperatureA")), m_dTemperatureA));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"TemperatureB")), m_dTemperatureB));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"DeltaTimer")), m_dDeltaTimer));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"DelayRef")), m_dDelayRef));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"Date")), m_testDate.GetDate()));
        // Empty texts get no tag. On loading, a missing text falls back to the default that Load
        // passes.
        if (!m_bstrFiberId.Empty()) XCHECK_HR(pIRFF->WriteBSTR(path, Tag(NodeTag(u"FiberId")), m_bstrFiberId));
        if (!m_bstrComment.Empty()) XCHECK_HR(pIRFF->WriteBSTR(path, Tag(NodeTag(u"FiberComment")), m_bstrComment));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(NodeTag(u"MeanGroupDelay")), m_dMeanGroupDelay));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"ReferenceState")), m_lFiberType));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"RequestedTest")), m_lRequestedTest.load(std::memory_order_relaxed)));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"ReferenceType")), m_lReferenceType));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"Version")), m_lVersion));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"BurstPerFrame")), m_lBurstPerFrame));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"CyclesPerBurst")), m_lCyclesPerBurst));
        XCHECK_HR(pIRFF->WriteLong(path, Tag(NodeTag(u"IsMeasure616")), m_lIsMeasure616));

        // A test without records writes no "Results" tag; Load matches this by asking for the tag
        // only when the count is above 0.
        if (!m_vResults.empty()) {
            constexpr std::size_t kPerRecord = StoredDoublesPerRecord(kResultObjVersion);
            // The product is formed in 64 bits so that it cannot wrap before the limit of 2^31 - 1
            // bytes is tested on the next line.
            const std::uint64_t bytes = std::uint64_t(m_vResults.size()) * kPerRecord * sizeof(double);
            XCHECK_COND(bytes <= 0x7FFFFFFFu, E_OUTOFMEMORY);
            com::SafeArray array = com::SafeArray::Vector(VT_UI1, static_cast<ULONG>(bytes));
            {
                // Record by record straight into the array.
                com::SafeArrayAccess access(array.Get());
                BYTE* out = access.Data<BYTE>();
                double record[kPerRecord];
                for (const CResultItem& r : m_vResults) {
                    r.WriteDoubles(record);
                    PutDoubleBytes(out, record, kPerRecord);
                    // The array was sized as records times `sizeof record`, so the pointer ends
                    // exactly at its end. The enclosing block then closes the access before the
                    // array is passed to WriteBytes.
                    out += sizeof record;
                }
            }
            XCHECK_HR(pIRFF->WriteBytes(path, Tag(NodeTag(u"Results")), array.Get()));
        }
        // Stamp moves the change state forward and MarkSaved takes it over; in the reverse order
        // the saved test would count as modified.
        Stamp();
        MarkSaved();
    });
}

// Reads everything into a local copy first and takes it over only when the whole node has been
// read and checked: a failed load leaves the fibre test as it was. Counts and byte arrays from
// a file are untrusted: a negative record count, or a count the stored bytes cannot hold, gives
// E_DATA_NOT_VALID; nothing is read past the data and nothing is allocated beyond its size.
HRESULT CFiberTest::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_POINTER);
        LONG version = kResultObjVersion;
        // A node without a version tag is read as one of the current version.
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"ObjVersion")), kResultObjVersion, &version));

        // The values are read in the order Save writes them, which the component finds fastest.
        LONG quantity = 0;
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"ResultQuantity")), 0, &quantity));
        XCHECK_COND(quantity >= 0, E_DATA_NOT_VALID);

        // `isMeasure616` starts from the object's own value, not 0, because a version 1 node does
        // not set it and the present value then stays.
        LONG branchCfg = 0, testType = 0, fiberType = 0, requestedTest = 0, referenceType = 0, fileVersion = 0,
             burstPerFrame = 0, cyclesPerBurst = 0, isMeasure616 = m_lIsMeasure616;
        double temperatureA = 0.0, temperatureB = 0.0, deltaTimer = 0.0, delayRef = 0.0, meanGroupDelay = 0.0;
        DATE date = 0.0;
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"BranchCfg")), 0, &branchCfg));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"Type")), 0, &testType));
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"TemperatureA")), 0.0, &temperatureA));
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"TemperatureB")), 0.0, &temperatureB));
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"DeltaTimer")), 0.0, &deltaTimer));
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"DelayRef")), 0.0, &delayRef));
        // A node without a date takes this object's last modification date.
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"Date")), Stamps().ModificationDate().GetDate(), &date));
        com::Bstr fiberId, comment;
        // The default is the present text, so loading a node that has no identifier keeps the one
        // the object had. The comment below works the same way.
        XCHECK_HR(pIRFF->ReadBSTR(path, Tag(NodeTag(u"FiberId")), m_bstrFiberId, &fiberId));
        XCHECK_HR(pIRFF->ReadBSTR(path, Tag(NodeTag(u"FiberComment")), m_bstrComment, &comment));
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(NodeTag(u"MeanGroupDelay")), 0.0, &meanGroupDelay));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"ReferenceState")), 0, &fiberType));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"RequestedTest")), 0, &requestedTest));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"ReferenceType")), 0, &referenceType));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"Version")), 0, &fileVersion));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"BurstPerFrame")), 0, &burstPerFrame));
        XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"CyclesPerBurst")), 0, &cyclesPerBurst));
        if (version != 1) XCHECK_HR(pIRFF->ReadLong(path, Tag(NodeTag(u"IsMeasure616")), 0, &isMeasure616));

        std::vector<CResultItem> records;
        if (quantity > 0) {
            SAFEARRAY* raw = nullptr;
            XCHECK_HR(pIRFF->ReadBytes(path, Tag(NodeTag(u"Results")), &raw));
            com::SafeArray bytesArray = com::SafeArray::Attach(raw);
            // The array must have one dimension and elements of one byte, because the code below
            // treats its element count as a byte count.
            XCHECK_COND(raw != nullptr && raw->cDims == 1 && raw->cbElements == 1, E_DATA_NOT_VALID);
            const std::uint64_t byteCount = raw->rgsabound[0].cElements;
            const std::uint64_t perRecord = StoredDoublesPerRecord(version);
            const std::uint64_t needed = static_cast<std::uint64_t>(quantity) * perRecord;
            // The available bytes are divided rather than the needed doubles multiplied, so a
            // partial double at the end does not count. With 80 bytes there are 10 doubles:
            // records of 5 doubles each would allow 2, not 3. Surplus data is accepted and
            // ignored.
            XCHECK_COND(needed <= byteCount / sizeof(double), E_DATA_NOT_VALID);

            // Every loaded record starts from the defaults, so a field an older version does
            // not carry has its default value. Record by record straight from the array.
            records.resize(static_cast<std::size_t>(quantity));
            com::SafeArrayAccess access(raw);
            const BYTE* in = access.Data<const BYTE>();
            double record[StoredDoublesPerRecord(kResultObjVersion)];
            for (CResultItem& r : records) {
                // The bytes go through a local buffer of doubles, so the array's memory needs no
                // particular alignment and the byte order is handled in one place.
                GetDoubleBytes(in, record, static_cast<std::size_t>(perRecord));
                in += perRecord * sizeof(double);
                std::span<const double> stream(record, static_cast<std::size_t>(perRecord));
                // A record that ReadDoubles refuses fails the whole load; the records decoded so
                // far live only in the local vector and are dropped.
                XCHECK_COND(r.ReadDoubles(stream, version), E_DATA_NOT_VALID);
            }
        }

        // From here on nothing is read or checked, only assigned or moved, which is what makes the
        // takeover all or nothing.
        m_lBranchCfg = branchCfg;
        m_lTestType = testType;
        m_dTemperatureA = temperatureA;
        m_dTemperatureB = temperatureB;
        m_dDeltaTimer = deltaTimer;
        m_dDelayRef = delayRef;
        m_testDate.SetDate(date);
        m_bstrFiberId = std::move(fiberId);
        m_bstrComment = std::move(comment);
        m_dMeanGroupDelay = meanGroupDelay;
        m_lFiberType = fiberType;
        m_lRequestedTest.store(requestedTest, std::memory_order_relaxed);
        m_lReferenceType = referenceType;
        m_lVersion = fileVersion;
        m_lBurstPerFrame = burstPerFrame;
        m_lCyclesPerBurst = cyclesPerBurst;
        m_lIsMeasure616 = isMeasure616;
        m_vResults = std::move(records);
        Stamp();
        MarkSaved();
    });
}

// Reads the source through its interfaces into a local snapshot without holding this object's
// lock, then takes the lock and replaces attributes and records at once. A failure while
// reading changes nothing. Copying a fibre test into itself changes no data.
HRESULT CFiberTest::Copy(IFiberTest* pIFiberTestCpy) {
    return MethodFrameNoLock([&] {
        XCHECK_COND(pIFiberTestCpy != nullptr, E_POINTER);
        // Compares object identity rather than pointer values, since one object can be reached
        // through several interface pointers. A self-copy is stamped, although its data stays the
        // same.
        if (com::IsSameObject(pIFiberTestCpy, static_cast<IFiberTest2*>(this))) {
            ObjectLockGuard guard(this);
            Stamp();
            return;
        }
        SourceSnapshot s;
        // The source's getters run before this object's lock is taken. Holding it meanwhile could
        // deadlock two threads that copy a pair of objects into each other.
        ReadSource(pIFiberTestCpy, s);

        // From here the target changes as one step for anyone who takes the lock. Attributes
        // missing from the snapshot keep their values, but the records are replaced as a whole.
        ObjectLockGuard guard(this);
        Apply(m_lTestType, s.type);
        Apply(m_lBranchCfg, s.branchCfg);
        Apply(m_dTemperatureA, s.temperatureA);
        Apply(m_dTemperatureB, s.temperatureB);
        Apply(m_dDeltaTimer, s.deltaTimer);
        Apply(m_dDelayRef, s.delayRef);
        if (s.date) m_testDate.SetDate(*s.date);
        if (s.fiberId) m_bstrFiberId = std::move(*s.fiberId);
        if (s.comment) m_bstrComment = std::move(*s.comment);
        Apply(m_dMeanGroupDelay, s.meanGroupDelay);
        Apply(m_lFiberType, s.fiberType);
        if (s.requestedTest) m_lRequestedTest.store(*s.requestedTest, std::memory_order_relaxed);
        Apply(m_lReferenceType, s.referenceType);
        Apply(m_lVersion, s.version);
        Apply(m_lBurstPerFrame, s.burstPerFrame);
        Apply(m_lCyclesPerBurst, s.cyclesPerBurst);
        Apply(m_lIsMeasure616, s.isMeasure616);
        m_vResults = std::move(s.records);
        // There is no MarkSaved after a copy: the new content has not been written anywhere, so
        // the test counts as modified.
        Stamp();
    });
}

HRESULT CFiberTest::IsModified(VARIANT_BOOL* pVal) {
    return MethodFrameCatchAll(this, [&]() -> HRESULT {
        if (!pVal) return E_POINTER;
        *pVal = ModifiedFlag();
        return S_OK;
    });
}

HRESULT CFiberTest::Clone(IFiberTest** ppIFiberTestClone) {
    if (!ppIFiberTestClone) return E_POINTER;
    *ppIFiberTestClone = nullptr;
    return MethodFrame(this, [&] { CloneInto<CFiberTest>(static_cast<IFiberTest*>(this), ppIFiberTestClone); });
}

// Resets values, texts, records and error texts together. Nothing is stamped, so clearing does not
// by itself change what IsModified answers.
HRESULT CFiberTest::Clear() {
    return MethodFrameCatchAll(this, [&] {
        m_lBranchCfg = 0;
        m_lTestType = 0;
        m_dDeltaTimer = 0.0;
        m_dDelayRef = 0.0;
        m_dTemperatureA = 0.0;
        m_dTemperatureB = 0.0;
        m_dMeanGroupDelay = 0.0;
        m_lFiberType = 0;
        m_lRequestedTest.store(0, std::memory_order_relaxed);
        m_lReferenceType = 0;
        m_lVersion = 0;
        m_lBurstPerFrame = 0;
        m_lCyclesPerBurst = 0;
        m_lIsMeasure616 = 0;
        m_bstrFiberId = EmptyText();
        m_bstrComment = EmptyText();
        // A cleared test is dated now, since the date has no empty state that this class uses.
        m_testDate.SetToNow();
        m_vResults.clear();
        m_vErrorDescrition.clear();
    });
}

// ---------------------------------------------------------------------------------------
// Derived values of the fibre test

HRESULT CFiberTest::get_ResultCount(LONG* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = static_cast<LONG>(m_vResults.size());
    });
}

// Averages over the records shown at one wavelength. The output is 0.0 when none matches and is
// brought up to date after each match: losses 0.2 and 0.4 give 0.2, then 0.3.
HRESULT CFiberTest::get_LossAvegrage(DOUBLE Wavelength, DOUBLE* pAverage) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pAverage != nullptr, E_POINTER);
        *pAverage = 0.0;
        LONG count = 0;
        double sum = 0.0;
        for (const CResultItem& r : m_vResults) {
            // The match is exact, without a tolerance, so the caller should pass a value obtained
            // from the test itself. A NaN as the wanted wavelength matches every record.
            if (!SameOrNaN(r.m_dWavelengthDisplay, Wavelength)) continue;
            ++count;
            // No kind is tested here, so a record without an insertion-loss result also enters the
            // average, and the -1.0 of an unusable reference is summed like any other value.
            // GetMeanIlResults does test the kind.
            sum += ComputeInsertionLoss(r);
            *pAverage = sum / count;
        }
    });
}

HRESULT CFiberTest::GetMeanIlResults(DOUBLE* pMeanIL) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pMeanIL != nullptr, E_POINTER);
        double sum = 0.0;
        LONG count = 0;
        for (LONG key = 0; key < static_cast<LONG>(m_vResults.size()); ++key) {
            // The check has a side effect: a loss that is valid but was not requested is skipped
            // and adds an error text.
            if (CheckResultType(key, ETYPE_IL) != S_OK) continue;
            sum += ComputeInsertionLoss(m_vResults[static_cast<std::size_t>(key)]);
            ++count;
        }
        *pMeanIL = count > 0 ? sum / count : DoubleFromBits(kNoMeanBits);
    });
}

// No lock of its own: the record count is read step by step and each displayed wavelength
// through the object's own getter, which takes the lock (and stamps). A record removed by
// another thread meanwhile ends the walk.
HRESULT CFiberTest::ListOfWavelengths(SAFEARRAY** ppList) {
    return MethodFrameNoLock([&] {
        XCHECK_COND(ppList != nullptr, E_POINTER);
        std::vector<double> values;
        for (LONG key = 0;; ++key) {
            LONG count = 0;
            // The count is read again at each step because the lock is free between the calls and
            // other threads may add or remove records.
            XCHECK_HR(get_ResultCount(&count));
            if (key >= count) break;
            double w = 0.0;
            const HRESULT hr = get_DisplayWavelength(key, &w);
            // Record refused the key: the record went away between the count and this read. The
            // walk ends with what it has; other failures end the call.
            if (hr == E_INVALIDARG) break;
            XCHECK_HR(hr);
            values.push_back(w);
        }
        SortDistinct(values);
        QuorvelError::VectorToSafeArray<double>(ppList, values.data(), values.size());
    });
}

// ---------------------------------------------------------------------------------------
// Dispersion

void CFiberTest::ListDispersionWavelengths(std::vector<double>& list) const {
    // The first pass takes A-to-B wavelengths as they come, repeats included; the second adds only
    // B-to-A ones not yet listed. A-to-B 1310 and 1550 with B-to-A 1310 and 1625 give 1310, 1550,
    // 1625. The list stops at the limit for one direction, so a full first pass leaves no room for
    // the second.
    constexpr std::size_t kMax = dispersion::kMaxPointsPerDirection;
    list.clear();
    for (const CResultItem& r : m_vResults) {
        if (list.size() >= kMax) break;
        if (r.m_lDirection == EDIR_A_TO_B) list.push_back(r.m_dWavelengthDisplay);
    }
    for (const CResultItem& r : m_vResults) {
        if (list.size() >= kMax) break;
        if (r.m_lDirection != EDIR_B_TO_A) continue;
        const double w = r.m_dWavelengthDisplay;
        // A NaN counts as equal to anything listed, so one from B to A is added only while the
        // list is still empty.
        if (std::none_of(list.begin(), list.end(), [w](double listed) { return SameOrNaN(listed, w); }))
            list.push_back(w);
    }
    std::sort(list.begin(), list.end(), WavelengthLess);
}

// Collects the points, picks a preset, fits, then evaluates the fit at each listed wavelength. If
// the fit fails, the wavelengths are still filled, but the dispersions stay empty and the other
// fit results stay 0.0.
dispersion::Status CFiberTest::ComputeChromaticDispersion(double& lambda0, double& slope0, double& length,
                                                          std::vector<double>& wavelengths,
                                                          std::vector<double>& dispersions, double& at1550) const {
    lambda0 = 0.0;
    slope0 = 0.0;
    at1550 = 0.0;
    dispersions.clear();
    dispersion::DispersionFitter fitter;

    // Records with a direction other than these two take no part. The points use the source
    // wavelength, while the list reported to the caller uses the displayed one.
    FitPoints a, b;
    for (const CResultItem& r : m_vResults) {
        if (r.m_lDirection == EDIR_A_TO_B) a.Add(r);
        else if (r.m_lDirection == EDIR_B_TO_A) b.Add(r);
    }
    ListDispersionWavelengths(wavelengths);

    // The preset stays single-mode unless a listed wavelength is below 1305 nm; then the fibre
    // type decides: 1 gives 2, 2 gives 3, anything else gives 0. A list of 850 and 1300 nm with
    // fibre type 2 therefore gives preset 3.
    std::uint16_t preset = dispersion::kPresetSingleMode;
    if (HasWavelengthBelow1305(wavelengths)) preset = m_lFiberType == 1 ? 2 : (m_lFiberType == 2 ? 3 : 0);
    fitter.SelectFiberPreset(preset);
    dispersion::DispersionModel* model = fitter.GetModel();
    if (!model) {
        length = dispersion::NotComputedDouble();
        return dispersion::kStatusBadSetting;
    }

    // A refused set of measurements leaves the model without points: no length, and the fit
    // reports it.
    model->SetMeasurements(a.wavelength, a.delay, a.power, a.quality, a.count, b.wavelength, b.delay, b.power,
                           b.quality, b.count, ToSingle(m_dMeanGroupDelay),
                           static_cast<std::uint16_t>(m_lCyclesPerBurst), static_cast<std::uint16_t>(m_lBurstPerFrame),
                           ToSingle(m_dDelayRef));
    // The length comes from the measurements and is asked for before the fit, so it is set even
    // when the fit then fails.
    length = static_cast<double>(model->ComputeFiberLength());
    const dispersion::Status status = model->Compute();
    if (status == dispersion::kStatusOk) {
        dispersion::FitResult result;
        model->GetFitResult(result);
        lambda0 = static_cast<double>(result.Lambda0);
        slope0 = static_cast<double>(result.Slope0);
        for (double w : wavelengths) {
            // One value is added per wavelength in the same order, so the two lists can be read
            // side by side.
            const double d = model->DispersionAt(ToSingle(w));
            dispersions.push_back(d);
            // The list is ascending and later matches overwrite earlier ones, so with 1548 and
            // 1552 nm the value at 1552 is reported. Without a match it stays 0.0.
            if (IsNear1550(w)) at1550 = d;
        }
    }
    return status;
}

HRESULT CFiberTest::GetChromaticalDispertion(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                             SAFEARRAY** CdWavelengths, SAFEARRAY** CdResults) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(dLambdaZero && dSlopeZero && dFiberLenght && CdWavelengths && CdResults, E_POINTER);
        std::vector<double> wavelengths, dispersions;
        double at1550 = 0.0;
        const dispersion::Status status =
            ComputeChromaticDispersion(*dLambdaZero, *dSlopeZero, *dFiberLenght, wavelengths, dispersions, at1550);
        // The arrays are made whatever the status says, so after a failed fit the caller still
        // gets the wavelengths, together with an array of no results.
        MakeDoubleArrays(wavelengths, CdWavelengths, dispersions, CdResults);
        // The fitter's status is passed on unchanged as the method's own code, so a caller must
        // look at it before using the numbers.
        return static_cast<HRESULT>(status);
    });
}

HRESULT CFiberTest::GetChromaticalDispertionAt1550(DOUBLE* dLambdaZero, DOUBLE* dSlopeZero, DOUBLE* dFiberLenght,
                                                   DOUBLE* CdAt1550nm) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(dLambdaZero && dSlopeZero && dFiberLenght && CdAt1550nm, E_POINTER);
        std::vector<double> wavelengths, dispersions;
        // The same calculation as GetChromaticalDispertion, with the caller's variable receiving
        // the value near 1550 nm and both lists dropped.
        const dispersion::Status status =
            ComputeChromaticDispersion(*dLambdaZero, *dSlopeZero, *dFiberLenght, wavelengths, dispersions, *CdAt1550nm);
        return static_cast<HRESULT>(status);
    });
}

// ---------------------------------------------------------------------------------------
// IResult: records, keys and setters

HRESULT CFiberTest::CreateNewResult(LONG* plItemIndex) {
    return MethodFrameCatchAll(this, [&]() -> HRESULT {
        if (!plItemIndex) return E_POINTER;
        // The new record has default values and no kind marked, and its key is the last position.
        // Creating it does not stamp; the setters that fill it do.
        m_vResults.emplace_back();
        *plItemIndex = static_cast<LONG>(m_vResults.size() - 1);
        return S_OK;
    });
}

// Later records move down by one, so after removing key 2 the former key 3 is 2. A caller removing
// several should go from the highest key down. The removal itself does not stamp.
HRESULT CFiberTest::RemoveResult(LONG lItemKey) {
    return MethodFrame(this, [&] {
        // Checks the key before the iterator below is formed from it.
        Record(lItemKey);
        m_vResults.erase(m_vResults.begin() + lItemKey);
    });
}

// Not stable: records equal in wavelength and direction keep no particular order.
HRESULT CFiberTest::SortResult() {
    // The order comes from the record type's own `<`. Keys are positions, so those a caller held
    // before the sort may now name other records.
    return MethodFrame(this, [&] { std::sort(m_vResults.begin(), m_vResults.end()); });
}

// The three reads of the record's identity stamp, as their puts do.
HRESULT CFiberTest::get_SourceWavelength(LONG lItemKey, DOUBLE* pVal) {
    return GetRecordField(lItemKey, &CResultItem::m_dWavelengthSource, pVal, true);
}
HRESULT CFiberTest::put_SourceWavelength(LONG lItemKey, DOUBLE newVal) {
    return PutRecordField(lItemKey, &CResultItem::m_dWavelengthSource, newVal);
}
HRESULT CFiberTest::get_DisplayWavelength(LONG lItemKey, DOUBLE* pVal) {
    return GetRecordField(lItemKey, &CResultItem::m_dWavelengthDisplay, pVal, true);
}
HRESULT CFiberTest::put_DisplayWavelength(LONG lItemKey, DOUBLE newVal) {
    return PutRecordField(lItemKey, &CResultItem::m_dWavelengthDisplay, newVal);
}
HRESULT CFiberTest::get_Direction(LONG lItemKey, LONG* pVal) {
    return GetRecordField(lItemKey, &CResultItem::m_lDirection, pVal, true);
}
HRESULT CFiberTest::put_Direction(LONG lItemKey, LONG newVal) {
    return PutRecordField(lItemKey, &CResultItem::m_lDirection, newVal);
}
HRESULT CFiberTest::GetPhaseStandardDeviation(LONG lItemKey, LONG* pVal) {
    // Unlike the three reads of the record's identity above, this one does not stamp.
    return GetRecordField(lItemKey, &CResultItem::m_lPhaseStandardDeviation, pVal, false);
}
HRESULT CFiberTest::SetPhaseStandardDeviation(LONG lItemKey, LONG newVal) {
    return PutRecordField(lItemKey, &CResultItem::m_lPhaseStandardDeviation, newVal);
}

namespace {
// The end of every result setter: the kind's bit joins the valid and requested sets as the
// flags say; no setter clears a bit.
void MarkKind(CResultItem& r, DWORD kind, VARIANT_BOOL valid, VARIANT_BOOL requested) {
    if (valid) r.m_dwValidBits |= kind;
    if (requested) r.m_dwRequestedBits |= kind;
}
}  // namespace

// Power and insertion loss share the power, range and resolution fields, so on one record the
// later of this setter and SetInsertionLossResult decides them, while both kinds can stay marked.
HRESULT CFiberTest::SetPowerResult(LONG lItemKey, DOUBLE dPower, DOUBLE dMinPower, DOUBLE dMaxPower, LONG lResolution,
                                   VARIANT_BOOL bValidMeasurment, VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        r.m_dPower = dPower;
        r.m_dMinPower = dMinPower;
        r.m_dMaxPower = dMaxPower;
        // The number is stored packed, as the getters expect it: the low four bits are the watt
        // resolution and the bits from 8 upwards the decibel one.
        r.m_lResolution = lResolution;
        Stamp();
        MarkKind(r, ETYPE_POWER, bValidMeasurment, bRequestedMeasurment);
    });
}

HRESULT CFiberTest::SetInsertionLossResult(LONG lItemKey, DOUBLE dPower, DOUBLE dReference, DOUBLE dMinPower,
                                           DOUBLE dMaxPower, LONG lResolution, VARIANT_BOOL bValidMeasurment,
                                           VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        r.m_dPower = dPower;
        r.m_dReference = dReference;
        r.m_dMinPower = dMinPower;
        r.m_dMaxPower = dMaxPower;
        r.m_lResolution = lResolution;
        // The three bisweep powers are zeroed so that values from an earlier bisweep result do not
        // stay beside the new reference.
        r.m_dILReceived = 0.0;
        r.m_dILEmitted = 0.0;
        r.m_dILOffset = 0.0;
        Stamp();
        MarkKind(r, ETYPE_IL, bValidMeasurment, bRequestedMeasurment);
    });
}

// The counterpart of SetInsertionLossResult: it fills the three powers and zeroes the reference,
// leaving the power, range and resolution as they were. Which set is used depends on the type of
// the test, not on which setter ran last.
HRESULT CFiberTest::SetInsertionLossBisweepResult(LONG lItemKey, DOUBLE dEmitted, DOUBLE dReceived, DOUBLE dOffset,
                                                  VARIANT_BOOL bValidMeasurment, VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        r.m_dILEmitted = dEmitted;
        r.m_dILReceived = dReceived;
        r.m_dILOffset = dOffset;
        r.m_dReference = 0.0;
        Stamp();
        MarkKind(r, ETYPE_IL, bValidMeasurment, bRequestedMeasurment);
    });
}

HRESULT CFiberTest::SetOrlResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower, DOUBLE dParasiticPower,
                                 DOUBLE dReferencebool, VARIANT_BOOL bValidMeasurment,
                                 VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        r.m_dORLTransmitPower = dTransmitPower;
        r.m_dORLReflectPower = dReflectPower;
        r.m_dORLParasiticPower = dParasiticPower;
        r.m_dORLReference = dReferencebool;
        // This form works with a reference, so the calibration offset of an earlier bisweep result
        // is reset; SetOrlBisweepResult does the reverse.
        r.m_dORLCalibOffset = 0.0;
        Stamp();
        MarkKind(r, ETYPE_ORL, bValidMeasurment, bRequestedMeasurment);
    });
}

HRESULT CFiberTest::SetOrlBisweepResult(LONG lItemKey, DOUBLE dTransmitPower, DOUBLE dReflectPower,
                                        DOUBLE dParasiticPower, DOUBLE dCalibOffset, VARIANT_BOOL bValidMeasurment,
                                        VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        r.m_dORLTransmitPower = dTransmitPower;
        r.m_dORLReflectPower = dReflectPower;
        r.m_dORLParasiticPower = dParasiticPower;
        r.m_dORLCalibOffset = dCalibOffset;
        // For a bisweep test the derived values take the offset in place of the reference, so the
        // reference is cleared.
        r.m_dORLReference = 0.0;
        Stamp();
        MarkKind(r, ETYPE_ORL, bValidMeasurment, bRequestedMeasurment);
    });
}

HRESULT CFiberTest::SetGroupDelayResult(LONG lItemKey, DOUBLE dLength, VARIANT_BOOL bValidMeasurment,
                                        VARIANT_BOOL bRequestedMeasurment) {
    return MethodFrame(this, [&] {
        CResultItem& r = Record(lItemKey);
        // Stores only the delay. The received power and the phase deviation that the dispersion
        // fit also takes are set by other calls.
        r.m_dDeltaGroupDelay = dLength;
        Stamp();
        MarkKind(r, ETYPE_GROUP_DELAY, bValidMeasurment, bRequestedMeasurment);
    });
}

// ---------------------------------------------------------------------------------------
// IResult: field getters, kind queries

HRESULT CFiberTest::get_OrlEmittedPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dORLTransmitPower, ETYPE_ORL, p); }
HRESULT CFiberTest::get_OrlReflectPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dORLReflectPower, ETYPE_ORL, p); }
HRESULT CFiberTest::get_OrlParasiticPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dORLParasiticPower, ETYPE_ORL, p); }
HRESULT CFiberTest::get_OrlOffset(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dORLCalibOffset, ETYPE_ORL, p); }
HRESULT CFiberTest::get_OrlReference(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dORLReference, ETYPE_ORL, p); }
HRESULT CFiberTest::get_IlReceivedPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dILReceived, ETYPE_IL, p); }
HRESULT CFiberTest::get_IlEmitted(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dILEmitted, ETYPE_IL, p); }
HRESULT CFiberTest::get_IlOffset(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dILOffset, ETYPE_IL, p); }
HRESULT CFiberTest::get_DeltaGroupDelay(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dDeltaGroupDelay, ETYPE_GROUP_DELAY, p); }
// The three power getters test for the power kind. On a record holding only insertion loss they
// return E_DATA_NOT_VALID, yet still write the values stored by SetInsertionLossResult.
HRESULT CFiberTest::get_Power(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dPower, ETYPE_POWER, p); }
HRESULT CFiberTest::get_MinPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dMinPower, ETYPE_POWER, p); }
HRESULT CFiberTest::get_MaxPower(LONG k, DOUBLE* p) { return GetKindField(k, &CResultItem::m_dMaxPower, ETYPE_POWER, p); }

// The watt resolution is the low four bits: 0x0203 gives 3. It is written even when the record
// holds no power result.
HRESULT CFiberTest::get_PowerWattResolution(LONG lItemKey, LONG* lVal) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(lVal != nullptr, E_POINTER);
        const CResultItem& r = Record(lItemKey);
        const HRESULT hr = CheckResultType(lItemKey, ETYPE_POWER);
        *lVal = r.m_lResolution & 0xF;
        return hr;
    });
}

// The bits from 8 upwards: 0x0203 gives 2. The shift keeps the sign, so a negative resolution
// comes back negative.
HRESULT CFiberTest::get_PowerdBmResolution(LONG lItemKey, LONG* lVal) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(lVal != nullptr, E_POINTER);
        const CResultItem& r = Record(lItemKey);
        const HRESULT hr = CheckResultType(lItemKey, ETYPE_POWER);
        *lVal = r.m_lResolution >> 8;
        return hr;
    });
}

// Reads the same bits as get_PowerdBmResolution but tests for insertion loss, so a record with
// only a loss result can answer with S_OK.
HRESULT CFiberTest::get_LossdBResolution(LONG lItemKey, LONG* lVal) {
    return MethodFrame(this, [&]() -> HRESULT {
        XCHECK_COND(lVal != nullptr, E_POINTER);
        const CResultItem& r = Record(lItemKey);
        const HRESULT hr = CheckResultType(lItemKey, ETYPE_IL);
        *lVal = r.m_lResolution >> 8;
        return hr;
    });
}

// The four kind queries succeed for any valid key and answer through the flag; the "not valid"
// code of the inner check is dropped.
HRESULT CFiberTest::get_IsPowerResult(LONG k, VARIANT_BOOL* p) { return IsKind(k, ETYPE_POWER, p); }
HRESULT CFiberTest::get_IsOrlResult(LONG k, VARIANT_BOOL* p) { return IsKind(k, ETYPE_ORL, p); }
HRESULT CFiberTest::get_IsInsertionLossResult(LONG k, VARIANT_BOOL* p) { return IsKind(k, ETYPE_IL, p); }
HRESULT CFiberTest::get_IsGroupDelayResult(LONG k, VARIANT_BOOL* p) { return IsKind(k, ETYPE_GROUP_DELAY, p); }

// The key is not used: the answer holds for the fibre test as a whole.
HRESULT CFiberTest::get_IsValidLengthResult(LONG, VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = (m_lRequestedTest.load(std::memory_order_relaxed) & 0x01) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// As with the length query, the key is ignored: bit 0x02 of the requested test answers for all
// records.
HRESULT CFiberTest::get_IsValidCdResult(LONG, VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = (m_lRequestedTest.load(std::memory_order_relaxed) & 0x02) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---------------------------------------------------------------------------------------
// IResult: derived values

HRESULT CFiberTest::OrlReferenceOf(LONG lItemKey, double& reference) {
    // A bisweep test takes the calibration offset in place of the reference. Only the true
    // reference has its "not measured" marker replaced, by 1.0; a marker in the offset is passed
    // on as it is.
    if (m_lTestType == ETYPE_BISWEEP_TEST) return get_OrlOffset(lItemKey, &reference);
    const HRESULT hr = get_OrlReference(lItemKey, &reference);
    if (SUCCEEDED(hr) && IsMarker(reference, NotMeasuredMarker)) reference = 1.0;
    return hr;
}

// A record without emitted power has no ORL and no sensitivity: both are InvalidValueMarker.
HRESULT CFiberTest::get_Orl(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        double reference = 0.0, emitted = 0.0, reflected = 0.0, parasitic = 0.0;
        // A record without a valid and requested return-loss result fails at this first read, and
        // its code is returned with the output untouched.
        XCHECK_HR(OrlReferenceOf(lItemKey, reference));
        XCHECK_HR(get_OrlEmittedPower(lItemKey, &emitted));
        XCHECK_HR(get_OrlReflectPower(lItemKey, &reflected));
        XCHECK_HR(get_OrlParasiticPower(lItemKey, &parasitic));
        // An unmeasured parasitic power counts as 0.0 here, so a return loss can still be given;
        // get_OrlSensitivity instead answers "not measured" in that case.
        if (IsMarker(parasitic, NotMeasuredMarker)) parasitic = 0.0;
        float orl = 0.0f;
        const LONG code = OrlCalculator().ComputeORL(ToSingle(emitted), ToSingle(reflected), ToSingle(parasitic),
                                                     ToSingle(reference), orl);
        *pVal = code == 0 ? static_cast<double>(orl) : InvalidValue();
    });
}

HRESULT CFiberTest::get_OrlSensitivity(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        double emitted = 0.0, parasitic = 0.0, reference = 0.0;
        XCHECK_HR(get_OrlEmittedPower(lItemKey, &emitted));
        XCHECK_HR(get_OrlParasiticPower(lItemKey, &parasitic));
        XCHECK_HR(OrlReferenceOf(lItemKey, reference));
        // The check comes after the reads, so a wrong key or kind is reported as a failure before
        // "not measured" is considered.
        if (IsMarker(parasitic, NotMeasuredMarker)) {
            *pVal = NotMeasuredValue();
            return;
        }
        float sensitivity = 0.0f;
        const LONG code = OrlCalculator().ComputeSensitivity(ToSingle(emitted), ToSingle(parasitic),
                                                             ToSingle(reference), sensitivity);
        *pVal = code == 0 ? static_cast<double>(sensitivity) : InvalidValue();
    });
}

// True when the return loss lies below the sensitivity: 50 against 55 gives TRUE, 60 against 55
// gives FALSE. Both values come from the methods above, so their failure codes pass through and
// the output is then FALSE.
HRESULT CFiberTest::get_OrlMaxReached(LONG lItemKey, VARIANT_BOOL* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = VARIANT_FALSE;
        double orl = 0.0, sensitivity = 0.0;
        XCHECK_HR(get_Orl(lItemKey, &orl));
        XCHECK_HR(get_OrlSensitivity(lItemKey, &sensitivity));
        // The NaN tests are needed because `<` is false for a NaN, and here an undefined value
        // counts as below.
        const bool below = orl < sensitivity || std::isnan(orl) || std::isnan(sensitivity);
        // With an unmeasured parasitic power the sensitivity is a marker and not a quantity, so
        // the comparison with it is discarded.
        if (below && !IsMarker(sensitivity, NotMeasuredMarker)) *pVal = VARIANT_TRUE;
    });
}

// The kind is not tested: any record gives a number, computed from whatever its fields hold, with
// S_OK.
HRESULT CFiberTest::get_InsertionLoss(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = ComputeInsertionLoss(Record(lItemKey));
    });
}

HRESULT CFiberTest::get_Reference(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = Record(lItemKey).m_dReference;
    });
}

// ---------------------------------------------------------------------------------------
// IResult2: reference values from the insertion-loss powers (no kind is tested)

namespace {
// received / emitted in double precision, or nothing when either is a marker or the emitted
// power is not above zero.
std::optional<double> IlQuotient(const CResultItem& r) {
    // Markers are looked for before dividing, since they are ordinary numbers that would otherwise
    // give a plausible quotient.
    const bool marker = IsMarker(r.m_dILReceived, NotMeasuredMarker) || IsMarker(r.m_dILReceived, InvalidValueMarker) ||
                        IsMarker(r.m_dILEmitted, NotMeasuredMarker) || IsMarker(r.m_dILEmitted, InvalidValueMarker);
    // Written as a negated `>` so that a NaN is refused together with zero and negative powers.
    if (marker || !(r.m_dILEmitted > 0.0)) return std::nullopt;
    return r.m_dILReceived / r.m_dILEmitted;
}
}  // namespace

// Received 0.5 and emitted 2.0 give 0.25. An unusable pair succeeds with the invalid value, so a
// caller must test the number and not only the code.
HRESULT CFiberTest::get_IlRef(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        const std::optional<double> q = IlQuotient(Record(lItemKey));
        *pVal = q ? *q : InvalidValue();
    });
}

HRESULT CFiberTest::get_OrlRef(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        // The return-loss reference is the square of the insertion-loss one, so the same powers of
        // 0.5 and 2.0 give 0.0625.
        const std::optional<double> q = IlQuotient(Record(lItemKey));
        *pVal = q ? *q * *q : InvalidValue();
    });
}

// Gives the received power without looking at the kinds, so it returns S_OK where
// get_IlReceivedPower would report "not valid". ReadSourceRecord uses it for group-delay records
// for that reason.
HRESULT CFiberTest::get_Ref(LONG lItemKey, DOUBLE* pVal) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pVal != nullptr, E_POINTER);
        *pVal = Record(lItemKey).m_dILReceived;
    });
}

}  // namespace tallyworks
