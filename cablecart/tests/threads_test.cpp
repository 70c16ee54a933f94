// The connection result arrives from a worker thread of the handheld reader while the window
// goes away: connect, then at once disconnect or close, many times. Run under the race
// detector too (the tsan preset).
#include <QTest>

#include <random>

#include "window_support.h"

TEST(Threads, ConnectThenAtOnceDisconnectOrClose) {
    carttest::Pty pty;
    ASSERT_FALSE(pty.path.empty());
    carttest::MapPort(200, pty.path);
    auto fakes = std::make_shared<fakes::FakeComponents>();
    fakes->shared().handheld = {{u"A", 1, 0, S_OK, 1}};
    carttest::Program::Options options;
    options.components = fakes;
    options.ports = carttest::Ports({"COM200"});
    carttest::Program program(options);
    modMain::g_oSettings->SetComPort(200);
    std::mt19937 random(17);
    auto kept = std::make_unique<frmMain>();
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        fakes->Locked([&](fakes::Shared& s) { s.connectDelay = std::chrono::microseconds(random() % 1500); });
        if (i % 2 == 0) {
            // Disconnected before or after the event: either nothing is listed, or the cable.
            kept->cmdConnect_Click();
            if (random() % 2) QCoreApplication::processEvents();
            kept->DisconnectHandheld();
            QTest::qWait(3);
            EXPECT_FALSE(kept->Reader());
        } else {
            auto window = std::make_unique<frmMain>();
            window->cmdConnect_Click();
            if (random() % 2) QCoreApplication::processEvents();
            EXPECT_TRUE(window->CloseFor(frmMain::vbAppWindows));
            QTest::qWait(3);
            // A result that arrives now is never processed on the closed window.
            EXPECT_EQ(window->lvCables->topLevelItemCount(), 0);
            EXPECT_FALSE(window->tmrDisconnect->isActive());
            window.reset();
        }
    }
    kept.reset();
    EXPECT_TRUE(program.Ask().messages.empty());
    // Every reader has ended: none is kept alive by a delivery that was dropped.
    EXPECT_TRUE(carttest::WaitUntil([&] {
        return fakes->Locked([](fakes::Shared& s) { return s.live; }) == 0;
    })) << fakes->Locked([](fakes::Shared& s) { return s.live; });
    carttest::MapPort(200, "");
}
