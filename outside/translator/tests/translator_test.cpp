// The translator component through its interface, created by class identifier as clients create
// it; its file parsers directly for the refusals.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "TranslationFiles.h"
#include "com/com.h"
#include "testsupport/planted.h"
#include "time_limit.h"
#include "translator/translator.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each instance, removed with its contents at the end, so tests running
// side by side do not share files.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string and the result
        // is read back from the same buffer.
        std::string tmpl = (fs::temp_directory_path() / "olts-translator-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        m_path = tmpl;
    }
    ~TempDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = (m_path / name).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when its path is returned. Binary mode keeps the bytes as given, and an existing file of
        // that name is replaced.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path Path() const { return m_path; }

private:
    fs::path m_path;
};

// The literal is split after \xA7 because a hex escape takes in every hex digit that follows, and
// the "a" of "ais" is one. English comes first, which makes 1033 the default language.
const std::string kLanguages = "OLTS-LANGUAGE 1\n1033\tEnglish\n1036\tFran\xC3\xA7" "ais\n";
// The fields are section, key, text and then translations as language=text, separated by tabs. Two
// leading tabs mean an empty section and key, so the entry holds everywhere. In the last entry the
// doubled backslashes put a backslash and a letter into the file, for the parser to decode. There
// are translations for 1036 alone, so under 1033 texts stay as they are.
const std::string kDictionary =
    "OLTS-DICTIONARY 1\n"
    "# global texts\n"
    "\t\tError - \t1036=Erreur - \n"
    "\t\tOpen\t1036=Ouvrir\n"
    "frmAbout\t\tOpen\t1036=Ouvrir le fichier\n"
    "frmAbout\tcmdClose\t\t1036=Fermer\n"
    "frmAbout\tcmdClose\tOK\t1036=D'accord\n"
    "\t\tTwo%nl%lines\t1036=Deux\\nlignes\\tet \\\\ tab\n";

// Each test gets a new component and a new folder, so no state passes from one test to another.
// The helpers check the HRESULT themselves and return the value of interest.
class Translator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(com::CreateInstance(CLSID_Translator, &m_t), S_OK) << "is the translator registered?";
    }
    // Returns Status because the HRESULT is S_OK for refused files too. The file names are fixed,
    // so a second call in one test overwrites the files of the first.
    LONG Initialize(const std::string& dictionary, const std::string& languages, com::Variant language) {
        const com::Bstr d = com::Bstr::FromUtf8(m_dir.Write("app.dictionary", dictionary));
        const com::Bstr l = com::Bstr::FromUtf8(m_dir.Write("app.language", languages));
        EXPECT_EQ(m_t->Initialize(d, l, &language, com::Bstr(u"SimSun"), 12.0), S_OK);
        return Status();
    }
    LONG Status() {
        LONG s = -1;
        EXPECT_EQ(m_t->get_Status(&s), S_OK);
        return s;
    }
    std::string StatusText() {
        com::Bstr b;
        EXPECT_EQ(m_t->get_StatusText(&b), S_OK);
        return b.ToUtf8();
    }
    // The font argument is an empty Variant, as Translate ignores it.
    std::u16string T(std::u16string_view text, std::u16string_view section = u"", std::u16string_view key = u"") {
        com::Bstr out;
        EXPECT_EQ(m_t->Translate(com::Bstr(text), com::Variant(), com::Bstr(section), com::Bstr(key), &out), S_OK);
        return out.ToU16();
    }
    // Reads the language through the settings interface, which also shows that get_Settings
    // reaches the same object.
    LONG SettledLanguage() {
        com::ComPtr<ITranslatorSettings> s;
        EXPECT_EQ(m_t->get_Settings(&s), S_OK);
        LONG id = -1;
        s->get_LanguageId(&id);
        return id;
    }

    TempDir m_dir;
    com::ComPtr<ITranslator> m_t;
};

TEST_F(Translator, UninitialisedGivesEveryTextUnchanged) {
    EXPECT_EQ(Status(), translator::STATUS_NOT_INITIALIZED);
    EXPECT_EQ(T(u"Open", u"frmAbout"), u"Open");
    EXPECT_EQ(T(u""), u"");
}

TEST_F(Translator, LooksUpTheMostSpecificEntry) {
    ASSERT_EQ(Initialize(kDictionary, kLanguages, com::Variant(LONG(1036))), translator::STATUS_TRANSLATING);
    EXPECT_EQ(SettledLanguage(), 1036);
    // The cases run from the narrowest match to none. "Open" in frmMain with cmdOpen has no entry
    // of its own and ends at the global "Ouvrir". "Close" on cmdClose matches the entry with an
    // empty text, which stands for any text of that key, while "OK" on the same key has an entry
    // of its own that wins.
    const struct {
        const char* name;
        std::u16string_view text, section, key, expected;
    } cases[] = {
        {"global text", u"Error - ", u"", u"", u"Erreur - "},
        {"section and text beat the global text", u"Open", u"frmAbout", u"", u"Ouvrir le fichier"},
        {"another section falls back to the global text", u"Open", u"frmMain", u"cmdOpen", u"Ouvrir"},
        {"section, key and text", u"OK", u"frmAbout", u"cmdClose", u"D'accord"},
        {"section and key for any text", u"Close", u"frmAbout", u"cmdClose", u"Fermer"},
        {"escapes in a translation", u"Two%nl%lines", u"", u"", u"Deux\nlignes\tet \\ tab"},
        {"no entry: unchanged", u"Nothing here", u"frmAbout", u"lblX", u"Nothing here"},
        {"texts are case-sensitive", u"open", u"", u"", u"open"},
    };
    for (const auto& c : cases) EXPECT_EQ(T(c.text, c.section, c.key), c.expected) << c.name;
}

TEST_F(Translator, ALanguageNotListedUsesTheDefault) {
    EXPECT_EQ(Initialize(kDictionary, kLanguages, com::Variant(LONG(1031))), translator::STATUS_DEFAULT_LANGUAGE);
    EXPECT_EQ(SettledLanguage(), 1033);
    // The text has a French entry but none for 1033, and a translation into another language is
    // not used in its place.
    EXPECT_EQ(T(u"Error - "), u"Error - ");
    // Not a number: the component decides.
    EXPECT_EQ(Initialize(kDictionary, kLanguages, com::Variant(u"French")), translator::STATUS_DEFAULT_LANGUAGE);
    EXPECT_EQ(SettledLanguage(), 1033);
    // A text that reads as a number is one.
    EXPECT_EQ(Initialize(kDictionary, kLanguages, com::Variant(u"1036")), translator::STATUS_TRANSLATING);
    EXPECT_EQ(T(u"Error - "), u"Erreur - ");
}

TEST_F(Translator, KeepsTheChineseFontForItsSettings) {
    // 2052 is not in the language list, so this also shows that the font is kept when the default
    // language is used.
    Initialize(kDictionary, kLanguages, com::Variant(LONG(2052)));
    com::ComPtr<ITranslatorSettings> s;
    ASSERT_EQ(m_t->get_Settings(&s), S_OK);
    com::Bstr name;
    double size = 0;
    s->get_ChineseFontName(&name);
    s->get_ChineseFontSize(&size);
    EXPECT_EQ(name.ToU16(), u"SimSun");
    EXPECT_EQ(size, 12.0);
}

TEST_F(Translator, MissingAndRefusedFilesLeaveTextsUnchanged) {
    com::Variant french(LONG(1036));
    const com::Bstr missing = com::Bstr::FromUtf8((m_dir.Path() / "none.dictionary").string());
    const com::Bstr languages = com::Bstr::FromUtf8(m_dir.Write("app.language", kLanguages));
    // The language file is good here, so the outcome is due to the missing dictionary alone.
    ASSERT_EQ(m_t->Initialize(missing, languages, &french, com::Bstr(u""), 0.0), S_OK);
    EXPECT_EQ(Status(), translator::STATUS_NOT_INITIALIZED);
    EXPECT_NE(StatusText().find("none.dictionary"), std::string::npos) << StatusText();

    EXPECT_EQ(Initialize("OLTS-DICTIONARY 1\n\t\tOpen\t1036=Ouvrir\\q\n", kLanguages, com::Variant(LONG(1036))),
              translator::STATUS_FILE_REFUSED);
    EXPECT_NE(StatusText().find("line 2: unknown escape \\q"), std::string::npos) << StatusText();
    EXPECT_EQ(T(u"Open"), u"Open");

    // A good initialisation after a refused one translates again, and a refused one after a
    // good one stops translating.
    EXPECT_EQ(Initialize(kDictionary, kLanguages, com::Variant(LONG(1036))), translator::STATUS_TRANSLATING);
    // The dictionary is good and the language file has another version number. The French entry
    // for "Open" must be gone all the same, since Initialize drops the old data before it reads.
    EXPECT_EQ(Initialize(kDictionary, "OLTS-LANGUAGE 2\n1033\tEnglish\n", com::Variant(LONG(1036))),
              translator::STATUS_FILE_REFUSED);
    EXPECT_EQ(T(u"Open"), u"Open");
}

TEST_F(Translator, AFileBeyondTheBoundIsRefusedUnread) {
    std::string big = "OLTS-DICTIONARY 1\n";
    // One byte above the bound. The filler is a single long comment line, so the size is what has
    // to cause the refusal.
    big.resize(translator::kMaxFileBytes + 1, '#');
    EXPECT_EQ(Initialize(big, kLanguages, com::Variant(LONG(1036))), translator::STATUS_FILE_REFUSED);
    // A parse failure gives the same status, so the text is what shows that the bound refused the
    // file.
    EXPECT_NE(StatusText().find("larger than"), std::string::npos);
}

// What another user plants in a shared folder (as /tmp), given as the language file or as the
// dictionary: their own file is read (and refused: it is no translation file), their link to
// root's private file is not followed, a device, FIFO, socket or folder is refused at once
// without being opened, their sparse file of 1 TiB by the bound. Each says why in words.
TEST_F(Translator, WhatAnotherUserPlantsInASharedFolderIsNeitherFollowedNorWaitedOn) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    testsupport::PlantedFolder planted(m_dir.Path().string(), ".language", kLanguages);
    const std::string dictionary = m_dir.Write("app.dictionary", kDictionary);
    const std::string languages = m_dir.Write("app.language", kLanguages);
    using Kind = testsupport::PlantedThing::Kind;
    // What one kind of planted thing must lead to: the status, and the part of the status text
    // that follows the path.
    struct Expected {
        LONG status;
        const char* why;
    };
    auto expected = [](Kind kind) -> Expected {
        switch (kind) {
        case Kind::LinkToPrivate: return {translator::STATUS_NOT_INITIALIZED, ": Permission denied"};
        case Kind::Folder: return {translator::STATUS_NOT_INITIALIZED, ": Is a directory"};
        case Kind::HardLink:
        case Kind::TheirFile: return {translator::STATUS_FILE_REFUSED, ", line 1"};
        case Kind::SparseFile: return {translator::STATUS_FILE_REFUSED, ": larger than 8388608 bytes"};
        default: return {translator::STATUS_NOT_INITIALIZED, ": Not a regular file"};
        }
    };
    // Compared again at the end, to show that the component changed nothing among the planted
    // things.
    const std::string before = planted.Fingerprint();
    // Opening a FIFO for reading can block until a writer comes, so a regression here would hang
    // the test run without a limit.
    WithinTimeLimit([&] {
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            const Expected e = expected(p.kind);
            com::Variant french(LONG(1036));
            // Each thing is tried once as the language file and once as the dictionary, with a
            // good file in the other place, so the failure can only come from the planted one.
            for (const auto& [d, l, what] : {std::tuple{dictionary, p.path, "language file "},
                                             std::tuple{p.path, languages, "dictionary file "}}) {
                ASSERT_EQ(m_t->Initialize(com::Bstr::FromUtf8(d), com::Bstr::FromUtf8(l), &french, com::Bstr(u""), 0.0),
                          S_OK);
                EXPECT_EQ(Status(), e.status);
                // rfind from position 0 matches at the start or not at all, so the text must begin
                // with the file's role, its path and the reason. The parser's detail after that is
                // left open.
                EXPECT_EQ(StatusText().rfind(what + p.path + e.why, 0), 0u) << StatusText();
                EXPECT_EQ(T(u"Open"), u"Open");
            }
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
}

TEST(TranslationFiles, DamagedFilesAreRefusedWithTheirLine) {
    const struct {
        const char* name;
        bool dictionary;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty language file", false, "", "empty file"},
        {"no header", false, "1033\tEnglish\n", "line 1: not a language file"},
        {"another version", false, "# c\nOLTS-LANGUAGE 2\n", "line 2: not a language file"},
        {"no language", false, "OLTS-LANGUAGE 1\n", "no language listed"},
        {"number missing", false, "OLTS-LANGUAGE 1\nEnglish\n", "line 2: a language line"},
        {"zero identifier", false, "OLTS-LANGUAGE 1\n0\tNone\n", "line 2: a language line"},
        {"identifier beyond 32 bits", false, "OLTS-LANGUAGE 1\n4294968329\tX\n", "line 2: a language line"},
        {"no name", false, "OLTS-LANGUAGE 1\n1033\t\n", "line 2: a language has no name"},
        {"listed twice", false, "OLTS-LANGUAGE 1\n1033\tA\n1033\tB\n", "line 3: language listed twice"},
        {"not UTF-8", false, "OLTS-LANGUAGE 1\n1033\tFran\xE7" "ais\n", "line 2: not UTF-8"},
        {"NUL", false, std::string("OLTS-LANGUAGE 1\n1033\tEn\0glish\n", 29), "line 2: NUL character"},
        {"dictionary header", true, "OLTS-LANGUAGE 1\n", "line 1: not a dictionary file"},
        {"too few fields", true, "OLTS-DICTIONARY 1\nfrm\tkey\n", "line 2: an entry is a section"},
        {"translation without language", true, "OLTS-DICTIONARY 1\n\t\tx\ty\n", "line 2: a translation is"},
        {"two translations into one language", true, "OLTS-DICTIONARY 1\n\t\tx\t1036=a\t1036=b\n",
         "line 2: two translations"},
        {"entry listed twice", true, "OLTS-DICTIONARY 1\n\t\tx\t1036=a\n\t\tx\t1036=b\n", "line 3: entry listed twice"},
        {"escape at the end", true, "OLTS-DICTIONARY 1\n\t\tx\\\t1036=a\n", "line 2: a field ends with \\"},
        {"line too long", true, "OLTS-DICTIONARY 1\n\t\t" + std::string(translator::kMaxLineBytes, 'x') + "\n",
         "line 2: line too long"},
    };
    for (const auto& c : cases) {
        std::string error;
        bool ok;
        if (c.dictionary) {
            translator::Dictionary d;
            ok = translator::ParseDictionary(c.bytes, d, error);
            EXPECT_EQ(d.Size(), 0u) << c.name;
        } else {
            translator::LanguageList l;
            ok = translator::ParseLanguageFile(c.bytes, l, error);
            EXPECT_TRUE(l.languages.empty()) << c.name;
        }
        EXPECT_FALSE(ok) << c.name;
        // A match at position 0 means that the message starts with the expected words; what
        // follows them may change freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    }
}

TEST(TranslationFiles, LineEndingsCommentsAndByteOrderMark) {
    translator::Dictionary d;
    std::string error;
    // The byte order mark, an indented comment and a blank line are skipped, and the carriage
    // returns do not end up in the fields. "1036=B=C" is split at its first equals sign, so the
    // translation keeps the second.
    ASSERT_TRUE(translator::ParseDictionary("\xEF\xBB\xBF  # note\r\nOLTS-DICTIONARY 1\r\n\r\n\t\tA\t1036=B=C\r\n", d, error))
        << error;
    ASSERT_NE(d.Find("", "", "A", 1036), nullptr);
    EXPECT_EQ(*d.Find("", "", "A", 1036), "B=C");
    // A known entry without a translation into the wanted language gives null, which Translate
    // answers with the original text.
    EXPECT_EQ(d.Find("", "", "A", 1031), nullptr);
}

}  // namespace
