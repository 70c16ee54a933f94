// The settings store (CRegistry, CSettings), output file names and the names of the cable list.
#include <QFileInfo>

#include <limits>

#include "cables/CableNames.h"
#include "cart_support.h"
#include "registry/registry.h"
#include "settings/CRegistry.h"

using carttest::Program;

TEST(OutputFileName, JoinsThePartsAsTheyAre) {
    struct Case {
        const char* name;
        QString prefix;
        bool usePrefix, useDate;
        int type;
        QString cable;
        std::optional<DATE> date;
        QString expected;
    };
    // 37999.9791666667 is 2004-01-13 23:30 (Python: datetime(1899, 12, 30) + timedelta(days=...)).
    const DATE date = 37999.9791666667;
    // The types map 0 to olts, 1 to csv, 2 to txt and 3 to xml, while 5 has no extension and
    // leaves the bare dot. A prefix in use brings its underscore even when it is empty. Texts that
    // look like numbered placeholders must come through unchanged, so no part may be substituted
    // into another.
    const Case cases[] = {
        {"EveryPart", "QUORVEL", true, true, 2, "Cable001", date, "QUORVEL_Cable001_2004-01-13_23-30.txt"},
        {"NoPrefix", "QUORVEL", false, true, 1, "Cable001", date, "Cable001_2004-01-13_23-30.csv"},
        {"NoDateGiven", "QUORVEL", true, true, 0, "Cable001", std::nullopt, "QUORVEL_Cable001.olts"},
        {"DatesOff", "QUORVEL", true, false, 3, "Cable001", date, "QUORVEL_Cable001.xml"},
        {"EmptyPrefixInUse", "", true, false, 0, "Cable001", std::nullopt, "_Cable001.olts"},
        {"UnknownTypeEndsInADot", "QUORVEL", true, false, 5, "Cable001", std::nullopt, "QUORVEL_Cable001."},
        {"PlaceholdersInThePrefixStay", "%2%X", true, false, 0, "Cable001", std::nullopt, "%2%X_Cable001.olts"},
        {"PlaceholdersInTheNameStay", "P", true, true, 0, "%3%%1%", date, "P_%3%%1%_2004-01-13_23-30.olts"},
        {"ALeadingDotWouldHideTheFile", ".lab", true, false, 0, "Cable001", std::nullopt, "_lab_Cable001.olts"},
        {"ADotPrefixNotInUse", ".lab", false, false, 0, "Cable001", std::nullopt, "Cable001.olts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettings s;
        s.SetPrefix(c.prefix);
        s.SetUsePrefix(c.usePrefix);
        s.SetAppendDate(c.useDate);
        s.SetOutputType(c.type);
        // The date appears when dates are switched on and a date is given; lacking either, its
        // underscore is left out as well.
        EXPECT_EQ(s.OutputFileName(c.cable, c.date), c.expected);
    }
}

TEST(CableNames, AnIdFromOutsideBecomesAFileNamePart) {
    const std::size_t budget = CableNames::BudgetFor("QUORVEL_");
    // The 8 bytes are the prefix with its underscore. The 33 match the longest tail used below: 11
    // for "_1234567890", 17 for "_2004-01-13_23-30" and 5 for ".olts". That leaves 214 bytes for
    // the cable name.
    EXPECT_EQ(budget, 255u - 33u - 8u);
    struct Case {
        const char* name;
        QString id;
        QString expected;
    };
    // Separators and control characters each become one underscore, then a leading dot does too:
    // "../../x" turns into ".._.._x" and then "_._.._x". The names "." and ".." as a whole give a
    // single underscore, whereas "..." keeps its last two dots. An empty id stays empty here.
    const Case cases[] = {
        {"UpTheTree", "../../x", "_._.._x"},
        {"Slash", "a/b", "a_b"},
        {"Backslash", "a\\b", "a_b"},
        {"DotDot", "..", "_"},
        {"Dot", ".", "_"},
        {"Empty", "", ""},
        {"ControlCharacters", QString("\x01" "a\tb") + QChar(0x7F) + QChar(0x85) + QChar(0), "_a_b___"},
        {"Placeholders", "%3%", "%3%"},
        {"ThreeDotsAreANameButNotAHiddenOne", "...", "_.."},
        {"ALeadingDotWouldHideTheFile", ".cfg", "_cfg"},
        {"ADotFurtherOnStays", "a.cfg", "a.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CableNames::SafeCableName(c.id, budget), c.expected);
    }
    // Long names are cut at a character boundary within the budget, the output name within 255.
    for (const QString& unit : {QString("x"), QString(QChar(0xE9)), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
        SCOPED_TRACE(unit.toStdString());
        QString id;
        for (int i = 0; i < 300; ++i) id += unit;
        const QString safe = CableNames::SafeCableName(id, budget);
        EXPECT_LE(static_cast<std::size_t>(safe.toUtf8().size()), budget);
        // A character has at most 4 bytes, so cutting at a boundary wastes at most 3. A shorter
        // result would mean that more was cut than needed.
        EXPECT_GT(static_cast<std::size_t>(safe.toUtf8().size()), budget - 4);
        EXPECT_TRUE(id.startsWith(safe)) << "cut, not changed";
        CSettings s;
        s.SetOutputType(0);
        // The worst case with the eight-byte prefix adds up exactly: 8 + 214 + 11 + 17 + 5 = 255
        // bytes.
        const QString file = s.OutputFileName(safe + "_1234567890", 37999.97916666667);
        EXPECT_LE(file.toUtf8().size(), 255);
    }
}

TEST(CableNames, EveryRowGetsANameOfItsOwn) {
    struct Case {
        const char* name;
        QStringList ids;
        QStringList expected;
    };
    // The number starts from how many earlier names equal the id or begin with it and an
    // underscore, then rises past names already taken. After "A" and "A_x" that count is 2, so the
    // next "A" becomes "A_002". After "A_001" alone it is 1, but "A_001" is taken, so "A" becomes
    // "A_002" as well. An empty id is treated as "Cable000".
    const Case cases[] = {
        {"RepeatedAndEmpty", {"A", "", "A"}, {"A", "Cable000", "A_001"}},
        {"EmptyAfterCable000", {"Cable000", ""}, {"Cable000", "Cable000_001"}},
        {"ThreeAlike", {"A", "A", "A"}, {"A", "A_001", "A_002"}},
        {"AListedCandidateIsSkipped", {"A_001", "A"}, {"A_001", "A_002"}},
        {"ANumberedNameCountsToo", {"A", "A_x", "A"}, {"A", "A_x", "A_002"}},
        {"ANumberedNameOfItsOwn", {"A", "A", "A_001"}, {"A", "A_001", "A_001_001"}},
        {"CaseMatters", {"a", "A"}, {"a", "A"}},
        {"APrefixWithoutUnderscoreIsAnotherName", {"AB", "A"}, {"AB", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names pile up in the object, so each case needs a new one; the order of the calls
        // decides who keeps the plain name.
        CableNames names;
        QStringList got;
        for (const QString& id : c.ids) got << names.MakeUnique(id);
        EXPECT_EQ(got, c.expected);
    }
    CableNames many;
    QString last;
    // The first call gives plain "A" and call 1001 gives number 1000. Three digits are the least
    // width, not a limit, so the number grows to four.
    for (int i = 0; i < 1001; ++i) last = many.MakeUnique("A");
    EXPECT_EQ(last, "A_1000");
    EXPECT_EQ(many.Size(), 1001u);
}

TEST(CRegistry, NavigationAndReading) {
    carttest::ClearStoredSettings();
    CRegistry r;
    EXPECT_EQ(r.eRoot, CRegistry::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(r.sCurrentKey, "Software\\QUORVEL");
    // A null root key still ends at the standard path, so callers can change the root alone.
    r.SetRoot(CRegistry::HKEY_CURRENT_USER, QString());
    EXPECT_EQ(r.sRootKey, "Software\\QUORVEL");
    r.MoveTo("Cartwell");
    EXPECT_EQ(r.sCurrentKey, "Software\\QUORVEL\\Cartwell");
    r.MoveUp();
    EXPECT_EQ(r.sCurrentKey, "Software\\QUORVEL");
    // Set directly, past MoveTo, to reach a key that has no parent part to cut back to.
    r.sCurrentKey = "NoBackslash";
    r.MoveUp();
    EXPECT_EQ(r.sCurrentKey, QString()) << "a key without a backslash leaves nothing";
    EXPECT_TRUE(r.DeleteKey()) << "nothing to delete";

    r.SetRoot(CRegistry::HKEY_CURRENT_USER, CSettings::kRegistryKey);
    // Type 2 stores a DWORD. Reading gives it back as signed text, so the bits 0xFFFFFFFF come out
    // as "-1" and not as 4294967295.
    EXPECT_TRUE(r.SetValueEx(-1, "Flag", 2));
    EXPECT_EQ(r.GetValue(QVariant(), "Flag"), "-1");
    EXPECT_EQ(r.lGetValueType, CRegistry::REG_DWORD);
    EXPECT_TRUE(r.SetValue("text\u00e9", "Text"));
    EXPECT_EQ(r.GetValue(QVariant(), "Text"), QString("text\u00e9"));
    // A missing value with an empty default gives what was read before, and a false status.
    EXPECT_EQ(r.GetValue(QVariant(), "Missing"), QString("text\u00e9"));
    EXPECT_FALSE(r.bLastActionStatus);
    // A default that is used counts as success, so the status turns true again although the value
    // is still missing.
    EXPECT_EQ(r.GetValue("dflt", "Missing"), "dflt");
    EXPECT_TRUE(r.bLastActionStatus);
    // A missing key: the default.
    r.MoveTo("Nowhere");
    EXPECT_EQ(r.GetValue("7", "Flag"), "7");
    // Type 7 writes nothing and keeps the status.
    r.MoveToRoot();
    // Set by hand so that the true result below comes from a status left alone, not from a write
    // that took place.
    r.bLastActionStatus = true;
    EXPECT_TRUE(r.SetValueEx("x", "Odd", 7));
    std::string text;
    // Asks the registry layer directly, because a read through CRegistry could answer with a value
    // it kept from before.
    EXPECT_NE(reg::ReadString(reg::Root::CurrentUser, CSettings::kRegistryKey, "Odd", text), reg::Ok);
    EXPECT_TRUE(r.DeleteValue("Text"));
    EXPECT_EQ(reg::ReadString(reg::Root::CurrentUser, CSettings::kRegistryKey, "Text", text), reg::FileNotFound);
    carttest::ClearStoredSettings();
}

TEST(CRegistry, FailuresRaiseTheirErrorByMode) {
    CRegistry r;
    r.SetRoot(0x12345678u, "Anything");   // no such root: nothing opens or is made
    try {
        r.SetValue("v", "Name");
        FAIL() << "a failed write raises in the default mode";
    } catch (const CartError& e) {
        EXPECT_EQ(e.Number, CRegistry::kRegistryError);
        EXPECT_EQ(e.Source, "CRegistry::SetValue");
        EXPECT_EQ(e.Description, "Can't set registry value for <Name>. Value: v");
    }
    // Each writing method raises under its own name, so the source tells which call failed.
    try {
        r.SetValueEx(5, "Number", 2);
        FAIL();
    } catch (const CartError& e) {
        EXPECT_EQ(e.Source, "CRegistry::SetValueEx");
    }
    EXPECT_EQ(r.GetValue(QVariant(), "Name"), QString()) << "a failed read raises nothing in mode 1";
    // The two modes are opposites: in mode 1 a failed write raises and a failed read gives an
    // empty result, in mode 2 a failed read raises and a failed write returns false.
    r.eErrorThrow = 2;
    try {
        r.GetValue(QVariant(), "Name");
        FAIL();
    } catch (const CartError& e) {
        EXPECT_EQ(e.Source, "CRegistry::GetValue");
        EXPECT_EQ(e.Description, "Can't get registry value for <Name>.");
    }
    EXPECT_FALSE(r.SetValue("v", "Name")) << "mode 2: a failed write only answers false";
}

TEST(CSettings, LoadingGivesTheDefaultsOfWhatIsMissingOrDamaged) {
    // An entry carries either a number or a text. The loop below reads the text unchecked when
    // there is no number, so an entry with neither must not be added.
    struct Stored {
        const char* name;
        std::optional<std::uint32_t> number;
        std::optional<std::string> text;
    };
    // Holds the defaults as member initializers, so a case names just the fields that differ and
    // an empty pair of braces means that all defaults are expected.
    struct Expected {
        std::int32_t comPort = 3, baud = 115200;
        bool date = true, prefix = true;
        QString prefixText = "QUORVEL";
        std::int32_t type = 0, distance = 1003, power = 120000;
    };
    struct Case {
        const char* name;
        std::vector<Stored> stored;
        QStringList ports;
        Expected expected;
    };
    // Flags count as true when they hold -1: 1 gives false and 0xFFFFFFFF gives true. A negative
    // baud rate loses its sign, but 0x80000000 is the smallest 32-bit integer, whose positive size
    // does not fit, so the default 115200 stands. With no port found the result is 0, even though
    // 7 is stored.
    const Case cases[] = {
        {"FirstRun", {}, {"COM3", "COM5"}, {}},
        {"NoPortFoundIsPortZero", {{"ComPort", 7u, {}}}, {}, {.comPort = 0}},
        {"StoredPort", {{"ComPort", 5u, {}}}, {"COM3", "COM5"}, {.comPort = 5}},
        {"OnlyMinusOneIsTrue", {{"UseDateTime", 1u, {}}, {"UsePrefix", 0xFFFFFFFFu, {}}}, {"COM3"}, {.date = false}},
        {"NegativeBaudIsStoredPositive", {{"BaudRate", static_cast<std::uint32_t>(-9600), {}}}, {"COM3"}, {.baud = 9600}},
        {"BaudWhoseSizeOverflows", {{"BaudRate", 0x80000000u, {}}}, {"COM3"}, {}},
        {"NumbersStoredAsTexts", {{"OutputType", {}, "2"}, {"PowerUnit", {}, "140000"}}, {"COM3"},
         {.type = 2, .power = 140000}},
        {"TextsThatAreNoNumbers",
         {{"OutputType", {}, "csv"}, {"DistanceUnit", {}, "km"}, {"ComPort", {}, "COMx"}, {"BaudRate", {}, "fast"},
          {"UseDateTime", {}, "yes"}},
         {"COM3"},
         {}},
        {"StoredTexts", {{"Prefix", {}, "LAB"}, {"OutputType", 3u, {}}, {"DistanceUnit", 90000u, {}}}, {"COM3"},
         {.prefixText = "LAB", .type = 3, .distance = 90000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        carttest::ClearStoredSettings();
        for (const Stored& v : c.stored) {
            if (v.number) carttest::StoreNumber(v.name, *v.number);
            else carttest::StoreText(v.name, *v.text);
        }
        CSettings s;
        s.LoadSettings(carttest::Ports(c.ports));
        EXPECT_EQ(s.ComPort(), c.expected.comPort);
        EXPECT_EQ(s.BaudRate(), c.expected.baud);
        EXPECT_EQ(s.AppendDate(), c.expected.date);
        EXPECT_EQ(s.UsePrefix(), c.expected.prefix);
        EXPECT_EQ(s.Prefix(), c.expected.prefixText);
        EXPECT_EQ(s.OutputType(), c.expected.type);
        EXPECT_EQ(s.DistanceUnit, c.expected.distance);
        EXPECT_EQ(s.PowerUnit, c.expected.power);
    }
    carttest::ClearStoredSettings();
}

TEST(CSettings, SavedValuesComeBack) {
    carttest::ClearStoredSettings();
    CSettings s;
    s.SetSourcePath("/src");
    s.SetDestPath("/dest");
    s.SetComPort(12);
    s.SetBaudRate(-57600);
    EXPECT_EQ(s.BaudRate(), 57600);
    // The smallest integer cannot be negated in 32 bits. The setter falls back to 115200 and does
    // not keep the 57600 set just before.
    s.SetBaudRate(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(s.BaudRate(), 115200);
    // Differs from the default of 115200, so loading it back shows that it was really stored.
    s.SetBaudRate(9600);
    s.SetAppendDate(false);
    s.SetUsePrefix(true);
    s.SetPrefix("LAB");
    s.SetOutputType(1);
    s.DistanceUnit = 81003;
    s.PowerUnit = 140000;
    s.SaveSettings();
    // Starts at neither of the two values expected below, so a read that left it untouched would
    // be noticed.
    std::uint32_t flag = 1;
    reg::Key key;
    ASSERT_EQ(reg::Key::Open(reg::Root::CurrentUser, CSettings::kRegistryKey, key), reg::Ok);
    ASSERT_EQ(key.GetDword("UseDateTime", flag), reg::Ok);
    EXPECT_EQ(flag, 0u);
    ASSERT_EQ(key.GetDword("UsePrefix", flag), reg::Ok);
    // True is stored with all bits set, which is the -1 that loading accepts as true; a stored 1
    // would come back as false.
    EXPECT_EQ(flag, 0xFFFFFFFFu);
    CSettings back;
    // Port 12 is stored while the list holds COM1 alone: a stored port is kept even when it is not
    // among those found.
    back.LoadSettings(carttest::Ports({"COM1"}));
    EXPECT_EQ(back.SourcePath(), "/src");
    EXPECT_EQ(back.DestPath(), "/dest");
    EXPECT_EQ(back.ComPort(), 12);
    EXPECT_EQ(back.BaudRate(), 9600);
    EXPECT_FALSE(back.AppendDate());
    EXPECT_TRUE(back.UsePrefix());
    EXPECT_EQ(back.Prefix(), "LAB");
    EXPECT_EQ(back.OutputType(), 1);
    EXPECT_EQ(back.DistanceUnit, 81003);
    EXPECT_EQ(back.PowerUnit, 140000);
    carttest::ClearStoredSettings();
}

// No port (0: a session without any serial port) is never stored over the user's port; the port
// the user picks next is.
TEST(CSettings, NoPortIsNeverStoredOverTheUsersPort) {
    carttest::ClearStoredSettings();
    carttest::StoreNumber("ComPort", 7);
    CSettings s;
    // The empty list makes the port 0 in this session, although 7 is stored.
    s.LoadSettings(CComPorts());
    EXPECT_EQ(s.ComPort(), 0);
    s.SaveSettings();
    CSettings back;
    back.LoadSettings(carttest::Ports({"COM1"}));
    // The save above ran with port 0, so 7 here shows that it left the stored value in place.
    EXPECT_EQ(back.ComPort(), 7);
    s.SetComPort(3);
    s.SaveSettings();
    // Loads into an object that already holds 7, so 3 shows both that the save wrote the new port
    // and that loading replaces the old one.
    back.LoadSettings(carttest::Ports({"COM1"}));
    EXPECT_EQ(back.ComPort(), 3);
    carttest::ClearStoredSettings();
}
