// Creation of objects by class identifier through a registered test server.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "com/com.h"
#include "registry/registry.h"
#include "test_registry.h"
#include "testserver.h"

using com::ComPtr;

// These tests create components through the runtime by class identifier, from a registry in a
// temporary folder that this environment fills before the first test and deletes after the last;
// gtest takes ownership of it. A few tests skip the registry and build objects or a module in the
// test program itself. The tests share the registry folder, the runtime's class cache and the
// loaded server, so a test that changes the registry puts it back, and each test releases its
// objects because later ones expect the server to report itself unused.
static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new comtest::RegistryEnvironment);

namespace {

using CanUnloadFn = HRESULT (*)();

// RTLD_NOLOAD yields a handle only if the library is already mapped, so the probe itself loads
// nothing. The handle is not closed, which keeps the returned function pointer valid. The fallback
// creates an object, so callers need an apartment first.
CanUnloadFn CanUnloadNow() {
    void* h = ::dlopen(COM_TESTSERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        // Not loaded yet: creating any object loads it.
        ComPtr<IWidget> w;
        // The widget is released at the end of this block, so it no longer counts when the caller
        // asks about unloading.
        EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
        h = ::dlopen(COM_TESTSERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
    }
    return h ? reinterpret_cast<CanUnloadFn>(::dlsym(h, "DllCanUnloadNow")) : nullptr;
}

// An empty value name means the key's default value. A failed read becomes a visible text, so a
// comparison fails with a readable message.
std::string ReadDefault(const std::string& path) {
    std::string v;
    return reg::ReadString(reg::Root::ClassesRoot, path, "", v) == reg::Ok ? v : "<missing>";
}

// A class with nothing but an identity, for module tables made by the tests.
class CPlain : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
};

// Keeps the test's thread in the multithreaded apartment for one scope. Declare it before any
// ComPtr: locals are destroyed in reverse order, so the pointers are released before
// CoUninitialize.
struct ComThread {
    ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComThread() { CoUninitialize(); }
};

}  // namespace

TEST(Registration, WritesTheClassAndProgIdKeys) {
    const std::string clsid = com::GuidToString(CLSID_Widget);
    char resolved[PATH_MAX];
    // The expected InprocServer32 value is an absolute path with links resolved, so the build's
    // path must be resolved the same way before comparing.
    ASSERT_NE(::realpath(COM_TESTSERVER_PATH, resolved), nullptr);

    struct {
        std::string path, value;
    } expected[] = {
        {"ComTest.Widget.1", "Widget Class"},
        {"ComTest.Widget.1\\CLSID", clsid},
        {"ComTest.Widget", "Widget Class"},
        {"ComTest.Widget\\CLSID", clsid},
        {"ComTest.Widget\\CurVer", "ComTest.Widget.1"},
        {"CLSID\\" + clsid, "Widget Class"},
        {"CLSID\\" + clsid + "\\ProgID", "ComTest.Widget.1"},
        {"CLSID\\" + clsid + "\\VersionIndependentProgID", "ComTest.Widget"},
        {"CLSID\\" + clsid + "\\InprocServer32", resolved},
        {"CLSID\\" + clsid + "\\TypeLib", com::GuidToString(LIBID_ComTestServer)},
        {"TypeLib\\" + com::GuidToString(LIBID_ComTestServer) + "\\1.0", "ComTestServer"},
    };
    // EXPECT instead of ASSERT, so one run reports every wrong key, each with its path.
    for (const auto& e : expected) EXPECT_EQ(ReadDefault(e.path), e.value) << e.path;

    reg::Key inproc;
    ASSERT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", inproc), reg::Ok);
    std::string model;
    EXPECT_EQ(inproc.GetString("ThreadingModel", model), reg::Ok);
    EXPECT_EQ(model, "Free");
    reg::Key programmable;
    EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "CLSID\\" + clsid + "\\Programmable", programmable), reg::Ok);
}

TEST(Registration, UnregisterRemovesTheKeysButNotClsid) {
    const std::string clsid = com::GuidToString(CLSID_Widget);
    // Unregistering runs in a separate process, so it cannot clear the class cache of this one.
    ASSERT_EQ(comtest::RunRegsvr(true), 0);
    reg::Key k;
    EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "ComTest.Widget", k), reg::FileNotFound);
    EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "ComTest.Widget.1", k), reg::FileNotFound);
    EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "CLSID\\" + clsid, k), reg::FileNotFound);
    // The parent key is shared by all classes and must survive the removal of one of them.
    EXPECT_EQ(reg::Key::Open(reg::Root::ClassesRoot, "CLSID", k), reg::Ok);
    ComThread t;
    com::ResetClassCache();   // classes are cached once created; forget them
    ComPtr<IWidget> w;
    EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(comtest::RunRegsvr(false), 0);   // registering again restores everything
    // The cache is not reset after the failed creation above, so this also shows that a failure is
    // not remembered.
    EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
}

TEST(Creation, ByClassIdentifierAndByProgId) {
    ComThread t;
    ComPtr<IWidget> w;
    ASSERT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
    ASSERT_EQ(w->put_Value(7), S_OK);

    for (const char16_t* progId : {u"ComTest.Widget", u"ComTest.Widget.1"}) {
        // Declared inside the loop, so the second ProgID cannot pass on the identifier left by the
        // first.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Widget);
        // CLSIDFromString takes a ProgID as well as the braced form tested below.
        EXPECT_EQ(CLSIDFromString(progId, &clsid), S_OK);
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(com::GuidToU16String(CLSID_Widget).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Widget);
    EXPECT_EQ(CLSIDFromProgID(u"ComTest.Nothing", &clsid), CO_E_CLASSSTRING);
    // Braced text that does not parse gives the same error as an unknown ProgID.
    EXPECT_EQ(CLSIDFromString(u"{not-a-guid}", &clsid), CO_E_CLASSSTRING);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Widget, &progId), S_OK);
    // The lookup answers with the versioned ProgID, not the version-independent one. The callee
    // allocated the string, so it must be freed with CoTaskMemFree.
    EXPECT_EQ(std::u16string(progId), u"ComTest.Widget.1");
    CoTaskMemFree(progId);

    ComPtr<IUnknown> unk;
    EXPECT_EQ(CoCreateInstance(com::MakeGuid("00000000-1111-2222-3333-444444444444"), nullptr, CLSCTX_ALL, IID_IUnknown,
                               unk.ReleaseAndGetVoidAddress()),
              REGDB_E_CLASSNOTREG);
    // Here the class is found but the object lacks the interface: IClassFactory belongs to the
    // class object, not to the widget, so the error differs from that of an unregistered class.
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, nullptr, CLSCTX_ALL, IID_IClassFactory, unk.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
    EXPECT_EQ(OleRun(w.Get()), S_OK);
}

TEST(Creation, FailingConstructionDestroysTheObject) {
    ComThread t;
    ComPtr<IUnknown> unk;
    EXPECT_EQ(CoCreateInstance(CLSID_Failing, nullptr, CLSCTX_ALL, IID_IUnknown, unk.ReleaseAndGetVoidAddress()),
              E_ACCESSDENIED);
    EXPECT_FALSE(unk);
    // The first call fetches the server's function, the second runs it. S_OK shows that the
    // half-built object no longer counts in the server.
    EXPECT_EQ(CanUnloadNow()(), S_OK);
}

TEST(Creation, SameClassObjectTwiceAndUnloadCount) {
    ComThread t;
    auto canUnload = CanUnloadNow();
    ASSERT_NE(canUnload, nullptr);
    // The baseline: nothing may be held from earlier tests, or the later S_FALSE results would
    // prove nothing.
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IClassFactory> f1, f2;
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_ALL, nullptr, IID_IClassFactory, f1.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_ALL, nullptr, IID_IClassFactory, f2.ReleaseAndGetVoidAddress()), S_OK);
    // Both requests must return the one class object, not a new one each time.
    EXPECT_EQ(f1.Get(), f2.Get());
    EXPECT_EQ(canUnload(), S_FALSE) << "a client holds the class object";
    f2.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    // The lock must keep the server in use by itself once the last factory pointer is gone.
    f1->LockServer(TRUE);
    f1.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "a server lock is held";
    // The lock belongs to the server, not to a factory pointer, so it can be undone through a
    // newly fetched one.
    ASSERT_EQ(CoGetClassObject(CLSID_Widget, CLSCTX_ALL, nullptr, IID_IClassFactory, f1.ReleaseAndGetVoidAddress()), S_OK);
    f1->LockServer(FALSE);
    f1.Reset();
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IWidget> w;
    ASSERT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
    ComPtr<IWidget> child;
    ASSERT_EQ(w->MakeChild(&child), S_OK);
    // With the parent gone, the child alone must keep the server in use.
    w.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "an object is alive";
    child.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

// An outer object that aggregates a widget and answers IWidget through it.
class Outer final : public IUnknown {
public:
    // Passes itself as the outer object. An aggregated object must be asked for IUnknown, since
    // that pointer is the inner object's own, through which its lifetime and its other interfaces
    // are reached.
    HRESULT Init() { return CoCreateInstance(CLSID_Widget, this, CLSCTX_ALL, IID_IUnknown, m_inner.ReleaseAndGetVoidAddress()); }
    // IUnknown is answered here so that the pair has one identity. The count for a forwarded
    // IWidget lands on this object, because the inner interface delegates its AddRef.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Needs a successful Init first; until then m_inner is null.
        if (riid == IWidget::iid) return m_inner->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count is a plain integer, so the object must stay on one thread.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is copied first because m_refs no longer exists after the delete.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    using IUnknown::QueryInterface;
    ULONG Refs() const { return m_refs; }

private:
    // Private, so the object can live only on the heap and end only through Release.
    ~Outer() = default;
    // Starts at one: the creator owns that reference and gives it up with Release.
    ULONG m_refs = 1;
    ComPtr<IUnknown> m_inner;
};

TEST(Creation, AggregatedFormDelegatesToTheOuterObject) {
    ComThread t;
    ComPtr<IUnknown> unk;
    Outer* outer = new Outer;
    // Aggregation is refused when the first interface asked for is anything but IUnknown.
    EXPECT_EQ(CoCreateInstance(CLSID_Widget, outer, CLSCTX_ALL, IWidget::iid, unk.ReleaseAndGetVoidAddress()),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(outer->Init(), S_OK);
    {
        ComPtr<IWidget> w;
        // This one-argument form comes from IUnknown through the using declaration in Outer; the
        // override would otherwise hide it.
        ASSERT_EQ(outer->QueryInterface(&w), S_OK);
        // One reference from the creator and one from w make two.
        EXPECT_EQ(outer->Refs(), 2u) << "the inner interface counts on the outer object";
        ComPtr<IUnknown> identity;
        ASSERT_EQ(w->QueryInterface(IID_IUnknown, identity.ReleaseAndGetVoidAddress()), S_OK);
        // Asking the inner interface for IUnknown must lead back to the outer object, or a client
        // would see two identities.
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));
        EXPECT_EQ(w->put_Value(3), S_OK);
    }
    // w and identity are gone, but the outer object still holds the inner widget through m_inner.
    EXPECT_EQ(CanUnloadNow()(), S_FALSE);
    // Drops the creator's reference, the last one: the outer object is deleted and its m_inner
    // releases the widget.
    outer->Release();
    EXPECT_EQ(CanUnloadNow()(), S_OK);
}

namespace {

// A class whose construction hands the object to a keeper that holds on to it (as an object
// does that connects itself to another during FinalConstruct).
class CKept : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
    // Static, so it holds the object until a test resets it.
    static inline ComPtr<IUnknown> keeper;
    static inline bool destroyed = false;
    HRESULT FinalConstruct() {
        keeper = static_cast<IUnknown*>(this);
        return S_OK;
    }
    // The flag is static because a deleted object cannot be asked.
    ~CKept() { destroyed = true; }
};

}  // namespace

TEST(Creation, AReferenceTakenDuringConstructionIsKept) {
    // Cleared first, since a static flag keeps its value when the tests are repeated in one
    // process.
    CKept::destroyed = false;
    ComPtr<IUnknown> client;
    ASSERT_EQ(com::CreateObject<CKept>(nullptr, IID_IUnknown, client.ReleaseAndGetVoidAddress()), S_OK);
    // Only the keeper's reference remains. If creation reset the count after FinalConstruct, that
    // reference would be lost and the object would die here.
    client.Reset();
    EXPECT_FALSE(CKept::destroyed) << "the keeper's reference still holds the object";
    if (CKept::destroyed) {
        (void)CKept::keeper.Detach();   // gone already: do not release it twice
        return;
    }
    CKept::keeper.Reset();
    EXPECT_TRUE(CKept::destroyed);
}

namespace {

// A class whose final release asks for a reference through a weak link to itself, as an event
// arriving on another thread during the release would.
class CWeaklyLinked : public com::ObjectRoot, public IUnknown {
public:
    using Interfaces = com::InterfaceMap<com::Iface<IUnknown>>;
    // Starts as true, so the test also fails if FinalRelease never runs.
    static inline bool aliveDuringRelease = true;
    // The last reference is already gone here, so the request must be refused; granting it would
    // hand out a pointer to an object about to be deleted.
    void FinalRelease() { aliveDuringRelease = com::AddRefIfAlive(static_cast<IUnknown*>(this)); }
};

}  // namespace

TEST(Creation, AReferenceThroughAWeakLinkTellsALiveObjectFromADyingOne) {
    ComPtr<IUnknown> object;
    ASSERT_EQ(com::CreateObject<CWeaklyLinked>(nullptr, IID_IUnknown, object.ReleaseAndGetVoidAddress()), S_OK);
    // Takes the count from one to two, so the Release below returns 1.
    ASSERT_TRUE(com::AddRefIfAlive(object.Get()));
    EXPECT_EQ(object->Release(), 1u) << "the reference taken counts like any other";
    object.Reset();   // destroyed once, although its release took a reference
    EXPECT_FALSE(CWeaklyLinked::aliveDuringRelease);
}

TEST(Creation, CachedClassesTouchNoFile) {
    ComThread t;
    ComPtr<IWidget> w;
    ASSERT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK);
    const std::string moved = comtest::TempRegistry() + ".away";
    // With the folder gone from its path, a creation that read the registry would fail. Only
    // EXPECT stands before the rename back, so a failure still restores the folder for later
    // tests.
    std::filesystem::rename(comtest::TempRegistry(), moved);
    ComPtr<IWidget> again;
    EXPECT_EQ(com::CreateInstance(CLSID_Widget, &again), S_OK);
    std::filesystem::rename(moved, comtest::TempRegistry());
}

TEST(Creation, RefusesUnsafeLibraryPaths) {
    ComThread t;
    const std::string clsid = com::GuidToString(CLSID_Widget);
    const std::string key = "CLSID\\" + clsid + "\\InprocServer32";
    const std::string copy = comtest::TempRegistry() + "/writable.so";
    std::filesystem::copy_file(COM_TESTSERVER_PATH, copy);
    ::chmod(copy.c_str(), 0666);
    // A file nobody else may write, in a folder where anybody could replace it.
    const std::string openFolder = comtest::TempRegistry() + "/open";
    std::filesystem::create_directory(openFolder);
    ::chmod(openFolder.c_str(), 0777);
    const std::string inOpenFolder = openFolder + "/server.so";
    std::filesystem::copy_file(COM_TESTSERVER_PATH, inOpenFolder);
    ::chmod(inOpenFolder.c_str(), 0755);
    // The same in a folder of its owner's inside that folder, or reached through its owner's link
    // there: anybody could put another folder or link at that name before the library is loaded.
    const std::string ownFolder = openFolder + "/lib", libraries = comtest::TempRegistry() + "/libraries";
    for (const std::string& folder : {ownFolder, libraries}) {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
        std::filesystem::copy_file(COM_TESTSERVER_PATH, folder + "/server.so");
        ::chmod((folder + "/server.so").c_str(), 0755);
    }
    std::filesystem::create_directory_symlink(libraries, openFolder + "/link");

    // Each path is refused for its own reason: relative, a file others may write, a folder others
    // may write, a private folder below such a folder, and a link inside it.
    for (const std::string& path : {std::string("lib/libcom_testserver.so"), copy, inOpenFolder, ownFolder + "/server.so",
                                    openFolder + "/link/server.so"}) {
        // Without this the class cached by an earlier creation would be used and the new path
        // never read.
        com::ResetClassCache();
        ASSERT_EQ(reg::WriteString(reg::Root::ClassesRoot, key, "", path), reg::Ok);
        ComPtr<IWidget> w;
        EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), E_ACCESSDENIED) << path;
    }
    com::ResetClassCache();
    // A missing file has its own error, distinct from a refused one.
    ASSERT_EQ(reg::WriteString(reg::Root::ClassesRoot, key, "", comtest::TempRegistry() + "/missing.so"), reg::Ok);
    ComPtr<IWidget> w;
    EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), CO_E_DLLNOTFOUND);
    // The same library in a folder of its owner's loads, and so does its copy reached by its path
    // there.
    const std::string safe = comtest::TempRegistry() + "/safe.so";
    std::filesystem::copy_file(COM_TESTSERVER_PATH, safe);
    ::chmod(safe.c_str(), 0755);
    // libraries/server.so is the file refused above through the link; only the way to it differs.
    for (const std::string& path : {safe, libraries + "/server.so"}) {
        com::ResetClassCache();
        ASSERT_EQ(reg::WriteString(reg::Root::ClassesRoot, key, "", path), reg::Ok);
        EXPECT_EQ(com::CreateInstance(CLSID_Widget, &w), S_OK) << path;
        w.Reset();
    }
    // Registering again restores the real server path, and the reset forgets the class loaded from
    // the last copy.
    ASSERT_EQ(comtest::RunRegsvr(false), 0);
    com::ResetClassCache();
}

TEST(Apartments, InitializeCountsAndModes) {
    // No ComThread here: the test needs a thread without an apartment.
    EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::None);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // A refused mode change does not count, so the two successful calls, S_OK and S_FALSE, need
    // exactly two CoUninitialize calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::SingleThreaded);
    CoUninitialize();
    EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::SingleThreaded);
    CoUninitialize();
    EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::None);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(com::CurrentApartment(), com::ApartmentKind::MultiThreaded);
    CoUninitialize();
}

TEST(SmartPointers, NullCallRaisesPointerError) {
    ComPtr<IWidget> none;
    try {
        // The arrow operator throws on a null pointer, so put_Value is never reached.
        none->put_Value(1);
        FAIL() << "no exception";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST(ServerModules, HandOutTheClassObjectOfEveryClassOfTheirTable) {
    // A server's class table has no size limit: its 65th class and its last are served as
    // its first is.
    constexpr std::size_t kClasses = 70;
    std::vector<CLSID> ids(kClasses, com::MakeGuid("6F1C6A10-3B51-4C33-9A1E-2D7A3E5B0400"));
    std::vector<com::ClassEntry> table;
    for (std::size_t i = 0; i < kClasses; ++i) {
        // Only Data1 differs between the classes: it runs from 6F1C6A10 for i = 0 to 6F1C6A55 for
        // i = 69.
        ids[i].Data1 += static_cast<std::uint32_t>(i);
        table.push_back(com::ClassEntry::Of<CPlain>(ids[i], "ComTest.Plain", "ComTest.Plain.1", "Plain Class"));
    }
    // The table is declared before the module and so outlives it.
    com::ServerModule module(table, com::TypeLibInfo{nullptr, "Plain", "1.0"});
    // Classes 1, 64, 65 and 70: the ends of the table and both sides of the 64 mark.
    for (std::size_t i : {std::size_t{0}, std::size_t{63}, std::size_t{64}, kClasses - 1}) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(module.GetClassObject(ids[i], IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK)
            << "class " << i + 1;
        ComPtr<IUnknown> object;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.ReleaseAndGetVoidAddress()), S_OK);
    }
    CLSID unknown = ids[0];
    // Adding 70 gives 6F1C6A56, the first value past the table.
    unknown.Data1 += kClasses;
    ComPtr<IClassFactory> none;
    EXPECT_EQ(module.GetClassObject(unknown, IID_IClassFactory, none.ReleaseAndGetVoidAddress()),
              CLASS_E_CLASSNOTAVAILABLE);
}
