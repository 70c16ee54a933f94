/*
 * Puts text on Qt's clipboard whichever thread asks for it. Create ties the object to the GUI
 * thread it is called on and to that thread's call queue; SetText then works directly on that
 * thread and goes through the queue from others. InstallQtApartmentWake links the apartment's wake
 * hook to Qt's event loop.
 */
#include "ui/qt_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include "com/runtime.h"
#include "system/callqueue.h"

namespace ui {
namespace {

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool SetOnGuiThread(std::u16string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    if (text.empty()) {
        clipboard->clear();
    } else {
        clipboard->setText(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
    }
    return true;
}

}  // namespace

QtClipboard::QtClipboard(std::shared_ptr<sys::CallQueue> guiQueue, std::thread::id guiThread)
    : m_guiQueue(std::move(guiQueue)), m_guiThread(guiThread) {}

std::shared_ptr<QtClipboard> QtClipboard::Create() {
    // The object remembers the calling thread as its GUI thread, so Create gives null anywhere
    // else, and also without a QGuiApplication.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !OnGuiThread()) return nullptr;
    sys::CallQueue* queue = sys::CallQueue::Current();
    if (!queue || com::CurrentApartment() != com::ApartmentKind::SingleThreaded) return nullptr;
    return std::shared_ptr<QtClipboard>(new QtClipboard(queue->shared_from_this(), std::this_thread::get_id()));
}

bool QtClipboard::SetText(std::u16string_view text) {
    if (std::this_thread::get_id() == m_guiThread) return SetOnGuiThread(text);
    bool ok = false;
    // The lambda borrows text and ok from this frame. False covers both a call that did not run
    // and a missing clipboard.
    const bool ran = sys::CallOnQueue(m_guiQueue, [&] { ok = SetOnGuiThread(text); });
    return ran && ok;
}

bool InstallQtApartmentWake() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // The hook runs on the posting thread; the queued invocation runs on the GUI thread.
    return SUCCEEDED(com::SetApartmentWakeHook([app] {
        QMetaObject::invokeMethod(app, [] { com::ServiceApartment(); }, Qt::QueuedConnection);
    }));
}

}  // namespace ui
