// The battery object over power-supply folders made for the test.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "battery/battery.h"

namespace fs = std::filesystem;

namespace {

// Builds a folder shaped like the kernel's: one subfolder per supply, one file per attribute.
class PowerSupplies : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "olts-power-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Supply(const std::string& name, std::initializer_list<std::pair<const char*, std::string>> attributes) {
        fs::create_directories(m_dir / name);
        // The line end imitates the kernel's files and is trimmed on reading. A later call
        // replaces the attributes it names and leaves the supply's others.
        for (const auto& [attribute, value] : attributes) std::ofstream(m_dir / name / attribute) << value << "\n";
    }
    QString Folder() const { return QString::fromStdString(m_dir.string()); }
    fs::path m_dir;
};

// An absent folder lists no supplies, and a battery with "present" 0 is skipped, so both cases
// count none; a mains supply alone does not make an object.
TEST_F(PowerSupplies, NoBatteryNoObject) {
    EXPECT_EQ(battery::Battery::Create(Folder() + "/absent", 0), nullptr);
    Supply("AC", {{"type", "Mains"}, {"online", "1"}});
    Supply("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "50"}});
    EXPECT_EQ(battery::Battery::Create(Folder(), 0), nullptr);
}

TEST_F(PowerSupplies, ReadsCapacityAndMains) {
    Supply("AC", {{"type", "Mains"}, {"online", "0"}});
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "81"}, {"status", "Discharging"}});
    Supply("BAT1", {{"type", "Battery"}, {"capacity", "40"}});
    Supply("BAT2", {{"type", "Battery"}, {"capacity", "not a number"}});   // counted, no capacity
    // 400 digits exceed the bound of 256 bytes, so the text counts as empty: a fourth battery
    // without a charge.
    Supply("hidpp_battery_0", {{"type", "Battery"}, {"capacity", std::string(400, '9')}});
    const auto b = battery::Battery::Create(Folder(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Batteries(), 4);
    EXPECT_EQ(b->CurrentCapacity(), 61);   // (81 + 40) / 2, rounded
    // The mains supply is offline, which settles the answer; BAT0's status matters only where
    // there is no mains supply.
    EXPECT_FALSE(b->ACLineStatus());
}

TEST_F(PowerSupplies, WithoutAMainsSupplyChargingMeansMains) {
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Charging"}});
    EXPECT_TRUE(battery::Battery::Create(Folder(), 0)->ACLineStatus());
    // Rewrites the status in the same folder; the next Create reads it afresh.
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}});
    EXPECT_FALSE(battery::Battery::Create(Folder(), 0)->ACLineStatus());
}

TEST_F(PowerSupplies, RaisesOnlyTheChanges) {
    Supply("AC", {{"type", "Mains"}, {"online", "1"}});
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "50"}});
    const auto b = battery::Battery::Create(Folder(), 0);
    QSignalSpy line(b.get(), &battery::Battery::ACLineStatusChange);
    QSignalSpy capacity(b.get(), &battery::Battery::CurrentCapacityChange);
    // Nothing has changed since Create took its values, so neither signal may come.
    b->Poll();
    EXPECT_EQ(line.count(), 0);
    EXPECT_EQ(capacity.count(), 0);
    Supply("AC", {{"type", "Mains"}, {"online", "0"}});
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "49"}});
    b->Poll();
    ASSERT_EQ(line.count(), 1);
    EXPECT_FALSE(line.at(0).at(0).toBool());
    ASSERT_EQ(capacity.count(), 1);
    EXPECT_EQ(capacity.at(0).at(0).toInt(), 49);
}

// The timer fires only while wait runs this thread's event loop, so no poll can fall between the
// creation and the rewriting of the file. The 5000 ms are an upper limit; a poll is due every 10.
TEST_F(PowerSupplies, PollsOnItsOwnThreadsTimer) {
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "50"}});
    const auto b = battery::Battery::Create(Folder(), 10);
    QSignalSpy capacity(b.get(), &battery::Battery::CurrentCapacityChange);
    Supply("BAT0", {{"type", "Battery"}, {"capacity", "20"}});
    EXPECT_TRUE(capacity.wait(5000));
    EXPECT_EQ(b->CurrentCapacity(), 20);
}

}  // namespace
