// The clipboard of a Qt program (QClipboard), and the wake-up that lets a Qt event loop serve
// its thread's apartment.
//
// A Qt program's GUI thread is a single-threaded apartment. QClipboard may only be used on
// that thread, so a call from another thread (an export running on a reader's worker) is
// queued to the GUI thread's apartment call queue and waits for its result; the GUI thread
// runs it from its event loop (InstallQtApartmentWake) or inside any wait it is making. Qt's
// BlockingQueuedConnection is never used: it deadlocks when the GUI thread is itself waiting
// inside a call into a server.
//
//   CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);   // on the GUI thread
//   {
//       QGuiApplication app(argc, argv);
//       ui::InstallQtApartmentWake();
//       ui::InstallClipboard(ui::QtClipboard::Create());
//       app.exec();
//       ui::InstallClipboard(nullptr);
//       com::SetApartmentWakeHook(nullptr);   // before the application ends: see below
//   }
//   CoUninitialize();
#pragma once

#include <memory>
#include <thread>

#include "ui/clipboard.h"

namespace sys {
class CallQueue;
}

namespace ui {

class QtClipboard : public Clipboard {
public:
    // Made on the GUI thread, once the QGuiApplication exists and the thread has joined a
    // single-threaded apartment; null otherwise.
    static std::shared_ptr<QtClipboard> Create();

    // On the GUI thread: sets QClipboard's text (an empty text clears it). From another
    // thread: the same, run on the GUI thread while this one waits; false when the GUI
    // thread's apartment has ended.
    bool SetText(std::u16string_view text) override;

private:
    QtClipboard(std::shared_ptr<sys::CallQueue> guiQueue, std::thread::id guiThread);
    std::shared_ptr<sys::CallQueue> m_guiQueue;
    std::thread::id m_guiThread;
};

// Makes the calling thread's event loop (a Qt GUI thread that is a single-threaded apartment)
// run the calls queued to its apartment: each queued call posts a wake-up event that runs
// them. False when there is no QCoreApplication or the thread is not a single-threaded apartment.
// The hook posts to the application object from the posting thread, so it must be removed
// (com::SetApartmentWakeHook(nullptr), which waits for the hook's calls under way) before that
// object is destroyed; workers may still post to the apartment until it ends.
bool InstallQtApartmentWake();

}  // namespace ui
