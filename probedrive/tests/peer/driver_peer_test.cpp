// The driver against the handheld peer on a pseudo-terminal, through the real serial link:
// the connection at speed, the wait for a restart with its speed switch, cancelled or abandoned,
// stored fibres of every body type, every fault the handheld can make, and status reports while
// a client reads fibres.
#include <gtest/gtest.h>

#include <future>

#include "peer_support.h"
#include "stored_fiber.h"
#include "time_limit.h"

using namespace pdtest;
using peer::PeerProcess;

namespace {

// Registered while statics are initialised, so before the tests run. GoogleTest owns the
// environment and deletes it; the variable exists only to make the registration happen.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PeerRegistryEnvironment);

// Finds the first frame event with this payload and returns one of its fields. A payload sent
// twice gives the first frame's field only, so a test about repeated commands has to go through
// the events itself.
std::string FrameField(Handheld& h, const std::string& payload, const std::string& field) {
    for (const auto& e : h.peer.Events())
        if (PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "payload") == payload)
            return PeerProcess::Field(e, field);
    // Empty when no such frame came, so a comparison with an expected value fails instead of
    // passing unnoticed.
    return {};
}

// The ordinary connection: the handheld already talks at the working speed, so neither a restart
// nor a speed change is involved.
TEST(HandheldPeer, ConnectsAt115200UnlocksAndIdentifies) {
    WithinTimeLimit([] {
        Mta mta;
        Handheld handheld(Scenario(115200, ConnectionRules()), 201);
        Driver driver;
        driver.Context().Services() = {};   // the real links, real pauses
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        // Without ",Sync" the call returns before the connection is made. S_OK here says only that
        // it has begun; the outcome is the first argument of InitCompleted.
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(handheld.InitText(115200))), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, S_OK);
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "HH-0042");
        // At least four are required and only the first four compared, so the driver may ask more
        // after them without breaking the test.
        const auto queries = handheld.Received(2);
        ASSERT_GE(queries.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(queries.begin(), queries.begin() + 4),
                  (std::vector<std::string>{"d8", "3a", "dd", "fffb7d0400"}));
        // The two adjacent literals join into one string, so exactly one entry is expected.
        EXPECT_EQ(handheld.Received(1), (std::vector<std::string>{"2302325254380" "0"}));
        // The peer notes the speed of its terminal with each frame. The very first query must
        // already have come at 115200, with no attempt at a lower speed before it.
        EXPECT_EQ(FrameField(handheld, "d8", "tty_baud"), "115200");
    });
}

// The handheld starts at 9600 and announces its restart after a second, while the connection text
// asks for 115200. The driver has to open the line at the low speed, wait, and then move both
// sides up.
TEST(HandheldPeer, WaitsForTheRestartAt9600ThenSwitchesToTheWorkingSpeed) {
    WithinTimeLimit([] {
        Mta mta;
        Handheld handheld(Scenario(9600, ConnectionRules(), "\"restart\": {\"after\": 1.0}"), 202);
        Driver driver;
        driver.Context().Services() = {};
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        // Called before Initialize: it returns at once and only makes the initialisation that
        // follows wait for the restart.
        driver.As<IProbedriveRS>()->WaitForReboot();
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(handheld.InitText(115200))), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 1));
        EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, S_OK);
        // (The hello comes a second after the line opens: the link empties the line when it opens it.)
        // The version is asked at 9600, then again after the speed change, at 115200.
        // The peer's event lines arrive through a pipe of their own: wait for both.
        const auto isVersionQuery = [](const std::string& e) {
            return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "payload") == "3a";
        };
        // The second query must have been reported before the events are gathered, or the list of
        // speeds could be one short.
        EXPECT_TRUE(handheld.peer.WaitFor(isVersionQuery, 2));
        std::vector<std::string> versionSpeeds;
        for (const auto& e : handheld.peer.Events())
            if (PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "payload") == "3a")
                versionSpeeds.push_back(PeerProcess::Field(e, "tty_baud"));
        // The order matters as well as the values: first the speed of the restart, then the
        // working speed.
        EXPECT_EQ(versionSpeeds, (std::vector<std::string>{"9600", "115200"}));
        // The peer reports the change from its own side too, which shows that the handheld was
        // told to switch and that the driver did not change its speed alone.
        EXPECT_TRUE(handheld.peer.WaitFor([](const std::string& e) {
            return PeerProcess::IsEvent(e, "speed") && PeerProcess::Field(e, "baud") == "115200";
        }));
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        // After a wait for the restart the name reads as three dashes, not the HH-0042 of the
        // ordinary connection.
        EXPECT_EQ(name.ToUtf8(), "---");
    });
}

// The handheld never restarts here, so only the cancel can end the wait before the time limit.
TEST(HandheldPeer, AWaitForTheRestartIsCancelledFromAnotherThread) {
    WithinTimeLimit([] {
        Mta mta;
        Handheld handheld(Scenario(9600, ConnectionRules()), 203);   // the handheld never restarts
        Driver driver;
        driver.Context().Services() = {};
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        driver.As<IProbedriveRS>()->WaitForReboot();
        // With ",Sync" Initialize blocks until the wait ends, so it runs on a thread of its own
        // with its own COM apartment. The future is declared after the driver and the handheld:
        // its destructor waits for the thread, so both outlive the call even when an assertion
        // leaves the test early.
        auto initialized = std::async(std::launch::async, [&] {
            Mta threadMta;
            return driver.probedrive->Initialize(com::Bstr(handheld.InitText(115200, ",Sync")));
        });
        // Cancelling makes sense only once the line is open; the peer's open event is the sign of
        // that.
        ASSERT_TRUE(handheld.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "open"); }));
        // The cancel reaches the wait through the link, which the driver holds a moment after
        // the line opens: cancelled again until Initialize returns.
        HRESULT cancelled = E_FAIL;
        // Cancels at least once, then every 20 ms until Initialize has returned. Only the result
        // of the last cancel is kept, so earlier ones may have come too soon to find a wait.
        do {
            cancelled = driver.As<IProbedriveRS>()->CancelWaitForReboot(VARIANT_FALSE);
        } while (initialized.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
        EXPECT_EQ(cancelled, S_OK);
        // A cancelled wait does not fail the call itself: Initialize returns S_OK, and the failure
        // is in the single InitCompleted event, as E_MODULE_ERROR.
        EXPECT_EQ(initialized.get(), S_OK);
        ASSERT_EQ(events.EventsOf(DISPID_InitCompleted).size(), 1u);
        EXPECT_EQ(events.EventsOf(DISPID_InitCompleted)[0].args[0].lVal, probedrive::E_MODULE_ERROR);
    });
}

// The driver goes away while its initialisation is still waiting. Its end must stop the wait and
// close the line, or the test would run into the time limit.
TEST(HandheldPeer, ReleaseWhileWaitingForTheRestartClosesTheLine) {
    WithinTimeLimit([] {
        Mta mta;
        Handheld handheld(Scenario(9600, ConnectionRules()), 204);
        {
            // The inner block destroys the driver while the handheld lives on, so that the peer
            // can still report what happened to the line.
            Driver driver;
            driver.Context().Services() = {};
            driver.As<IProbedriveRS>()->WaitForReboot();
            ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(handheld.InitText(57600))), S_OK);
            // Waits until the line is really open: a driver released earlier might have nothing to
            // close, and the closed event would never come.
            ASSERT_TRUE(handheld.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "open"); }));
        }
        EXPECT_TRUE(handheld.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
    });
}

// A second initialisation while the first waits for a handheld that never restarts: the first
// says that it was replaced, and then the second, on a handheld that restarts, connects.
TEST(HandheldPeer, ASecondInitializeReplacesAWaitingOneWhichSaysSo) {
    WithinTimeLimit([] {
        Mta mta;
        // Two peers on separate terminals, so the open and closed events of the first line cannot
        // be mistaken for those of the second.
        Handheld silent(Scenario(9600, ConnectionRules()), 209);
        Handheld restarting(Scenario(9600, ConnectionRules(), "\"restart\": {\"after\": 1.0}"), 210);
        Driver driver;
        driver.Context().Services() = {};
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        // Asked for once, before the first Initialize; the second one is made without another
        // call.
        driver.As<IProbedriveRS>()->WaitForReboot();
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(silent.InitText(115200))), S_OK);
        // Makes sure the first initialisation has its line open before the second call replaces
        // it.
        ASSERT_TRUE(silent.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "open"); }));
        ASSERT_EQ(driver.probedrive->Initialize(com::Bstr(restarting.InitText(115200))), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_InitCompleted, 2, std::chrono::seconds(60)));
        const auto completed = events.EventsOf(DISPID_InitCompleted);
        // Each Initialize ends in exactly one event, and the replaced one reports first. A client
        // can therefore match events to calls by their order.
        ASSERT_EQ(completed.size(), 2u);
        EXPECT_EQ(completed[0].args[0].lVal, probedrive::E_INITIALIZATION_REPLACED);
        EXPECT_EQ(completed[1].args[0].lVal, S_OK);
        // Being replaced also gives up the first line; it does not stay open beside the new one.
        EXPECT_TRUE(silent.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
        com::Bstr name;
        driver.As<IModuleIdentity>()->GetName(&name);
        EXPECT_EQ(name.ToUtf8(), "---");
    });
}

// A handheld with stored fibres 0 to 6 of every body type, and fibre 9 whose reply the test
// chooses.
std::vector<StoredFiber> StoredFibers() {
    std::vector<StoredFiber> fibres(7);
    // Two Bisweep entries of 48 bytes each. The cable key 0x8000 has its top bit set, to show that
    // it is read as a signed 16-bit number, -32768.
    fibres[0].testType = 1;
    fibres[0].body = BisweepEntries(2);
    fibres[0].cableKey = 0x8000;
    // Type 7 holds Bisweep entries like type 1. The record gives its type as 1 and sets the is616
    // flag instead.
    fibres[1].testType = 7;
    fibres[1].body = BisweepEntries(10);
    // Type 2 has a body of six floats; type 3 below has six floats and two more bytes.
    fibres[2].testType = 2;
    fibres[2].body = Floats({1.55e-6f, 1.5503e-6f, 1e-3f, 1e-6f, 1e-9f, 5e-4f});
    fibres[3].testType = 3;
    fibres[3].body = Floats({1.31e-6f, 1.3102e-6f, 2e-4f, 1e-4f, 3e-4f, 9e-3f}) + Bytes{5, 0};
    // Fibres 4 and 5 share type 4 but not their length: three floats in one, five floats and two
    // bytes in the other. The type alone does not tell the reader which fields are there.
    fibres[4].testType = 4;
    fibres[4].body = Floats({1.625e-6f, 1.6251e-6f, 7e-4f});
    fibres[5].testType = 4;
    fibres[5].body = Floats({1.625e-6f, 1.6251e-6f, 7e-4f, 1e-6f, 1e-2f}) + Bytes{2, 0};
    fibres[6].testType = 1;
    // A date in 1800, which the record must give as 0.0.
    fibres[6].date = {1800, 1, 3, 1, 0, 0, 0};
    return fibres;
}

// One rule for each fibre: the command carries the fibre's index in its third byte, so a fibre's
// place in the vector is the number a client reads it by. One byte limits this to indexes up to
// 255.
std::vector<std::string> FibreRules(const std::vector<StoredFiber>& fibres) {
    std::vector<std::string> rules;
    for (std::size_t i = 0; i < fibres.size(); ++i)
        rules.push_back(Rule({0xFB, 0xA7, static_cast<std::uint8_t>(i), 0}, FiberReply(fibres[i])));
    return rules;
}

// Compares two drivers fed with the same replies, one over the terminal and one from memory, so
// that a difference points to the line and not to the decoding. A few fields are then checked
// against fixed values, since both drivers would share a decoding mistake.
TEST(HandheldPeer, ReadsFibresOfEveryBodyType) {
    WithinTimeLimit([] {
        Mta mta;
        auto rules = ConnectionRules();
        const auto fibres = StoredFibers();
        for (auto& r : FibreRules(fibres)) rules.push_back(r);
        Handheld handheld(Scenario(115200, rules), 205);
        Driver driver;
        driver.Context().Services() = {};
        ASSERT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
        auto results = driver.As<IResults>();

        // The same fibres from a scripted module with no line in between give the same records.
        Driver reference(std::make_shared<FakeModule>());
        // Answers from the same vector by the index in the command. It is captured by reference
        // and must outlive the reference driver, which its earlier declaration ensures.
        reference.module->On({0xFB, 0xA7}, [&](const Bytes& c) { return Reply{FiberReply(fibres[c[2]])}; });
        ASSERT_EQ(reference.InitializeAndWait(u"RS232:COM1,115200,Sync"), 2);
        auto expected = reference.As<IResults>();
        // Both drivers read fibre i before the comparison, because a snapshot shows the record of
        // the last read.
        for (LONG i = 0; i < static_cast<LONG>(fibres.size()); ++i) {
            ASSERT_EQ(results->ReadFiber(i), S_OK) << i;
            ASSERT_EQ(expected->ReadFiber(i), S_OK) << i;
            EXPECT_EQ(Snapshot(results.Get()), Snapshot(expected.Get())) << i;
        }
        LONG e, t, d, key, ft, rt, reft, tt, version, burst, cycles, count;
        com::Bstr id;
        DATE date;
        double ta, tb, gd, dt, dr;
        VARIANT_BOOL is616;
        // GetInfoFiber takes no index and reports the fibre read last, so each check below reads
        // its fibre again first.
        ASSERT_EQ(results->ReadFiber(0), S_OK);
        results->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt, &is616,
                              &version, &burst, &cycles, &count);
        EXPECT_EQ(count, 2) << "a body of 96 bytes holds two entries";
        // 0x8000 taken as a signed 16-bit number and widened to LONG.
        EXPECT_EQ(key, -32768);
        ASSERT_EQ(results->ReadFiber(1), S_OK);
        results->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt, &is616,
                              &version, &burst, &cycles, &count);
        // Stored as type 7, reported as type 1 with the flag set; the ten entries are counted as
        // for an ordinary type 1.
        EXPECT_EQ(tt, 1);
        EXPECT_EQ(is616, VARIANT_TRUE);
        EXPECT_EQ(count, 10);
        ASSERT_EQ(results->ReadFiber(6), S_OK);
        results->GetInfoFiber(&e, &t, &d, &id, &key, &date, &ft, &rt, &reft, &ta, &tb, &gd, &dt, &dr, &tt, &is616,
                              &version, &burst, &cycles, &count);
        // The stored date is in 1800, and the record shows zero in its place.
        EXPECT_EQ(date, 0.0);
    });
}

// Each fault of the handheld fails the read with a clear error, leaves the record as the last
// good read made it, and the next command works (a late reply never reaches it).
TEST(HandheldPeer, EachFaultFailsOneReadAndTheNextWorks) {
    WithinTimeLimit(
        [] {
            Mta mta;
            const auto fibres = StoredFibers();
            // One entry is 48 bytes. Cut to 47, the body holds no whole number of entries,
            // although the frame around it is correct.
            StoredFiber damaged;
            damaged.body = BisweepEntries(1);
            damaged.body.resize(47);
            // Here the whole reply loses its last six bytes, so the fields run out before the
            // reader has them all.
            Bytes cut = FiberReply(fibres[2]);
            cut.resize(cut.size() - 6);
            // The first six faults happen on the line and come back as link errors. The last two
            // arrive in good frames and fail only when the fibre is decoded, so they give
            // E_MODULE_ERROR.
            const struct {
                const char* name;
                std::string rule;
                HRESULT hr;
            } faults[] = {
                {"silence", Rule({0xFB, 0xA7, 9, 0}, FiberReply(fibres[2]), "\"fault\": \"silence\", \"times\": 1"), LINK_E_TIMEOUT},
                {"garbage", Rule({0xFB, 0xA7, 10, 0}, FiberReply(fibres[2]), "\"fault\": \"garbage\", \"times\": 1"), LINK_E_FRAMING},
                {"bad_crc", Rule({0xFB, 0xA7, 11, 0}, FiberReply(fibres[2]), "\"fault\": \"bad_crc\", \"times\": 1"), LINK_E_CRC},
                {"short", Rule({0xFB, 0xA7, 12, 0}, FiberReply(fibres[2]), "\"fault\": \"short\", \"times\": 1"), LINK_E_INCOMPLETE},
                {"overlong", Rule({0xFB, 0xA7, 13, 0}, FiberReply(fibres[2]), "\"fault\": \"overlong\", \"times\": 1"), LINK_E_TOOLONG},
                {"late", Rule({0xFB, 0xA7, 14, 0}, FiberReply(fibres[2]), "\"fault\": \"late\", \"delay\": 1.5, \"times\": 1"), LINK_E_TIMEOUT},
                {"a reply cut before its fields end", Rule({0xFB, 0xA7, 15, 0}, cut), probedrive::E_MODULE_ERROR},
                {"a partial Bisweep entry", Rule({0xFB, 0xA7, 16, 0}, FiberReply(damaged)), probedrive::E_MODULE_ERROR},
            };
            auto rules = ConnectionRules();
            // The good fibres keep slots 0 to 6 and the faults start at 9, so no fault rule can
            // answer a read of a good one.
            for (auto& r : FibreRules(fibres)) rules.push_back(r);
            for (const auto& f : faults) rules.push_back(f.rule);
            Handheld handheld(Scenario(115200, rules), 206);
            Driver driver;
            driver.Context().Services() = {};
            ASSERT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
            auto results = driver.As<IResults>();
            ASSERT_EQ(results->ReadFiber(0), S_OK);
            // The record of fibre 0 is the yardstick for the whole loop; a later snapshot must
            // equal it both after a failed read and after a good one.
            const auto good = Snapshot(results.Get());
            // Goes up by one with each row, so the rows must stay in the order of the slots in
            // their rules: silence is 9, the partial entry 16.
            LONG slot = 9;
            for (const auto& f : faults) {
                EXPECT_EQ(results->ReadFiber(slot++), f.hr) << f.name;
                // Taken straight after the failed read, before another call on this thread can
                // replace the error information.
                const ErrorSeen error = TakeErrorInfo();
                EXPECT_TRUE(error.present && !error.description.empty()) << f.name;
                EXPECT_EQ(Snapshot(results.Get()), good) << f.name << ": the record is unchanged";
                // The faulty slots carry other data than fibre 0. If a late or leftover reply were
                // taken as the answer to this read, the snapshot below would differ, so the
                // success code alone is not enough.
                EXPECT_EQ(results->ReadFiber(0), S_OK) << f.name << ": the next command works";
                EXPECT_EQ(Snapshot(results.Get()), good) << f.name;
            }
        },
        std::chrono::seconds(60));
}

// Unlike the faults above, a hang-up is lasting: the line is gone, and the driver does not recover
// by itself.
TEST(HandheldPeer, AHangUpFailsThisCallAndEveryLaterOne) {
    WithinTimeLimit([] {
        Mta mta;
        auto rules = ConnectionRules();
        // The handheld hangs up when it receives this command, which GetNumberOfFibers sends. The
        // connection has succeeded by then.
        rules.push_back(Rule({0xFB, 0xAE}, {}, "\"fault\": \"hangup\""));
        Handheld handheld(Scenario(115200, rules), 207);
        Driver driver;
        driver.Context().Services() = {};
        ASSERT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
        LONG count = 0;
        EXPECT_EQ(driver.As<IResults>()->GetNumberOfFibers(&count), LINK_E_HANGUP);
        // A different member with a different command gets the same error, so the failure belongs
        // to the link and not to one command.
        EXPECT_EQ(driver.As<IResults>()->GetNumberOfCables(&count), LINK_E_HANGUP);
    });
}

// A status report 0x84 arrives while a client reads fibres: the bit-7 commands are sent, then
// the error list is read and raised as two ModuleError events in the handheld's order.
TEST(HandheldPeer, StatusWithBitsSevenAndTwoWhileAClientReadsFibres) {
    WithinTimeLimit([] {
        Mta mta;
        auto rules = ConnectionRules();
        const auto fibres = StoredFibers();
        // The two mask bytes followed by sixteen words, 34 bytes in all, used as the answer to
        // each of the three per-channel queries.
        Bytes words{0xFF, 0xFF};
        for (int i = 0; i < 16; ++i) PutWord(words, static_cast<std::uint16_t>(i));
        rules.push_back(Rule({0x40}, {0x81, 0x00}));
        rules.push_back(Rule({0x4F}, {0x08, 0x00}));
        for (std::uint8_t code : {0x47, 0x52, 0x57}) rules.push_back(Rule({code, 0xFF, 0xFF}, words));
        // Builds one error entry: the fields go into a list of their own, and the result is a
        // quoted hex string ready for the scenario text. Only the standard code and the message
        // differ between the entries.
        auto entry = [](std::uint16_t standard, const std::string& message) {
            Bytes p{2};
            PutWord(p, 1);
            PutWord(p, standard);
            PutWord(p, 0);
            PutText(p, message);
            PutText(p, "main.c");
            PutWord(p, 12);
            Bytes b;
            PutList(b, p);
            return "\"" + HexOf(b) + "\"";
        };
        // The replies are used in turn. The driver asks for the count before each entry and once
        // more after the last, so two entries take three answers: 2, 1, 0.
        rules.push_back("{\"match\": \"39\", \"replies\": [\"02\", \"01\", \"00\"]}");
        rules.push_back("{\"match\": \"36\", \"replies\": [" + entry(0x8001, "Overload") + ", " +
                        entry(0x0042, "Battery low") + "]}");
        rules.push_back(Rule({0xFB, 0xA7, 0, 0}, FiberReply(fibres[0])));
        // Only the reply to fibre 1 brings the report 0x84, that is bits 7 and 2. The test
        // therefore decides when the report arrives by reading that fibre.
        rules.push_back(Rule({0xFB, 0xA7, 1, 0}, FiberReply(fibres[1]), "\"status\": [\"84\"]"));
        Handheld handheld(Scenario(115200, rules), 208);
        Driver driver;
        driver.Context().Services() = {};
        EventRecorder events;
        events.Advise(driver.probedrive.Get());
        // Set before Initialize, because the notifications are armed while the connection is made.
        driver.probedrive->put_ModuleEventsNotification(VARIANT_TRUE);
        ASSERT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
        auto results = driver.As<IResults>();
        // This read triggers the report, and must itself succeed with the report arriving around
        // its reply.
        ASSERT_EQ(results->ReadFiber(1), S_OK);
        // Goes on reading while the report is handled, so that the client's commands and the
        // report's share the line. It stops at two events or after 20 reads; the wait below covers
        // a slower report.
        for (int i = 0; i < 20 && events.EventsOf(DISPID_ModuleError).size() < 2; ++i)
            EXPECT_EQ(results->ReadFiber(0), S_OK);
        ASSERT_TRUE(events.WaitFor(DISPID_ModuleError, 2));
        const auto errors = events.EventsOf(DISPID_ModuleError);
        ASSERT_EQ(errors.size(), 2u);
        // The 16-bit code is sign-extended: 0x8001 becomes 0xFFFF8001, while 0x0042 stays 0x42.
        EXPECT_EQ(static_cast<std::uint32_t>(errors[0].args[0].lVal), 0xFFFF8001u);
        EXPECT_EQ(com::Utf16ToUtf8(errors[0].args[2].bstrVal), "Overload");
        EXPECT_EQ(errors[1].args[0].lVal, 0x42);
        // After the fibre that brought the report: the status words, then the error list.
        std::vector<std::string> afterReport;
        bool seen = false;
        // Skips everything up to the read of fibre 1, since the connection sends status queries of
        // its own. After that it drops the fibre reads, which may fall anywhere between the
        // report's commands, and keeps the rest in order.
        for (const auto& p : handheld.Received(2)) {
            if (p == "fba70100") seen = true;
            else if (seen && p.rfind("fba7", 0) != 0) afterReport.push_back(p);
        }
        // The count 39 stands before each 36 and once at the end, where the answer 0 stops the
        // reading.
        EXPECT_EQ(afterReport, (std::vector<std::string>{"40", "47ffff", "39", "36", "39", "36", "39"}));
    });
}

}  // namespace
