// A method of either server that meets a null interface pointer where it needs an object (a null
// argument it calls through, or a part that comes back null with success) fails as any exception
// other than its own error does: E_UNEXPECTED. A null out-argument keeps E_POINTER.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "LegacyFileWriter.h"
#include "Reader7716.h"
#include "clipboard_fakes.h"
#include "errorhandling/MethodFrame.h"
#include "faulty_cable.h"
#include "fw_support.h"
#include "text_fixture.h"

using com::ComPtr;

namespace {

// The legacy reader fills a cable it makes itself by class identifier; this one fills a given
// cable, in the frame of the reader's methods, so that a cable with null parts reaches the fill.
class LegacyReaderOnAGivenCable : public formatworks::CReader7716 {
public:
    HRESULT ReadGiven(ICable* cable) {
        return QuorvelError::MethodFrame(this, [&] { ReadInto(cable); });
    }
};

template <class I>
ComPtr<I> Part(ICable* cable, HRESULT (ICable::*get)(I**)) {
    ComPtr<I> part;
    EXPECT_EQ((cable->*get)(part.ReleaseAndGetAddressOf()), S_OK);
    return part;
}

}  // namespace

TEST(NullInterfaces, ACallThroughANullInterfaceIsUnexpectedAndANullOutArgumentAnInvalidPointer) {
    fwtest::Com com;
    fwtest::TempFolder folder;
    auto clipboard = std::make_shared<uitest::RecordingClipboard>();
    uitest::ScopedClipboard installed(clipboard);
    const com::Bstr path(u"Root");
    const com::Bstr file = folder.File("cable.olts");

    const ComPtr<ICable> cable = fwtest::Create<ICable>(CLSID_Cable);
    const auto job = Part(cable.Get(), &ICable::get_JobInformation);
    const auto cableInfo = Part(cable.Get(), &ICable::get_CableInformation);
    const auto fiberInfo = Part(cable.Get(), &ICable::get_FiberInformation);
    const auto threshold = Part(cable.Get(), &ICable::get_Threshold);
    const auto digits = Part(cable.Get(), &ICable::get_AutoDigit);
    ComPtr<IThresholdValues> item;
    ASSERT_EQ(threshold->NewWavelengthThreshold(item.ReleaseAndGetAddressOf()), S_OK);
    const ComPtr<ITesselBypass> bypass = fwtest::Create<ITesselBypass>(CLSID_TesselBypass);

    // The editors, the file editors writing into the test's folder.
    const auto editor = [&](const CLSID& clsid, const char* name) {
        ComPtr<IEditor> e = fwtest::Create<IEditor>(clsid);
        EXPECT_EQ(e->put_Directory(com::Bstr::FromUtf8(folder.Path() + "/")), S_OK);
        EXPECT_EQ(e->put_FileName(com::Bstr::FromUtf8(name)), S_OK);
        return e;
    };
    const ComPtr<IEditor> results = editor(CLSID_Editor7740, "out.olts");
    const ComPtr<IEditor> text = editor(CLSID_EditorAscii, "out.txt");
    const ComPtr<IEditor> clip = fwtest::Create<IEditor>(CLSID_EditorClipboard);
    const ComPtr<IEditor> xml = editor(CLSID_EditorXml, "out.xml");
    // A whole cable but for one part, which comes back null with success.
    const auto without = [](const char* getter) {
        return fwtest::FaultyCable::Over(fwtest::BuildFixtureCable(false), getter, S_OK);
    };

    // The legacy reader over a file it loads, filling a cable whose parts come back null.
    ledgerio_fixture::LegacyFileContent legacy;
    legacy.fileType = 205;
    legacy.lines = {{"F1"}};
    ledgerio_fixture::WriteFile(legacy, folder.Path() + "/legacy.dat");
    com::ComObject<LegacyReaderOnAGivenCable>* reader = nullptr;
    ASSERT_EQ(com::ComObject<LegacyReaderOnAGivenCable>::CreateInstance(&reader), S_OK);
    const ComPtr<IReader> legacyReader(static_cast<IReader*>(reader));
    ASSERT_EQ(legacyReader->put_FileName(folder.File("legacy.dat")), S_OK);
    const ComPtr<IReader> resultsReader = fwtest::Create<IReader>(CLSID_Reader7740);

    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        // The results model, given no registry file, no source or no cable.
        {"ICable::Save", [&] { return cable->Save(path, nullptr); }, E_UNEXPECTED},
        {"ICable::Load", [&] { return cable->Load(path, nullptr); }, E_UNEXPECTED},
        {"IJobInformation::Save", [&] { return job->Save(path, nullptr); }, E_UNEXPECTED},
        {"IJobInformation::Load", [&] { return job->Load(path, nullptr); }, E_UNEXPECTED},
        {"IJobInformation::Copy", [&] { return job->Copy(nullptr); }, E_UNEXPECTED},
        {"ICableInformation::Save", [&] { return cableInfo->Save(path, nullptr); }, E_UNEXPECTED},
        {"ICableInformation::Load", [&] { return cableInfo->Load(path, nullptr); }, E_UNEXPECTED},
        {"ICableInformation::Copy", [&] { return cableInfo->Copy(nullptr); }, E_UNEXPECTED},
        {"IFiberInformation::Save", [&] { return fiberInfo->Save(path, nullptr); }, E_UNEXPECTED},
        {"IFiberInformation::Load", [&] { return fiberInfo->Load(path, nullptr); }, E_UNEXPECTED},
        {"IFiberInformation::Copy", [&] { return fiberInfo->Copy(nullptr); }, E_UNEXPECTED},
        {"IThreshold::Save", [&] { return threshold->Save(path, nullptr); }, E_UNEXPECTED},
        {"IThreshold::Load", [&] { return threshold->Load(path, nullptr); }, E_UNEXPECTED},
        {"IThreshold::Copy", [&] { return threshold->Copy(nullptr); }, E_UNEXPECTED},
        {"IThresholdValues::Save", [&] { return item->Save(path, nullptr); }, E_UNEXPECTED},
        {"IThresholdValues::Load", [&] { return item->Load(path, nullptr); }, E_UNEXPECTED},
        {"IThresholdValues::Copy", [&] { return item->Copy(nullptr); }, E_UNEXPECTED},
        {"IAutoDigit::Copy", [&] { return digits->Copy(nullptr); }, E_UNEXPECTED},
        {"ITesselBypass::ReadData", [&] { return bypass->ReadData(file, path, nullptr, VARIANT_TRUE); }, E_UNEXPECTED},
        {"ITesselBypass::WriteData", [&] { return bypass->WriteData(file, path, nullptr, VARIANT_TRUE); },
         E_UNEXPECTED},
        // The editors, given no cable.
        {"Editor7740::Edit", [&] { return results->Edit(nullptr); }, E_UNEXPECTED},
        {"EditorAscii::Edit", [&] { return text->Edit(nullptr); }, E_UNEXPECTED},
        {"EditorClipboard::Edit", [&] { return clip->Edit(nullptr); }, E_UNEXPECTED},
        {"EditorXml::Edit", [&] { return xml->Edit(nullptr); }, E_UNEXPECTED},
        // The editors, given a cable with a part missing.
        {"EditorAscii::Edit, no job information", [&] { return text->Edit(without("get_JobInformation").Get()); },
         E_UNEXPECTED},
        {"EditorAscii::Edit, no threshold set", [&] { return text->Edit(without("get_Threshold").Get()); },
         E_UNEXPECTED},
        {"EditorClipboard::Edit, no cable information",
         [&] { return clip->Edit(without("get_CableInformation").Get()); }, E_UNEXPECTED},
        {"EditorXml::Edit, no job information", [&] { return xml->Edit(without("get_JobInformation").Get()); },
         E_UNEXPECTED},
        // The legacy reader, filling a cable with a part missing.
        {"the legacy reader, no job information",
         [&] { return reader->ReadGiven(without("get_JobInformation").Get()); }, E_UNEXPECTED},
        {"the legacy reader, no cable information",
         [&] { return reader->ReadGiven(without("get_CableInformation").Get()); }, E_UNEXPECTED},
        {"the legacy reader, no fibre information",
         [&] { return reader->ReadGiven(without("get_FiberInformation").Get()); }, E_UNEXPECTED},
        // Null out-arguments.
        {"IReader::Read", [&] { return resultsReader->Read(nullptr); }, E_POINTER},
        {"ICable::Clone", [&] { return cable->Clone(nullptr); }, E_POINTER},
        {"ICable::get_Count", [&] { return cable->get_Count(nullptr); }, E_POINTER},
        {"IJobInformation::Clone", [&] { return job->Clone(nullptr); }, E_POINTER},
        {"IThreshold::get_Item", [&] { return threshold->get_Item(1, nullptr); }, E_POINTER},
        {"IEditor::get_FileName", [&] { return text->get_FileName(nullptr); }, E_POINTER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(clipboard->Calls(), 0) << "no text reached the clipboard";
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"legacy.dat"})) << "no file was written";
}
