// The firmware upload of the driver against the handheld peer, through the real serial link: a
// valid file crosses the line byte for byte and the module's new version is read; a damaged,
// missing or unreadable file is refused with its code and nothing reaches the handheld; a second
// request while one runs is refused; a release during an upload ends it without hanging and
// raises nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

#include "firmware_fixtures.h"
#include "peer_support.h"
#include "system/codepage.h"
#include "time_limit.h"

using namespace pdtest;
using fwtest::Folder;
using probedrive::E_FIRMWARE_CHECKSUM;
using probedrive::E_FIRMWARE_MALFORMED;
using probedrive::E_FIRMWARE_UNKNOWN_KEY;
using probedrive::E_FIRMWARE_UPLOAD_BUSY;
using peer::PeerProcess;

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PeerRegistryEnvironment);

constexpr const char* kNewVersion = "HLTv0.4.0.0 2011";

// A handheld that keeps what it receives in `saved` and runs `kNewVersion` after an upload.
std::string UploadScenario(int baud, const std::string& saved, bool paced = false) {
    return Scenario(baud, ConnectionRules("HLTv0.3.0.0 2010"),
                    std::string(paced ? "\"pace_received\": true, " : "") + "\"upload\": {\"save\": \"" + saved +
                        "\", \"version\": \"" + kNewVersion + "\"}");
}

// The driver connected to the handheld, its events recorded.
struct Connected {
    Connected(Handheld& handheld, int baud) {
        driver.Context().Services() = {};   // the real links, real pauses
        events.Advise(driver.probedrive.Get());
        EXPECT_EQ(driver.probedrive->Initialize(com::Bstr(handheld.InitText(baud, ",Sync"))), S_OK);
        EXPECT_EQ(driver.WaitForState(), 2);
    }
    HRESULT Upload(const std::string& path) {
        return driver.As<IProbedriveRS>()->UploadEmbedded(com::Bstr(com::Utf8ToUtf16(path)));
    }
    // The result of the n-th UploadHexCompleted (1 the first); E_PENDING when it did not come.
    HRESULT Outcome(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (!events.WaitFor(DISPID_UploadHexCompleted, n, limit)) return E_PENDING;
        return events.EventsOf(DISPID_UploadHexCompleted)[n - 1].args[0].lVal;
    }
    std::string Version() {
        com::Bstr version;
        driver.As<IModuleIdentity>()->GetVersionText(&version);
        return version.ToUtf8();
    }

    Driver driver;
    EventRecorder events;
};

std::size_t UploadFramesSeen(Handheld& handheld) {
    return handheld.Received(0x09).size() + handheld.Received(0x0B).size();
}

TEST(FirmwareUpload, AValidFileReachesTheHandheldByteForByteAndTheVersionIsRefreshed) {
    WithinTimeLimit([] {
        Mta mta;
        Folder folder;
        const std::string hex = folder.Objcopy(fwtest::RandomBytes(3000, 5), "image.hex");
        const std::string file = folder.Firmware(hex, "image.fw", {"V=HLTv0.4.0.0", "O=1F", "sum"});
        Handheld handheld(UploadScenario(115200, folder / "received"), 220);
        Connected c(handheld, 115200);
        EXPECT_EQ(c.Version(), "HLTv0.3.0.0 2010");

        // "\" separates folders as "/" does.
        std::string windowsStyle = file;
        std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
        ASSERT_EQ(c.Upload(windowsStyle), S_OK);
        EXPECT_EQ(c.Outcome(1), S_OK);
        EXPECT_NE(c.events.EventsOf(DISPID_UploadHexCompleted)[0].thread, std::this_thread::get_id());
        EXPECT_EQ(fwtest::ReadAll(folder / "received"), fwtest::ReadAll(file));
        EXPECT_EQ(c.Version(), kNewVersion);
        EXPECT_EQ(c.driver.State().GetFirmwarePath(), file);
        EXPECT_TRUE(handheld.Received(0x0B).empty());

        // A name beyond ASCII reaches the file system as UTF-8, whatever the ANSI code page
        // (Windows-1252 would make "é" the one byte E9, a name no file has).
        const std::string accented = folder.Firmware(folder.Objcopy(fwtest::RandomBytes(200, 6), "second.hex"),
                                                     "micrologiciel-\xc3\xa9t\xc3\xa9.fw", {"V=HLTv0.4.0.0", "sum"});
        ASSERT_TRUE(sys::SetAnsiCodePage("CP1252"));
        const HRESULT requested = c.Upload(accented);
        sys::SetAnsiCodePage("");
        ASSERT_EQ(requested, S_OK);
        EXPECT_EQ(c.Outcome(2), S_OK);
        EXPECT_EQ(fwtest::ReadAll(folder / "received"), fwtest::ReadAll(accented));
        EXPECT_EQ(c.driver.State().GetFirmwarePath(), accented);
    });
}

struct Refusal {
    const char* what;
    std::string path;
    HRESULT expected;
};

TEST(FirmwareUpload, ARefusedFileSendsNothing) {
    WithinTimeLimit([] {
        Mta mta;
        Folder folder;
        const std::string hex = folder.Objcopy(fwtest::RandomBytes(500, 6), "image.hex");
        const std::string good = fwtest::ReadAll(folder.Firmware(hex, "good.fw", {"V=HLTv0.4.0.0", "sum"}));
        auto damaged = [&](const std::string& name, const std::function<void(std::string&)>& damage) {
            std::string text = good;
            damage(text);
            fwtest::WriteAll(folder / name, text);
            return folder / name;
        };
        const std::size_t record2 = good.find(':', 1);
        // Another hexadecimal digit in place of the one at `at`.
        auto flip = [](std::string& t, std::size_t at) { t[at] = t[at] == '0' ? '1' : '0'; };
        const std::vector<Refusal> refusals = {
            {"a flipped digit in a record", damaged("record", [&](std::string& t) { flip(t, record2 + 20); }),
             E_FIRMWARE_CHECKSUM},
            {"a flipped record checksum",
             damaged("checksum", [&](std::string& t) { flip(t, t.find("\r\n", record2) - 1); }), E_FIRMWARE_CHECKSUM},
            {"a flipped character of a trailer value",
             damaged("value", [&](std::string& t) { flip(t, t.find("HLTv0.4") + 4); }), E_FIRMWARE_CHECKSUM},
            {"an LF-only trailer", folder.Firmware(hex, "lf.fw", {"--eol", "lf", "V=1", "sum"}), E_FIRMWARE_MALFORMED},
            {"a short key line", folder.Firmware(hex, "short.fw", {"raw:QRV-FW-01-V1", "sum"}), E_FIRMWARE_MALFORMED},
            {"no end-of-file record",
             damaged("eof", [&](std::string& t) { t.erase(t.find(":00000001FF"), 13); }), E_FIRMWARE_MALFORMED},
            {"an unknown key", folder.Firmware(hex, "key.fw", {"Q=1", "sum"}), E_FIRMWARE_UNKNOWN_KEY},
            {"a missing file", folder / "none.fw", E_FAIL},
            {"a folder", folder.Path(), E_FAIL},
        };
        Handheld handheld(UploadScenario(115200, folder / "received"), 221);
        Connected c(handheld, 115200);
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            ASSERT_EQ(c.Upload(refusals[i].path), S_OK) << refusals[i].what;
            EXPECT_EQ(c.Outcome(i + 1), refusals[i].expected) << refusals[i].what;
        }
        EXPECT_EQ(UploadFramesSeen(handheld), 0u);
        EXPECT_EQ(c.Version(), "HLTv0.3.0.0 2010");
    });
}

TEST(FirmwareUpload, ASecondRequestWhileOneRunsIsRefusedAndTheNextOneAfterItsEventIsTaken) {
    WithinTimeLimit([] {
        Mta mta;
        Folder folder;
        // About 23 kB of text: two seconds on a 115200 bit/s line.
        const std::string first =
            folder.Firmware(folder.Objcopy(fwtest::RandomBytes(8000, 7), "first.hex"), "first.fw", {"V=A", "sum"});
        const std::string second =
            folder.Firmware(folder.Objcopy(fwtest::RandomBytes(100, 8), "second.hex"), "second.fw", {"V=B", "sum"});
        Handheld handheld(UploadScenario(115200, folder / "received", true), 222);
        Connected c(handheld, 115200);
        // The next request is made from the handler of the first upload's event. The worker
        // raises the second upload's event too, maybe after this test has seen it and ended: what
        // the handler touches is its own, and it lets go of the driver (which holds the handler)
        // once it has asked.
        struct Next {
            com::ComPtr<IProbedriveRS> driver;
            std::string path;
            std::atomic<bool> asked{false};
            std::promise<HRESULT> answer;
        };
        auto next = std::make_shared<Next>();
        next->driver = c.driver.As<IProbedriveRS>();
        next->path = second;
        std::future<HRESULT> fromHandler = next->answer.get_future();
        c.events.AlsoDo([next] {
            if (next->asked.exchange(true)) return;
            const com::ComPtr<IProbedriveRS> driver = std::move(next->driver);
            next->answer.set_value(driver->UploadEmbedded(com::Bstr(com::Utf8ToUtf16(next->path))));
        });

        ASSERT_EQ(c.Upload(first), S_OK);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.Upload(second), E_FIRMWARE_UPLOAD_BUSY);
        const ErrorSeen error = TakeErrorInfo();
        EXPECT_TRUE(error.present);
        EXPECT_EQ(error.description, u"A firmware upload is already running.");
        EXPECT_EQ(error.guid, IID_IProbedrive);
        EXPECT_EQ(c.driver.State().GetFirmwarePath(), first);

        EXPECT_EQ(c.Outcome(1), S_OK);
        EXPECT_EQ(fromHandler.get(), S_OK);
        EXPECT_EQ(c.Outcome(2), S_OK);
        EXPECT_EQ(fwtest::ReadAll(folder / "received"), fwtest::ReadAll(second));
        const auto uploads = [&] {
            std::size_t n = 0;
            for (const auto& e : handheld.peer.Events()) n += PeerProcess::IsEvent(e, "upload");
            return n;
        };
        EXPECT_EQ(uploads(), 2u);
    });
}

TEST(FirmwareUpload, ReleaseDuringAnUploadEndsItBeforeTheLineClosesAndRaisesNothing) {
    WithinTimeLimit([] {
        Mta mta;
        Folder folder;
        // About 56 kB of text at 9600 bit/s: a minute, were it not ended.
        const std::string file =
            folder.Firmware(folder.Objcopy(fwtest::RandomBytes(20000, 9), "big.hex"), "big.fw", {"V=A", "sum"});
        Handheld handheld(UploadScenario(9600, folder / "received", true), 223);
        EventRecorder events;
        {
            Connected c(handheld, 9600);
            events.Advise(c.driver.probedrive.Get());
            ASSERT_EQ(c.Upload(file), S_OK);
            ASSERT_TRUE(handheld.peer.WaitFor(
                [](const std::string& e) {
                    return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == "9";
                },
                2));
            const auto t0 = std::chrono::steady_clock::now();
            c.driver.probedrive.Reset();   // the last release
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
            EXPECT_TRUE(c.events.EventsOf(DISPID_UploadHexCompleted).empty());
        }
        EXPECT_TRUE(events.EventsOf(DISPID_UploadHexCompleted).empty());
        // The handheld was told to drop the part before the line closed.
        ASSERT_TRUE(handheld.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
        const auto log = handheld.peer.Events();
        const auto abort = std::find_if(log.begin(), log.end(),
                                        [](const std::string& e) { return PeerProcess::IsEvent(e, "upload_abort"); });
        const auto closed = std::find_if(log.begin(), log.end(),
                                         [](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); });
        EXPECT_LT(abort, closed);
        EXPECT_FALSE(std::any_of(log.begin(), log.end(),
                                 [](const std::string& e) { return PeerProcess::IsEvent(e, "upload"); }));
    });
}

TEST(FirmwareUpload, WithoutALinkTheRequestFailsAsTheModeSays) {
    Mta mta;
    Folder folder;
    const std::string file =
        folder.Firmware(folder.Objcopy(fwtest::RandomBytes(100, 10), "image.hex"), "image.fw", {"V=A", "sum"});
    Driver driver;
    EventRecorder events;
    events.Advise(driver.probedrive.Get());
    auto rs = driver.As<IProbedriveRS>();
    // Before any initialisation there is no instrument.
    EXPECT_EQ(rs->UploadEmbedded(com::Bstr(com::Utf8ToUtf16(file))), E_UNEXPECTED);
    // The simulator checks the file, then has no link to send it through.
    ASSERT_EQ(driver.InitializeAndWait(u"SIMULATOR"), 2);
    ASSERT_EQ(rs->UploadEmbedded(com::Bstr(com::Utf8ToUtf16(file))), S_OK);
    ASSERT_TRUE(events.WaitFor(DISPID_UploadHexCompleted, 1));
    EXPECT_EQ(events.EventsOf(DISPID_UploadHexCompleted)[0].args[0].lVal, E_FAIL);
    fwtest::WriteAll(folder / "damaged.fw", fwtest::ReadAll(file).substr(1));
    ASSERT_EQ(rs->UploadEmbedded(com::Bstr(com::Utf8ToUtf16(folder / "damaged.fw"))), S_OK);
    ASSERT_TRUE(events.WaitFor(DISPID_UploadHexCompleted, 2));
    EXPECT_EQ(events.EventsOf(DISPID_UploadHexCompleted)[1].args[0].lVal, E_FIRMWARE_MALFORMED);
    EXPECT_EQ(rs->UploadEmbedded(nullptr), S_OK);   // no name: no file
    ASSERT_TRUE(events.WaitFor(DISPID_UploadHexCompleted, 3));
    EXPECT_EQ(events.EventsOf(DISPID_UploadHexCompleted)[2].args[0].lVal, E_FAIL);
}

}  // namespace
