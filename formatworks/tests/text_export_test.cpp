// The text, CSV and clipboard exports of one small cable, compared byte for byte with exports
// computed outside our code (tests/data/text_export/fixture.py), read back by Python's csv
// module, and their failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clipboard_fakes.h"
#include "fw_support.h"
#include "system/files.h"
#include "system/process.h"
#include "system/utf8.h"
#include "testsupport/test_child.h"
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

    // Renders `cable` with EditorClipboard onto a recording clipboard and returns its text.
    std::u16string Copy(ICable* cable, LONG sections = ESECTION_ALL) {
        auto clipboard = std::make_shared<uitest::RecordingClipboard>();
        uitest::ScopedClipboard installed(clipboard);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
        EXPECT_EQ(editor->put_EditSection(sections), S_OK);
        EXPECT_EQ(editor->Edit(cable), S_OK);
        EXPECT_EQ(clipboard->Calls(), 1);
        return clipboard->Content();
    }

    std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
    fwtest::Com m_com;
    fwtest::TempFolder m_folder;
};

// Runs a program and returns its exit code (-1 when it could not be run).
int RunProgram(const std::string& program, const std::vector<std::string>& args) {
    int error = 0, code = -1;
    const pid_t pid = sys::StartProcess(program, args, error);
    if (pid < 0 || !sys::WaitProcess(pid, 60000, code)) return -1;
    return code;
}

}  // namespace


// The three exports of the fixture, byte for byte as fixture.py computes them (and as a person
// checked them once): text with TAB in W and m, CSV in dBm and km with per-length thresholds,
// and the clipboard's text.
TEST_F(TextExportTest, TheFixtureExportsAsComputedOutsideOurCode) {
    EXPECT_EQ(Export(fwtest::BuildFixtureCable(false).Get(), u"\t", 120000, 0), Slurp(kData + "/text.txt"));
    EXPECT_EQ(Export(fwtest::BuildFixtureCable(true).Get(), u",", 140000, 1003), Slurp(kData + "/csv.csv"));
    EXPECT_EQ(sys::Utf16ToUtf8(Copy(fwtest::BuildFixtureCable(false).Get())), Slurp(kData + "/clipboard.txt"));
}

TEST(TextExportGoldens, AreWhatThePythonOracleComputes) {
    EXPECT_EQ(RunProgram("/usr/bin/python3", {kData + "/fixture.py", "check"}), 0);
}

// Read back by a CSV parser: row widths, every text whole (each LF as CR LF), cleaned comments,
// CR LF line ends on the bytes.
TEST_F(TextExportTest, TheCsvReadsBackWithPythonsCsvModule) {
    Export(fwtest::BuildFixtureCable(true).Get(), u",", 140000, 1003, "cable.csv");
    EXPECT_EQ(RunProgram("/usr/bin/python3", {kData + "/read_csv.py", Path("cable.csv")}), 0);
}

// Any mask writes the sections of its five low bits, each as it is alone, in the output's
// order: the file from the result tables to the job information, the clipboard the reverse.
TEST_F(TextExportTest, SectionMasksSelectSectionsInTheOrderOfEachOutput) {
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    const LONG fileOrder[] = {ESECTION_RESULT, ESECTION_THRESHOLD, ESECTION_FIBER_INFO, ESECTION_CABLE_INFO,
                              ESECTION_JOB_INFO};
    std::map<LONG, std::string> fileAlone;
    std::map<LONG, std::u16string> clipboardAlone;
    auto exportWith = [&](LONG mask) {
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorAscii);
        EXPECT_EQ(editor->put_EditSection(mask), S_OK);
        EXPECT_EQ(editor->put_Directory(Bstr::FromUtf8(m_folder.Path() + "/")), S_OK);
        EXPECT_EQ(editor->put_FileName(Bstr(u"sections.txt")), S_OK);
        EXPECT_EQ(editor->Edit(cable.Get()), S_OK);
        return Slurp(Path("sections.txt"));
    };
    for (LONG bit : fileOrder) {
        fileAlone[bit] = exportWith(bit);
        clipboardAlone[bit] = Copy(cable.Get(), bit);
        EXPECT_FALSE(fileAlone[bit].empty());
    }
    EXPECT_EQ(fileAlone[ESECTION_FIBER_INFO], "\r\n");
    EXPECT_EQ(fileAlone[ESECTION_THRESHOLD].substr(0, 15), "\r\nThreshold\r\n\r\n");
    EXPECT_EQ(fileAlone[ESECTION_RESULT].substr(0, 21), "\r\nBisweep Results\r\n\r\n");

    for (LONG mask : {0, 1, 2, 5, 12, 19, 26, 31, 63, -1, static_cast<LONG>(ESECTION_REPORT_MULTI),
                      static_cast<LONG>(ESECTION_REPORT_MONO)}) {
        SCOPED_TRACE(mask);
        std::string file;
        std::u16string clipboard;
        for (LONG bit : fileOrder)
            if (mask & bit) file += fileAlone[bit];
        for (auto bit = std::rbegin(fileOrder); bit != std::rend(fileOrder); ++bit)
            if (mask & *bit) clipboard += clipboardAlone[*bit];
        EXPECT_EQ(exportWith(mask), file);
        EXPECT_EQ(Copy(cable.Get(), mask), clipboard);
    }
    EXPECT_EQ(exportWith(ESECTION_REPORT_MULTI), fileAlone[ESECTION_RESULT]);
    EXPECT_EQ(exportWith(ESECTION_REPORT_MONO), fileAlone[ESECTION_JOB_INFO]);
    EXPECT_EQ(exportWith(0), "") << "the file is made, empty";
}

// Exporting leaves the client's own cable with its fibre tests in identifier order and each
// rendered fibre test's records by source wavelength, then direction.
TEST_F(TextExportTest, TheExportSortsTheClientsCable) {
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    Export(cable.Get(), u"\t", 120000, 0);
    std::vector<std::u16string> ids;
    LONG count = 0;
    ASSERT_EQ(cable->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IFiberTest> fiber;
        ASSERT_EQ(cable->get_Item(i, &fiber), S_OK);
        Bstr id;
        ASSERT_EQ(fiber->get_FiberId(&id), S_OK);
        ids.push_back(id.ToU16());
        ComPtr<IResult> result = fwtest::As<IResult>(fiber);
        LONG records = 0;
        ASSERT_EQ(fiber->get_ResultCount(&records), S_OK);
        for (LONG k = 1; k < records; ++k) {
            double before = 0, after = 0;
            LONG dirBefore = 0, dirAfter = 0;
            ASSERT_EQ(result->get_SourceWavelength(k - 1, &before), S_OK);
            ASSERT_EQ(result->get_SourceWavelength(k, &after), S_OK);
            ASSERT_EQ(result->get_Direction(k - 1, &dirBefore), S_OK);
            ASSERT_EQ(result->get_Direction(k, &dirAfter), S_OK);
            EXPECT_TRUE(before < after || (before == after && dirBefore <= dirAfter)) << sys::Utf16ToUtf8(id.View());
        }
    }
    EXPECT_EQ(ids, (std::vector<std::u16string>{u"", u"F0", u"F1", u"F2", u"F3"}));
}

// A file that cannot be made, a section that fails and a file that does not fit: Edit fails,
// the previous file stays as it was and no temporary file is left.
TEST_F(TextExportTest, AFailedExportLeavesThePreviousFileIntact) {
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    ASSERT_EQ(sys::WriteFileAtomic(Path("cable.txt"), "previous"), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string directory, name;
        ICable* cable;
        HRESULT hr;
    } cases[] = {
        {"a missing folder", Path("missing") + "/", "cable.txt", cable.Get(), STG_E_ACCESSDENIED},
        // A folder in the way is said so, in the words every writer of ours uses.
        {"a folder by the file's name", Path(""), "folder", cable.Get(), MakeHResult(0x80030050)},
        {"no name", Path(""), "", cable.Get(), STG_E_ACCESSDENIED},
        {"no cable: the result tables fail", Path(""), "cable.txt", nullptr, E_UNEXPECTED},
        // A name above the file system's limit is said to be too long, not refused access.
        {"a name too long", Path(""), std::string(252, 'n') + ".txt", cable.Get(), HRESULT_FROM_WIN32(206)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorAscii);
        ASSERT_EQ(editor->put_Directory(Bstr::FromUtf8(c.directory)), S_OK);
        ASSERT_EQ(editor->put_FileName(Bstr::FromUtf8(c.name)), S_OK);
        EXPECT_EQ(editor->Edit(c.cable), c.hr);
    }
    {   // The file does not fit: a file-size limit makes its writes fail.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 2000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorAscii);
        ASSERT_EQ(editor->put_Directory(Bstr::FromUtf8(m_folder.Path() + "\\")), S_OK);
        ASSERT_EQ(editor->put_FileName(Bstr(u"cable.txt")), S_OK);
        EXPECT_EQ(editor->Edit(cable.Get()), MakeHResult(0x80030070));   // STG_E_MEDIUMFULL
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_EQ(Slurp(Path("cable.txt")), "previous");
    EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"cable.txt", "folder"}));
    EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));

    // A new file gets 0666 less the umask; a replaced one keeps its mode.
    const mode_t umask = ::umask(022);
    Export(cable.Get(), u"\t", 120000, 0, "new.txt");
    ASSERT_EQ(::chmod(Path("cable.txt").c_str(), 0600), 0);
    Export(cable.Get(), u"\t", 120000, 0, "cable.txt");
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(Path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(Path("cable.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The clipboard is given the text only once it is wholly rendered: a failing section, or a
// clipboard that is busy or refuses, fails Edit with E_FAIL or the section's HRESULT, and a
// busy clipboard keeps what the user had on it. An empty rendering empties it.
TEST_F(TextExportTest, TheClipboardGetsTheWholeTextOrNothing) {
    using Behaviour = uitest::RecordingClipboard::Behaviour;
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    struct Case {
        const char* what;
        Behaviour behaviour;
        ICable* cable;
        HRESULT hr;
        const char16_t* after;
        int calls;
    } cases[] = {
        {"busy: held by another program", Behaviour::Busy, cable.Get(), E_FAIL, u"user's text", 1},
        {"refusing the text", Behaviour::Refusing, cable.Get(), E_FAIL, u"", 1},
        {"a failing section: the clipboard is not touched", Behaviour::Accepting, nullptr, E_UNEXPECTED, u"user's text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clipboard = std::make_shared<uitest::RecordingClipboard>(c.behaviour, u"user's text");
        uitest::ScopedClipboard installed(clipboard);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
        EXPECT_EQ(editor->Edit(c.cable), c.hr);
        EXPECT_EQ(clipboard->Content(), c.after);
        EXPECT_EQ(clipboard->Calls(), c.calls);
    }
    {   // No clipboard installed: a process without a desktop.
        uitest::ScopedClipboard none(nullptr);
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
        EXPECT_EQ(editor->Edit(cable.Get()), E_FAIL);
    }
    auto clipboard = std::make_shared<uitest::RecordingClipboard>(Behaviour::Accepting, u"user's text");
    uitest::ScopedClipboard installed(clipboard);
    ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorClipboard);
    ASSERT_EQ(editor->Edit(cable.Get()), S_OK);
    ASSERT_EQ(editor->put_EditSection(ESECTION_FIBER_INFO), S_OK);
    ASSERT_EQ(editor->Edit(cable.Get()), S_OK);
    ASSERT_EQ(editor->put_EditSection(0), S_OK);
    ASSERT_EQ(editor->Edit(cable.Get()), S_OK);
    const std::vector<std::u16string> texts = clipboard->Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], u"\r\n") << "the second text holds only the second rendering";
    EXPECT_EQ(texts[2], u"") << "an empty rendering empties the clipboard";
    EXPECT_EQ(clipboard->Content(), u"");
}

// The members that only keep values: the file name through the ANSI code page, the language
// text never null, the clipboard's file members not implemented.
TEST_F(TextExportTest, TheEditorsKeepTheirPropertiesAsClientsReadThem) {
    tallytest::AnsiCodePage cp("WINDOWS-1252");
    ComPtr<IEditor> ascii = fwtest::Create<IEditor>(CLSID_EditorAscii);
    ASSERT_EQ(ascii->put_FileName(Bstr(u"r\u00e9sultat \u6f22.csv")), S_OK);
    Bstr name;
    ASSERT_EQ(ascii->get_FileName(&name), S_OK);
    EXPECT_EQ(name.View(), u"r\u00e9sultat ?.csv");
    ASSERT_EQ(ascii->put_FileName(nullptr), S_OK);
    ASSERT_EQ(ascii->get_FileName(&name), S_OK);
    EXPECT_EQ(name.View(), u"");

    ComPtr<IEditor> clipboard = fwtest::Create<IEditor>(CLSID_EditorClipboard);
    EXPECT_EQ(clipboard->put_FileName(Bstr(u"x")), E_NOTIMPL);
    EXPECT_EQ(clipboard->put_Directory(Bstr(u"x")), E_NOTIMPL);
    EXPECT_EQ(clipboard->get_FileName(&name), E_NOTIMPL);
    for (const ComPtr<IEditor>& editor : {ascii, clipboard}) {
        ComPtr<ILanguage> language = fwtest::As<ILanguage>(editor);
        Bstr text;
        ASSERT_EQ(language->get_LanguageStringId(&text), S_OK);
        EXPECT_FALSE(text.IsNull());
        EXPECT_EQ(text.View(), u"");
        ASSERT_EQ(language->put_LanguageStringId(Bstr(u"fr-CA")), S_OK);
        ASSERT_EQ(language->get_LanguageStringId(&text), S_OK);
        EXPECT_EQ(text.View(), u"fr-CA");
        EXPECT_EQ(language->get_LanguageStringId(nullptr), S_OK);
    }
}

// Root may write any file: this runs as an ordinary user. A read-only export is refused before
// anything is written (a rename would replace it), and it stays as it was.
TEST(TextExportPermissions, AReadOnlyFileOrFolderIsRefusedAndKept) {
    if (testsupport::RanRestUnprivileged()) return;
    ASSERT_NE(::geteuid(), 0u);
    fwtest::Com com;
    fwtest::TempFolder folder;
    const std::string target = folder.Path() + "/cable.txt";
    ASSERT_EQ(sys::WriteFileAtomic(target, "previous"), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((folder.Path() + "/locked").c_str(), 0555), 0);
    const ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
    for (const char* name : {"cable.txt", "locked/new.txt"}) {
        ComPtr<IEditor> editor = fwtest::Create<IEditor>(CLSID_EditorAscii);
        ASSERT_EQ(editor->put_Directory(Bstr::FromUtf8(folder.Path() + "/")), S_OK);
        ASSERT_EQ(editor->put_FileName(Bstr::FromUtf8(name)), S_OK);
        EXPECT_EQ(editor->Edit(cable.Get()), STG_E_ACCESSDENIED) << name;
    }
    EXPECT_EQ(Slurp(target), "previous");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"cable.txt", "locked"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path() + "/locked"));
    ::chmod((folder.Path() + "/locked").c_str(), 0700);
}
