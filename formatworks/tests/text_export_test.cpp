// The text, CSV and clipboard exports of one small cable, compared byte for byte with exports
// computed outside our code (tests/data/text_export/fixture.py), read back by Python's csv
// module, and their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "clipboard_fakes.h"
#include "fw_support.h"
#include "system/files.h"
#include "system/process.h"
#include "system/utf8.h"
#include "text_fixture.h"

using com::Bstr;
using com::ComPtr;

namespace {

const std::string kData = TEXT_EXPORT_DATA;

std::string Slurp(const std::string& path) {
    std::string s;
    EXPECT_EQ(sys::ReadFile(path, s), 0) << path;
    return s;
}

class TextExportTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(fwtest::ServerIdle()); }

    // Exports `cable` with EditorAscii into the test folder and returns the file's bytes.
    std::string Export(ICable* cable, const char16_t* separator, LONG powerUnit, LONG lengthUnit,
                       const char* name = "export.txt") {
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorAscii);
        EXPECT_EQ(fwtest::As<IEditorAscii>(editor)->put_Separator(Bstr(separator)), S_OK);
        ComPtr<IUnitUse> units = fwtest::As<IUnitUse>(editor);
        EXPECT_EQ(units->put_PowerUnit(powerUnit), S_OK);
        EXPECT_EQ(units->put_LengthUnit(lengthUnit), S_OK);
        EXPECT_EQ(editor->put_Directory(Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
        EXPECT_EQ(editor->put_FileName(Bstr::FromUtf8(name)), S_OK);
        EXPECT_EQ(editor->Edit(cable), S_OK);
        return Slurp(m_folder.Path() + "/" + name);
    }

    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

}  // namespace

TEST_F(TextExportTest, Dump) {
    const char* dump = std::getenv("DUMP");
    if (!dump) GTEST_SKIP();
    std::string out = Export(fwtest::BuildFixtureCable(false).Get(), u"\t", 120000, 0);
    sys::WriteFileAtomic(std::string(dump) + "/text.txt", out);
    out = Export(fwtest::BuildFixtureCable(true).Get(), u",", 140000, 1003);
    sys::WriteFileAtomic(std::string(dump) + "/csv.csv", out);
    auto clip = std::make_shared<uitest::RecordingClipboard>();
    uitest::ScopedClipboard installed(clip);
    ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
    ASSERT_EQ(editor->Edit(fwtest::BuildFixtureCable(false).Get()), S_OK);
    sys::WriteFileAtomic(std::string(dump) + "/clipboard.txt", sys::Utf16ToUtf8(clip->Content()));
}
TEST_F(TextExportTest, DumpLength) {
    if (!std::getenv("DUMP")) GTEST_SKIP();
    ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    ComPtr<IFiberTest> f;
    ASSERT_EQ(cable->get_Item(1, &f), S_OK);
    double a, b, len, cd;
    f->GetChromaticalDispertionAt1550(&a, &b, &len, &cd);
    std::printf("LENGTH %.17g %a\n", len, len);
}
