// The component runtime: apartments, creation of objects by class identifier, ProgIDs.
//
// Servers are shared libraries named by the registry (the InprocServer32 key of the class
// under HKEY_CLASSES_ROOT\CLSID). A library is loaded once and never unloaded; the class object of each
// class is kept after its first use, so creating a second object of a class touches no file.
//
// Apartments: a thread that calls CoInitializeEx with COINIT_APARTMENTTHREADED is a
// single-threaded apartment (STA): it owns an incoming call queue, its waits run the calls
// queued to it, and event sinks it hands to Advise are called on it. Every server object is
// free-threaded and is called directly on the caller's thread.
#pragma once

#include <functional>
#include <string>

#include "com/oleauto.h"
#include "com/unknown.h"

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

// S_OK the first time on a thread, S_FALSE again for the same model, RPC_E_CHANGED_MODE for
// the other model. Each success needs one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD dwCoInit);
HRESULT CoInitialize(void* reserved);
// The last call ends the thread's apartment; calls still queued to an STA are dropped and
// their callers get an error.
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);        // "{...}" text, or a ProgID
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid);   // follows CurVer
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID); // CoTaskMemFree the text
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);   // characters written with the zero
HRESULT OleRun(IUnknown* pUnknown);
// Does nothing: component libraries stay loaded (DllCanUnloadNow is only reported).
void CoFreeUnusedLibraries();

namespace com {

// Typed creation: CreateInstance<ICable>(CLSID_Cable, &p).
template <class T>
HRESULT CreateInstance(REFCLSID clsid, T** pp, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) {
    return CoCreateInstance(clsid, outer, ctx, T::iid, reinterpret_cast<void**>(pp));
}

enum class ApartmentKind { None, SingleThreaded, MultiThreaded };
ApartmentKind CurrentApartment();

// The wake hook of a GUI thread that is an STA: called (on the posting thread) whenever a call
// is queued to this thread, so that its event loop can call ServiceApartment when idle. The
// hook must return promptly and must never wait for this thread.
//
// The hook belongs to the thread, not to one apartment: it stays installed when the apartment
// ends and the thread begins a new one, until it is replaced or removed or the thread ends.
// Nothing else survives the end of an apartment: the calls still queued are dropped (their
// callers get an error), and sinks advised on it are never called again, in the new
// apartment either.
//
// Installing a hook needs the thread to be an STA: CO_E_NOTINITIALIZED without an apartment,
// RPC_E_CHANGED_MODE in the multithreaded one. Removing it (null) is accepted at any time.
// Replacing or removing the hook, and ending the apartment, return only once no call of the
// old hook is running on another thread, and none starts afterwards: what the hook uses may
// be destroyed then.
HRESULT SetApartmentWakeHook(std::function<void()> hook);
// One servicing pass of the calling STA thread: runs the calls that were queued when it began
// (a call queued while it runs has woken the hook again and waits for the next pass). Returns
// how many ran.
std::size_t ServiceApartment();

// Drops the runtime's cache of class objects and library paths (tests that re-register use
// it). Libraries stay loaded.
void ResetClassCache();

}  // namespace com
