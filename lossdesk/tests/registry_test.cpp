// Registry and INI reads, and the instrument model.

#include "CAppModel.h"
#include "ModRegistry.h"
#include "registry/registry.h"
#include "shell_fixtures.h"
#include "tallyworks/tallyworks.h"

namespace {

class RegistryRead : public ::testing::Test {
protected:
    void SetUp() override {
        reg::Key key;
        ASSERT_EQ(reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE\\QUORVEL\\Test", key), reg::Ok);
        key.SetString("Text", "hello\0there");
        key.SetString("Empty", "");
        key.SetDword("Number", 0xFFFFFFFE);
        key.SetBinary("Two", {1, 0});
        key.SetBinary("Five", {1, 2, 3, 4, 5});
        key.SetBinary("Zero", {0, 0});
    }
    shelltest::TempRegistry m_registry;
};

TEST_F(RegistryRead, ByTypeCode) {
    const QString key = "SOFTWARE\\QUORVEL\\Test";
    const struct {
        const char* name;
        QString root, value, type;
        long status;
        QVariant result;
    } cases[] = {
        {"a text", "HKLM", "Text", "S", 0, QString("hello")},
        {"the root in lower case", "hklm", "Text", "s", 0, QString("hello")},
        {"an empty text", "HKLM", "Empty", "S", 0, QString("")},
        {"a missing text: not found, the default stays", "HKLM", "Absent", "S", 2, QString("default")},
        {"a number", "HKLM", "Number", "D", 0, qint32(-2)},
        {"a Boolean of two bytes", "HKLM", "Two", "B", 0, true},
        {"a zero Boolean", "HKLM", "Zero", "b", 0, false},
        {"a number longer than four bytes", "HKLM", "Five", "D", 234, QString("default")},
        {"a number read as a Boolean is too long", "HKLM", "Number", "B", 234, QString("default")},
        {"another type reads nothing", "HKLM", "Text", "X", 0, QString("default")},
        {"a root the platform does not keep", "HKCC", "Text", "S", 2, QString("default")},
        {"neither a root nor a file", "HKXY", "Text", "S", 99, QString("default")},
    };
    for (const auto& c : cases) {
        QVariant result;
        EXPECT_EQ(ModRegistry::ReadSetting(c.root, key, c.value, c.type, QString("default"), result), c.status) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    QVariant result;
    EXPECT_EQ(ModRegistry::ReadSetting("HKLM", "SOFTWARE\\QUORVEL\\Nothing", "Text", "S", QString("d"), result), 2);
    EXPECT_EQ(ModRegistry::CutAtNull(QString("ab") + QChar(0) + "cd"), "ab");
}

TEST(IniRead, TextsAndNumbers) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("olts.ini");
    shelltest::WriteFile(ini, "; comment\n[Shell]\nCity = \" Montreal \"\nCount=42abc\nNeg=-7\n"
                              "Long=" + QByteArray(300, 'x') + "\n[other]\ncity=no\n");
    const struct {
        const char* name;
        QString section, key, type;
        long status;
        QVariant result;
    } cases[] = {
        {"a text, its quotes removed", "shell", "city", "S", 10, QString(" Montreal ")},
        {"a missing key gives the default", "Shell", "Province", "S", 7, QString("default")},
        {"a number: the status, the result stays", "Shell", "Count", "D", 42, QString("default")},
        {"a negative number", "Shell", "Neg", "B", -7, QString("default")},
        {"a missing number is 0", "Shell", "Nothing", "D", 0, QString("default")},
        {"a long text is cut to the buffer", "Shell", "Long", "S", 254, QString(254, 'x')},
    };
    for (const auto& c : cases) {
        QVariant result;
        EXPECT_EQ(ModRegistry::ReadSetting(ini, c.section, c.key, c.type, QString("default"), result), c.status) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_EQ(ModRegistry::GetRootKey(ini), ModRegistry::RootIniFile);
    EXPECT_EQ(ModRegistry::GetRootKey(dir.path()), ModRegistry::RootNone);   // a folder is no file
}

TEST(AppModel, OneDisplayDigitObjectUntilItIsRenewed) {
    CAppModel model;
    EXPECT_FALSE(model.HasAutoDigit());   // nothing is made before it is asked for
    EXPECT_EQ(model.State(), 0);
    IAutoDigit* first = model.GetIAutoDigit();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model.GetIAutoDigit(), first);
    model.InitAutoDigit();
    EXPECT_FALSE(model.HasAutoDigit());
    EXPECT_NE(model.GetIAutoDigit(), nullptr);
    model.Initialize("anything", 1);
    EXPECT_EQ(model.State(), 0);
}

}  // namespace
