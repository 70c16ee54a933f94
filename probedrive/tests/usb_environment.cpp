// No test of the driver reaches a real USB device: while the tests run, every USB backend opens
// a fake device that answers no vendor request. Tests of the USB connection install their own.
#include <gtest/gtest.h>

#include "usb/fake_usb.h"

namespace {

class NoUsbDevice : public ::testing::Environment {
public:
    void SetUp() override {
        auto device = std::make_shared<usb::FakeUsbDevice>();
        device->SetOpenResult(usb::NotFound);
        usb::FakeUsbDevice::Install(device);
    }
    void TearDown() override { usb::FakeUsbDevice::Uninstall(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NoUsbDevice);

}  // namespace
