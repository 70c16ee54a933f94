// The clipboard of a Qt program: EditorClipboard called from a worker thread while the GUI
// thread runs its event loop. The call reaches QClipboard on the GUI thread through the GUI
// thread's apartment queue (woken by the apartment wake hook), and the worker waits for it.
//
// On the offscreen platform the text is read back from QClipboard. Under a real X server
// (xvfb-run, with OLTS_CLIPBOARD_XCLIP=1) it is also read by another program, xclip, started
// from the GUI thread's loop, which serves the selection meanwhile.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "com/com.h"
#include "com/runtime.h"
#include "fw_support.h"
#include "system/files.h"
#include "system/utf8.h"
#include "text_fixture.h"
#include "ui/qt_clipboard.h"

// Qt and GLib are not built for the race detector, which cannot see their atomics and futexes:
// the hand-over of a queued call between threads inside Qt, and under X11 the wake-up file
// descriptor that GLib's main loop shares between Qt's D-Bus thread and the GUI thread, would be
// reported as races (the latter now and then, as the two threads happen to meet). Our side of
// every hand-over stays checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libQt6Core.so\nrace:libglib-2.0.so\n"; }
// Under X11, Qt keeps a few objects of its event dispatching and libdbus a buffer for the life
// of the process; which ones are still referenced at exit varies from run to run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Core.so\nleak:libdbus-1.so\n"; }

namespace {

std::string Golden() {
    std::string s;
    EXPECT_EQ(sys::ReadFile(std::string(TEXT_EXPORT_DATA) + "/clipboard.txt", s), 0);
    return s;
}

}  // namespace

TEST(QtClipboard, AnExportFromAWorkerReachesTheClipboardThroughTheGuiThreadsApartment) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const bool readWithXclip = std::getenv("OLTS_CLIPBOARD_XCLIP") != nullptr;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        int argc = 1;
        char name[] = "clipboard_qt_test";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        ASSERT_TRUE(ui::InstallQtApartmentWake());
        const std::shared_ptr<ui::QtClipboard> clipboard = ui::QtClipboard::Create();
        ASSERT_TRUE(clipboard);
        ui::InstallClipboard(clipboard);

        std::atomic<HRESULT> edited{E_UNEXPECTED};
        QByteArray xclipText;
        int xclipExit = -1;
        QProcess xclip;
        QObject::connect(&xclip, &QProcess::finished, &app, [&](int code) {
            xclipExit = code;
            xclipText = xclip.readAllStandardOutput();
            QGuiApplication::quit();
        });
        std::thread worker([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                com::ComPtr<ICable> cable = fwtest::BuildFixtureCable(false);
                com::ComPtr<IEditor> editor;
                if (SUCCEEDED(com::CreateInstance(CLSID_EditorClipboard, editor.ReleaseAndGetAddressOf())))
                    edited = editor->Edit(cable.Get());
            }
            CoUninitialize();
            // Back on the GUI thread: another program reads the clipboard while the loop serves
            // the selection, or the loop simply ends.
            QMetaObject::invokeMethod(&app, [&] {
                if (readWithXclip) {
                    xclip.start("xclip", {"-o", "-selection", "clipboard"});
                } else {
                    QGuiApplication::quit();
                }
            }, Qt::QueuedConnection);
        });
        // The worker's own deadlock limit: a wait that never ends fails the test, not CI.
        QTimer::singleShot(60000, &app, [] { QGuiApplication::exit(2); });
        EXPECT_EQ(app.exec(), 0);
        worker.join();

        EXPECT_EQ(edited.load(), S_OK);
        const QString text = QGuiApplication::clipboard()->text();
        EXPECT_EQ(text.toStdString(), Golden());
        if (readWithXclip) {
            EXPECT_EQ(xclipExit, 0);
            EXPECT_EQ(xclipText.toStdString(), Golden());
        }
        ui::InstallClipboard(nullptr);
        EXPECT_EQ(com::SetApartmentWakeHook(nullptr), S_OK);   // the hook posts to `app`
    }
    CoUninitialize();
}
