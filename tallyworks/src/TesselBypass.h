// Reading and writing results files (and threshold files) through the registry-file
// component: ReadData fills a given cable from a file, WriteData writes a given cable into one.
// Each call creates its own registry-file component and releases it at the end.
//
// While the object lives it can keep the file it last read or wrote locked: an advisory
// whole-file lock (sys::FileLock) on the results file itself, which every component of ours
// honours, the registry-file component included. A call that asks for the lock (vbLock TRUE)
// hands it to the component for LoadFile or SaveFile (sys::LentFileLock, its token as their
// second argument): the component reads through it, or replaces the file under it and gives
// back the lock on the new file, taken before that file got the name. So the file stays
// locked from a read to the write that follows, with no moment in which another holder could
// take it. Two TesselBypass objects, in one process or two, never hold one file at the same
// time. A call without the lock lets go of it around the component's call, as before.
//
// ReadData and WriteData take no object lock: one object serves one thread at a time. Only
// the changes of the object's own file lock are serialised, so that misuse cannot corrupt it.
#pragma once

#include <mutex>

#include "com/bstr.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "system/filelock.h"
#include "tallyworks/tallyworks.h"

namespace tallyworks {

// The lock on one results file: empty (no name), named (a name, not locked) or locked.
class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock() = default;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Locks the file `name` (the stored name when null) exclusively, without waiting. True when
    // the lock is held afterwards; false when the file is missing, is not a regular file or is
    // locked by another holder (this process's other locks included). A lock already held on
    // exactly this name (letter case included) is kept as it is.
    bool Lock(BSTR name);
    // Lets go of the file; the name is kept.
    void Unlock() { m_lock.Unlock(); }
    // Hands the open file out (to lend it to the component); the name is kept, not locked.
    sys::FileLock TakeFile() { return std::move(m_lock); }
    // Holds `file`, a lock on the file of `name` handed back (the stored name when null); what
    // this one held is let go.
    void Hold(BSTR name, sys::FileLock&& file);
    bool IsLocked() const { return m_lock.Held(); }
    // Locked, on exactly this name.
    bool Holds(BSTR name) const;
    // Takes over the other's name and lock (its lock moves without being let go); what this
    // one held is let go. The other is left empty.
    void TakeFrom(CFileLock& other);

private:
    com::Bstr m_name;
    sys::FileLock m_lock;
};

class CTesselBypass : public com::ObjectRoot,
                      public com::DispatchImpl<ITesselBypass>,
                      public com::SupportErrorInfoImpl<ITesselBypass> {
public:
    using Interfaces = com::InterfaceMap<com::Iface<ITesselBypass>, com::Iface<IDispatch, ITesselBypass>,
                                         com::Iface<ISupportErrorInfo>>;

    HRESULT ReadData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) override;
    HRESULT WriteData(BSTR name, BSTR root, ICable* pICable, VARIANT_BOOL vbLock) override;

private:
    // Runs `change` on the object's file lock, one thread at a time.
    template <class F>
    auto WithLock(F&& change) {
        std::lock_guard<std::mutex> hold(m_lockGuard);
        return change(m_lock);
    }

    std::mutex m_lockGuard;
    CFileLock m_lock;
};

}  // namespace tallyworks
