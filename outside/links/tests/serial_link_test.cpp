// The serial link against the handheld peer on a pseudo-terminal, created by class identifier
// as the driver creates it: transactions at speed, the speed change, every fault the peer can
// make and the call after it, late replies, status reports on the callback thread, the wait for
// the handheld's restart, exclusivity and the end of the line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "PeerProcess.h"
#include "com/bstr.h"
#include "link_test_support.h"
#include "system/filelock.h"
#include "testsupport/test_child.h"
#include "time_limit.h"

static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new linktest::RegistryEnvironment);

namespace {

using com::ComPtr;
using linktest::CreateLink;
using linktest::MapPort;
using linktest::Query;
using peer::PeerProcess;

using Bytes = std::vector<BYTE>;

constexpr unsigned kPort = 200;   // beyond the fixed table: only the registry value maps it

// A peer with its port mapped, and a transport opened on it.
struct Line {
    explicit Line(const std::string& scenario, LONG speedIndex = LINK_SPEED_115200, unsigned port = kPort)
        : peer(scenario), port(port) {
        MapPort(port, peer.SlavePath());
        link = CreateLink<ISerialLink>(CLSID_SerialLink);
        if (link) openResult = link->Open(static_cast<LONG>(port), speedIndex, &transport);
    }
    // Sends `command` as a query; the reply bytes, or the failure in `hr`.
    Bytes Ask(const Bytes& command, HRESULT& hr, ULONG replyTimeoutMs = 1000, ULONG room = 1000) {
        Bytes reply(1000);
        ULONG size = room;
        hr = transport->Query(command.data(), static_cast<ULONG>(command.size()), 1000, reply.data(), &size,
                              replyTimeoutMs);
        reply.resize(SUCCEEDED(hr) ? size : 0);
        return reply;
    }
    Bytes Ask(const Bytes& command) {
        HRESULT hr;
        Bytes r = Ask(command, hr);
        EXPECT_EQ(hr, S_OK);
        return r;
    }
    bool PeerGot(int kind, const std::string& payloadHex, std::size_t count = 1) {
        return peer.WaitFor(
            [&](const std::string& e) {
                return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == std::to_string(kind) &&
                       PeerProcess::Field(e, "payload") == payloadHex;
            },
            count);
    }

    PeerProcess peer;
    unsigned port;
    ComPtr<ISerialLink> link;
    ComPtr<ILinkTransport> transport;
    HRESULT openResult = E_FAIL;
};

const char* kVersionRule = R"({"match": "3A", "reply": "4142762E312E322E3300"})";   // "ABv.1.2.3"
const Bytes kVersionCommand = {0x3A};
const Bytes kVersionReply = {0x41, 0x42, 0x76, 0x2E, 0x31, 0x2E, 0x32, 0x2E, 0x33, 0x00};

std::string Scenario(const std::string& body) { return "{" + body + "}"; }

TEST(SerialLink, InterfaceSlotsAreWhereTheDriverCallsThem) {
    // Slot of a member function: the Itanium ABI stores 1 + the byte offset in the vtable.
    auto slot = [](auto member) {
        struct {
            std::uintptr_t p;
            std::ptrdiff_t adj;
        } r;
        std::memcpy(&r, &member, sizeof r);
        return static_cast<int>((r.p - 1) / sizeof(void*));
    };
    EXPECT_EQ(slot(&IUsbLink::Open), 6);
    EXPECT_EQ(slot(&ISerialLink::Open), 3);
    EXPECT_EQ(slot(&ILinkTransport::SetEnabled), 5);
    EXPECT_EQ(slot(&ILinkTransport::GetStatus), 8);
    EXPECT_EQ(slot(&ILinkTransport::Send), 11);
    EXPECT_EQ(slot(&ILinkTransport::Query), 13);
    EXPECT_EQ(slot(&ILinkRegisters::Write), 3);
    EXPECT_EQ(slot(&ILinkRegisters2::Write), 5);
    EXPECT_EQ(slot(&ILinkIdentity::Read), 3);
    EXPECT_EQ(slot(&ILinkNotification::Register), 3);
    EXPECT_EQ(slot(&ILinkNotification::Unregister), 4);
    EXPECT_EQ(slot(&ILinkNotification::SetMask), 5);
    EXPECT_EQ(slot(&ILinkEventSink::OnStatus), 3);
    EXPECT_EQ(slot(&ILinkEventSink::OnEvent), 4);
    EXPECT_EQ(slot(&ILinkUpload::GetState), 3);
    EXPECT_EQ(slot(&ILinkUpload::GetVersion), 4);
    EXPECT_EQ(slot(&ILinkUpload::CancelUpload), 5);
    EXPECT_EQ(slot(&ILinkUpload::Upload), 6);
    EXPECT_EQ(slot(&ISerialConnect::WaitForModule), 3);
    EXPECT_EQ(slot(&ISerialConnect::SetSpeed), 4);
    EXPECT_EQ(slot(&ISerialConnect::CancelWait), 7);
    EXPECT_EQ(slot(&ILinkConfigurator::Configure), 3);
    EXPECT_EQ(slot(&ILinkConfigurator::Unconfigure), 4);
}

TEST(SerialLink, OpenRefusesBadArgumentsAndPortsWithoutATerminal) {
    auto link = CreateLink<ISerialLink>(CLSID_SerialLink);
    ASSERT_TRUE(link);
    MapPort(210, "/dev/null");   // a character device, but no terminal
    const struct {
        const char* name;
        LONG port, speed;
        HRESULT expected;
    } cases[] = {
        {"port 0", 0, LINK_SPEED_9600, E_INVALIDARG},
        {"port 256", 256, LINK_SPEED_9600, E_INVALIDARG},
        {"speed index 4", kPort, 4, E_INVALIDARG},
        {"speed index -1", kPort, -1, E_INVALIDARG},
        {"a port with no device", 250, LINK_SPEED_9600, LINK_E_NODEVICE},
        {"a device that is no terminal", 210, LINK_SPEED_9600, LINK_E_NODEVICE},
    };
    for (const auto& c : cases) {
        ILinkTransport* t = reinterpret_cast<ILinkTransport*>(0x1);
        EXPECT_EQ(link->Open(c.port, c.speed, &t), c.expected) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
    }
    EXPECT_EQ(link->Open(kPort, LINK_SPEED_9600, nullptr), E_POINTER);
}

TEST(SerialLink, QueryAndSendAt115200) {
    Line line(Scenario(R"("baud": 115200, "replies": [)" + std::string(kVersionRule) +
                       R"(, {"match": "FB A7 03 00", "reply": "01 02 03"}])"));
    ASSERT_EQ(line.openResult, S_OK);
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
    EXPECT_EQ(line.Ask({0xFB, 0xA7, 0x03, 0x00}), (Bytes{1, 2, 3}));

    const Bytes command = {0xA6, 0x01, 0x02};
    EXPECT_EQ(line.transport->Send(command.data(), 3, 1000), S_OK);
    EXPECT_TRUE(line.PeerGot(0x01, "a60102"));
    EXPECT_TRUE(line.PeerGot(0x02, "3a"));

    // A reply larger than the caller's room is refused and dropped; the next call is served.
    HRESULT hr;
    line.Ask(kVersionCommand, hr, 1000, 4);
    EXPECT_EQ(hr, LINK_E_TOOLONG);
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);

    // Arguments.
    BYTE reply[8];
    ULONG size = 8;
    EXPECT_EQ(line.transport->Query(nullptr, 1, 1000, reply, &size, 1000), E_POINTER);
    EXPECT_EQ(line.transport->Query(command.data(), 1, 1000, reply, nullptr, 1000), E_POINTER);
    EXPECT_EQ(line.transport->Query(command.data(), 0, 1000, reply, &size, 1000), E_INVALIDARG);
    EXPECT_EQ(line.transport->Send(command.data(), 1001, 1000), E_INVALIDARG);
    EXPECT_EQ(line.transport->ReservedSlot3(), E_NOTIMPL);
    ULONG status = 0;
    EXPECT_EQ(line.transport->GetStatus(&status), S_OK);
    EXPECT_EQ(status, LINK_STATUS_READY);
}

TEST(SerialLink, EachPeerFaultFailsItsCallAndTheNextCallWorks) {
    Line line(Scenario(std::string(R"("baud": 115200, "replies": [)") + kVersionRule + R"(,
        {"match": "01", "reply": "AA", "fault": "silence"},
        {"match": "02", "reply": "AA", "fault": "garbage"},
        {"match": "03", "reply": "AA BB CC", "fault": "bad_crc"},
        {"match": "04", "reply": "AA BB CC DD EE FF", "fault": "short"},
        {"match": "05", "reply": "AA", "fault": "overlong"},
        {"match": "06", "reply": "AA", "fault": "late", "delay": 0.6}])"));
    ASSERT_EQ(line.openResult, S_OK);
    const struct {
        const char* fault;
        BYTE command;
        HRESULT expected;
    } cases[] = {
        {"silence", 0x01, LINK_E_TIMEOUT},     {"garbage", 0x02, LINK_E_FRAMING},
        {"bad check value", 0x03, LINK_E_CRC}, {"reply cut short", 0x04, LINK_E_INCOMPLETE},
        {"oversized length", 0x05, LINK_E_TOOLONG}, {"late reply", 0x06, LINK_E_TIMEOUT},
    };
    for (const auto& c : cases) {
        HRESULT hr;
        const auto t0 = std::chrono::steady_clock::now();
        Bytes reply = line.Ask({c.command}, hr, 300);
        EXPECT_EQ(hr, c.expected) << c.fault;
        EXPECT_TRUE(reply.empty()) << c.fault;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << c.fault;
        // The late reply comes while this call waits; it is never taken for this call's reply.
        EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply) << "after " << c.fault;
    }
}

// The reply time-out runs to the reply's first bytes; a started reply then gets the time its
// length needs on the line: 1000 bytes at 9600 bit/s take 1.04 s, far beyond the 300 ms.
TEST(SerialLink, AStartedReplyGetsItsLineTime) {
    Line line(Scenario(R"("baud": 9600, "replies": [{"match": "FBA7", "reply": ")" + std::string(2000, '5') + R"("}])"),
              LINK_SPEED_9600);
    ASSERT_EQ(line.openResult, S_OK);
    HRESULT hr;
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes reply = line.Ask({0xFB, 0xA7}, hr, 300);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(reply, Bytes(1000, 0x55));
    EXPECT_GT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(SerialLink, ALateReplyIsDroppedWhileTheNextCallWaits) {
    // The first answer comes 0.5 s late; the second query is answered 0.6 s after its own
    // send, so the late answer arrives in the middle of the second call's wait.
    Line line(Scenario(R"("baud": 115200, "replies": [
        {"match": "11", "reply": "01 01 01", "fault": "late", "delay": 0.5},
        {"match": "22", "reply": "02 02", "fault": "late", "delay": 0.6}])"));
    ASSERT_EQ(line.openResult, S_OK);
    HRESULT hr;
    line.Ask({0x11}, hr, 200);
    EXPECT_EQ(hr, LINK_E_TIMEOUT);
    EXPECT_EQ(line.Ask({0x22}, hr, 2000), (Bytes{2, 2}));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(line.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "sent"); }, 2));
}

TEST(SerialLink, SpeedChangeSwitchesTheTerminal) {
    Line line(Scenario(std::string(R"("baud": 9600, "replies": [)") + kVersionRule + "]"), LINK_SPEED_9600);
    ASSERT_EQ(line.openResult, S_OK);
    auto connect = Query<ISerialConnect>(line.transport.Get());
    ASSERT_TRUE(connect);
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
    EXPECT_EQ(connect->SetSpeed(LINK_SPEED_115200), S_OK);
    EXPECT_TRUE(line.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "speed"); }));
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
    // The peer read the slave terminal's speed (tcgetattr) as each query arrived; its event
    // lines come through a pipe of their own, so wait for both.
    const auto isQuery = [](const std::string& e) {
        return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == "2";
    };
    EXPECT_TRUE(line.peer.WaitFor(isQuery, 2));
    const auto events = line.peer.Events();
    std::vector<std::string> speeds;
    for (const auto& e : events)
        if (PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == "2")
            speeds.push_back(PeerProcess::Field(e, "tty_baud"));
    EXPECT_EQ(speeds, (std::vector<std::string>{"9600", "115200"}));
    EXPECT_EQ(connect->SetSpeed(7), E_INVALIDARG);
}

TEST(SerialLink, StatusReportsReachTheSinkOnTheCallbackThreadWhileAQueryRuns) {
    // A status byte comes 0.4 s after the line opens, while a slow query (1.2 s) runs. The
    // sink's handler sends a query of its own, as the driver's bit-7 handler does.
    Line line(Scenario(std::string(R"("baud": 115200, "status": [{"after": 0.4, "bytes": "84"},
                                    {"after": 0.5, "bytes": "04"}], "replies": [)") +
                       kVersionRule + R"(, {"match": "55", "reply": "55", "fault": "late", "delay": 1.2}])"));
    ASSERT_EQ(line.openResult, S_OK);
    auto notification = Query<ILinkNotification>(line.transport.Get());
    auto sink = linktest::MakeSink();
    // The callback thread runs the handler: what it writes is its own; the line outlives that
    // thread.
    struct Handler {
        std::atomic<bool> slowQueryRunning{false};
        std::atomic<bool> reportDuringQuery{false};
        std::mutex mutex;
        HRESULT result = E_FAIL;
        Bytes reply;
    };
    const auto handler = std::make_shared<Handler>();
    auto handlerDone = [&] {
        std::lock_guard<std::mutex> hold(handler->mutex);
        return handler->result != E_FAIL;
    };
    sink->onStatus = [handler, &line](BYTE) {
        handler->reportDuringQuery = handler->slowQueryRunning.load();
        HRESULT hr;
        Bytes reply = line.Ask(kVersionCommand, hr);
        std::lock_guard<std::mutex> hold(handler->mutex);
        handler->result = hr;
        handler->reply = reply;
    };
    ASSERT_EQ(notification->SetMask(0x80), S_OK);   // 0x84 arrives as 0x80, 0x04 not at all
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);

    WithinTimeLimit([&] {
        handler->slowQueryRunning = true;
        HRESULT hr;
        EXPECT_EQ(line.Ask({0x55}, hr, 3000), (Bytes{0x55}));
        handler->slowQueryRunning = false;
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(sink->WaitUntil([&] { return !sink->Statuses().empty() && handlerDone(); }));
    });
    EXPECT_EQ(sink->Statuses(), (std::vector<int>{0x80}));
    EXPECT_TRUE(handler->reportDuringQuery);
    EXPECT_NE(sink->Threads().at(0), std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> hold(handler->mutex);
        EXPECT_EQ(handler->result, S_OK);
        EXPECT_EQ(handler->reply, kVersionReply);
    }
    EXPECT_EQ(notification->Unregister(), S_OK);
    EXPECT_EQ(notification->Unregister(), S_FALSE);
    EXPECT_EQ(notification->Register(nullptr), E_POINTER);
}

TEST(SerialLink, UnregisterWaitsForTheCallbackInFlight) {
    Line line(Scenario(R"("baud": 115200, "status": [{"after": 0.1, "bytes": "01"}, {"after": 1.0, "bytes": "02"}])"));
    ASSERT_EQ(line.openResult, S_OK);
    auto notification = Query<ILinkNotification>(line.transport.Get());
    auto sink = linktest::MakeSink();
    // The callback thread runs the handler: what it writes is its own; the line (the
    // notification's object) outlives that thread.
    struct Handler {
        std::promise<void> entered;
        std::atomic<bool> finished{false};
    };
    const auto handler = std::make_shared<Handler>();
    auto entered = handler->entered.get_future();
    sink->onStatus = [handler, raw = notification.Get()](BYTE b) {
        if (b == 0x01) {
            handler->entered.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            handler->finished = true;
        } else {
            // From the sink itself, on the callback thread, Unregister returns at once.
            EXPECT_EQ(raw->Unregister(), S_OK);
        }
    };
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);
    WithinTimeLimit([&] {
        entered.wait();
        EXPECT_EQ(notification->Unregister(), S_OK);
        EXPECT_TRUE(handler->finished);
        // Registered again, the next report is taken by the sink, which unregisters itself.
        EXPECT_EQ(notification->Register(sink.Get()), S_OK);
        EXPECT_TRUE(sink->WaitUntil([&] { return sink->Statuses().size() == 2; }));
        EXPECT_TRUE(sink->WaitUntil([&] { return notification->Unregister() == S_FALSE; }));
    });
}

// The driver may drop its last reference from inside a status handler: the line closes on
// the callback thread, which neither waits for itself nor outlives what it uses.
TEST(SerialLink, ALastReleaseInsideTheSinkClosesTheLine) {
    Line line(Scenario(R"("baud": 115200, "status": [{"after": 0.2, "bytes": "01"}])"));
    ASSERT_EQ(line.openResult, S_OK);
    auto sink = linktest::MakeSink();
    // The handler drops the last reference on the callback thread: the reference and the flag
    // are the handler's own.
    struct Handler {
        ComPtr<ILinkTransport> held;
        std::atomic<bool> released{false};
    };
    const auto handler = std::make_shared<Handler>();
    handler->held = std::move(line.transport);
    ILinkTransport* transport = handler->held.Get();
    sink->onStatus = [handler](BYTE) {
        handler->held.Reset();
        handler->released = true;
    };
    ASSERT_EQ(Query<ILinkNotification>(transport)->Register(sink.Get()), S_OK);
    WithinTimeLimit([&] {
        EXPECT_TRUE(sink->WaitUntil([&] { return handler->released.load(); }));
        EXPECT_TRUE(line.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "closed"); }));
    });
}

TEST(SerialLink, WaitForModuleTakesTheHelloAfterARestart) {
    Line line(Scenario(std::string(R"("baud": 115200, "restart": {"after": 0.2}, "replies": [)") + kVersionRule + "]"),
              LINK_SPEED_9600);
    ASSERT_EQ(line.openResult, S_OK);
    auto connect = Query<ISerialConnect>(line.transport.Get());
    auto notification = Query<ILinkNotification>(line.transport.Get());
    auto sink = linktest::MakeSink();
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);
    // A hello that came before the wait began counts (a wait during the hello: next test).
    EXPECT_TRUE(sink->WaitUntil([&] { return !sink->Events().empty(); }));
    WithinTimeLimit([&] { EXPECT_EQ(connect->WaitForModule(), S_OK); });
    // The restarted handheld runs at 9600 until told otherwise.
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
    EXPECT_EQ(connect->SetSpeed(LINK_SPEED_115200), S_OK);
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
    EXPECT_EQ(sink->Events().at(0), LINK_EVENT_HELLO);
}

TEST(SerialLink, WaitForModuleEndsOnCancelFromAnotherThreadAndOnRelease) {
    Line line(Scenario(R"("baud": 9600, "restart": {"after": 1.5})"), LINK_SPEED_9600);
    ASSERT_EQ(line.openResult, S_OK);
    auto connect = Query<ISerialConnect>(line.transport.Get());
    WithinTimeLimit([&] {
        auto waiting = std::async(std::launch::async, [&] { return connect->WaitForModule(); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_EQ(connect->CancelWait(0), S_OK);
        EXPECT_EQ(waiting.get(), S_FALSE);
        EXPECT_EQ(connect->WaitForModule(), S_FALSE);   // cancelled until allowed again
        EXPECT_EQ(connect->CancelWait(1), S_OK);
        EXPECT_EQ(connect->WaitForModule(), S_OK);      // the hello at 1.5 s

        // Released while a wait runs: the wait ends, nothing hangs.
        ISerialConnect* raw = connect.Get();
        auto again = std::async(std::launch::async, [raw] { return raw->WaitForModule(); });
        EXPECT_EQ(again.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        connect.Reset();
        line.transport.Reset();
        EXPECT_EQ(again.get(), LINK_E_CLOSED);
    });
}

// Records the outcome of an upload.
struct UploadCallback : com::ObjectRoot, ILinkUploadCallback {
    using Interfaces = com::InterfaceMap<com::Iface<ILinkUploadCallback>>;
    HRESULT OnUploadCompleted() override { return outcome = S_OK; }
    HRESULT OnUploadFailed(HRESULT hr) override {
        outcome = hr;
        return S_OK;
    }
    HRESULT outcome = E_PENDING;
};

TEST(SerialLink, RegistersIdentityVersionAndUpload) {
    Line line(Scenario(R"("baud": 115200, "identity": {"number": 7740, "second": 2, "data": "00000000000000000000 4142"},
                          "version": {"state": 1, "text": "v0.3.0"}, "upload": {"refuse_at": 1024})"));
    ASSERT_EQ(line.openResult, S_OK);
    auto registers = Query<ILinkRegisters>(line.transport.Get());
    auto registers2 = Query<ILinkRegisters2>(line.transport.Get());
    auto identity = Query<ILinkIdentity>(line.transport.Get());
    auto upload = Query<ILinkUpload>(line.transport.Get());
    ASSERT_TRUE(registers && registers2 && identity && upload && Query<ILinkAuxiliary>(line.transport.Get()));

    const BYTE reg30 = 0x30, value = 0x80, reg31 = 0x31;
    EXPECT_EQ(registers->Write(&reg30, 1, &value, 1), S_OK);
    EXPECT_EQ(registers2->Write(&reg31, 1, 0x1234, 2), S_OK);
    EXPECT_TRUE(line.PeerGot(0x03, "013080"));
    EXPECT_TRUE(line.PeerGot(0x03, "01313412"));
    EXPECT_EQ(registers2->Write(&reg31, 1, 1, 5), E_INVALIDARG);

    LinkIdentityRecord record{};
    ASSERT_EQ(identity->Read(&record), S_OK);
    EXPECT_EQ(record.number, 7740);
    EXPECT_EQ(record.secondNumber, 2);
    EXPECT_EQ(record.data[0], 0x41);
    EXPECT_EQ(record.data[1], 0x42);

    BYTE state = 0;
    EXPECT_EQ(upload->GetState(0, 1, &state), S_OK);
    EXPECT_EQ(state, 1);
    BSTR version = nullptr;
    ASSERT_EQ(upload->GetVersion(0, 1, &version), S_OK);
    EXPECT_EQ(std::u16string(version, SysStringLen(version)), u"v0.3.0");
    SysFreeString(version);

    // 1000 bytes go in two blocks; 1300 bytes are refused at the block starting at 1024.
    Bytes image(1300, 0x5A);
    EXPECT_EQ(upload->Upload(image.data(), 1000, nullptr), S_OK);
    EXPECT_TRUE(line.peer.WaitFor([](const std::string& e) {
        return PeerProcess::IsEvent(e, "upload") && PeerProcess::Field(e, "bytes") == "1000";
    }));
    com::ComObject<UploadCallback>* cb = nullptr;
    ASSERT_EQ(com::ComObject<UploadCallback>::CreateInstance(&cb), S_OK);
    ComPtr<ILinkUploadCallback> callback(cb);
    EXPECT_EQ(upload->Upload(image.data(), 1300, callback.Get()), LINK_E_PROTOCOL);
    EXPECT_EQ(cb->outcome, LINK_E_PROTOCOL);
    EXPECT_EQ(upload->Upload(image.data(), 0, nullptr), E_INVALIDARG);
}

TEST(SerialLink, ACancelledUploadEndsAtOnceAndTheModuleDropsThePart) {
    WithinTimeLimit([] {
        char dir[] = "/tmp/links-upload-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        const std::string saved = std::string(dir) + "/image";
        // At 9600 bit/s, taken at the line speed, one block needs about half a second.
        Line line(Scenario(R"("baud": 9600, "pace_received": true, "upload": {"save": ")" + saved + R"("})"),
                  LINK_SPEED_9600);
        ASSERT_EQ(line.openResult, S_OK);
        auto upload = Query<ILinkUpload>(line.transport.Get());
        ASSERT_TRUE(upload);
        Bytes image(8192);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + i / 256);

        auto running = std::async(std::launch::async, [&] { return upload->Upload(image.data(), 8192, nullptr); });
        ASSERT_TRUE(line.peer.WaitFor(
            [](const std::string& e) { return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == "9"; },
            2));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(upload->CancelUpload(0), S_OK);
        EXPECT_EQ(running.get(), E_ABORT);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
        EXPECT_TRUE(line.peer.WaitFor([](const std::string& e) { return PeerProcess::IsEvent(e, "upload_abort"); }));

        // Later uploads are refused until uploads are let run again; nothing of them is sent.
        EXPECT_EQ(upload->Upload(image.data(), 1000, nullptr), E_ABORT);
        EXPECT_EQ(upload->CancelUpload(1), S_OK);
        EXPECT_EQ(upload->Upload(image.data(), 1000, nullptr), S_OK);
        ASSERT_TRUE(line.peer.WaitFor([](const std::string& e) {
            return PeerProcess::IsEvent(e, "upload") && PeerProcess::Field(e, "bytes") == "1000";
        }));
        std::size_t blocks = 0;
        for (const auto& e : line.peer.Events())
            blocks += PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "kind") == "9";
        EXPECT_LT(blocks, 6u);   // the cancelled upload's few blocks, then the two of 1000 bytes
        std::ifstream in(saved, std::ios::binary);
        const Bytes received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(received, Bytes(image.begin(), image.begin() + 1000));
        std::filesystem::remove_all(dir);
    });
}

TEST(SerialLink, HangUpEndsTheLineForEveryCall) {
    Line line(Scenario(R"("baud": 115200, "replies": [{"match": "99", "fault": "hangup"}])"));
    ASSERT_EQ(line.openResult, S_OK);
    auto notification = Query<ILinkNotification>(line.transport.Get());
    auto connect = Query<ISerialConnect>(line.transport.Get());
    auto sink = linktest::MakeSink();
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);
    WithinTimeLimit([&] {
        HRESULT hr;
        line.Ask({0x99}, hr, 5000);
        EXPECT_EQ(hr, LINK_E_HANGUP);
        line.Ask(kVersionCommand, hr);
        EXPECT_EQ(hr, LINK_E_HANGUP);
        EXPECT_EQ(connect->WaitForModule(), LINK_E_HANGUP);
        EXPECT_TRUE(sink->WaitUntil([&] { return !sink->Events().empty(); }));
    });
    EXPECT_EQ(sink->Events().at(0), LINK_EVENT_HANGUP);
    ULONG status = 1;
    EXPECT_EQ(line.transport->GetStatus(&status), S_OK);
    EXPECT_EQ(status, 0u);
}

TEST(SerialLink, DisabledTransportRefusesTransfers) {
    Line line(Scenario(std::string(R"("baud": 115200, "replies": [)") + kVersionRule + "]"));
    ASSERT_EQ(line.openResult, S_OK);
    EXPECT_EQ(line.transport->SetEnabled(0), S_OK);
    HRESULT hr;
    line.Ask(kVersionCommand, hr);
    EXPECT_EQ(hr, LINK_E_DISABLED);
    ULONG status = 1;
    line.transport->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(line.transport->SetEnabled(1), S_OK);
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);
}

TEST(SerialLink, TheLineIsExclusiveWhileOpenAndServesTheNextOpenerAfterwards) {
    if (testsupport::ChildRole() == "outsider") {
        // Another program of an ordinary user: refused by the terminal's exclusive mode.
        EXPECT_NE(::geteuid(), 0u);
        const int fd = ::open(std::getenv("OLTS_TEST_TTY"), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, EBUSY);
        return;
    }
    Line line(Scenario(std::string(R"("baud": 115200, "replies": [)") + kVersionRule + "]"));
    ASSERT_EQ(line.openResult, S_OK);
    const std::string path = line.peer.SlavePath();

    // A second link (even our own, even for root) is refused through the lock on the device.
    auto second = CreateLink<ISerialLink>(CLSID_SerialLink);
    ComPtr<ILinkTransport> t2;
    EXPECT_EQ(second->Open(kPort, LINK_SPEED_115200, &t2), LINK_E_BUSY);
    // The transfer program's port probe (docs/serial-ports.md) sees the port taken.
    auto probeFinds = [&](int& err) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return false;
        }
        sys::FileLock probe;
        const bool free = probe.Attach(fd, sys::FileLock::Mode::Exclusive);
        err = free ? 0 : errno;
        return free;
    };
    int err = 0;
    EXPECT_FALSE(probeFinds(err));
    EXPECT_EQ(err, EAGAIN);
    // Any other program of an ordinary user is refused by the terminal's exclusive mode.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const pid_t outsider =
        testsupport::StartChild({.role = "outsider", .env = {"OLTS_TEST_TTY=" + path}, .unprivileged = true, .groups = {}, .group = {}});
    EXPECT_EQ(testsupport::WaitChild(outsider), 0);
    // The refused opener did not end the first one's exclusive mode.
    EXPECT_EQ(line.Ask(kVersionCommand), kVersionReply);

    // Closed, the line is free again and the peer serves the next opener.
    line.transport.Reset();
    EXPECT_TRUE(probeFinds(err)) << err;
    ASSERT_EQ(second->Open(kPort, LINK_SPEED_115200, &t2), S_OK);
    HRESULT hr;
    Bytes reply(64);
    ULONG size = 64;
    hr = t2->Query(kVersionCommand.data(), 1, 1000, reply.data(), &size, 1000);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(size, kVersionReply.size());
}

}  // namespace
