// The USB seam: the libusb backend where no device exists, and the fake device the other
// components' tests script.
#include <gtest/gtest.h>

#include <thread>

#include "usb/fake_usb.h"
#include "usb/usb.h"

namespace {

using Kind = usb::FakeUsbDevice::Transfer::Kind;

// Uses plain TEST, not the FakeUsb fixture, so no fake is installed here and CreateBackend gives
// the real backend. A failed Open leaves the backend closed, and each transfer kind then answers
// NoDevice rather than Timeout.
TEST(UsbBackend, LibusbFindsNoDeviceAndRefusesTransfersWhileClosed) {
    auto b = usb::CreateBackend();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->IsOpen());
    // No machine of ours has a device with these identifiers (or any USB at all).
    EXPECT_LT(b->Open({0xFFFE, 0xFFFE, 0, -1}), 0);
    EXPECT_FALSE(b->IsOpen());
    std::uint8_t buf[4];
    int n = 0;
    EXPECT_EQ(b->Control(usb::kVendorDeviceIn, 0x0F, 0, 0, buf, 4, 100), usb::NoDevice);
    EXPECT_EQ(b->Bulk(0x81, buf, 4, n, 10), usb::NoDevice);
    EXPECT_EQ(b->Interrupt(0x82, buf, 4, n, 10), usb::NoDevice);
}

// googletest builds a new fixture for each test, so handlers, queued bytes and recorded transfers
// never carry over. Uninstall matters as much as Install: the fake is reached through static
// functions, and one left in place could answer a later test that wants the real backend.
class FakeUsb : public ::testing::Test {
protected:
    void SetUp() override { usb::FakeUsbDevice::Install(dev); }
    void TearDown() override { usb::FakeUsbDevice::Uninstall(); }
    std::shared_ptr<usb::FakeUsbDevice> dev = std::make_shared<usb::FakeUsbDevice>();
};

TEST_F(FakeUsb, ControlTransfersAreRecordedAndReadsCutToTheLengthAsked) {
    // Offers three bytes to a read whatever length was asked; the test asks for two, so 0x01 must
    // be dropped both from the count returned and from the recorded data.
    dev->OnControl([](const usb::FakeUsbDevice::Transfer& t, std::vector<std::uint8_t>& in) {
        if (t.requestType == usb::kVendorDeviceIn) in = {0x35, 0x13, 0x01};
        return usb::Ok;
    });
    auto b = usb::CreateBackend();
    ASSERT_EQ(b->Open({1, 2, 0, -1}), usb::Ok);
    EXPECT_EQ(dev->OpenHandles(), 1);
    std::uint8_t buf[2] = {};
    EXPECT_EQ(b->Control(usb::kVendorDeviceIn, 0x0F, 0, 0, buf, 2, 100), 2);
    EXPECT_EQ(buf[0], 0x35);
    EXPECT_EQ(buf[1], 0x13);
    std::uint8_t out[2] = {0x0F, 0x98};
    EXPECT_EQ(b->Control(usb::kVendorDeviceOut, 0x0F, 0, 0, out, 2, 100), 2);

    const auto t = dev->Transfers();
    ASSERT_EQ(t.size(), 2u);
    // 0xC0 is 0x80 (device to host) plus 0x40 (vendor request, device recipient); the write below
    // has only the 0x40.
    EXPECT_EQ(t[0].requestType, 0xC0);
    EXPECT_EQ(t[0].request, 0x0F);
    EXPECT_EQ(t[0].length, 2);
    EXPECT_EQ(t[0].data, (std::vector<std::uint8_t>{0x35, 0x13}));
    EXPECT_EQ(t[1].requestType, 0x40);
    EXPECT_EQ(t[1].data, (std::vector<std::uint8_t>{0x0F, 0x98}));
    b.reset();
    EXPECT_EQ(dev->OpenHandles(), 0);
}

TEST_F(FakeUsb, InTransfersWaitForQueuedBytesAndSplitThem) {
    auto b = usb::CreateBackend();
    ASSERT_EQ(b->Open({}), usb::Ok);
    std::uint8_t buf[3];
    // Starts at -1 so that the 0 below proves a timed-out read sets the count.
    int n = -1;
    EXPECT_EQ(b->Bulk(0x81, buf, 3, n, 10), usb::Timeout);
    EXPECT_EQ(n, 0);

    // Only EXPECT may stand between here and the join: a failing ASSERT would return and destroy a
    // joinable thread, which ends the process.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dev->PushIn(0x81, {1, 2, 3, 4, 5});
    });
    EXPECT_EQ(b->Bulk(0x81, buf, 3, n, 5000), usb::Ok);
    later.join();
    EXPECT_EQ(n, 3);
    // Of the five bytes pushed, the first read took 1, 2, 3; this one returns the remaining 4, 5
    // as a short read instead of waiting for a third.
    EXPECT_EQ(b->Bulk(0x81, buf, 3, n, 10), usb::Ok);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(buf[0], 4);
    // Another endpoint has its own queue.
    EXPECT_EQ(b->Interrupt(0x82, buf, 3, n, 10), usb::Timeout);
}

TEST_F(FakeUsb, OutTransfersReachTheHandlerAndAnUnpluggedDeviceFailsEverything) {
    std::vector<std::uint8_t> seen;
    dev->OnOut([&](std::uint8_t ep, const std::vector<std::uint8_t>& bytes) {
        EXPECT_EQ(ep, 0x01);
        seen = bytes;
        return usb::Ok;
    });
    auto b = usb::CreateBackend();
    ASSERT_EQ(b->Open({}), usb::Ok);
    std::uint8_t out[3] = {7, 8, 9};
    int n = 0;
    EXPECT_EQ(b->Bulk(0x01, out, 3, n, 100), usb::Ok);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{7, 8, 9}));

    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dev->FailAll(usb::NoDevice);
    });
    std::uint8_t in[8];
    EXPECT_EQ(b->Bulk(0x81, in, 8, n, 5000), usb::NoDevice);   // a waiting read ends at once
    unplug.join();
    // The handler set above would still return Ok, so the failure takes precedence over it.
    EXPECT_EQ(b->Bulk(0x01, out, 3, n, 100), usb::NoDevice);
    auto other = usb::CreateBackend();
    EXPECT_EQ(other->Open({}), usb::NoDevice);

    // Zero lifts the failure, which would otherwise make Open answer NoDevice again instead of the
    // scripted NotFound.
    dev->FailAll(0);
    dev->SetOpenResult(usb::NotFound);
    EXPECT_EQ(other->Open({}), usb::NotFound);
}

}  // namespace
