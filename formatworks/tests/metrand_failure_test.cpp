// A unit converter that fails: whichever of its calls fails during an export, Edit returns the
// converter's HRESULT, the previous file stays intact (no temporary file left), the clipboard
// keeps what it held, and a renderer hands over only whole sections. Once the converter works
// again the same editors export exactly as before, in the units their client set.
//
// The converter is a fake Metrand registered, with the servers, in a registry of the test's
// own; the class cache is dropped so that the fake is the one created.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FormatDataResult.h"
#include "clipboard_fakes.h"
#include "com/runtime.h"
#include "errorhandling/Exceptions.h"
#include "fake_converter.h"
#include "fw_support.h"
#include "system/files.h"
#include "system/process.h"
#include "system/utf8.h"
#include "text_fixture.h"
#include "unitconverter/metrand.h"

using com::Bstr;
using com::ComPtr;
using fwtest::FakeConverterTest;
using fwtest::kConverterFailure;

namespace {

// A renderer that notes where each section it hands over ends.
class SectionRecorder : public formatworks::FormatDataResult {
public:
    SectionRecorder(ICable* cable, std::u16string* out) : FormatDataResult(cable, out), m_out(out) {}
    void AppendToString(const std::u16string& text) override {
        FormatDataResult::AppendToString(text);
        ends.push_back(m_out->size());
    }
    std::vector<std::size_t> ends{0};

private:
    std::u16string* m_out;
};

void RenderAll(formatworks::FormatDataResult& r) {
    r.SetUnits(140000, 1003);
    for (LONG type = 1; type <= 4; ++type) r.WriteResults(type);
    r.WriteThresholds();
    r.WriteFiberInformation();
    r.WriteCableInformation();
    r.WriteJobInformation();
}

}  // namespace

TEST_F(FakeConverterTest, AConverterFailingOnAnyCallFailsTheExportAndLeavesEveryOutputAsItWas) {
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(true);
    const std::string target = m_folder.Path() + "/cable.csv";
    ComPtr<IEditor> ascii = fwtest::Create<IEditor>(CLSID_EditorAscii);
    ASSERT_EQ(fwtest::As<IEditorAscii>(ascii)->put_Separator(Bstr(u",")), S_OK);
    ASSERT_EQ(fwtest::As<IUnitUse>(ascii)->put_PowerUnit(140000), S_OK);
    ASSERT_EQ(fwtest::As<IUnitUse>(ascii)->put_LengthUnit(1003), S_OK);
    ASSERT_EQ(ascii->put_Directory(Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
    ASSERT_EQ(ascii->put_FileName(Bstr(u"cable.csv")), S_OK);
    ComPtr<IEditor> clipboardEditor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
    auto clipboard = std::make_shared<uitest::RecordingClipboard>(uitest::RecordingClipboard::Behaviour::Accepting,
                                                                  u"user's text");
    uitest::ScopedClipboard installed(clipboard);

    // Every call the whole exports make, counted with no failure.
    m_failAt(0, S_OK);
    std::u16string full;
    SectionRecorder whole(cable.Get(), &full);
    RenderAll(whole);
    const long rendererCalls = m_calls();
    m_failAt(0, S_OK);
    ASSERT_EQ(ascii->Edit(cable.Get()), S_OK);
    const long fileCalls = m_calls();
    m_failAt(0, S_OK);
    ASSERT_EQ(clipboardEditor->Edit(cable.Get()), S_OK);
    const long clipboardCalls = m_calls();
    ASSERT_GT(fileCalls, 50);
    ASSERT_EQ(sys::WriteFileAtomic(target, "previous"), 0);
    clipboard->SetText(u"user's text");
    const int clipboardSets = clipboard->Calls();

    for (long n = 1; n <= fileCalls; ++n) {
        m_failAt(n, kConverterFailure);
        ASSERT_EQ(ascii->Edit(cable.Get()), kConverterFailure) << "call " << n;
    }
    for (long n = 1; n <= clipboardCalls; ++n) {
        m_failAt(n, kConverterFailure);
        ASSERT_EQ(clipboardEditor->Edit(cable.Get()), kConverterFailure) << "call " << n;
    }
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"cable.csv"});
    std::string kept;
    ASSERT_EQ(sys::ReadFile(target, kept), 0);
    EXPECT_EQ(kept, "previous");
    EXPECT_EQ(clipboard->Content(), u"user's text");
    EXPECT_EQ(clipboard->Calls(), clipboardSets) << "a failed rendering never reaches the clipboard";

    // A renderer fails the section under way and keeps the whole sections before it.
    for (long n = 1; n <= rendererCalls; ++n) {
        m_failAt(n, kConverterFailure);
        std::u16string out;
        SectionRecorder partial(cable.Get(), &out);
        try {
            RenderAll(partial);
            ADD_FAILURE() << "call " << n << " did not fail";
        } catch (const QuorvelError::ECOMError& e) {
            EXPECT_EQ(e.GetHResult(), kConverterFailure);
        }
        EXPECT_EQ(out, full.substr(0, out.size())) << "call " << n;
        EXPECT_NE(std::find(whole.ends.begin(), whole.ends.end(), out.size()), whole.ends.end())
            << "call " << n << " left part of a section";
    }

    // Working again, the same editors give the same exports, in their client's units.
    m_failAt(0, S_OK);
    ASSERT_EQ(ascii->Edit(cable.Get()), S_OK);
    std::string csv, golden;
    ASSERT_EQ(sys::ReadFile(target, csv), 0);
    ASSERT_EQ(sys::ReadFile(std::string(TEXT_EXPORT_DATA) + "/csv.csv", golden), 0);
    EXPECT_EQ(csv, golden);
    ASSERT_EQ(clipboardEditor->Edit(fwtest::BuildFixtureCable(false).Get()), S_OK);
    std::string copied;
    ASSERT_EQ(sys::ReadFile(std::string(TEXT_EXPORT_DATA) + "/clipboard.txt", copied), 0);
    EXPECT_EQ(sys::Utf16ToUtf8(clipboard->Content()), copied);
}
