// The results server as a module: the registration of its nine classes, creation of each
// (plain and aggregated), and the count that says whether it may be unloaded.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "com/com.h"
#include "registry/registry.h"
#include "tallyworks/tallyworks.h"

using com::ComPtr;

namespace {

// One row drives both the registration test and the creation test. The id is held by reference, so
// a row keeps no copy of it.
struct ClassRow {
    const char* name;
    const CLSID& clsid;
};

// The name is matched literally: it becomes the last part of the ProgID and the start of the
// description. A class without a row here is covered by neither loop.
const ClassRow kClasses[] = {
    {"TesselBypass", CLSID_TesselBypass},     {"Cable", CLSID_Cable},
    {"CableInformation", CLSID_CableInformation}, {"JobInformation", CLSID_JobInformation},
    {"FiberInformation", CLSID_FiberInformation}, {"FiberTest", CLSID_FiberTest},
    {"Threshold", CLSID_Threshold},           {"ThresholdValues", CLSID_ThresholdValues},
    {"AutoDigit", CLSID_AutoDigit},
};

// Any failed read comes back as "<missing>", so an absent key shows up as a readable mismatch in
// EXPECT_EQ.
std::string Default(const std::string& path) {
    std::string v;
    return reg::ReadString(reg::Root::ClassesRoot, path, "", v) == reg::Ok ? v : "<missing>";
}

// Declare it first in a test: locals are destroyed in reverse order, so the smart pointers release
// their objects before CoUninitialize runs.
struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Com() { CoUninitialize(); }
};

// An outer object that only holds what it aggregates.
class Outer final : public IUnknown {
public:
    // Answers for IUnknown alone and forwards nothing to the inner object, so the test has to
    // reach other interfaces through its own `inner` pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }   // lives on the test's stack
    using IUnknown::QueryInterface;

private:
    // Starts at 1 for the test's own hold. Reaching 0 triggers nothing, since Release only counts
    // down.
    ULONG m_refs = 1;
};

}  // namespace

// Nothing here registers the server, so the keys must already be in place when the test runs.
TEST(TallyworksModule, RegistrationWritesTheKeysOfEveryClass) {
    const std::string libid = com::GuidToString(LIBID_Tallyworks);
    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.name);
        const std::string clsid = com::GuidToString(c.clsid);
        // For "Cable" this gives progId "Tallyworks.Cable", versioned "Tallyworks.Cable.1" and
        // description "Cable Class".
        const std::string progId = std::string("Tallyworks.") + c.name, versioned = progId + ".1";
        const std::string description = std::string(c.name) + " Class", key = "CLSID\\" + clsid;
        EXPECT_EQ(Default(versioned), description);
        EXPECT_EQ(Default(versioned + "\\CLSID"), clsid);
        EXPECT_EQ(Default(progId), description);
        EXPECT_EQ(Default(progId + "\\CLSID"), clsid);
        EXPECT_EQ(Default(progId + "\\CurVer"), versioned);
        EXPECT_EQ(Default(key), description);
        EXPECT_EQ(Default(key + "\\ProgID"), versioned);
        EXPECT_EQ(Default(key + "\\VersionIndependentProgID"), progId);
        EXPECT_EQ(Default(key + "\\TypeLib"), libid);
        const std::string library = Default(key + "\\InprocServer32");
        // Only the file name is compared, because the directory depends on where the library was
        // installed.
        EXPECT_NE(library.find("libtallyworks.so"), std::string::npos) << library;
        reg::Key k;
        ASSERT_EQ(reg::Key::Open(reg::Root::ClassesRoot, key + "\\InprocServer32", k), reg::Ok);
        std::string model;
        EXPECT_EQ(k.GetString("ThreadingModel", model), reg::Ok);
        EXPECT_EQ(model, "Free");
        EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, key + "\\Programmable", k), reg::Ok);
        // The same mapping again, this time through the runtime's own lookup, which takes UTF-16.
        CLSID byProgId{};
        EXPECT_EQ(CLSIDFromProgID(com::Utf8ToUtf16(progId).c_str(), &byProgId), S_OK);
        EXPECT_EQ(byProgId, c.clsid);
    }
    EXPECT_EQ(Default("TypeLib\\" + libid + "\\1.0"), "Tallyworks");
}

TEST(TallyworksModule, EveryClassIsCreatedPlainAndAggregated) {
    Com com;
    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> plain;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IDispatch, plain.ReleaseAndGetVoidAddress()), S_OK);
        // Declared before `inner` and `through`, so it is still alive when they let go of the
        // aggregated object.
        Outer outer;
        ComPtr<IUnknown> inner;
        // COM allows only IUnknown to be requested when aggregating; what comes back is the inner
        // object's own, non-delegating IUnknown.
        EXPECT_EQ(CoCreateInstance(c.clsid, &outer, CLSCTX_ALL, IID_IUnknown, inner.ReleaseAndGetVoidAddress()), S_OK);
        ComPtr<IDispatch> through;
        EXPECT_EQ(inner->QueryInterface(IID_IDispatch, through.ReleaseAndGetVoidAddress()), S_OK);
    }
}

TEST(TallyworksModule, CanUnloadOnlyWithoutLiveObjectsLocksOrHeldClassObjects) {
    Com com;
    ComPtr<ICable> cable;
    ASSERT_EQ(com::CreateInstance(CLSID_Cable, &cable), S_OK);   // loads the library
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the export
    // queried below belongs to the copy that made the cable.
    void* lib = ::dlopen(Default("CLSID\\" + com::GuidToString(CLSID_Cable) + "\\InprocServer32").c_str(),
                         RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);

    EXPECT_EQ(canUnload(), S_FALSE) << "a cable (and its parts) is alive";
    // A part must count towards the module by itself, because a client may keep it after releasing
    // the cable.
    ComPtr<IJobInformation> part;
    ASSERT_EQ(cable->get_JobInformation(&part), S_OK);
    cable.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "one part outlives its cable";
    part.Reset();
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_FiberTest, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE) << "a client holds a class object";
    // The lock is taken before the factory is released, so from here on it alone keeps the module
    // in use.
    factory->LockServer(TRUE);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "a server lock is held";
    // The first factory is gone, so the unlock goes through a newly fetched one: the lock belongs
    // to the module, not to one pointer.
    ASSERT_EQ(CoGetClassObject(CLSID_FiberTest, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
              S_OK);
    factory->LockServer(FALSE);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    ::dlclose(lib);   // only the reference NOLOAD took; the library stays loaded
}
