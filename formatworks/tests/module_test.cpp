// The conversion server as a module: the registry entries of its eight classes, what each
// class answers, late binding by name, and that no failure leaves error information behind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fw_support.h"
#include "probedrive/probedrive.h"
#include "system/process.h"

using com::ComPtr;

namespace {

// Drives the conversion server through its registry entries, class creation, late binding and
// unload answer, and compares each with fixed expectations. Each interface has one bit here;
// kInterfaces ties the bit to its identifier, and a row of kClasses combines bits into the set a
// class must answer. The tests walk those rows, so a class or interface is covered once it is in
// the tables. The registration test builds its expected entries from the same rows: a child
// process writes them into a temporary registry folder, and this process then reads them back from
// there.
enum Answers : unsigned {
    kIReader = 1u << 0,
    kIReader7716 = 1u << 1,
    kIReader7740 = 1u << 2,
    kIVuraza640 = 1u << 3,
    kIEditor = 1u << 4,
    kIEditor7740 = 1u << 5,
    kIEditor7716 = 1u << 6,
    kIEditorClipboard = 1u << 7,
    kIEditorAscii = 1u << 8,
    kIEditorXml = 1u << 9,
    kIUnitUse = 1u << 10,
    kILanguage = 1u << 11,
    kConnectionPoints = 1u << 12,
};

const struct {
    unsigned bit;
    const IID& iid;
    const char* name;
} kInterfaces[] = {
    {kIReader, IID_IReader, "IReader"},
    {kIReader7716, IID_IReader7716, "IReader7716"},
    {kIReader7740, IID_IReader7740, "IReader7740"},
    {kIVuraza640, IID_IVuraza640, "IVuraza640"},
    {kIEditor, IID_IEditor, "IEditor"},
    {kIEditor7740, IID_IEditor7740, "IEditor7740"},
    {kIEditor7716, IID_IEditor7716, "IEditor7716"},
    {kIEditorClipboard, IID_IEditorClipboard, "IEditorClipboard"},
    {kIEditorAscii, IID_IEditorAscii, "IEditorAscii"},
    {kIEditorXml, IID_IEditorXml, "IEditorXml"},
    {kIUnitUse, IID_IUnitUse, "IUnitUse"},
    {kILanguage, IID_ILanguage, "ILanguage"},
    {kConnectionPoints, IID_IConnectionPointContainer, "IConnectionPointContainer"},
};

// The class table: names, what QueryInterface answers, what InterfaceSupportsErrorInfo
// accepts, and which interface IDispatch is the face of (by a member only it has).
struct ClassRow {
    const char* name;
    const CLSID& clsid;
    const char* progId;
    // A clear bit is an expectation too: QueryInterface must then say E_NOINTERFACE. IUnknown,
    // IDispatch and ISupportErrorInfo have no bit, because the test asks every class for them.
    unsigned answers;
    // In each row a subset of `answers`: connection points, IUnitUse and ILanguage are answered by
    // QueryInterface but must get S_FALSE from InterfaceSupportsErrorInfo.
    unsigned errorInfo;
    const char16_t* dispatchMember;   // a member name the IDispatch finds
    const char16_t* notDispatched;    // a member of another face it does not find
};

// Worked example: Reader7716 has answers 1 + 2 + 4096 = 4099 and errorInfo 1 + 2 = 3, so for
// IConnectionPointContainer (4096) the test expects S_OK from QueryInterface and S_FALSE from
// InterfaceSupportsErrorInfo.
const ClassRow kClasses[] = {
    {"Reader7716", CLSID_Reader7716, "Quorvel.FormatworksLib.Reader7716",
     kIReader | kIReader7716 | kConnectionPoints, kIReader | kIReader7716, u"Convert", u"Connect"},
    {"Reader7740", CLSID_Reader7740, "Quorvel.FormatworksLib.Reader7740",
     kIReader | kIReader7740 | kConnectionPoints, kIReader | kIReader7740, u"Convert", u"Connect"},
    {"Vuraza640", CLSID_Vuraza640, "Quorvel.FormatworksLib.Vuraza640",
     kIReader | kIVuraza640 | kConnectionPoints, kIReader | kIVuraza640, u"ReadCableInfo", u"Convert"},
    {"Editor7740", CLSID_Editor7740, "Quorvel.FormatworksLib.Editor7740", kIEditor | kIEditor7740,
     kIEditor | kIEditor7740, u"Edit", u"ExportJob"},
    {"EditorClipboard", CLSID_EditorClipboard, "Quorvel.FormatworksLib.EditorClipboard",
     kIEditor | kIEditorClipboard | kIUnitUse | kILanguage, kIEditor | kIEditorClipboard, u"Edit", u"PowerUnit"},
    {"EditorAscii", CLSID_EditorAscii, "Quorvel.FormatworksLib.EditorAscii",
     kIEditor | kIEditorAscii | kIUnitUse | kILanguage, kIEditor | kIEditorAscii, u"Edit", u"Separator"},
    {"Editor7716", CLSID_Editor7716, "Quorvel.FormatworksLib.Editor7716", kIEditor | kIEditor7716,
     kIEditor | kIEditor7716, u"Directory", u"Convert"},
    {"EditorXml", CLSID_EditorXml, "Formatworks.EditorXml", kIEditor | kIEditorXml | kIUnitUse | kILanguage,
     kIEditor | kIEditorXml, u"EditSection", u"ReportName"},
};

// ---------------------------------------------------------------------------------------
// Registration, in a registry of the test's own

// Every key of HKEY_CLASSES_ROOT below `path`, one line per key and one per value.
void Dump(const std::string& path, std::vector<std::string>& out) {
    reg::Key key;
    // A key that does not open adds no line and raises no error here; a missing entry shows up
    // only when the lists are compared.
    if (reg::Key::Open(reg::Root::ClassesRoot, path, key) != reg::Ok) return;
    // The root has an empty path and gets no line of its own, but its values and subkeys are still
    // listed.
    if (!path.empty()) out.push_back(path);
    std::vector<std::string> names;
    key.ValueNames(names);
    for (const std::string& name : names) {
        std::string value;
        key.GetString(name, value);
        // The default value of a key has an empty name and is written as "@", the form Expected()
        // uses.
        out.push_back(path + " : " + (name.empty() ? "@" : name) + " = " + value);
    }
    std::vector<std::string> subKeys;
    key.SubKeyNames(subKeys);
    for (const std::string& sub : subKeys) Dump(path.empty() ? sub : path + "\\" + sub, out);
}

// Sorted the same way as Expected(), so the two vectors compare directly whatever order the
// registry lists its keys in.
std::vector<std::string> Tree() {
    std::vector<std::string> lines;
    Dump("", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// What registration must write, and nothing else.
std::vector<std::string> Expected(const std::string& library) {
    const std::string libid = com::GuidToString(LIBID_FormatworksLib);
    // Parent keys that hold no value are listed by hand, since the `key` helper adds the given
    // path but none of its ancestors.
    std::vector<std::string> lines = {"CLSID", "TypeLib", "TypeLib\\" + libid};
    // Adds one line for the key and one for each value, matching Dump(): a key without values
    // gives one line, InprocServer32 with two values gives three.
    auto key = [&](const std::string& path, std::initializer_list<std::pair<std::string, std::string>> values) {
        lines.push_back(path);
        for (const auto& [name, value] : values) lines.push_back(path + " : " + name + " = " + value);
    };
    // Each class yields 22 lines. Eight classes make 176, and with the 3 lines above and the 7 of
    // the type library below the whole list has 186.
    for (const ClassRow& c : kClasses) {
        const std::string clsid = com::GuidToString(c.clsid), progId = c.progId, versioned = progId + ".1";
        const std::string description = std::string(c.name) + " Class", k = "CLSID\\" + clsid;
        key(versioned, {{"@", description}});
        key(versioned + "\\CLSID", {{"@", clsid}});
        key(progId, {{"@", description}});
        key(progId + "\\CLSID", {{"@", clsid}});
        key(progId + "\\CurVer", {{"@", versioned}});
        key(k, {{"@", description}});
        key(k + "\\ProgID", {{"@", versioned}});
        key(k + "\\VersionIndependentProgID", {{"@", progId}});
        key(k + "\\Programmable", {});
        key(k + "\\InprocServer32", {{"@", library}, {"ThreadingModel", "Free"}});
        key(k + "\\TypeLib", {{"@", libid}});
    }
    const std::string t = "TypeLib\\" + libid + "\\1.0";
    key(t, {{"@", "FormatworksLib"}});
    key(t + "\\0", {});
    key(t + "\\0\\linux64", {{"@", library}});
    key(t + "\\FLAGS", {{"@", "0"}});
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs the registration program in a child process and returns its exit code, or -1 if it could
// not be started or the wait for it failed.
int Regsvr(const std::string& registry, bool unregister) {
    std::vector<std::string> args;
    if (unregister) args.push_back("/u");
    args.push_back("/s");
    args.push_back(FORMATWORKS_LIBRARY);
    int err = 0, code = -1;
    sys::ProcessOptions opt;
    // Only the child gets this variable. The test process needs a RegistryFolder of its own to
    // read what the child wrote.
    opt.extraEnv.push_back("OLTS_REGISTRY_DIR=" + registry);
    const pid_t pid = sys::StartProcess(REGSVR_PATH, args, err, opt);
    if (pid < 0 || !sys::WaitProcess(pid, 60000, code)) return -1;
    return code;
}

// Points the registry at a folder for the test's length.
class RegistryFolder {
public:
    explicit RegistryFolder(const std::string& folder) {
        // Copied before setenv changes the variable, because the pointer from getenv may not stay
        // valid after that.
        if (const char* old = ::getenv("OLTS_REGISTRY_DIR")) m_old = old;
        ::setenv("OLTS_REGISTRY_DIR", folder.c_str(), 1);
    }
    ~RegistryFolder() { ::setenv("OLTS_REGISTRY_DIR", m_old.c_str(), 1); }

private:
    std::string m_old;
};

}  // namespace

TEST(FormatworksModule, RegistrationWritesExactlyTheEntriesOfTheEightClassesAndUnregistrationKeepsClsid) {
    fwtest::TempFolder registry;
    ::chmod(registry.Path().c_str(), 0700);
    // The program is given the path as built, but the entries must hold the resolved one, free of
    // symbolic links and relative parts.
    const std::string library = std::filesystem::canonical(FORMATWORKS_LIBRARY).string();

    ASSERT_EQ(Regsvr(registry.Path(), false), 0);
    std::vector<std::string> first, second, after;
    {
        RegistryFolder use(registry.Path());
        first = Tree();
    }
    EXPECT_EQ(first, Expected(library));

    // Registers again over the existing entries, without clearing them, so leftovers or duplicates
    // would show as a difference.
    ASSERT_EQ(Regsvr(registry.Path(), false), 0);
    {
        RegistryFolder use(registry.Path());
        second = Tree();
    }
    EXPECT_EQ(second, first) << "registering twice leaves the same entries";

    ASSERT_EQ(Regsvr(registry.Path(), true), 0);
    {
        RegistryFolder use(registry.Path());
        after = Tree();
    }
    // The two container keys stay, without values; everything the classes and the type library
    // added below or beside them must be gone.
    EXPECT_EQ(after, (std::vector<std::string>{"CLSID", "TypeLib"}));
}

TEST(FormatworksModule, EachClassAnswersTheInterfacesOfItsRowAndSupportsErrorInfoForItsOwnAndItsBase) {
    // Declared first so that it is destroyed last, after the interface pointers of the test.
    fwtest::Com com;
    for (const ClassRow& c : kClasses) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReleaseAndGetVoidAddress()), S_OK);
        ComPtr<ISupportErrorInfo> errorInfo;
        ASSERT_EQ(object.As(errorInfo), S_OK);
        ComPtr<IUnknown> dispatch;
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, dispatch.ReleaseAndGetVoidAddress()), S_OK);
        for (const auto& i : kInterfaces) {
            ComPtr<IUnknown> asked;
            const HRESULT hr = object->QueryInterface(i.iid, asked.ReleaseAndGetVoidAddress());
            // For example, EditorAscii asked for ILanguage gives S_OK here, but S_FALSE on the
            // next line, as only its errorInfo mask lacks the bit.
            EXPECT_EQ(hr, (c.answers & i.bit) ? S_OK : E_NOINTERFACE) << i.name;
            EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(i.iid), (c.errorInfo & i.bit) ? S_OK : S_FALSE) << i.name;
        }
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);

        // Created aggregated, the object is whole through its inner unknown.
        class Outer final : public IUnknown {
        public:
            // The outer object admits to IUnknown alone and does not forward other requests to the
            // inner one.
            HRESULT QueryInterface(REFIID riid, void** ppv) override {
                if (riid != IID_IUnknown) return E_NOINTERFACE;
                *ppv = this;
                return S_OK;
            }
            // The object lives on the stack, so its counts are constants that never reach zero,
            // and nothing may delete it.
            ULONG AddRef() override { return 2; }
            ULONG Release() override { return 1; }
            using IUnknown::QueryInterface;
        } outer;
        // Declared after `outer`, so it is released first, while the outer object it was created
        // with still exists.
        ComPtr<IUnknown> inner;
        EXPECT_EQ(CoCreateInstance(c.clsid, &outer, CLSCTX_ALL, IID_IUnknown, inner.ReleaseAndGetVoidAddress()), S_OK);
        // With an outer object a client may ask only for IUnknown, because the outer needs the
        // inner's own unknown to control it; any other interface must be refused.
        EXPECT_EQ(CoCreateInstance(c.clsid, &outer, CLSCTX_ALL, IID_IDispatch, dispatch.ReleaseAndGetVoidAddress()),
                  CLASS_E_NOAGGREGATION);
    }
}

TEST(FormatworksModule, LateBindingByNameReachesTheFaceOfEachClass) {
    fwtest::Com com;
    for (const ClassRow& c : kClasses) {
        SCOPED_TRACE(c.name);
        ComPtr<IDispatch> object;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IDispatch, object.ReleaseAndGetVoidAddress()), S_OK);
        DISPID id = 0;
        EXPECT_EQ(com::GetDispId(object.Get(), c.dispatchMember, id), S_OK);
        // The second name proves which face answers: Convert belongs to IReader, so Vuraza640 must
        // not know it through its IDispatch.
        EXPECT_EQ(com::GetDispId(object.Get(), c.notDispatched, id), DISP_E_UNKNOWNNAME);
    }

    // Vuraza640: the three members of IVuraza640 by name, not the IReader members.
    ComPtr<IDispatch> vuraza = fwtest::Create<IDispatch>(CLSID_Vuraza640);
    // The names are deliberately in mixed case: lookup must ignore case and still give the
    // identifiers 1 to 3.
    std::vector<std::pair<const char16_t*, DISPID>> members = {{u"connect", 1}, {u"ReadInfo", 2}, {u"READCABLEINFO", 3}};
    for (const auto& [name, expected] : members) {
        DISPID id = 0;
        EXPECT_EQ(com::GetDispId(vuraza.Get(), name, id), S_OK);
        EXPECT_EQ(id, expected);
    }
    com::Variant count(LONG{-1});
    // The argument refers to `count` and does not hold a copy, so `count` has to outlive the call.
    std::vector<com::Variant> args{com::ByRef(count)};
    // E_UNEXPECTED comes from the method itself. A name that was not found would give
    // DISP_E_UNKNOWNNAME, so this also shows that the call got through.
    EXPECT_EQ(com::InvokeByName(vuraza.Get(), u"ReadInfo", DISPATCH_METHOD, args), E_UNEXPECTED)
        << "no driver before Connect";

    // Every reader: the IReader members by name through its IReader, with their dispatch
    // identifiers (Cablecart reaches the handheld reader's FileName that way too).
    for (const ClassRow& c : kClasses) {
        if (!(c.answers & kIReader)) continue;
        SCOPED_TRACE(c.name);
        // Asks for IReader, not IDispatch. For Vuraza640 that matters: its IDispatch does not find
        // Convert, while the same object's IReader must give 150.
        ComPtr<IReader> reader = fwtest::Create<IReader>(c.clsid);
        for (const auto& [name, expected] : std::vector<std::pair<const char16_t*, DISPID>>{
                 {u"FileName", 101}, {u"Editor", 102}, {u"DataCable", 103}, {u"Convert", 150}, {u"Read", 151}}) {
            DISPID id = 0;
            EXPECT_EQ(com::GetDispId(reader.Get(), name, id), S_OK) << com::Utf16ToUtf8(name);
            EXPECT_EQ(id, expected) << com::Utf16ToUtf8(name);
        }
        std::vector<com::Variant> name{com::Variant(com::Bstr(u"C:\\data\\cable.olts"))};
        EXPECT_EQ(com::InvokeByName(reader.Get(), u"FileName", DISPATCH_PROPERTYPUT, name), S_OK);
        std::vector<com::Variant> none;
        com::Variant result;
        EXPECT_EQ(com::InvokeByName(reader.Get(), u"FileName", DISPATCH_PROPERTYGET, none, &result), S_OK);
        // Stops here on another type, since bstrVal may be read only when the variant holds a
        // string.
        ASSERT_EQ(result.vt, VT_BSTR);
        EXPECT_EQ(std::u16string(result.bstrVal), u"C:\\data\\cable.olts");
    }
}

TEST(FormatworksModule, AFailureReturnsTheInnerCodeAndLeavesNoErrorInformation) {
    fwtest::Com com;
    fwtest::TempFolder folder;
    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
    // Setting the name succeeds even though the file does not exist; the failure belongs to Read.
    ASSERT_EQ(reader->put_FileName(folder.File("missing.olts")), S_OK);
    ComPtr<ICable> cable;
    EXPECT_EQ(reader->Read(&cable), MakeHResult(0xC5000009)) << "the file cannot be locked: it is missing";
    EXPECT_FALSE(cable);
    ComPtr<IErrorInfo> info;
    // S_FALSE means the thread has no error object. A successful GetErrorInfo would also clear it,
    // so it is asked once after each failure.
    EXPECT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_FALSE);
    EXPECT_FALSE(info);

    ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_Editor7740);
    ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(folder.Path() + "/no such folder/")), S_OK);
    ASSERT_EQ(editor->put_FileName(com::Bstr(u"cable.olts")), S_OK);
    ComPtr<ICable> empty = fwtest::Create<ICable>(CLSID_Cable);
    // Which code comes back is left open; what counts is that the editor fails and, as checked
    // next, sets no error information.
    EXPECT_TRUE(FAILED(editor->Edit(empty.Get())));
    EXPECT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_FALSE);
    EXPECT_FALSE(info);
}

TEST(FormatworksModule, CanUnloadOnlyWithoutLiveObjectsOrLocks) {
    fwtest::Com com;
    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
    // One live object is enough to keep the library loaded. The S_OK after the reset also requires
    // that earlier tests in this process released theirs.
    EXPECT_EQ(fwtest::FormatworksCanUnloadNow(), S_FALSE);
    reader.Reset();
    EXPECT_EQ(fwtest::FormatworksCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_EditorXml, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(fwtest::FormatworksCanUnloadNow(), S_FALSE) << "a client holds a class object";
    factory.Reset();
    EXPECT_EQ(fwtest::FormatworksCanUnloadNow(), S_OK);
}

TEST(FormatworksModule, TheDriversClassIdentifierIsTheOneTheDriverDefines) {
    CLSID parsed{};
    ASSERT_EQ(CLSIDFromString(kProbedriveClassIdText, &parsed), S_OK);
    EXPECT_EQ(parsed, CLSID_Probedrive);
    // The opposite direction is needed as well: CLSIDFromString also accepts lower-case digits, so
    // parsing alone would not pin down the exact text.
    EXPECT_EQ(com::Utf8ToUtf16(com::GuidToString(CLSID_Probedrive)), std::u16string(kProbedriveClassIdText))
        << "the text is the braced upper-case form";
}
