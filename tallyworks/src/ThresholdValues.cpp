/*
 * Keeps five doubles, the limits for one wavelength, and moves them between callers, a
 * registry-style file and other elements. The property accessors in the header funnel into
 * GetValue and PutValue, which touch a field under the object lock. Save and Load exchange the
 * fields with an IRegistryFile by tag name under a given path, with a version number deciding
 * which tags are read back. Copy works through the source's public getters, so the source may be
 * another implementation of the interface.
 */
#include "ThresholdValues.h"

#include <optional>

#include "Classes.h"
#include "com/bstr.h"
#include "com/object.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateThresholdValues(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CThresholdValues>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;

// The BSTR is a temporary at each use and lives until the registry call it is passed to has
// returned.
com::Bstr Tag(const char16_t* name) { return com::Bstr(name); }

}  // namespace

HRESULT CThresholdValues::FinalConstruct() {
    return QuorvelError::MethodFrameNoLock([&] { return Construct(); });
}

void CThresholdValues::FinalRelease() { ResultsObject::Release(); }

// The field comes by reference so that it is read inside the lock; passed by value, it would be
// read before the lock is held.
HRESULT CThresholdValues::GetValue(const double& field, DOUBLE* out) {
    if (!out) return E_POINTER;
    return MethodFrame(this, [&] { *out = field; });
}

// No range check is made, so a NaN or negative limit is stored too, and writing an equal value
// still stamps the object.
HRESULT CThresholdValues::PutValue(double& field, DOUBLE value) {
    return MethodFrame(this, [&] {
        field = value;
        Stamp();
    });
}

HRESULT CThresholdValues::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        // Load reads ReferencedPower back only when this number is 2, so raising it means changing
        // that test as well.
        XCHECK_HR(pIRFF->WriteLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"PowerValue"), m_dPower));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"OrlValue"), m_dOrl));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"IlValue"), m_dInsertionLoss));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"Wavelength"), m_dWavelength));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"ReferencedPower"), m_dReferncePower));
        // Reached only when all writes succeeded; a failed one leaves both the stamp and the saved
        // mark as they were.
        Stamp();
        MarkSaved();
    });
}

HRESULT CThresholdValues::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        LONG version = 0;
        // The current version is the default, so an entry without a version counts as version 2.
        XCHECK_HR(pIRFF->ReadLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION, &version));
        // Each value is taken once its read succeeded.
        const auto read = [&](const char16_t* tag, double defaultValue, double& field) {
            // Fields are replaced one at a time: if a later read fails, those already read keep
            // their new values.
            double value = defaultValue;
            XCHECK_HR(pIRFF->ReadDouble(path, Tag(tag), defaultValue, &value));
            field = value;
        };
        read(u"PowerValue", 0.0, m_dPower);
        read(u"OrlValue", 0.0, m_dOrl);
        // The default 1.0 is lossless transmission: a measured ratio of 0.5 fails it, since 1.0 >
        // 0.5.
        read(u"IlValue", 1.0, m_dInsertionLoss);
        // In metres, so an element left at this default matches no optical wavelength such as
        // 1.55e-6.
        read(u"Wavelength", 1.0, m_dWavelength);
        // Elements written before the referenced power existed keep their own value.
        if (version == 2) read(u"ReferencedPower", 1.0, m_dReferncePower);
        Stamp();
        MarkSaved();
    });
}

// At wavelength 0.0 the element no longer takes part in judging a value at, say, 1.55e-6, which
// lies more than 1 nm away.
HRESULT CThresholdValues::Clear() {
    return MethodFrame(this, [&] {
        m_dWavelength = 0.0;
        m_dInsertionLoss = 0.0;
        m_dOrl = 0.0;
        m_dPower = 0.0;
        m_dReferncePower = 0.0;
    });
}

// The source is read before this object's lock is taken, so two objects copied into each other
// from two threads never wait on each other.
HRESULT CThresholdValues::Copy(IThresholdValues* pIThresholdValuesCopy) {
    return QuorvelError::MethodFrameNoLock([&] {
        XCHECK_COND(pIThresholdValuesCopy != nullptr, E_UNEXPECTED);
        com::ComPtr<IThresholdValues2> source2;
        // A source without the second interface is still copied; only the referenced power here
        // stays as it was.
        if (FAILED(pIThresholdValuesCopy->QueryInterface(IID_IThresholdValues2, source2.ReleaseAndGetVoidAddress())))
            source2 = nullptr;
        // A getter of the source that fails leaves the matching value as it was.
        const auto read = [](auto getter) {
            double value = 0.0;
            // The optional keeps a failed getter apart from a genuine 0.0, which is copied like
            // any other value.
            return SUCCEEDED(getter(&value)) ? std::optional<double>(value) : std::nullopt;
        };
        IThresholdValues* source = pIThresholdValuesCopy;
        const std::optional<double> power = read([&](double* v) { return source->get_Power(v); });
        const std::optional<double> orl = read([&](double* v) { return source->get_Orl(v); });
        const std::optional<double> loss = read([&](double* v) { return source->get_InsertionLoss(v); });
        const std::optional<double> wavelength = read([&](double* v) { return source->get_Wavelength(v); });
        std::optional<double> referenced;
        if (source2) referenced = read([&](double* v) { return source2->get_ReferencedPower(v); });
        // From here on only local values are used, and the fields change together under one lock.
        QuorvelError::ObjectLockGuard guard(this);
        if (power) m_dPower = *power;
        if (orl) m_dOrl = *orl;
        if (loss) m_dInsertionLoss = *loss;
        if (wavelength) m_dWavelength = *wavelength;
        if (referenced) m_dReferncePower = *referenced;
        Stamp();
    });
}

// A set learns of edits to its elements by asking here, because elements do not call their set.
HRESULT CThresholdValues::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = ModifiedFlag(); });
}

HRESULT CThresholdValues::Clone(IThresholdValues** ppIThresholdValuesClone) {
    if (!ppIThresholdValuesClone) return E_POINTER;
    *ppIThresholdValuesClone = nullptr;
    return MethodFrame(this, [&] { CloneInto<CThresholdValues>(static_cast<IThresholdValues*>(this), ppIThresholdValuesClone); });
}

}  // namespace tallyworks
