// The results-file editor and reader: Editor7740 writes what Reader7740 gives back, neither
// leaves the file locked, the output path is the folder text and the file name joined as they
// are, and the members that keep or refuse values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fw_support.h"
#include "memory_registry_file.h"

using com::ComPtr;

namespace {

constexpr HRESULT kFileInUse = MakeHResult(0xC5000009);

// A cable with job and cable texts, two fibre tests with records (one holding a marker) and
// a threshold set: what a client would write.
ComPtr<ICable> SampleCable() {
    ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
    ComPtr<IJobInformation> job;
    EXPECT_EQ(cable->get_JobInformation(&job), S_OK);
    EXPECT_EQ(job->put_JobId(com::Bstr(u"Job 7")), S_OK);
    EXPECT_EQ(job->put_TestDate(38112.58552083333), S_OK);
    ComPtr<ICableInformation> info;
    EXPECT_EQ(cable->get_CableInformation(&info), S_OK);
    EXPECT_EQ(info->put_CableId(com::Bstr(u"Cable, \"north\"")), S_OK);
    for (const char16_t* id : {u"F2", u"F1"}) {
        ComPtr<IFiberTest> test;
        EXPECT_EQ(cable->NewFiberTest(&test), S_OK);
        EXPECT_EQ(test->put_FiberId(com::Bstr(id)), S_OK);
        EXPECT_EQ(test->put_Type(ETYPE_BISWEEP_TEST), S_OK);
        EXPECT_EQ(test->put_TemperatureA(tallyworks::NotMeasuredValue()), S_OK);
        ComPtr<IResult> result = fwtest::As<IResult>(test);
        for (const double wavelength : {1.31e-6, 1.55e-6}) {
            LONG key = -1;
            EXPECT_EQ(result->CreateNewResult(&key), S_OK);
            EXPECT_EQ(result->put_DisplayWavelength(key, wavelength), S_OK);
            EXPECT_EQ(result->SetInsertionLossBisweepResult(key, 1e-3, 5e-4, 1.0, VARIANT_TRUE, VARIANT_TRUE), S_OK);
        }
    }
    return cable;
}

// The key tree a cable saves: equal trees are equal documents, doubles compared by their bits.
std::map<std::pair<std::u16string, std::u16string>, tallytest::MemoryRegistryFile::Value> TreeOf(ICable* cable) {
    auto file = tallytest::MemoryRegistryFile::Create();
    EXPECT_EQ(cable->Save(com::Bstr(u"OLTS7740"), file.Get()), S_OK);
    return file->values;
}

// The file can be locked at once by a new TesselBypass: nothing of ours holds it.
bool Unlocked(const com::Bstr& path) {
    ComPtr<ITesselBypass> bypass = fwtest::Create<ITesselBypass>(CLSID_TesselBypass);
    ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
    return bypass->ReadData(path, com::Bstr(u"OLTS7740"), cable.Get(), VARIANT_TRUE) == S_OK;
}

class ResultsFileTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(fwtest::ServerIdle()); }
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

}  // namespace

// As Cablecart does it, by name: read a results file, give the cable and an editor back to the
// reader and convert on the caller's thread.
TEST_F(ResultsFileTest, TheEditorWritesAFileThatTheReaderGivesBackEqualAndNeitherLeavesItLocked) {
    const ComPtr<ICable> original = SampleCable();
    ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_Editor7740);
    ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
    ASSERT_EQ(editor->put_FileName(com::Bstr(u"cable.olts")), S_OK);
    ASSERT_EQ(editor->Edit(original.Get()), S_OK);
    const com::Bstr path = m_folder.File("cable.olts");
    EXPECT_TRUE(Unlocked(path)) << "after Edit";

    ComPtr<IDispatch> reader = fwtest::Create<IDispatch>(CLSID_Reader7740);
    std::vector<com::Variant> name{com::Variant(path)};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"FileName", DISPATCH_PROPERTYPUT, name), S_OK);
    VARIANT out;
    VariantInit(&out);
    std::vector<com::Variant> read{com::ByRef(out)};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"Read", DISPATCH_METHOD, read), S_OK);
    ASSERT_EQ(out.vt, VT_DISPATCH);
    ComPtr<ICable> back;
    ASSERT_EQ(out.pdispVal->QueryInterface(IID_ICable, back.ReleaseAndGetVoidAddress()), S_OK);
    VariantClear(&out);
    EXPECT_TRUE(Unlocked(path)) << "after Read";
    const auto tree = TreeOf(original.Get());
    EXPECT_GT(tree.size(), 50u);
    EXPECT_EQ(TreeOf(back.Get()), tree);

    // Read twice: two cables of the caller's own.
    ComPtr<ICable> again;
    ASSERT_EQ(fwtest::As<IReader>(reader)->Read(&again), S_OK);
    EXPECT_FALSE(com::IsSameObject(again.Get(), back.Get()));

    // The cable read, given back with a new editor: a conversion writes a second file equal to it.
    ComPtr<IEditor> second = fwtest::Create<IEditor>(CLSID_Editor7740);
    ASSERT_EQ(second->put_Directory(com::Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
    ASSERT_EQ(second->put_FileName(com::Bstr(u"copy.olts")), S_OK);
    std::vector<com::Variant> cableArg{com::Variant(static_cast<IDispatch*>(back.Get()))};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"DataCable", DISPATCH_PROPERTYPUT, cableArg), S_OK);
    std::vector<com::Variant> editorArg{com::Variant(static_cast<IDispatch*>(second.Get()))};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"Editor", DISPATCH_PROPERTYPUT, editorArg), S_OK);
    std::vector<com::Variant> synchronous{com::Variant(false)};
    ASSERT_EQ(com::InvokeByName(reader.Get(), u"Convert", DISPATCH_METHOD, synchronous), S_OK);
    const com::Bstr copy = m_folder.File("copy.olts");
    EXPECT_TRUE(Unlocked(copy));
    ComPtr<IReader> check = fwtest::Create<IReader>(CLSID_Reader7740);
    ASSERT_EQ(check->put_FileName(copy), S_OK);
    ComPtr<ICable> copied;
    ASSERT_EQ(check->Read(&copied), S_OK);
    EXPECT_EQ(TreeOf(copied.Get()), TreeOf(original.Get()));
}

TEST_F(ResultsFileTest, TheOutputPathIsTheFolderTextFollowedByTheNameWithNothingBetween) {
    std::filesystem::create_directory(m_folder.Path() + "/sub");
    const ComPtr<ICable> cable = SampleCable();
    const struct {
        std::string directory;
        std::string expected;   // relative to the folder
    } cases[] = {
        {m_folder.Path() + "/sub/", "sub/x.olts"},
        {m_folder.Path() + "/sub\\", "sub/x.olts"},   // a backslash separates as well
        {m_folder.Path() + "/sub", "subx.olts"},       // beside the folder, the names joined
        {"", ""},                                      // relative: the bare name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_Editor7740);
        ASSERT_EQ(editor->put_Directory(com::Bstr::FromUtf8(c.directory)), S_OK);
        ASSERT_EQ(editor->put_FileName(com::Bstr(u"x.olts")), S_OK);
        if (c.expected.empty()) continue;
        ASSERT_EQ(editor->Edit(cable.Get()), S_OK);
        EXPECT_TRUE(std::filesystem::exists(m_folder.Path() + "/" + c.expected));
        std::filesystem::remove(m_folder.Path() + "/" + c.expected);
    }

    // Neither name set: the empty path, refused by the results-file component.
    ComPtr<IEditor> unnamed = fwtest::Create<IEditor>(CLSID_Editor7740);
    const HRESULT hr = unnamed->Edit(cable.Get());
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
}

TEST_F(ResultsFileTest, TheEditorsKeepTheirNamesAndAnswerWhatTheyDoNotImplement) {
    tallytest::AnsiCodePage cp1252("WINDOWS-1252");
    const std::u16string name = u"r\u00e9sultat \u0416.olts";   // Zhe is not in the code page
    const std::u16string roundTrip = u"r\u00e9sultat ?.olts";

    ComPtr<IEditor> e7740 = fwtest::Create<IEditor>(CLSID_Editor7740);
    ComPtr<IEditor> e7716 = fwtest::Create<IEditor>(CLSID_Editor7716);
    com::Bstr got;
    ASSERT_EQ(e7740->get_FileName(&got), S_OK);
    EXPECT_TRUE(got.IsNull()) << "never set";
    ASSERT_EQ(e7716->get_FileName(&got), S_OK);
    EXPECT_FALSE(got.IsNull());
    EXPECT_TRUE(got.Empty()) << "the legacy editor keeps a narrow text, empty when unset";

    for (IEditor* editor : {e7740.Get(), e7716.Get()}) {
        ASSERT_EQ(editor->put_FileName(com::Bstr(name)), S_OK);
        ASSERT_EQ(editor->get_FileName(&got), S_OK);
        EXPECT_EQ(got.View(), roundTrip);
        EXPECT_EQ(editor->put_EditSection(ESECTION_ALL), E_NOTIMPL);
        EXPECT_EQ(editor->get_FileName(nullptr), E_POINTER);
    }
    ASSERT_EQ(e7740->put_FileName(nullptr), S_OK);
    ASSERT_EQ(e7740->get_FileName(&got), S_OK);
    EXPECT_TRUE(got.IsNull()) << "a null name comes back null";

    // Editor7716 writes nothing and touches no cable.
    const ComPtr<ICable> cable = SampleCable();
    ASSERT_EQ(e7716->put_Directory(com::Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
    EXPECT_EQ(e7716->Edit(cable.Get()), E_NOTIMPL);
    EXPECT_EQ(e7716->Edit(nullptr), E_NOTIMPL);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Path()));

    // ExportJob keeps nothing and reads as false.
    ComPtr<IEditor7740> exportJob = fwtest::As<IEditor7740>(e7740);
    VARIANT_BOOL value = VARIANT_TRUE;
    ASSERT_EQ(exportJob->put_ExportJob(VARIANT_TRUE), S_OK);
    ASSERT_EQ(exportJob->get_ExportJob(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_EQ(exportJob->get_ExportJob(nullptr), E_POINTER);
}

TEST_F(ResultsFileTest, TheReaderReadsItsSourceIntoTheEmptiedWorkCableUnlessACableIsGiven) {
    // A recording editor: the fibre count of each cable it is given.
    class CountingEditor final : public fwtest::TestObject<IEditor> {
    public:
        std::vector<LONG> counts;
        std::vector<IUnknown*> cables;
        HRESULT get_FileName(BSTR*) override { return E_NOTIMPL; }
        HRESULT put_FileName(BSTR) override { return E_NOTIMPL; }
        HRESULT put_EditSection(LONG) override { return E_NOTIMPL; }
        HRESULT put_Directory(BSTR) override { return E_NOTIMPL; }
        HRESULT Edit(ICable* cable) override {
            LONG n = -1;
            cable->get_Count(&n);
            counts.push_back(n);
            cables.push_back(cable);
            return S_OK;
        }
    };
    ComPtr<CountingEditor> editor = ComPtr<CountingEditor>::Attach(new CountingEditor);
    const com::Bstr path = m_folder.File("cable.olts");
    ComPtr<ITesselBypass> bypass = fwtest::Create<ITesselBypass>(CLSID_TesselBypass);
    ASSERT_EQ(bypass->WriteData(path, com::Bstr(u"OLTS7740"), SampleCable().Get(), VARIANT_FALSE), S_OK);
    bypass.Reset();

    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Reader7740);
    ASSERT_EQ(reader->put_Editor(editor.Get()), S_OK);
    ASSERT_EQ(reader->put_FileName(path), S_OK);
    ASSERT_EQ(reader->Convert(FALSE), S_OK);
    ASSERT_EQ(reader->Convert(FALSE), S_OK);
    EXPECT_TRUE(Unlocked(path)) << "after a conversion";

    // A given cable is edited as it is, whatever the name; a new name drops it.
    ComPtr<ICable> given = fwtest::Create<ICable>(CLSID_Cable);
    ASSERT_EQ(reader->put_DataCable(given.Get()), S_OK);
    ASSERT_EQ(reader->put_FileName(m_folder.File("missing.olts")), S_OK);
    EXPECT_EQ(reader->Convert(FALSE), kFileInUse) << "the given cable was dropped";
    ASSERT_EQ(reader->put_DataCable(given.Get()), S_OK);
    ASSERT_EQ(reader->Convert(FALSE), S_OK);
    EXPECT_EQ(editor->counts, (std::vector<LONG>{2, 2, 0})) << "the work cable is emptied before each read";
    EXPECT_EQ(editor->cables[0], editor->cables[1]) << "the same work cable";
    EXPECT_TRUE(com::IsSameObject(editor->cables[2], given.Get()));

    // A name never set reads as the empty name: nothing is handed out.
    ComPtr<IReader> unnamed = fwtest::Create<IReader>(CLSID_Reader7740);
    ComPtr<ICable> none;
    EXPECT_EQ(unnamed->Read(&none), kFileInUse);
    EXPECT_FALSE(none);
    EXPECT_EQ(unnamed->Read(nullptr), E_POINTER);
    reader.Reset();
    unnamed.Reset();
    editor->cables.clear();
}

TEST_F(ResultsFileTest, Vuraza640EmptiesAGivenCableBeforeDroppingIt) {
    ComPtr<IReader> reader = fwtest::Create<IReader>(CLSID_Vuraza640);
    const ComPtr<ICable> given = SampleCable();
    ASSERT_EQ(reader->put_DataCable(given.Get()), S_OK);
    ASSERT_EQ(reader->put_FileName(com::Bstr(u"12")), S_OK);
    LONG count = -1;
    ASSERT_EQ(given->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    com::Bstr name;
    ASSERT_EQ(reader->get_FileName(&name), S_OK);
    EXPECT_EQ(name.View(), u"12");
}
