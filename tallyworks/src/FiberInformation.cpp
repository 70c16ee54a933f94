/*
 * Holds three values describing a fibre (type, detail and index of refraction) and carries them to
 * and from a results file or another object. The property setters, Save, Load and Copy stamp the
 * object, and Save and Load then mark it saved; IsModified reports on that shared change state.
 * Most methods run inside a frame that takes the object's lock, while Copy takes the lock itself
 * once its source has been read.
 */
#include "FiberInformation.h"

#include "Classes.h"
#include "com/bstr.h"
#include "com/object.h"
#include "errorhandling/MethodFrame.h"

namespace tallyworks {

HRESULT CreateFiberInformation(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CFiberInformation>(outer, riid, ppv);
}

namespace {

using QuorvelError::MethodFrame;
using QuorvelError::MethodFrameCatchAll;
using QuorvelError::MethodFrameNoLock;

// The pointer is checked before the frame is entered, so a null one costs no lock. Reading does
// not stamp the object.
template <class T>
HRESULT GetValue(com::ObjectRoot* object, const T& field, T* out) {
    if (!out) return E_POINTER;
    return MethodFrame(object, [&] { *out = field; });
}

}  // namespace

HRESULT CFiberInformation::FinalConstruct() {
    return MethodFrameNoLock([&] { return Construct(); });
}

// The qualified name calls the base class's Release directly, without virtual dispatch.
void CFiberInformation::FinalRelease() { ResultsObject::Release(); }

HRESULT CFiberInformation::get_Type(LONG* pVal) { return GetValue(this, m_lFiberType, pVal); }
HRESULT CFiberInformation::get_Detail(LONG* pVal) { return GetValue(this, m_lFiberDetail, pVal); }
HRESULT CFiberInformation::get_Ior(DOUBLE* pVal) { return GetValue(this, m_dIor, pVal); }

// The stamp is made even when the new value equals the old one; the other two setters do the same.
HRESULT CFiberInformation::put_Type(LONG newVal) {
    return MethodFrame(this, [&] {
        m_lFiberType = newVal;
        Stamp();
    });
}

HRESULT CFiberInformation::put_Detail(LONG newVal) {
    return MethodFrame(this, [&] {
        m_lFiberDetail = newVal;
        Stamp();
    });
}

HRESULT CFiberInformation::put_Ior(DOUBLE newVal) {
    return MethodFrame(this, [&] {
        m_dIor = newVal;
        Stamp();
    });
}

HRESULT CFiberInformation::Save(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        // A failed write ends the call here, before the stamps at the end, so a partly written
        // node does not mark the object saved.
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION));
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"Type"), m_lFiberType));
        XCHECK_HR(file->WriteLong(path, com::Bstr(u"Detail"), m_lFiberDetail));
        XCHECK_HR(file->WriteDouble(path, com::Bstr(u"IOR"), m_dIor));
        // The order matters: MarkSaved takes over the current modification state, so stamping
        // after it would leave the freshly saved object modified.
        Stamp();
        MarkSaved();
    });
}

HRESULT CFiberInformation::Load(BSTR path, IRegistryFile* pIRFF) {
    return MethodFrame(this, [&] {
        const com::ComPtr<IRegistryFile> file(pIRFF);
        LONG version = 0;   // every stored version loads the same way
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"ObjVersion"), LAST_OBJVERSION, &version));
        // Each value replaces its property as soon as it is read.
        LONG type = 0, detail = 0;
        // The third argument is the value for a missing tag. If a later read fails, the properties
        // read before it keep their new values, and the object is neither stamped nor marked
        // saved.
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"Type"), 0, &type));
        m_lFiberType = type;
        XCHECK_HR(file->ReadLong(path, com::Bstr(u"Detail"), 0, &detail));
        m_lFiberDetail = detail;
        double ior = kDefaultIor;
        XCHECK_HR(file->ReadDouble(path, com::Bstr(u"IOR"), kDefaultIor, &ior));
        m_dIor = ior;
        Stamp();
        MarkSaved();
    });
}

// The index becomes 1.5, not the 1.0 of a new object. Nothing is stamped here, so clearing does
// not by itself change what IsModified answers.
HRESULT CFiberInformation::Clear() {
    return MethodFrameCatchAll(this, [&] {
        m_lFiberType = 0;
        m_lFiberDetail = 0;
        m_dIor = kDefaultIor;
    });
}

HRESULT CFiberInformation::Copy(IFiberInformation* pIFiberInformation) {
    // The source is read before this object's lock is taken (no lock-order cycle between two
    // objects copied into each other); a failed read changes nothing.
    return MethodFrameNoLock([&] {
        // A null source is reported as E_UNEXPECTED, while null out pointers elsewhere in this
        // class give E_POINTER.
        XCHECK_COND(pIFiberInformation != nullptr, E_UNEXPECTED);
        LONG type = 0, detail = 0;
        double ior = 0.0;
        XCHECK_HR(pIFiberInformation->get_Type(&type));
        XCHECK_HR(pIFiberInformation->get_Detail(&detail));
        XCHECK_HR(pIFiberInformation->get_Ior(&ior));
        // The lock is held from here to the end of the lambda. Only plain assignments and the
        // stamp follow, so other callers that take the lock see either the old three values or the
        // new ones.
        QuorvelError::ObjectLockGuard guard(this);
        m_lFiberType = type;
        m_lFiberDetail = detail;
        m_dIor = ior;
        Stamp();
    });
}

HRESULT CFiberInformation::IsModified(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    return MethodFrameCatchAll(this, [&] { *pVal = ModifiedFlag(); });
}

HRESULT CFiberInformation::Clone(IFiberInformation** ppIFiberInformationClone) {
    if (!ppIFiberInformationClone) return E_POINTER;
    *ppIFiberInformationClone = nullptr;
    // The out pointer was set to null before the copy starts, so a caller does not find an old
    // pointer there after a failure.
    return MethodFrame(this, [&] { CloneInto<CFiberInformation>(static_cast<IFiberInformation*>(this), ppIFiberInformationClone); });
}

}  // namespace tallyworks
