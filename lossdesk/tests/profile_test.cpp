// The settings profile and the settings: the first file byte for byte, saves written once and
// atomically, content the program does not know kept, damaged profiles set aside, settings that
// cannot be read.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>

#include "CAppConfig.h"
#include "CXmlParser.h"
#include "shell_fixtures.h"
#include "testsupport/planted.h"

namespace {

using shelltest::ReadFile;
using shelltest::WriteFile;

// The text InitXML must write for a new profile, compared byte for byte, so its CRLF line ends
// count. The middle line has no opening angle bracket, so to an XML parser it is character data
// inside Component and not a comment; later saves have to carry it along as text.
const QByteArray kFirstFile =
    "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\">\r\n"
    "!--- This is the profile for the App QMB-7740 settings ---\r\n"
    "</Component>\r\n";

// SetUp points both XDG variables into a temporary folder before a test calls Make. That order
// matters because constructing CAppConfig already makes its folders, so a config built earlier
// would make them wherever the real environment points.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        m_env.Set("XDG_CONFIG_HOME", (m_home.path() + "/config").toStdString());
        m_env.Set("XDG_DATA_HOME", (m_home.path() + "/data").toStdString());
    }
    // Builds a config around callbacks that capture this fixture, so the config must not outlive
    // the test. The translation callback wraps its text in brackets, which lets a test tell a
    // translated default such as "[Fiber]" from an untranslated one.
    std::unique_ptr<CAppConfig> Make(appstub::RightsSource rights = {}) {
        // A caller that leaves the rights path at its default gets a path under the temporary home
        // instead, so the result does not depend on a rights file installed on the machine. A
        // caller that names its own path keeps both path and owner.
        if (rights.path == appstub::RightsSource().path) rights = {(m_home.path() + "/no-rights").toStdString(), ::geteuid()};
        auto config = std::make_unique<CAppConfig>(CAppConfig::Services{
            [](const QString& s) { return QStringLiteral("[") + s + QStringLiteral("]"); },
            [this](const QString& text, const QString& source) { warnings << source + ": " + text; },
            [this] {
                auto sets = std::make_unique<shelltest::FakeThresholdSets>();
                // The fake takes the value of current at the moment it is created, so a test that
                // needs a current set assigns it before calling Make.
                sets->current = current;
                // A borrowed pointer: ownership goes to the config with the returned unique_ptr.
                // It may be read while that config lives, and a later config with a fake of its
                // own replaces it.
                thresholds = sets.get();
                return sets;
            },
            rights,
        });
        return config;
    }
    QString ProfilePath() const { return m_home.path() + "/config/OLTS/Lossdesk.XML"; }
    // Writes a profile whose settings sit under SNNoSerialNumber, the element for an empty serial
    // number. The settings go in as raw XML, so a caller can also pass elements that Setting would
    // not build, such as one without a Value.
    void WriteProfile(const QByteArray& settings) {
        QDir().mkpath(m_home.path() + "/config/OLTS");
        WriteFile(ProfilePath(), "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\">\n"
                                 "!--- This is the profile for the App QMB-7740 settings ---\n"
                                 "<SNNoSerialNumber>" + settings + "</SNNoSerialNumber></Component>\n");
    }
    // Neither key nor value is escaped here; a value with markup characters must arrive already
    // written as XML.
    static QByteArray Setting(const char* key, const char* value) {
        return QByteArray("<") + key + "><Value>" + value + "</Value><SecurityLevelRequired>0</SecurityLevelRequired></" +
               key + ">";
    }

    // Declared before m_env and so destroyed after it: the folder is still there while the
    // environment settings that name it are being taken down.
    QTemporaryDir m_home;
    shelltest::ScopedEnv m_env;
    QStringList warnings;
    shelltest::FakeThresholdSets* thresholds = nullptr;
    std::optional<IThresholdSets::SetRef> current;
};

TEST_F(Profile, FoldersMadeAtCreation) {
    const auto c = Make();
    EXPECT_EQ(c->ConfigPath(), m_home.path() + "/config/OLTS");
    EXPECT_EQ(c->DataPath(), m_home.path() + "/data/OLTS");
    EXPECT_EQ(c->ReportPath(), m_home.path() + "/data/OLTS/Report");
    EXPECT_EQ(c->PrintPath(), c->ReportPath());
    EXPECT_EQ(c->PrintImagesPath(), m_home.path() + "/data/OLTS/Report/images");
    for (const QString& f : {c->ConfigPath(), c->ReportPath(), c->PrintImagesPath()})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    EXPECT_EQ(c->LastConfigFile(), "DefaultConfig .QXC");   // the empty serial number leaves a blank before the dot
}

// Follows one profile through its life: InitXML creates it, loading leaves its bytes alone, and
// SaveConfig is the first step that fills in settings.
TEST_F(Profile, TheFirstFileByteForByteThenTheFirstSave) {
    const auto c = Make();
    c->InitXML();
    EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);
    c->SetDefaultValues();
    c->LoadConfig();
    EXPECT_EQ(c->FiberNameStaticPart(), "[Fiber]");
    EXPECT_EQ(c->ReportName(), "[Bisweep Report]");
    EXPECT_TRUE(c->OpenConfigAtStartup());
    ASSERT_NE(thresholds, nullptr);
    EXPECT_EQ(thresholds->initArgs, QStringList({c->ConfigPath(), "*.threshold", ""}));
    EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);   // loading writes nothing

    ASSERT_EQ(c->SaveConfig(false), 0);
    const QByteArray saved = ReadFile(ProfilePath());
    // Without a declaration, XML readers take the file as UTF-8, which is also how the test
    // decodes it below.
    EXPECT_FALSE(saved.startsWith("<?xml"));
    // The 22 keys in the order of the table, under the one module element.
    QStringList order;
    const QString text = QString::fromUtf8(saved);
    qsizetype from = text.indexOf("<SNNoSerialNumber>");
    ASSERT_GE(from, 0);
    // Each search starts at the previous key's position, so a key that is out of order is not
    // found. The position is then -1, which Qt counts from the end of the text, and the keys after
    // it fail too; the first failure reported is the one to look at.
    for (const QString& key : CAppConfig::Keys()) {
        const qsizetype at = text.indexOf("<" + key + ">", from);
        EXPECT_GT(at, from) << key.toStdString();
        from = at;
        order << key;
    }
    EXPECT_EQ(order.size(), 22);
    // Fixes the layout as well as the value: the setting's children are indented by six spaces,
    // with Value ahead of SecurityLevelRequired. The two flags checked here are written
    // differently, ShowMsg as the word False and LoadStartup as the number -1 for true.
    EXPECT_TRUE(text.contains("<ShowMsg>\n      <Value>False</Value>\n      <SecurityLevelRequired>0</SecurityLevelRequired>"));
    EXPECT_TRUE(text.contains("<LoadStartup>\n      <Value>-1</Value>"));
    EXPECT_TRUE(text.contains("<CurrentThreshold>\n      <Value></Value>"));
    EXPECT_TRUE(text.contains("!--- This is the profile for the App QMB-7740 settings ---"));
    // An independent parser confirms that the saved file is well formed. xmllint must be
    // installed: QProcess::execute returns -2 when the program cannot be started, and that fails
    // the check as well.
    EXPECT_EQ(QProcess::execute("xmllint", {"--noout", ProfilePath()}), 0);
    // The argument decides whether the threshold sets are saved too. The earlier call with false
    // must not have counted, or saves would be 2 here.
    EXPECT_EQ(c->SaveConfig(true), 0);
    EXPECT_EQ(thresholds->saves, 1);
}

// The first config goes out of scope before the second is built, so what is read back can come
// only from the file. InitXML on the second run must therefore leave an existing profile in place.
TEST_F(Profile, ValuesReadBackAfterASave) {
    {
        const auto c = Make();
        c->InitXML();
        c->SetShowMessage(true);
        // Set before the counter because the setter cuts a counter to the current number of
        // digits; with three digits 12345 would be kept as 345.
        c->SetCounterDigits(5);
        c->SetFiberNameCounterPart(12345);
        // 90000 does not fit in 16 bits, so this setting must be held and read in a wider type
        // than the counter increment, which is limited to 16 bits.
        c->SetMeasurmentSystem(90000);
        c->SetDisplayOrlMax(false);
        c->SetOpenConfigAtStartup(false);
        // Covers the characters XML must escape in text, both kinds of quote, and a letter outside
        // ASCII.
        c->SetCableCustom1("Ré<&>\"'");
        ASSERT_EQ(c->SaveConfig(false), 0);
    }
    const auto c = Make();
    c->InitXML();
    // Puts the digits back to their default of 3 before loading, so a load that cut the counter by
    // the digits in force would give 345 and the check below would catch it.
    c->SetDefaultValues();
    c->LoadConfig();
    EXPECT_TRUE(c->ShowMessage());
    EXPECT_EQ(c->CounterDigits(), 5);
    EXPECT_EQ(c->FiberNameCounterPart(), 12345);   // read whole, whatever the digits were before
    EXPECT_EQ(c->MeasurmentSystem(), 90000);
    EXPECT_FALSE(c->DisplayOrlMax());
    EXPECT_FALSE(c->OpenConfigAtStartup());
    EXPECT_EQ(c->CableCustom1(), "Ré<&>\"'");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// A save edits the existing document instead of writing a fresh one. Foreign attributes, comments,
// elements of another module and extra children inside a known setting must all come through.
TEST_F(Profile, ContentTheProgramDoesNotKnowSurvives) {
    QDir().mkpath(m_home.path() + "/config/OLTS");
    WriteFile(ProfilePath(),
              "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\" Site=\"north\">\n"
              "!--- This is the profile for the App QMB-7740 settings ---\n"
              "<!-- edited by hand -->\n"
              "<SN4711><Digits><Value>2</Value></Digits></SN4711>\n"
              "<SNNoSerialNumber note=\"x\">\n"
              "  <Digits><Value>4</Value><Extra>keep me</Extra><SecurityLevelRequired>0</SecurityLevelRequired></Digits>\n"
              "  <Unknown a=\"1\"><Value>kept</Value></Unknown>\n"
              "  <showmsg><Value>True</Value></showmsg>\n"
              "</SNNoSerialNumber>\n"
              "</Component>\n");
    const auto c = Make();
    c->InitXML();
    c->LoadConfig();
    EXPECT_EQ(c->CounterDigits(), 4);
    EXPECT_FALSE(c->ShowMessage());   // keys are case-sensitive: "showmsg" is not ShowMsg
    ASSERT_EQ(c->SaveConfig(false), 0);
    const QString saved = QString::fromUtf8(ReadFile(ProfilePath()));
    for (const char* kept : {"Site=\"north\"", "<!-- edited by hand -->", "<SN4711><Digits><Value>2</Value></Digits></SN4711>",
                             "note=\"x\"", "<Extra>keep me</Extra>", "<Unknown a=\"1\"><Value>kept</Value></Unknown>",
                             "<showmsg><Value>True</Value></showmsg>", "<ShowMsg>"})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.toStdString();
    // The known setting is updated in place. A save that appended a second Digits under the module
    // element would make this count 3.
    EXPECT_EQ(saved.count("<Digits>"), 2);   // the module's own, and the other module's
    EXPECT_EQ(QProcess::execute("xmllint", {"--noout", ProfilePath()}), 0);
}

// Each bad setting falls back alone and the rest still load. Digits is first set to 9 so that its
// default of 3 can be told apart from a value merely left unchanged.
TEST_F(Profile, SettingsThatCannotBeReadTakeTheirDefaults) {
    WriteProfile(Setting("Digits", "abc") + Setting("FiberCounterPart", "7") + Setting("LoadStartup", "0") +
                 Setting("SaveOnClose", "maybe") + Setting("Increment", "70000") + Setting("ShowMsg", "1") +
                 Setting("Background", "false") + "<ReportName><SecurityLevelRequired>0</SecurityLevelRequired></ReportName>" +
                 Setting("CurrentThreshold", "Set A.threshold"));
    const auto c = Make();
    c->InitXML();
    c->SetCounterDigits(9);
    c->LoadConfig();
    EXPECT_EQ(c->CounterDigits(), 3);                 // the key's default, not what it was
    EXPECT_EQ(c->FiberNameCounterPart(), 7);          // the next settings still load
    EXPECT_EQ(c->fiberName(), "[Fiber]007");
    EXPECT_FALSE(c->OpenConfigAtStartup());           // "0"
    EXPECT_TRUE(c->SaveConfigAtShutdown());           // not a number: the default
    EXPECT_EQ(c->CounterIncrement(), 1);              // beyond 16 bits: the default
    EXPECT_TRUE(c->ShowMessage());                    // a number other than 0
    EXPECT_FALSE(c->GraphWhiteBackground());          // any case
    EXPECT_EQ(c->ReportName(), "[Bisweep Report]");   // no "Value": missing
    ASSERT_NE(thresholds, nullptr);
    EXPECT_EQ(thresholds->initArgs.value(2), "Set A.threshold");   // the sets are loaded all the same
    // Three values are present but unusable, and each gives a warning; ReportName has no Value and
    // counts as missing, which is silent. The warnings do not follow the file, where SaveOnClose
    // stands before Increment, so their order comes from the loading code.
    ASSERT_EQ(warnings.size(), 3) << warnings.join("\n").toStdString();
    EXPECT_TRUE(warnings[0].contains("\"Digits\"") && warnings[0].contains("\"abc\""));
    EXPECT_TRUE(warnings[1].contains("\"Increment\""));
    EXPECT_TRUE(warnings[2].contains("\"SaveOnClose\""));
    EXPECT_TRUE(warnings[0].startsWith("CAppConfig::LoadConfig: "));
}

TEST_F(Profile, ADamagedProfileIsSetAsideAndMadeAnew) {
    // Four ways of having no usable document: unclosed elements, plain text, an empty file, and a
    // declaration with no root element.
    for (const QByteArray& damaged : {QByteArray("<Component><SNNoSerialNumber>"), QByteArray("not xml at all"),
                                      QByteArray(), QByteArray("<?xml version=\"1.0\"?>")}) {
        warnings.clear();
        QDir().mkpath(m_home.path() + "/config/OLTS");
        WriteFile(ProfilePath(), damaged);
        const auto c = Make();
        c->InitXML();
        // The damaged bytes are kept unchanged under the .bad name. From the second round on, a
        // .bad file from the round before already exists and has to be replaced, or this
        // comparison would see the older bytes.
        EXPECT_EQ(ReadFile(ProfilePath() + ".bad"), damaged);
        EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains("not well-formed XML")) << warnings[0].toStdString();
        c->LoadConfig();
        EXPECT_EQ(c->SaveConfig(false), 0);
    }
}

TEST_F(Profile, AProfileBeyondTheBoundIsSetAside) {
    QDir().mkpath(m_home.path() + "/config/OLTS");
    QByteArray big = kFirstFile;
    // The padding is blanks inside the root element, so the document stays well formed and size is
    // the one reason to refuse it. It exceeds the bound by exactly the length of the first file.
    big.insert(kFirstFile.indexOf("</Component>"), QByteArray(CXmlParser::kMaxBytes, ' '));
    WriteFile(ProfilePath(), big);
    const auto c = Make();
    c->InitXML();
    EXPECT_EQ(QFileInfo(ProfilePath() + ".bad").size(), big.size());
    EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);
    EXPECT_TRUE(warnings.value(0).contains("too large"));
}

TEST_F(Profile, EntitiesAreNotExpanded) {
    QDir().mkpath(m_home.path() + "/config/OLTS");
    // A small entity: the reference stays a reference, is not read as the value, and is saved.
    WriteFile(ProfilePath(), "<?xml version=\"1.0\"?>\n<!DOCTYPE Component [<!ENTITY e \"text\">]>\n"
                             "<Component><SNNoSerialNumber><CableCustom1><Value>x&e;y</Value></CableCustom1>"
                             "</SNNoSerialNumber></Component>\n");
    auto c = Make();
    c->InitXML();
    c->LoadConfig();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    // The unexpanded reference adds nothing to the value. Had it been expanded, the result would
    // be "xtexty".
    EXPECT_EQ(c->CableCustom1(), "xy");
    EXPECT_EQ(c->SaveConfig(false), 0);
    EXPECT_TRUE(QString::fromUtf8(ReadFile(ProfilePath())).contains("&e;"));

    // Entities that would grow a thousand million times: refused as damaged, at once.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE Component [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    // Builds entities b to j, each holding ten references to the one before. With a as ten
    // characters, b stands for 100 and j for ten thousand million, while the file itself stays
    // under a kilobyte.
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&" + QByteArray(1, char('a' + i - 1)) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<Component><SNNoSerialNumber><CableCustom1><Value>&j;</Value></CableCustom1></SNNoSerialNumber></Component>\n";
    WriteFile(ProfilePath(), bomb);
    warnings.clear();
    c = Make();
    c->InitXML();
    EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);
    EXPECT_EQ(ReadFile(ProfilePath() + ".bad"), bomb);
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(Profile, AFailedSaveLeavesTheOldFileAndIsReported) {
    const auto c = Make();
    c->InitXML();
    // A file-size limit below the new profile's size makes the write fail, for any user.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers just the soft limit, so it can be raised again without privileges. 400 bytes is more
    // than the first file needs but less than a profile with all its settings.
    small.rlim_cur = 400;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, so the result is stored and the limit restored before
    // anything is checked. Passing the limit also raises SIGXFSZ, which ends a process by default;
    // the save can return EFBIG only where that signal is ignored or blocked.
    const int result = c->SaveConfig(false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(ReadFile(ProfilePath()), kFirstFile);
    EXPECT_EQ(c->SetReportName("Another"), 0);   // and the next save works
}

// These two setters write the profile themselves and return the result of the save, so no
// SaveConfig call is needed between setting and reading the file.
TEST_F(Profile, ReportNameAndLogoSaveAtOnce) {
    const auto c = Make();
    c->InitXML();
    EXPECT_EQ(c->SetReportName("Acceptance"), 0);
    EXPECT_TRUE(ReadFile(ProfilePath()).contains("<ReportName>\n      <Value>Acceptance</Value>"));
    EXPECT_EQ(c->SetLogoFileName("/tmp/logo.png"), 0);
    EXPECT_TRUE(ReadFile(ProfilePath()).contains("<Value>/tmp/logo.png</Value>"));
}

// A set with a path is saved by its file name without the folder. One with an empty path is saved
// by its key, whose angle brackets must be escaped, and no current set gives an empty Value.
TEST_F(Profile, TheCurrentThresholdSetIsSavedByItsFileName) {
    const struct {
        std::optional<IThresholdSets::SetRef> set;
        const char* saved;
    } cases[] = {
        {std::nullopt, "<Value></Value>"},
        {IThresholdSets::SetRef{"<FileDefault>", ""}, "<Value>&lt;FileDefault&gt;</Value>"},
        {IThresholdSets::SetRef{"k1", "/somewhere/OLTS/Set 1.threshold"}, "<Value>Set 1.threshold</Value>"},
    };
    for (const auto& c : cases) {
        current = c.set;
        const auto config = Make();
        config->InitXML();
        config->LoadConfig();
        ASSERT_EQ(config->SaveConfig(false), 0);
        const QString text = QString::fromUtf8(ReadFile(ProfilePath()));
        const qsizetype at = text.indexOf("<CurrentThreshold>");
        EXPECT_TRUE(text.mid(at).contains(c.saved)) << c.saved;
    }
}

TEST_F(Profile, WithoutAProfileLoadingKeepsTheValuesAndSavingFails) {
    const auto c = Make();
    // The constructor has just made this folder, so it is removed afterwards and a regular file
    // takes its name. That blocks the folder even for root, whom permissions would not stop.
    QDir(c->ConfigPath()).removeRecursively();
    WriteFile(c->ConfigPath(), "a file where the folder should be");
    c->InitXML();   // cannot be made: ignored
    c->SetCounterDigits(4);
    c->LoadConfig();
    // With no profile to read, the value set earlier stays. This differs from a readable profile
    // with a bad Digits, where the default of 3 is taken.
    EXPECT_EQ(c->CounterDigits(), 4);
    EXPECT_NE(thresholds, nullptr);
    EXPECT_NE(c->SaveConfig(false), 0);
}

// The serial number is trimmed and given the prefix SN unless it already starts with it, case
// included. Emptiness is tested before trimming, so an empty string gives SNNoSerialNumber but
// three blanks give a bare SN.
TEST(ProfileNames, ModuleElements) {
    const struct {
        const char* serial;
        const char* element;
    } cases[] = {{"", "SNNoSerialNumber"}, {"4711", "SN4711"}, {"SN4711", "SN4711"}, {" 4711 ", "SN4711"}, {"   ", "SN"},
                 {"sn1", "SNsn1"}};
    for (const auto& c : cases) EXPECT_EQ(CXmlParser::ModuleElementName(c.serial), c.element) << c.serial;
}

TEST_F(Profile, CountersAndNames) {
    const auto c = Make();
    c->SetFiberNameStaticPart("F");
    c->SetCounterDigits(3);
    c->SetFiberNameCounterPart(7);
    EXPECT_EQ(c->fiberName(), "F007");
    c->SetFiberNameCounterPart(12345);
    // The setter keeps the last digits that fit: 12345 with three digits leaves 345. Incrementing
    // behaves differently, as below, where a result that is too long goes back to 0.
    EXPECT_EQ(c->FiberNameCounterPart(), 345);
    // With no digits the name is the static part alone, and the counter reads 0.
    c->SetCounterDigits(0);
    EXPECT_EQ(c->fiberName(), "F");
    EXPECT_EQ(c->FiberNameCounterPart(), 0);
    c->SetCounterDigits(2);
    c->SetCableNameCounterPart(99);
    c->IncrementCableName();   // 100 has three digits: back to 0
    EXPECT_EQ(c->CableNameCounterPart(), 0);
    c->SetCableNameCounterPart(41);
    c->SetCounterIncrement(5);
    c->IncrementCableName();
    // 41 plus the increment of 5 gives 46, which fits in two digits. "Cable" has no brackets
    // because neither SetDefaultValues nor LoadConfig ran here.
    EXPECT_EQ(c->CableName(), "Cable46");
    c->SetCounterDigits(2);
    c->SetCounterIncrement(-32768);
    c->SetFiberNameCounterPart(0);
    c->IncrementFiberName();
    EXPECT_EQ(c->FiberNameCounterPart(), 0);   // "-32768" is longer than two digits
}

TEST_F(Profile, RightsFromThePlatform) {
    const QString rights = m_home.path() + "/rights";
    // Access level 2 allows both actions even though both flags say false. At level 1, used next,
    // each flag decides for its own action.
    WriteFile(rights, "AccessLevel=2\nExitAllowed=false\nSetupAllowed=false\n");
    QFile::setPermissions(rights, QFile::ReadOwner | QFile::WriteOwner);
    auto c = Make({rights.toStdString(), ::geteuid()});
    EXPECT_TRUE(c->AllowExitApp());
    EXPECT_TRUE(c->AllowSetupApp());
    WriteFile(rights, "AccessLevel=1\nExitAllowed=false\nSetupAllowed=true\n");
    c = Make({rights.toStdString(), ::geteuid()});
    EXPECT_FALSE(c->AllowExitApp());
    EXPECT_TRUE(c->AllowSetupApp());
    // The file still says SetupAllowed=true, yet setup is refused too: the owner check comes
    // before anything the file grants.
    c = Make({rights.toStdString(), ::geteuid() + 1});   // not the owner it must have: nothing allowed
    EXPECT_FALSE(c->AllowExitApp());
    EXPECT_FALSE(c->AllowSetupApp());
}

}  // namespace

// The program's own folders (settings, data, report and its images) under XDG folders that name a
// shared place, another user's folder or one others may change, are not used at all, as ssh
// treats ~/.ssh: no profile read or written (not their report title, not root's private file as
// the logo), no threshold file listed, no report folder (their style sheet never run), nothing
// made in their folder; and the program says why in words. Root's own folder is used.
TEST_F(Profile, FoldersThatAreNotTheUsersOwnAreNotUsed) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PlantedFolder planted(dir.path().toStdString(), ".XML", "root's private bytes");
    const uid_t them = testsupport::PlanterUid();
    const gid_t group = testsupport::PlanterGroup();
    const QString secret = QString::fromStdString(planted.SecretFile());
    // An OLTS folder as the program would find it: a profile with a report title and a logo (root's
    // private file), a report style sheet and an images folder.
    auto plantOlts = [&](const QString& base, uid_t owner, mode_t mode) {
        // Ownership and modes are set after all the content is written, from the inside out. The
        // mode passed in goes to the folders; files get 0644.
        const QString olts = base + "/OLTS";
        ASSERT_TRUE(QDir().mkpath(olts + "/Report/images"));
        WriteFile(olts + "/Lossdesk.XML", "<Component Name=\"App QMB-7740\" ConfigurationVersion=\"1.0\">\n<SNNoSerialNumber>" +
                                              Setting("ReportName", "their report title") +
                                              Setting("LogoFileName", secret.toUtf8().constData()) +
                                              "</SNNoSerialNumber></Component>\n");
        WriteFile(olts + "/Report/OLTS Report.xsl", "<xsl:stylesheet version=\"1.0\"/>\n");
        for (const QString& p : {olts + "/Report/images", olts + "/Report/OLTS Report.xsl", olts + "/Report",
                                 olts + "/Lossdesk.XML", olts}) {
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), owner, group), 0) << p.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), QFileInfo(p).isDir() ? mode : 0644), 0);
        }
    };
    auto folder = [&](const QString& path) {
        // EXPECT is used because an ASSERT cannot leave a lambda that returns a value. The
        // explicit 0755 that follows removes the influence of the umask, so a case is refused for
        // its intended reason alone.
        EXPECT_TRUE(QDir().mkpath(path));
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    };
    auto theirLink = [&](const QString& at, const QString& to) {
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
        // lchown changes the owner of the link itself. chown would follow it and give away root's
        // folder, and the case would no longer test a link.
        EXPECT_EQ(::lchown(QFile::encodeName(at).constData(), them, group), 0);
        return at;
    };
    const QString shared = QString::fromStdString(planted.SharedFolder());
    plantOlts(shared, them, 0755);
    plantOlts(folder(dir.path() + "/group"), them, 0755);
    ::chmod(QFile::encodeName(dir.path() + "/group").constData(), 01770);
    plantOlts(folder(dir.path() + "/open"), 0, 0777);
    plantOlts(folder(dir.path() + "/roots"), 0, 0755);   // root's own, reached through their links
    const QString rootsProfile = dir.path() + "/roots/OLTS/Lossdesk.XML";

    // Each base serves as both XDG folders, and why is the reason expected in the refusal. Filling
    // the table also creates the two links, so it has side effects on disk.
    const struct {
        const char* name;
        QString base;   // XDG_CONFIG_HOME and XDG_DATA_HOME
        QString why;
    } refused[] = {
        {"another user's OLTS folder in a shared folder (1777)", shared,
         QStringLiteral("it belongs to another user (uid %1)").arg(them)},
        {"a group member's OLTS folder in a group's sticky folder (1770)", dir.path() + "/group",
         QStringLiteral("it belongs to another user (uid %1)").arg(them)},
        {"root's OLTS folder that others may write", dir.path() + "/open", "its group or others may write it"},
        {"another user's folder as the XDG folder", shared + "/theirs",
         QStringLiteral("the folder %1 above it belongs to another user (uid %2)").arg(shared + "/theirs").arg(them)},
        {"another user's link in a shared folder as the XDG folder", theirLink(shared + "/xdg", dir.path() + "/roots"),
         "it is reached through another user's link"},
        {"a group member's link in the group's open folder (2770)",
         theirLink(QString::fromStdString(planted.OpenGroupLinks()[0].path) + "-xdg", dir.path() + "/roots"),
         "it is reached through another user's link"},
    };
    // Taken after the table has made its links and before the first config is built, so a
    // difference at the end can be put down to the program.
    const std::string before = planted.Fingerprint();
    const QByteArray rootsBytes = ReadFile(rootsProfile);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        m_env.Set("XDG_CONFIG_HOME", r.base.toStdString());
        m_env.Set("XDG_DATA_HOME", r.base.toStdString());
        warnings.clear();
        const auto c = Make();
        const QString words = QStringLiteral("The folder %1 is not used: %2").arg(r.base + "/OLTS", r.why);
        // The settings and data folders are the same path here, and the refusal is listed once,
        // not twice.
        ASSERT_EQ(c->FolderRefusals().size(), 1) << c->FolderRefusals().join('\n').toStdString();
        EXPECT_TRUE(c->FolderRefusals()[0].startsWith(words)) << c->FolderRefusals()[0].toStdString();
        EXPECT_TRUE(c->ReportFolderRefusal().startsWith(words));
        EXPECT_EQ(c->ConfigPath(), QString());
        EXPECT_EQ(c->DataPath(), QString());
        EXPECT_EQ(c->ReportPath(), QString());
        EXPECT_EQ(c->PrintImagesPath(), QString());
        c->InitXML();
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.join('\n').contains(words)) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings.join('\n').contains(". The settings profile is not read.")) << warnings.join('\n').toStdString();
        c->LoadConfig();
        // There are no brackets, so this is the name from construction: with no profile read,
        // loading did not put the translated default in its place.
        EXPECT_EQ(c->ReportName(), QStringLiteral("Bisweep Report"));
        EXPECT_NE(c->LogoFileName(), secret);
        ASSERT_NE(thresholds, nullptr);
        EXPECT_EQ(thresholds->initArgs.value(0), QString()) << "threshold files listed in their folder";
        // Setting the name tries to save at once, and with no folder in use that must return an
        // error instead of writing somewhere else.
        EXPECT_NE(c->SetReportName(QStringLiteral("ours")), 0);
    }
    EXPECT_EQ(planted.Fingerprint(), before) << "something of theirs replaced, written or made";
    EXPECT_EQ(ReadFile(rootsProfile), rootsBytes);
    EXPECT_FALSE(QFileInfo::exists(shared + "/theirs/OLTS"));

    // Root's own folder, reached without another user's link: used, the profile read.
    m_env.Set("XDG_CONFIG_HOME", (dir.path() + "/roots").toStdString());
    // The same folder the two links led to, now named directly. Its contents have not changed, so
    // the path taken to it is what decides between refusal and use.
    m_env.Set("XDG_DATA_HOME", (dir.path() + "/roots").toStdString());
    const auto c = Make();
    EXPECT_TRUE(c->FolderRefusals().isEmpty()) << c->FolderRefusals().join('\n').toStdString();
    EXPECT_EQ(c->ConfigPath(), dir.path() + "/roots/OLTS");
    EXPECT_EQ(c->ReportPath(), dir.path() + "/roots/OLTS/Report");
    c->InitXML();
    c->LoadConfig();
    EXPECT_EQ(c->ReportName(), QStringLiteral("their report title"));   // root's own file, as planted
}
