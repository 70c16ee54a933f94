// The engineering faces against the handheld peer on a pseudo-terminal, through the real serial
// link (the registry environment is driver_peer_test.cpp's, in the same program).
#include <gtest/gtest.h>

#include "peer_support.h"
#include "time_limit.h"

using namespace pdtest;
using peer::PeerProcess;

namespace {

// The serial number is asked by the module's version: FF D1 up to 0.2.18, DD beyond; the two
// answer different texts, so the text says which was asked.
TEST(HandheldPeerEngineering, TheSerialNumberIsAskedByTheModulesVersion) {
    WithinTimeLimit([] {
        const struct {
            const char* version;
            const char* query;
            const char* serial;
        } cases[] = {{"HLTv0.2.18.0", "ffd1", "HH-0218"}, {"HLTv0.3.0.0", "dd", "HH-0042"}};
        unsigned port = 210;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.version);
            Mta mta;
            auto rules = ConnectionRules(c.version);
            Bytes older;
            PutText(older, "HH-0218");
            rules.push_back(Rule({0xFF, 0xD1}, older));
            Handheld handheld(Scenario(115200, rules), port++);
            Driver driver;
            driver.Context().Services() = {};
            ASSERT_EQ(driver.InitializeAndWait(handheld.InitText(115200, ",Sync")), 2);
            const auto asked = [&](const std::string& e) {
                return PeerProcess::IsEvent(e, "frame") && PeerProcess::Field(e, "payload") == c.query;
            };
            ASSERT_TRUE(handheld.peer.WaitFor(asked, 1)) << "the connection reads the name the same way";
            com::Bstr serial;
            ASSERT_EQ(driver.As<IConfigurationEngineering>()->get_DeviceSerialNumber(&serial), S_OK);
            EXPECT_EQ(serial.ToUtf8(), c.serial);
            EXPECT_TRUE(handheld.peer.WaitFor(asked, 2));
        }
    });
}

}  // namespace
