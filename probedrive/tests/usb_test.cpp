// The test module on USB, on a fake USB device and fake links: the vendor requests that prepare
// the device, the reset of the module with its pauses, the unlock of the command level, the
// serial number by version, and the access codes as settings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AccessCodes.h"
#include "driver_support.h"
#include "registry/registry.h"
#include "temp_dir.h"
#include "testsupport/planted.h"
#include "time_limit.h"
#include "usb/fake_usb.h"

using namespace pdtest;

namespace {

// Installs a fake USB device for one test; afterwards no device again.
class ScopedUsbDevice {
public:
    ScopedUsbDevice() : device(std::make_shared<usb::FakeUsbDevice>()) { usb::FakeUsbDevice::Install(device); }
    ~ScopedUsbDevice() {
        auto none = std::make_shared<usb::FakeUsbDevice>();
        none->SetOpenResult(usb::NotFound);
        usb::FakeUsbDevice::Install(none);
    }
    std::shared_ptr<usb::FakeUsbDevice> device;
};

// The module's answers to the status words of an armed connection are not needed here.
std::vector<std::string> From(const std::vector<std::string>& all, const std::string& first, const std::string& last) {
    auto b = std::find(all.begin(), all.end(), first);
    auto e = std::find(b, all.end(), last);
    return e == all.end() ? std::vector<std::string>{} : std::vector<std::string>(b, e + 1);
}

TEST(UsbConnection, PreparesTheDeviceWithItsVendorRequests) {
    const struct {
        const char* name;
        int readResult;
        Bytes readBytes;
        std::uint8_t lastByte;
    } cases[] = {
        {"TheMagicWordAnswersOne", 0, {0x35, 0x13, 0x00, 0x07}, 0x01},
        {"AnotherWordAnswersFF", 0, {0x13, 0x35}, 0xFF},
        {"OneByteIsNoMagicWord", 0, {0x35}, 0xFF},
        {"AFailedReadAnswersFF", usb::Pipe, {0x35, 0x13}, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mta mta;
        ScopedUsbDevice usb;
        // The driver's worker asks: the answer keeps its own copy of the case's bytes.
        usb.device->OnControl([bytes = c.readBytes, result = c.readResult](const usb::FakeUsbDevice::Transfer&,
                                                                           std::vector<std::uint8_t>& in) {
            in = bytes;
            return result;
        });
        Driver driver(std::make_shared<FakeModule>());
        ASSERT_EQ(driver.InitializeAndWait(u"QUORVEL:1,2,3,4"), 2);
        const auto transfers = usb.device->Transfers();
        ASSERT_EQ(transfers.size(), 3u);
        EXPECT_EQ(transfers[0].requestType, 0xC0);
        EXPECT_EQ(transfers[0].request, 0x0F);
        EXPECT_EQ(transfers[0].value, 0);
        EXPECT_EQ(transfers[0].length, 128);
        for (int i : {1, 2}) {
            EXPECT_EQ(transfers[i].requestType, 0x40);
            EXPECT_EQ(transfers[i].request, 0x0F);
            EXPECT_EQ(transfers[i].value, 0);
        }
        EXPECT_EQ(transfers[1].data, (std::vector<std::uint8_t>{0x0F, 0x98}));
        EXPECT_EQ(transfers[2].data, (std::vector<std::uint8_t>{0x0E, c.lastByte}));
        const auto actions = driver.module->Actions();
        ASSERT_GE(actions.size(), 2u);
        EXPECT_EQ(actions[0], "pause 5") << "the device is prepared before the link opens";
        EXPECT_EQ(actions[1], "open usb 04030201");
    }
}

// The USB device is opened at the first vendor request: the simulator and the handheld on a
// serial port never touch USB; the module on USB opens it once and closes it with the instrument.
// The worker that initialised may hold the instrument a moment after the client lets it go (it
// is still returning from raising InitCompleted), so the close is awaited, not assumed at once.
TEST(UsbConnection, OnlyTheModuleOnUsbOpensTheUsbDevice) {
    const struct {
        const char* text;
        int opens;
    } cases[] = {{"SIMULATOR", 0}, {"RS232:COM2,115200", 0}, {"QUORVEL:1,2,3,4", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Mta mta;
        ScopedUsbDevice usb;
        {
            Driver driver(std::make_shared<FakeModule>());
            ASSERT_EQ(driver.InitializeAndWait(com::Utf8ToUtf16(c.text)), 2);
            EXPECT_EQ(usb.device->OpenCount(), c.opens);
            EXPECT_EQ(usb.device->Transfers().empty(), c.opens == 0);
        }
        EXPECT_TRUE(WaitUntil([&] { return usb.device->OpenHandles() == 0; }))
            << usb.device->OpenHandles() << " handles stay open";
    }
}

TEST(UsbConnection, ResetsTheModuleWithItsRegistersAndPausesThenUnlocksAndIdentifies) {
    Mta mta;
    Driver driver(std::make_shared<FakeModule>());
    EventRecorder events;
    events.Advise(driver.probedrive.Get());
    ASSERT_EQ(driver.InitializeAndWait(u"QUORVEL:0,0,1,0"), 2);
    const std::vector<std::string> reset = {
        "enable 0",        "pause 1000",      "enable 1",  "pause 5000",      "register 40=03", "register 30=80",
        "pause 100",       "register 30=81",  "pause 100", "register 30=83",  "pause 100",      "register 30=87",
        "pause 100",       "register 30=8f",  "pause 100", "pause 10000"};
    EXPECT_EQ(From(driver.module->Actions(), "enable 0", "pause 10000"), reset);
    std::uint64_t resetPauses = 0;
    for (auto ms : driver.pauses->Pauses()) resetPauses += ms >= 100 ? ms : 0;
    EXPECT_GE(resetPauses, 16500u) << "on the virtual clock";
    EXPECT_EQ(driver.module->Actions()[1], "open usb 00010000");

    // After the reset: the version, the calibration level's access code, the serial number.
    const auto sent = driver.module->Sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Bytes{0x3A}));
    EXPECT_EQ(sent[1], (Bytes{0x23, 0x02, '2', 'R', 'T', '8', 0x00}));
    EXPECT_EQ(sent[2], (Bytes{0xDD}));
    com::Bstr name, version;
    driver.As<IModuleIdentity>()->GetName(&name);
    driver.As<IModuleIdentity>()->GetVersionText(&version);
    EXPECT_EQ(name.ToUtf8(), "SN-NEW-0001");
    EXPECT_EQ(version.ToUtf8(), "HLTv0.3.0.0 2010");
    ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
    EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, S_OK);
}

TEST(UsbConnection, WaitingForARestartSkipsTheUnlockAndTheIdentification) {
    Mta mta;
    Driver driver(std::make_shared<FakeModule>());
    driver.As<IProbedriveRS>()->WaitForReboot();
    ASSERT_EQ(driver.InitializeAndWait(u"QUORVEL:0,0,1,0"), 2);
    EXPECT_EQ(driver.module->Sent(), (std::vector<Bytes>{{0x3A}}));
    com::Bstr name;
    LONG number = 0;
    driver.As<IModuleIdentity>()->GetName(&name);
    driver.As<IModuleIdentity>()->GetNumber(&number);
    EXPECT_EQ(name.ToUtf8(), "---");
    EXPECT_EQ(number, -1);
}

TEST(UsbConnection, TheSerialNumberCommandFollowsTheModuleVersion) {
    const struct {
        const char* version;
        Bytes command;
        const char* serial;
    } cases[] = {
        {"HLTv0.2.18.0", {0xFF, 0xD1}, "SN-OLD-0001"},
        {"HLTv0.3.0.0", {0xDD}, "SN-NEW-0001"},
        {"HLTv0.1.19.0", {0xDD}, "SN-NEW-0001"},   // part 2 alone exceeds 18
        {"HLTv", {0xFF, 0xD1}, "SN-OLD-0001"},     // a malformed version reads as 0.0.0.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Mta mta;
        auto module = std::make_shared<FakeModule>();
        module->version = c.version;
        Driver driver(module);
        ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM2,115200"), 2);
        EXPECT_EQ(module->SentWithCode(c.command).size(), 1u);
        module->ClearSent();
        com::Bstr serial;
        ASSERT_EQ(driver.As<IConfigurationEngineering>()->get_DeviceSerialNumber(&serial), S_OK);
        EXPECT_EQ(serial.ToUtf8(), c.serial);
        EXPECT_EQ(module->Sent(), (std::vector<Bytes>{c.command}));
    }
}

TEST(AccessLevels, EachLevelSendsItsCodeAndAnyOtherLevelSendsNothing) {
    Mta mta;
    auto module = std::make_shared<FakeModule>();
    Driver driver(module);
    ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM2,115200"), 2);
    module->ClearSent();
    auto engineering = driver.As<IEngineering>();
    EXPECT_EQ(engineering->put_CommandSecurityLevel(ApplicationSecurityLevel), S_OK);
    EXPECT_EQ(engineering->put_CommandSecurityLevel(DebuggingSecurityLevel), S_OK);
    EXPECT_EQ(engineering->put_CommandSecurityLevel(static_cast<ESecutityLevel>(3)), S_OK);
    EXPECT_EQ(engineering->put_CommandSecurityLevel(static_cast<ESecutityLevel>(-1)), S_OK);
    EXPECT_EQ(module->Sent(), (std::vector<Bytes>{{0x23, 0x00, '7', 'K', 'W', 'Z', 0x00},
                                                  {0x23, 0x01, '9', 'M', 'X', '3', 0x00}}));
}

// A registry of this test alone, for the access codes.
class PrivateRegistry {
public:
    PrivateRegistry() {
        char dir[] = "/tmp/probedrive-registry-XXXXXX";
        m_dir = ::mkdtemp(dir);
        const char* previous = std::getenv("OLTS_REGISTRY_DIR");
        m_previous = previous ? previous : "";
        ::setenv("OLTS_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    ~PrivateRegistry() {
        ::setenv("OLTS_REGISTRY_DIR", m_previous.c_str(), 1);
        std::filesystem::remove_all(m_dir);
    }
    const std::string& Folder() const { return m_dir; }

private:
    std::string m_dir, m_previous;
};

TEST(AccessLevels, AMissingOrMalformedCodeFailsTheUnlockAndSendsNothing) {
    Mta mta;
    PrivateRegistry registry;
    ASSERT_EQ(reg::WriteString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode0", "7KW"), reg::Ok);
    ASSERT_EQ(reg::WriteString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode1", "9M\x01" "3"), reg::Ok);
    auto module = std::make_shared<FakeModule>();
    Driver driver(module);
    EventRecorder events;
    events.Advise(driver.probedrive.Get());
    // The connection's own unlock fails: no code of level 2 at all.
    ASSERT_EQ(driver.InitializeAndWait(u"RS232:COM2,115200"), 5);
    ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
    EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, probedrive::E_MODULE_ERROR);
    EXPECT_TRUE(module->SentWithCode({0x23}).empty());
    for (ESecutityLevel level : {ApplicationSecurityLevel, DebuggingSecurityLevel, CalibrationSecurityLevel}) {
        EXPECT_EQ(driver.As<IEngineering>()->put_CommandSecurityLevel(level), probedrive::E_MODULE_ERROR);
        const std::string description = com::Utf16ToUtf8(TakeErrorInfo().description);
        EXPECT_NE(description.find("access code of command level " + std::to_string(level)), std::string::npos)
            << description;
        EXPECT_EQ(description.find("7KW"), std::string::npos) << "a code never appears in an error text";
    }
    EXPECT_TRUE(module->SentWithCode({0x23}).empty());
}

// A code goes to the module and nowhere else: not into an error text nor into the process's
// output, whether the module takes the unlock or its line fails it.
TEST(AccessLevels, ACodeNeverShowsInAnErrorTextOrTheOutput) {
    Mta mta;
    PrivateRegistry registry;
    const std::vector<std::string> codes = {"Qz7!", "Wq8#", "Ep9$"};
    for (std::size_t level = 0; level < codes.size(); ++level)
        ASSERT_EQ(reg::WriteString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey,
                                   "AccessCode" + std::to_string(level), codes[level]),
                  reg::Ok);
    auto module = std::make_shared<FakeModule>();
    module->On({0x23, 0x01}, [](const Bytes&) { return Reply{{}, LINK_E_HANGUP}; });
    Driver driver(module);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const LONG state = driver.InitializeAndWait(u"RS232:COM2,115200");
    auto engineering = driver.As<IEngineering>();
    const HRESULT taken = engineering->put_CommandSecurityLevel(ApplicationSecurityLevel);
    const HRESULT refused = engineering->put_CommandSecurityLevel(DebuggingSecurityLevel);
    const ErrorSeen error = TakeErrorInfo();
    const std::string output = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(state, 2);
    EXPECT_EQ(taken, S_OK);
    EXPECT_EQ(refused, LINK_E_HANGUP);
    ASSERT_TRUE(error.present);
    // Each code did reach the module, as its command's text.
    const auto unlocks = module->SentWithCode({0x23});
    ASSERT_EQ(unlocks.size(), 3u);
    for (const Bytes& unlock : unlocks)
        EXPECT_EQ(std::string(unlock.begin() + 2, unlock.end() - 1), codes.at(unlock.at(1)));
    const std::string text = com::Utf16ToUtf8(error.source) + "\n" + com::Utf16ToUtf8(error.description);
    for (const std::string& code : codes) {
        EXPECT_EQ(text.find(code), std::string::npos) << text;
        EXPECT_EQ(output.find(code), std::string::npos) << output;
    }
}

TEST(AccessLevels, RegistrationFillsTheCodesTheRegistryLacksFromTheDataFile) {
    PrivateRegistry registry;
    ASSERT_EQ(reg::WriteString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode1", "ABCD"), reg::Ok);
    {
        std::ofstream file(registry.Folder() + "/" + probedrive::kAccessCodeFileName);
        file << "# codes\nAccessCode0=7KWZ\r\nAccessCode1=9MX3\nAccessCode2=2RT\nAccessCode7=XXXX\nnothing\n";
    }
    ASSERT_TRUE(probedrive::InstallAccessCodes(registry.Folder()));
    std::string code;
    EXPECT_EQ(reg::ReadString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode0", code), reg::Ok);
    EXPECT_EQ(code, "7KWZ");
    EXPECT_EQ(reg::ReadString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode1", code), reg::Ok);
    EXPECT_EQ(code, "ABCD") << "a setting already made stays";
    EXPECT_NE(reg::ReadString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, "AccessCode2", code), reg::Ok)
        << "a malformed code is not installed";
    EXPECT_TRUE(probedrive::InstallAccessCodes(registry.Folder() + "/missing")) << "no data file is no error";
}

// An access-code file reached through what another user plants in a shared folder (as /tmp)
// installs nothing: their link to root's private file of codes is not followed, their own file
// holds no code, a device, FIFO, socket or folder is refused at once without being opened, their
// sparse file of 1 TiB by the bound. Such a file counts as none: registration goes on.
TEST(AccessLevels, AnAccessCodeFileReachedThroughAnotherUsersThingsInstallsNothing) {
    if (::geteuid() != 0) return;   // only root can plant another user's things
    PrivateRegistry registry;
    systest::TempDir dir;
    testsupport::PlantedFolder planted(dir.Path(), "", "AccessCode0=7KWZ\nAccessCode1=9MX3\nAccessCode2=2RT5\n");
    const std::string before = planted.Fingerprint();
    WithinTimeLimit([&] {
        int n = 0;
        for (const auto& p : planted.Things()) {
            SCOPED_TRACE(p.what);
            // The file beside the server is a link of root's to the planted thing.
            const std::string beside = dir / ("server" + std::to_string(n++));
            ASSERT_EQ(::mkdir(beside.c_str(), 0755), 0);
            ASSERT_EQ(::symlink(p.path.c_str(), (beside + "/" + probedrive::kAccessCodeFileName).c_str()), 0);
            EXPECT_TRUE(probedrive::InstallAccessCodes(beside));
            for (const char* name : {"AccessCode0", "AccessCode1", "AccessCode2"}) {
                std::string code;
                EXPECT_NE(reg::ReadString(reg::Root::LocalMachine, probedrive::kDriverSettingsKey, name, code), reg::Ok)
                    << name << " " << code;
            }
        }
    });
    EXPECT_EQ(planted.Fingerprint(), before);
}

}  // namespace
