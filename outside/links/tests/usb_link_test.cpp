// The USB link on the scripted fake device (no USB device is used by any test): the module is
// played by a handler that decodes the frames sent on the bulk OUT endpoint and queues answers
// on bulk IN; status frames come on the interrupt endpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "LinkFrame.h"
#include "link_test_support.h"
#include "time_limit.h"
#include "usb/fake_usb.h"

namespace {

using com::ComPtr;
using linktest::CreateLink;
using linktest::Query;
using Bytes = std::vector<std::uint8_t>;

// Answers queries from a table and acknowledges register writes.
class FakeModule : links::FrameEvents {
public:
    // The handler keeps a raw `this`, so the module must outlive any transfer the link sends. It
    // reports success even for a query it will not answer, so silence reaches the link as a
    // missing reply and not as a failed transfer.
    explicit FakeModule(std::shared_ptr<usb::FakeUsbDevice> dev) : m_dev(std::move(dev)) {
        m_dev->OnOut([this](std::uint8_t endpoint, const Bytes& bytes) {
            EXPECT_EQ(endpoint, 0x01);
            std::lock_guard<std::mutex> hold(m_mutex);
            // The reader hands the decoded frames to the On... methods below, so OnFrame runs with
            // m_mutex held and must not lock it again.
            m_reader.Feed(bytes.data(), bytes.size(), *this);
            return usb::Ok;
        });
    }
    // A query must equal the whole first member; with duplicates the first entry wins. Fill the
    // table before traffic starts, because tests change it without the lock.
    std::vector<std::pair<Bytes, Bytes>> replies;   // query, reply
    std::vector<Bytes> registerWrites;

    // Bypasses the reader and the lock: the one-byte payload goes out as an unsolicited frame with
    // sequence number 0.
    void SendStatus(std::uint8_t status) {
        Bytes f;
        links::EncodeFrame(links::kStatus, 0, &status, 1, f);
        m_dev->PushIn(0x82, f);
    }

private:
    void OnHeader(std::uint8_t, std::uint8_t, std::size_t) override {}
    void OnFault(links::LineFault) override { ADD_FAILURE() << "the link sent a damaged frame"; }
    void OnFrame(std::uint8_t kind, std::uint8_t seq, const std::uint8_t* p, std::size_t n) override {
        const Bytes payload(p, p + n);
        Bytes answer;
        if (kind == links::kQuery) {
            const auto it = std::find_if(replies.begin(), replies.end(), [&](const auto& r) { return r.first == payload; });
            if (it == replies.end()) return;   // silence
            // The answer repeats the query's sequence number and adds the answer bit to its kind,
            // which ties it to the request.
            links::EncodeFrame(kind | links::kAnswer, seq, it->second.data(), it->second.size(), answer);
        } else if (kind == links::kRegisterWrite) {
            registerWrites.push_back(payload);
            links::EncodeFrame(kind | links::kAnswer, seq, nullptr, 0, answer);
        } else {
            // Leaves before PushIn, so an unknown kind never queues an empty transfer.
            return;
        }
        m_dev->PushIn(0x81, answer);
    }

    std::shared_ptr<usb::FakeUsbDevice> m_dev;
    std::mutex m_mutex;
    links::FrameReader m_reader;
};

class UsbLinkTest : public ::testing::Test {
protected:
    // The fake is installed before the link is created, so nothing the link does can reach real
    // USB. A failed ASSERT here skips the test body.
    void SetUp() override {
        usb::FakeUsbDevice::Install(dev);
        module.replies.emplace_back(Bytes{0x3A}, Bytes{'v', '1', 0});
        link = CreateLink<IUsbLink>(CLSID_UsbLink);
        ASSERT_TRUE(link);
    }
    void TearDown() override { usb::FakeUsbDevice::Uninstall(); }

    // `size` goes in as the buffer's capacity and comes back as the reply's length. After a
    // failure the result is empty, so a caller must look at `hr` to tell that from an empty reply.
    Bytes Ask(ILinkTransport* t, const Bytes& command, HRESULT& hr, ULONG timeoutMs = 1000) {
        Bytes reply(1000);
        ULONG size = 1000;
        hr = t->Query(command.data(), static_cast<ULONG>(command.size()), 1000, reply.data(), &size, timeoutMs);
        reply.resize(SUCCEEDED(hr) ? size : 0);
        return reply;
    }

    // Declaration order matters: the module needs `dev` when it is built, and destruction in
    // reverse releases the link first, while the module's handler still exists.
    std::shared_ptr<usb::FakeUsbDevice> dev = std::make_shared<usb::FakeUsbDevice>();
    FakeModule module{dev};
    ComPtr<IUsbLink> link;
};

TEST_F(UsbLinkTest, OpenChoosesTheModuleByTheAddressAndReportsAMissingOne) {
    const struct {
        ULONG address;
        unsigned index;
    } cases[] = {{0x00010000, 0}, {0x00000000, 0}, {0x04030201, 2}};
    for (const auto& c : cases) {
        // Declared inside the loop so that each pass releases its transport; that is why the
        // handle count is 1 every time and does not climb to 3.
        ComPtr<ILinkTransport> t;
        ASSERT_EQ(link->Open(c.address, &t), S_OK) << std::hex << c.address;
        const usb::DeviceSelector s = dev->LastSelector();
        EXPECT_EQ(s.vendorId, 0x1209);
        EXPECT_EQ(s.productId, 0x0001);
        EXPECT_EQ(s.index, c.index) << std::hex << c.address;
        EXPECT_EQ(s.interfaceNumber, 0);
        EXPECT_EQ(dev->OpenHandles(), 1);
    }
    EXPECT_EQ(dev->OpenHandles(), 0);   // each transport closed the device when released

    const struct {
        int code;
        HRESULT expected;
    } failures[] = {{usb::NotFound, LINK_E_NODEVICE}, {usb::Busy, LINK_E_BUSY}, {usb::Access, E_ACCESSDENIED}};
    for (const auto& f : failures) {
        dev->SetOpenResult(f.code);
        // A non-null start value shows that a failed Open itself clears the pointer. It is a raw
        // pointer because a ComPtr would try to release the bogus address.
        ILinkTransport* t = reinterpret_cast<ILinkTransport*>(0x1);
        EXPECT_EQ(link->Open(0x00010000, &t), f.expected) << usb::ErrorName(f.code);
        EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(link->Open(0, nullptr), E_POINTER);
    EXPECT_EQ(link->ReservedSlot3(), E_NOTIMPL);
}

TEST_F(UsbLinkTest, QueriesRegisterWritesAndStatusReports) {
    ComPtr<ILinkTransport> t;
    ASSERT_EQ(link->Open(0x00010000, &t), S_OK);
    EXPECT_FALSE(Query<ISerialConnect>(t.Get()));   // a USB module has no restart to wait for
    HRESULT hr;
    EXPECT_EQ(Ask(t.Get(), {0x3A}, hr), (Bytes{'v', '1', 0}));
    EXPECT_EQ(hr, S_OK);
    // 0x77 is not in the reply table, so the module stays silent; 100 ms keeps the wait short.
    Ask(t.Get(), {0x77}, hr, 100);
    EXPECT_EQ(hr, LINK_E_TIMEOUT);

    auto registers = Query<ILinkRegisters>(t.Get());
    const BYTE reg = 0x40, value = 3;
    EXPECT_EQ(registers->Write(&reg, 1, &value, 1), S_OK);
    // OnFrame stores the payload before it queues the acknowledgement, so the record is there once
    // the write has been acknowledged.
    EXPECT_EQ(module.registerWrites, (std::vector<Bytes>{{1, 0x40, 3}}));

    auto notification = Query<ILinkNotification>(t.Get());
    auto sink = linktest::MakeSink();
    // 0x8E is binary 10001110: 0x84 and 0x08 share bits with it, while 0x01 shares none and is
    // dropped.
    ASSERT_EQ(notification->SetMask(0x8E), S_OK);
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);
    module.SendStatus(0x84);
    module.SendStatus(0x01);   // masked out
    // Sent after the masked status, so its arrival shows that 0x01 was skipped and not merely
    // late.
    module.SendStatus(0x08);
    EXPECT_TRUE(sink->WaitUntil([&] { return sink->Statuses().size() == 2; }));
    EXPECT_EQ(sink->Statuses(), (std::vector<int>{0x84, 0x08}));
    // Reports arrive on a thread other than the caller's, hence the wait above.
    EXPECT_NE(sink->Threads().at(0), std::this_thread::get_id());
    EXPECT_EQ(notification->Unregister(), S_OK);

    // The module and its bulk transfers take no line time: a reset's disable leaves it idle.
    EXPECT_EQ(t->SetEnabled(0), S_OK);
    // The same query was answered earlier, so the error can only come from the disabled state;
    // enabling restores the same transport without a new Open.
    Ask(t.Get(), {0x3A}, hr);
    EXPECT_EQ(hr, LINK_E_DISABLED);
    EXPECT_EQ(t->SetEnabled(1), S_OK);
    EXPECT_EQ(Ask(t.Get(), {0x3A}, hr), (Bytes{'v', '1', 0}));
}

TEST_F(UsbLinkTest, AnUnpluggedModuleEndsTheLink) {
    ComPtr<ILinkTransport> t;
    ASSERT_EQ(link->Open(0x00010000, &t), S_OK);
    auto notification = Query<ILinkNotification>(t.Get());
    auto sink = linktest::MakeSink();
    // No mask is set in this test: the hangup event must arrive without one.
    ASSERT_EQ(notification->Register(sink.Get()), S_OK);
    WithinTimeLimit([&] {
        dev->FailAll(usb::NoDevice);
        // Waiting for the event first ensures that the query starts on a link that already knows
        // of the loss, so it must give the hangup code and not a timeout.
        EXPECT_TRUE(sink->WaitUntil([&] { return !sink->Events().empty(); }));
        HRESULT hr;
        Ask(t.Get(), {0x3A}, hr);
        EXPECT_EQ(hr, LINK_E_HANGUP);
    });
    // If the wait failed, the list may be empty; at() then throws, which fails the test instead of
    // reading out of bounds.
    EXPECT_EQ(sink->Events().at(0), LINK_EVENT_HANGUP);
}

}  // namespace

namespace {

// Nothing live configures a link; the configurator checks its arguments and refuses a repeated
// or mismatched call.
TEST(LinkConfigurator, ChecksAndRecordsItsConfiguration) {
    auto c = linktest::CreateLink<ILinkConfigurator>(CLSID_LinkConfigurator);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Unconfigure(5, 1, 1, 1, 1), S_FALSE);   // nothing configured
    // The refused call must leave nothing configured, since the valid call after it gets S_OK and
    // not E_UNEXPECTED.
    EXPECT_EQ(c->Configure(5, 1, 2, 1, 1), E_INVALIDARG);
    EXPECT_EQ(c->Configure(5, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(c->Configure(5, 1, 1, 1, 1), E_UNEXPECTED);
    // Both mismatched calls, one with another first argument and one with another fourth, must
    // keep the configuration, or the matching call below would return S_FALSE.
    EXPECT_EQ(c->Unconfigure(6, 1, 1, 1, 1), E_INVALIDARG);
    EXPECT_EQ(c->Unconfigure(5, 1, 1, 0, 1), E_INVALIDARG);
    EXPECT_EQ(c->Unconfigure(5, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(c->Unconfigure(5, 1, 1, 1, 1), S_FALSE);
}

}  // namespace
