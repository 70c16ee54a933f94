#include "TesselBypass.h"

#include <string>

#include "Classes.h"
#include "com/runtime.h"
#include "errorhandling/MethodFrame.h"
#include "registryfile/registryfile.h"
#include "system/files.h"

namespace tallyworks {

HRESULT CreateTesselBypass(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<CTesselBypass>(outer, riid, ppv);
}

namespace {

// The tree has no key of the root's name: not a results file of this kind.
constexpr HRESULT E_UNKNOWN_FILE_TYPE = MakeHResult(0xC5000001);
// The file cannot be locked: missing, or used by another holder.
constexpr HRESULT E_FILE_IN_USE = MakeHResult(0xC5000009);

bool SameText(BSTR a, const com::Bstr& b) {
    if (!a || b.IsNull()) return false;
    return std::u16string_view(a, SysStringLen(a)) == b.View();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CFileLock

bool CFileLock::Lock(BSTR name) {
    const com::Bstr wanted = name ? com::Bstr::Copy(name) : m_name;
    if (wanted.IsNull()) return false;
    if (IsLocked() && SameText(wanted, m_name)) return true;
    m_lock.Unlock();
    m_name = wanted;

    // The name as a file-system path; a name that cannot be one is never locked.
    const std::string path = sys::NormalizePath(com::Utf16ToUtf8(wanted.View()));
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // Only a regular file is locked, judged on what was opened (opening a pipe or a device by
    // name could block or mean nothing), and only once the lock is on the file that the name
    // leads to (a save may rename a new file into place meanwhile).
    return m_lock.TryLock(path, sys::FileLock::Mode::Exclusive);
}

void CFileLock::Hold(BSTR name, sys::FileLock&& file) {
    if (name) m_name = com::Bstr::Copy(name);
    m_lock = std::move(file);
}

bool CFileLock::Holds(BSTR name) const { return IsLocked() && SameText(name, m_name); }

void CFileLock::TakeFrom(CFileLock& other) {
    if (&other == this) return;
    m_lock = std::move(other.m_lock);   // lets go of what this one held
    m_name = std::move(other.m_name);
}

// ---------------------------------------------------------------------------------------
// CTesselBypass

namespace {

com::ComPtr<IRegistryFile> NewRegistryFile() {
    com::ComPtr<IRegistryFile> rf;
    XCHECK_HR(CoCreateInstance(CLSID_QuorvelRegistryFileFormat, nullptr, CLSCTX_INPROC_SERVER, IID_IRegistryFile,
                               rf.ReleaseAndGetVoidAddress()));
    XCHECK_COND(rf, E_UNEXPECTED);
    return rf;
}

// After a failed save the cable (or those of its objects that were written into the tree) has
// marked itself saved although nothing reached the disk: a copy of its job information from itself changes no value and stamps that part, so
// the cable reports itself modified again.
void MarkModified(ICable* cable) noexcept {
    try {
        com::ComPtr<IJobInformation> job;
        if (SUCCEEDED(cable->get_JobInformation(&job)) && job) job->Copy(job.Get());
    } catch (...) {
    }
}

}  // namespace

HRESULT CTesselBypass::ReadData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) {
    return QuorvelError::MethodFrameNoLock([&]() -> HRESULT {
        XCHECK_COND(pICable != nullptr, E_UNEXPECTED);
        com::ComPtr<IRegistryFile> rf = NewRegistryFile();
        XCHECK_HR(rf->Clear());

        // The object's lock when it already holds this very name, else a lock of this call.
        CFileLock local;
        const bool useOwn = WithLock([&](CFileLock& own) { return own.Holds(name); });
        const auto onChosen = [&](auto&& change) {
            if (useOwn) return WithLock(change);
            return change(local);
        };
        XCHECK_COND(onChosen([&](CFileLock& l) { return l.Lock(name); }), E_FILE_IN_USE);

        HRESULT loaded;
        if (vbLock) {
            // The component reads through the lock: the file stays locked from here to the
            // write that follows, and a lock that is no longer on the file the name leads to
            // fails the read.
            sys::LentFileLock lent(onChosen([](CFileLock& l) { return l.TakeFile(); }));
            loaded = rf->LoadFile(name, lent.Token());
            const bool held = onChosen([&](CFileLock& l) {
                l.Hold(nullptr, lent.Reclaim());
                return l.IsLocked();
            });
            if (SUCCEEDED(loaded) && !held) loaded = E_FILE_IN_USE;
        } else {
            // The component takes its own lock on the file to read it.
            onChosen([](CFileLock& l) {
                l.Unlock();
                return true;
            });
            loaded = rf->LoadFile(name, -1);
            onChosen([](CFileLock& l) { return l.Lock(nullptr); });   // by name again
        }
        XCHECK_HR(loaded);

        VARIANT_BOOL found = VARIANT_FALSE;
        com::Bstr nodeName;
        LONG nodeType = 0;
        XCHECK_HR(rf->InfoComponentGet(root, 0, &nodeName, &nodeType, &found));
        XCHECK_COND(found != VARIANT_FALSE, E_UNKNOWN_FILE_TYPE);
        XCHECK_HR(pICable->Load(root, rf.Get()));

        WithLock([&](CFileLock& own) {
            if (!useOwn) own.TakeFrom(local);   // the object now holds the file just read
            if (!vbLock) own.Unlock();          // keeps the name
            return true;
        });
        XCHECK_HR(rf->Clear());
        return loaded;
    });
}

HRESULT CTesselBypass::WriteData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) {
    return QuorvelError::MethodFrameNoLock([&]() -> HRESULT {
        XCHECK_COND(pICable != nullptr, E_UNEXPECTED);
        com::ComPtr<IRegistryFile> rf = NewRegistryFile();
        rf->Clear();
        // A cable save that fails part-way has marked saved the objects it wrote into the tree,
        // although nothing reaches the file: the cable must report itself modified again.
        if (const HRESULT hr = pICable->Save(root, rf.Get()); FAILED(hr)) {
            MarkModified(pICable);
            XCHECK_HR(hr);
        }

        // With vbLock the component replaces the file under the object's lock when that holds
        // this very file, and otherwise (the object letting go of what it held) locks the file
        // itself; either way it hands back the lock on the file it leaves at the name, taken
        // before a new file got the name. When it hands back none, the object locks the name
        // as well as it can. Without vbLock the object's lock is left as it is, so a file it
        // holds cannot be written that way.
        HRESULT saved;
        if (vbLock) {
            sys::LentFileLock lent(WithLock([&](CFileLock& own) {
                if (own.Holds(name)) return own.TakeFile();
                own.Unlock();
                return sys::FileLock();
            }));
            saved = rf->SaveFile(name, lent.Token());
            WithLock([&](CFileLock& own) {
                sys::FileLock back = lent.Reclaim();
                if (back.Held()) {
                    own.Hold(name, std::move(back));
                    return true;
                }
                return own.Lock(name);
            });
        } else {
            saved = rf->SaveFile(name, 0);
        }
        if (FAILED(saved)) {
            MarkModified(pICable);
            XCHECK_HR(saved);
        }
        return saved;
    });
}

}  // namespace tallyworks
