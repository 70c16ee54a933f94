// The mapping of "COM<n>" to a device: the per-user registry value first, then the fixed table.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "registry/serialports.h"

namespace fs = std::filesystem;

namespace {

// Checks how a port number resolves to a device path, with each test running against its own
// registry store. SetUp points OLTS_REGISTRY_DIR into a fresh temporary folder before a test
// touches the registry, and TearDown puts the variable back and deletes the folder. Tests add
// per-user values through Map and then compare both the status and the path that SerialPortDevice
// hands back.
class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and tmpl holds the
        // real folder name only after the call.
        std::string tmpl = (fs::temp_directory_path() / "olts-ports-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_base = tmpl;
        if (const char* old = std::getenv("OLTS_REGISTRY_DIR")) m_oldEnv = old;
        ::setenv("OLTS_REGISTRY_DIR", (m_base + "/registry").c_str(), 1);
    }
    void TearDown() override {
        if (m_oldEnv.empty())
            ::unsetenv("OLTS_REGISTRY_DIR");
        else
            ::setenv("OLTS_REGISTRY_DIR", m_oldEnv.c_str(), 1);
        // The error_code overload does not throw, so a failed cleanup does not fail the test.
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }
    void Map(unsigned n, const std::string& target) {
        ASSERT_EQ(reg::WriteString(reg::Root::CurrentUser, reg::kSerialPortsKey, "COM" + std::to_string(n), target),
                  reg::Ok);
    }
    std::string m_base, m_oldEnv;
};

// The cases sit on the edges of each range: 1-8 map to ttyUSB(n-1), 9-16 to ttyACM(n-9) and 17-48
// to ttyS(n-17), so 16 gives ttyACM7. From 49 on there is no entry.
TEST_F(SerialPorts, FixedTableWithoutARegistryValue) {
    const struct {
        unsigned n;
        const char* device;
    } cases[] = {
        {1, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB7"},  {9, "/dev/ttyACM0"}, {16, "/dev/ttyACM7"},
        {17, "/dev/ttyS0"},  {48, "/dev/ttyS31"},  {49, ""},            {255, ""},
    };
    for (const auto& c : cases) {
        // The stale text proves that the call overwrites the path, even with an empty one for
        // ports 49 and 255.
        std::string path = "stale";
        const reg::Status s = reg::SerialPortDevice(c.n, path);
        EXPECT_EQ(path, c.device) << c.n;
        // Whether the device exists depends on the machine.
        EXPECT_TRUE(s == reg::Ok || s == reg::FileNotFound) << c.n;
        if (!*c.device) {
            EXPECT_EQ(s, reg::FileNotFound) << c.n;
        }
    }
    std::string path;
    EXPECT_EQ(reg::SerialPortDevice(0, path), reg::InvalidParameter);
    EXPECT_EQ(reg::SerialPortDevice(256, path), reg::InvalidParameter);
    EXPECT_TRUE(path.empty());
}

TEST_F(SerialPorts, RegistryValueNamesTheDeviceAndMustBeAnAbsoluteCharacterDevice) {
    int master = -1, slave = -1;
    char name[256];
    // The slave side is a character device that exists on any machine with pseudo-terminals; both
    // ends stay open until the lookups are done.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string file = m_base + "/plain";
    std::ofstream(file) << "x";

    Map(1, name);               // overrides the table's /dev/ttyUSB0
    Map(60, "/dev/null");       // a port beyond the table; a character device
    Map(61, "dev/pts/0");       // relative
    Map(62, file);              // not a device
    Map(63, m_base + "/gone");  // missing
    // Port 64 has no table entry, so a missing value would give FileNotFound; InvalidData shows
    // that an empty string counts as a value.
    Map(64, "");
    reg::Key key;
    ASSERT_EQ(reg::Key::Create(reg::Root::CurrentUser, reg::kSerialPortsKey, key), reg::Ok);
    // A value of the wrong type, a number instead of a string, is also reported as InvalidData.
    ASSERT_EQ(key.SetDword("COM65", 3), reg::Ok);

    const struct {
        unsigned n;
        reg::Status status;
        std::string device;
    } cases[] = {
        {1, reg::Ok, name},
        {60, reg::Ok, "/dev/null"},
        {61, reg::InvalidData, ""},
        {62, reg::InvalidData, file},
        {63, reg::FileNotFound, m_base + "/gone"},
        {64, reg::InvalidData, ""},
        {65, reg::InvalidData, ""},
    };
    for (const auto& c : cases) {
        std::string path;
        EXPECT_EQ(reg::SerialPortDevice(c.n, path), c.status) << c.n;
        // An absolute target is handed back even when the status is a failure (62 and 63), while a
        // relative one leaves the path empty (61).
        EXPECT_EQ(path, c.device) << c.n;
    }
    ::close(slave);
    ::close(master);
}

}  // namespace
