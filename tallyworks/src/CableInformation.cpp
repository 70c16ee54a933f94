/*
 * One table, kTexts, drives the constructor, Save, Load, Copy and Clear, so these walk the same
 * fields in the same order. The single getters and setters go through GetText and PutText instead,
 * which work on one field passed by reference. PutText, Save, Load and Copy stamp the object once
 * their work has succeeded, and Save and Load then mark it saved. The method frames turn a failed
 * check inside a body into the returned HRESULT, so a failing step skips whatever follows it.
 */
#include "CableInformation.h"

#include <array>

#include "Classes.h"
#include "Text.h"
#include "com/object.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateCableInformation(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CCableInformation>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;
using QuorvelError::MethodFrameCatchAll;
using QuorvelError::MethodFrameNoLock;

}  // namespace

// The texts in the order Save writes them, Load reads them and Copy asks the source for them.
const CCableInformation::TextField CCableInformation::kTexts[11] = {
    {u"CableIdentification", &CCableInformation::m_bstrCableId, &ICableInformation::get_CableId},
    {u"LocationA", &CCableInformation::m_bstrLocationA, &ICableInformation::get_LocationA},
    {u"LocationB", &CCableInformation::m_bstrLocationB, &ICableInformation::get_LocationB},
    {u"Manufacturer", &CCableInformation::m_bstrCableMfg, &ICableInformation::get_CableMfg},
    {u"Type", &CCableInformation::m_bstrType, &ICableInformation::get_CableType},
    {u"Comment", &CCableInformation::m_bstrComment, &ICableInformation::get_Comment},
    {u"CodeBar", &CCableInformation::m_bstrCodeBar, &ICableInformation::get_CodeBar},
    {u"CustomTitle1", &CCableInformation::m_bstrCustomTitle1, &ICableInformation::get_CustomTitle1},
    {u"CustomTitle2", &CCableInformation::m_bstrCustomTitle2, &ICableInformation::get_CustomTitle2},
    {u"CustomField1", &CCableInformation::m_bstrCustomField1, &ICableInformation::get_CustomField1},
    {u"CustomField2", &CCableInformation::m_bstrCustomField2, &ICableInformation::get_CustomField2},
};

CCableInformation::CCableInformation() {
    // The table holds member pointers, not addresses, so one static table serves every instance
    // through this->*.
    for (const TextField& t : kTexts) this->*t.field = com::Bstr(u"");
}

HRESULT CCableInformation::FinalConstruct() {
    return MethodFrameNoLock([&] { return Construct(); });
}

void CCableInformation::FinalRelease() { ResultsObject::Release(); }

HRESULT CCableInformation::GetText(const com::Bstr& field, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The field arrives by reference and is read only inside the frame, so a put on another thread
    // cannot change it halfway through the conversion.
    return MethodFrame(this, [&] { return GetAnsiText(field, out); });
}

HRESULT CCableInformation::PutText(com::Bstr& field, BSTR value) {
    return MethodFrame(this, [&] {
        field = TextUpToNul(value, NullText::Empty);
        // The stamp is set even when the new text equals the old one; no comparison is made.
        Stamp();
    });
}

HRESULT CCableInformation::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION));
        for (const TextField& t : kTexts) {
            const com::Bstr& value = this->*t.field;
            if (value.Length() != 0) XCHECK_HR(file->WriteBSTR(path, com::Bstr(t.tag), value));
        }
        Stamp();
        // Marking comes after the stamp, so the stamp itself does not leave the object modified. A
        // failed write skips both.
        MarkSaved();
    });
}

HRESULT CCableInformation::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        LONG version = 0;   // every stored version loads the same way
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION, &version));
        for (const TextField& t : kTexts) {
            com::Bstr& field = this->*t.field;
            com::Bstr read;   // an absent tag gives back the stored text, every character kept
            // Each text is stored as soon as it is read. If the fifth read fails, the first four
            // fields already hold the file's texts, the other seven keep theirs, and the object is
            // neither stamped nor marked saved.
            XCHECK_HR(file->ReadBSTR(path, com::Bstr(t.tag), field, &read));
            field = TextUpToNul(read, NullText::Empty);
        }
        Stamp();
        MarkSaved();
    });
}

HRESULT CCableInformation::Clear() {
    return MethodFrameCatchAll(this, [&] {
        for (const TextField& t : kTexts) this->*t.field = com::Bstr(u"");
    });
}

HRESULT CCableInformation::Copy(ICableInformation* pICableInformation) {
    // The source is read before this object's lock is taken, so two objects copied into each
    // other from two threads never wait on each other. A failed read changes nothing.
    return MethodFrameNoLock([&] {
        XCHECK_COND(pICableInformation != nullptr, E_UNEXPECTED);
        std::array<com::Bstr, std::size(kTexts)> read;
        auto value = read.begin();
        // The public getters are used, so the copy receives what a client of the source would
        // read, which can differ from the text the source stores.
        for (const TextField& t : kTexts) XCHECK_HR((pICableInformation->*t.get)(&*value++));
        QuorvelError::ObjectLockGuard guard(this);
        // Back to the start, so that values and fields pair up by table position: read[3], filled
        // by get_CableMfg, goes into m_bstrCableMfg.
        value = read.begin();
        for (const TextField& t : kTexts) this->*t.field = TextUpToNul(*value++, NullText::Empty);
        Stamp();
    });
}

HRESULT CCableInformation::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrameCatchAll(this, [&] { *pVal = ModifiedFlag(); });
}

HRESULT CCableInformation::Clone(ICableInformation** ppICableInformationClone) {
    if (!ppICableInformationClone) return E_POINTER;
    *ppICableInformationClone = nullptr;
    // The result was nulled beforehand, so a failure before the clone is handed out leaves the
    // caller with null, not a stale pointer.
    return MethodFrame(this, [&] { CloneInto<CCableInformation>(static_cast<ICableInformation*>(this), ppICableInformationClone); });
}

}  // namespace tallyworks
