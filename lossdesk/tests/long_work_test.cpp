// Long work off the user-interface thread: the event loop and the apartment keep running, user
// input waits, a progress dialog shows after its delay, and the work's failure comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "AppError.h"
#include "dialogs/LongWork.h"
#include "lossdesk_test_support.h"
#include "system/callqueue.h"

namespace {

using namespace lossdesktest;
using namespace std::chrono_literals;

class LongWork : public ApartmentTest {};

TEST_F(LongWork, TheInterfaceKeepsItsLoopAndApartment) {
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    const auto guiQueue = sys::CallQueue::Current()->shared_from_this();
    const auto guiThread = std::this_thread::get_id();
    std::atomic<bool> ranOnGui{false}, dialogSeen{false};
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) dialogSeen = true;
    });
    look.start(20);
    lossdesk::RunLongWork(QStringLiteral("Opening"), [&] {
        EXPECT_NE(std::this_thread::get_id(), guiThread);
        // A call the worker makes to the user-interface thread's apartment is served while the
        // open waits.
        EXPECT_TRUE(sys::CallOnQueue(guiQueue, [&] { ranOnGui = std::this_thread::get_id() == guiThread; }));
        // The work lasts until the loop has turned a while and the dialog has shown.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(ticks > 10 && dialogSeen) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }, 100ms);
    EXPECT_TRUE(ranOnGui);
    EXPECT_GT(ticks, 10) << "the loop turned while the work ran";
    EXPECT_TRUE(dialogSeen) << "the progress dialog showed after its delay";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "and went at the end";
}

TEST_F(LongWork, NoDialogForShortWorkAndFailuresComeBack) {
    bool dialogSeen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) dialogSeen = true;
    });
    look.start(5);
    lossdesk::RunLongWork(QStringLiteral("Opening"), [] { std::this_thread::sleep_for(50ms); }, 500ms);
    EXPECT_FALSE(dialogSeen);
    try {
        lossdesk::RunLongWork(QStringLiteral("Opening"), [] { throw AppError(0x1234, QStringLiteral("unreadable")); });
        FAIL() << "no failure";
    } catch (const AppError& failure) {
        EXPECT_EQ(failure.Number, 0x1234);
        EXPECT_EQ(failure.Description, QStringLiteral("unreadable"));
    }
}

// Steps in a row (the preview: the report written, then its pages painted, with the window's
// own work between them) show one progress dialog from the first run until Done.
TEST_F(LongWork, OneProgressDialogOverRunsInARowUntilDone) {
    lossdesk::LongWork work(QStringLiteral("Preparing"), 0ms);
    std::atomic<bool> shown{false};
    QPointer<QProgressDialog> dialog;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()); d && !dialog) {
            dialog = d;
            shown = true;
        }
    });
    look.start(5);
    work.Run([&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!shown && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(dialog) << "the progress dialog showed";
    EXPECT_TRUE(dialog->isVisible()) << "and stays between the runs";
    work.Run([] {});
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.data()) << "the same dialog, not a second one";
    work.Done();
    EXPECT_FALSE(dialog) << "Done closes it";
}

}  // namespace
