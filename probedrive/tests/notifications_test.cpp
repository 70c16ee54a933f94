// The module's status reports over a scripted handheld: arming the notifications at
// connection, the status-bit handlers, the error list raised as ModuleError events while a client
// reads fibres, and the report's faults.
#include <gtest/gtest.h>

#include <deque>

#include "driver_support.h"
#include "time_limit.h"

using namespace pdtest;

namespace {

struct ErrorEntry {
    std::uint8_t severity;
    std::uint16_t standard;
    std::string message;
};

Bytes EntryPayload(const ErrorEntry& e) {
    Bytes p{e.severity};
    PutWord(p, 0x0102);   // instrument list
    PutWord(p, e.standard);
    PutWord(p, 0x0304);   // DDE code
    PutText(p, e.message);
    PutText(p, "acq.c");
    PutWord(p, 211);
    Bytes b;
    PutList(b, p);
    return b;
}

// A handheld with notifications: its status words, and a list of pending errors that 0x39
// counts and 0x36 hands out one at a time.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        module->On({0x40}, [](const Bytes&) { return Reply{{0x81, 0x00}}; });
        module->On({0x4F}, [](const Bytes&) { return Reply{{0x08, 0x00}}; });
        for (std::uint8_t code : {0x47, 0x52, 0x57})
            module->On({code}, [](const Bytes& c) {
                Bytes b{c[1], c[2]};
                for (int i = 0; i < 16; ++i) PutWord(b, static_cast<std::uint16_t>(i));
                return Reply{b};
            });
        module->On({0x39}, [this](const Bytes&) {
            std::lock_guard<std::mutex> lock(mutex);
            return Reply{{static_cast<std::uint8_t>(endless ? 1 : pending.size())}};
        });
        module->On({0x36}, [this](const Bytes&) {
            std::lock_guard<std::mutex> lock(mutex);
            if (failEntries) return Reply{{}, LINK_E_TIMEOUT};
            if (endless) return Reply{EntryPayload({1, 0x0001, "again"})};
            ErrorEntry e = pending.front();
            pending.pop_front();
            return Reply{EntryPayload(e)};
        });
        module->On({0xFB, 0xA7}, [](const Bytes&) {
            Bytes b;
            for (int i = 0; i < 4; ++i) PutWord(b, 0);
            PutText(b, "F");
            for (int i = 0; i < 7 + 4; ++i) PutWord(b, 1);
            for (int i = 0; i < 5; ++i) PutFloat(b, 0.0f);
            for (int i = 0; i < 3; ++i) PutWord(b, 0);
            PutList(b, {});
            return Reply{b};
        });
        driver = std::make_unique<Driver>(module);
        driver->probedrive->put_ModuleEventsNotification(VARIANT_TRUE);
        events.Advise(driver->probedrive.Get());
        ASSERT_EQ(driver->InitializeAndWait(u"RS232:COM3,57600,Sync"), 2);
    }

    Mta mta;
    std::shared_ptr<FakeModule> module = std::make_shared<FakeModule>();
    std::unique_ptr<Driver> driver;
    EventRecorder events;
    std::mutex mutex;
    std::deque<ErrorEntry> pending;
    bool endless = false, failEntries = false;
};

TEST_F(Notifications, TheConnectionArmsTheInterruptsAndRunsTheHandlersOnce) {
    const auto actions = module->Actions();
    EXPECT_EQ(std::vector<std::string>(actions.begin(), actions.begin() + 3),
              (std::vector<std::string>{"open COM3 speed 1", "register sink", "mask ff"}));
    EXPECT_EQ(actions.back(), "mask 8e");
    const std::vector<Bytes> expected = {
        {0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0x49, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0x4C, 0xFF, 0xFF, 0xFF, 0xFF, 0},
        {0x44, 0xDA, 0x00, 0xFF, 0xFF, 1}, {0x49, 0xDA, 0x00, 0xFF, 0xFF, 1}, {0x4C, 0xDA, 0x00, 0xFF, 0xFF, 0},
        {0x40},                            {0x47, 0xFF, 0xFF},
        {0x53, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0x58, 0xFF, 0xFF, 0xFF, 0xFF, 0}, {0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0},
        {0x53, 0xFF, 0xFF, 0xFF, 0xFF, 1}, {0x58, 0xFF, 0xFF, 0xFF, 0xFF, 1}, {0x53, 0xFF, 0xFF, 0xFF, 0xFF, 1},
        {0x4F},                            {0x57, 0xFF, 0xFF},                {0x52, 0xFF, 0xFF},
    };
    const auto sent = module->Sent();
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(std::vector<Bytes>(sent.end() - expected.size(), sent.end()), expected);
}

// A report with bits 7 and 2 arrives on the link's thread while a client reads fibres: the
// status words first, then the error list, then one ModuleError per entry in the module's
// order, after the context lock is left.
TEST_F(Notifications, StatusWithBitsSevenAndTwoReadsTheErrorsAndRaisesThemInOrder) {
    WithinTimeLimit([this] {
        pending = {{2, 0x8001, "Overload on port A"}, {1, 0x0042, "Battery low"}};
        module->ClearSent();
        auto results = driver->As<IResults>();
        std::atomic<bool> done{false};
        std::thread reader([&] {
            Mta readerMta;
            while (!done) EXPECT_EQ(results->ReadFiber(1), S_OK);
        });
        HRESULT hr = E_FAIL;
        std::thread link([&] { hr = module->RaiseStatus(0x84); });
        link.join();
        done = true;
        reader.join();
        EXPECT_EQ(hr, S_OK);
        const auto errors = events.EventsOf(DISPID_ModuleError);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(static_cast<std::uint32_t>(errors[0].args[0].lVal), 0xFFFF8001u);
        EXPECT_EQ(errors[0].args[1].lVal, 2);
        EXPECT_EQ(com::Utf16ToUtf8(errors[0].args[2].bstrVal), "Overload on port A");
        EXPECT_EQ(errors[1].args[0].lVal, 0x42);
        EXPECT_EQ(com::Utf16ToUtf8(errors[1].args[2].bstrVal), "Battery low");
        std::vector<Bytes> statusAndErrors;
        for (const Bytes& m : module->Sent())
            if (m[0] != 0xFB) statusAndErrors.push_back(m);
        EXPECT_EQ(statusAndErrors, (std::vector<Bytes>{{0x40}, {0x47, 0xFF, 0xFF}, {0x39}, {0x36}, {0x39}, {0x36}, {0x39}}));
    });
}

TEST_F(Notifications, FaultsOfAReport) {
    module->ClearSent();
    BYTE two[2] = {0x04, 0x04};
    EXPECT_EQ(module->Sink()->OnStatus(two, 2), E_INVALIDARG);
    EXPECT_EQ(module->RaiseStatus(0x00), S_OK);
    EXPECT_TRUE(module->Sent().empty()) << "nothing for a report of the wrong size or without bits";

    EXPECT_EQ(module->RaiseStatus(0x04), S_OK);
    EXPECT_EQ(module->Sent(), (std::vector<Bytes>{{0x39}})) << "no pending error: no entry read";
    EXPECT_TRUE(events.EventsOf(DISPID_ModuleError).empty());

    pending = {{1, 1, "lost"}};
    failEntries = true;
    EXPECT_EQ(module->RaiseStatus(0x04), E_UNEXPECTED);
    EXPECT_TRUE(events.EventsOf(DISPID_ModuleError).empty());

    // A module that never empties its list is read for 256 entries, no more.
    failEntries = false;
    endless = true;
    module->ClearSent();
    EXPECT_EQ(module->RaiseStatus(0x04), S_OK);
    EXPECT_EQ(events.EventsOf(DISPID_ModuleError).size(), 256u);
    EXPECT_EQ(module->SentWithCode({0x36}).size(), 256u);
}

// The last reference goes from a ModuleError handler on the link's thread: the driver ends on
// that thread; the link's unregistration from its own callback does not wait for itself.
TEST_F(Notifications, ReleaseInsideAModuleErrorHandler) {
    WithinTimeLimit([this] {
        pending = {{2, 0x8001, "x"}};
        IProbedrive* last = driver->probedrive.Detach();
        events.AlsoDo([last] { last->Release(); });
        EXPECT_EQ(module->RaiseStatus(0x04), S_OK);
        const auto actions = module->Actions();
        EXPECT_EQ(std::vector<std::string>(actions.end() - 2, actions.end()),
                  (std::vector<std::string>{"unregister", "pause 500"}));
    });
}

}  // namespace
