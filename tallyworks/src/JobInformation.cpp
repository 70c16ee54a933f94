/*
 * Holds the texts and test date of a job header and moves them between callers, a registry-file
 * tree and other job-information objects. One table, kTexts, ties the tag, member and getter of
 * each text together, and the constructor, Save, Load, Clear and Copy loop over it, so a text
 * added there takes part in all five. The setters, Load and Copy cut incoming text at its first
 * NUL before storing it. The stamps inherited from ResultsObject carry the modified state: setters
 * and Copy stamp, while Save and Load stamp and then mark saved.
 */
#include "JobInformation.h"

#include <array>
#include <optional>

#include "Classes.h"
#include "Text.h"
#include "com/object.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateJobInformation(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CJobInformation>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;

// The returned temporary lives until the end of the full expression, so it outlasts the read or
// write call it is passed to.
com::Bstr Tag(const char16_t* name) { return com::Bstr(name); }

}  // namespace

// The texts in the order Save writes them, Load reads them and Copy asks the source for them.
const CJobInformation::TextField CJobInformation::kTexts[14] = {
    {u"JobIdentification", &CJobInformation::m_bstrJobId, &IJobInformation::get_JobId},
    {u"Contractor", &CJobInformation::m_bstrContractor, &IJobInformation::get_Contractor},
    {u"Customer", &CJobInformation::m_bstrCustomer, &IJobInformation::get_Customer},
    {u"Reason", &CJobInformation::m_bstrReason, &IJobInformation::get_Reason},
    {u"OperatorA", &CJobInformation::m_bstrOperatorA, &IJobInformation::get_OperatorA},
    {u"OperatorB", &CJobInformation::m_bstrOperatorB, &IJobInformation::get_OperatorB},
    {u"UnitA", &CJobInformation::m_bstrUnitA, &IJobInformation::get_UnitA},
    {u"UnitB", &CJobInformation::m_bstrUnitB, &IJobInformation::get_UnitB},
    {u"SerialNumberA", &CJobInformation::m_bstrSerialNumberA, &IJobInformation::get_SerialNumberA},
    {u"SerialNumberB", &CJobInformation::m_bstrSerialNumberB, &IJobInformation::get_SerialNumberB},
    {u"CustomTitle3", &CJobInformation::m_bstrCustomTitle3, &IJobInformation::get_CustomTitle3},
    {u"CustomTitle4", &CJobInformation::m_bstrCustomTitle4, &IJobInformation::get_CustomTitle4},
    {u"CustomField3", &CJobInformation::m_bstrCustomField3, &IJobInformation::get_CustomField3},
    {u"CustomField4", &CJobInformation::m_bstrCustomField4, &IJobInformation::get_CustomField4},
};

CJobInformation::CJobInformation() {
    for (const TextField& t : kTexts) this->*t.field = com::Bstr(u"");
}

// Construct takes the event-log hook that FinalRelease gives back, so the two calls must stay
// paired.
HRESULT CJobInformation::FinalConstruct() {
    return QuorvelError::MethodFrameNoLock([&] { return Construct(); });
}

void CJobInformation::FinalRelease() { ResultsObject::Release(); }

HRESULT CJobInformation::GetText(const com::Bstr& field, BSTR* out) {
    // A null out is refused before anything is written through it. Clearing *out ahead of the
    // frame means a failure before the text is copied leaves the caller a null pointer, not a
    // stale one.
    if (!out) return E_POINTER;
    *out = nullptr;
    return MethodFrame(this, [&] { return GetPlainText(field, out); });
}

HRESULT CJobInformation::PutText(com::Bstr& field, BSTR value) {
    return MethodFrame(this, [&] {
        field = TextUpToNul(value);
        // The stamp is set even when the new text equals the old one, as no comparison is made.
        Stamp();
    });
}

HRESULT CJobInformation::get_TestDate(DATE* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = m_testDate.GetDate(); });
}

HRESULT CJobInformation::put_TestDate(DATE newVal) {
    return MethodFrame(this, [&] {
        m_testDate.SetDate(newVal);
        Stamp();
    });
}

HRESULT CJobInformation::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        XCHECK_HR(pIRFF->WriteLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION));
        XCHECK_HR(pIRFF->WriteDouble(path, Tag(u"TestDate"), m_testDate.GetDate()));
        for (const TextField& t : kTexts) {
            const com::Bstr& value = this->*t.field;
            // An empty text writes no tag; a new object, whose texts all start empty, still gets
            // it back as empty on Load.
            if (value.Length() != 0) XCHECK_HR(pIRFF->WriteBSTR(path, Tag(t.tag), value));
        }
        // MarkSaved must follow Stamp, so that the stamp just set counts as saved; in the other
        // order the object would report itself modified right after a save.
        Stamp();
        MarkSaved();
    });
}

HRESULT CJobInformation::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        XCHECK_COND(pIRFF != nullptr, E_UNEXPECTED);
        LONG version = 0;   // every stored version loads the same way
        XCHECK_HR(pIRFF->ReadLong(path, Tag(u"ObjVersion"), LAST_OBJVERSION, &version));
        // A file without a test date gives the time of the last change of this object.
        DATE date = 0;
        // The default is taken before the Stamp below, so it is the time of the change before this
        // load, not of the load itself.
        XCHECK_HR(pIRFF->ReadDouble(path, Tag(u"TestDate"), Stamps().ModificationDate().GetDate(), &date));
        m_testDate.SetDate(date);
        for (const TextField& t : kTexts) {
            com::Bstr& field = this->*t.field;
            // The field is itself the default passed to ReadBSTR, so the result goes into a
            // separate string and replaces the field only after the call has succeeded.
            com::Bstr read;   // an absent tag gives back the current text
            XCHECK_HR(pIRFF->ReadBSTR(path, Tag(t.tag), field, &read));
            field = TextUpToNul(read);
        }
        Stamp();
        MarkSaved();
    });
}

HRESULT CJobInformation::Clear() {
    return MethodFrame(this, [&] {
        for (const TextField& t : kTexts) this->*t.field = com::Bstr(u"");
        m_testDate.SetToNow();
    });
}

// The source is read before this object's lock is taken, so two objects copied into each other
// from two threads never wait on each other.
HRESULT CJobInformation::Copy(IJobInformation* pIJobInfo) {
    return QuorvelError::MethodFrameNoLock([&] {
        XCHECK_COND(pIJobInfo != nullptr, E_UNEXPECTED);
        // A getter of the source that fails leaves the matching field as it was.
        std::array<std::optional<com::Bstr>, std::size(kTexts)> read;
        // The slot moves in step with kTexts in both loops, so it must advance once per entry even
        // when a getter fails; otherwise later texts would land in the wrong fields.
        auto slot = read.begin();
        for (const TextField& t : kTexts) {
            com::Bstr value;
            if (SUCCEEDED((pIJobInfo->*t.get)(&value))) *slot = TextUpToNul(value);
            ++slot;
        }
        DATE date = 0;
        const bool hasDate = SUCCEEDED(pIJobInfo->get_TestDate(&date));
        QuorvelError::ObjectLockGuard guard(this);
        slot = read.begin();
        for (const TextField& t : kTexts) {
            // An empty slot means the getter failed. A text that was read as empty still fills its
            // slot and overwrites the field.
            if (*slot) this->*t.field = std::move(**slot);
            ++slot;
        }
        if (hasDate) m_testDate.SetDate(date);
        // This stamp does not depend on any value changing. MarkModified in TesselBypass.cpp
        // relies on that when it copies an object onto itself to make it report modified.
        Stamp();
    });
}

HRESULT CJobInformation::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrame(this, [&] { *pVal = ModifiedFlag(); });
}

HRESULT CJobInformation::Clone(IJobInformation** ppIJobInfoClone) {
    if (!ppIJobInfoClone) return E_POINTER;
    *ppIJobInfoClone = nullptr;
    // The new object's Copy calls the getters of this one while Clone still holds its lock, so the
    // lock must allow the same thread to enter again.
    return MethodFrame(this, [&] { CloneInto<CJobInformation>(static_cast<IJobInformation*>(this), ppIJobInfoClone); });
}

}  // namespace tallyworks
