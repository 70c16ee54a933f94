/*
 * Runs a function on a worker thread while the calling thread sits in a local event loop, and
 * brings the function's exception back to the caller. A single-shot timer, served by that loop,
 * opens the progress dialog if the work is slow.
 */
#include "dialogs/LongWork.h"

#include <QEventLoop>
#include <QProgressDialog>

#include <QThread>

#include <exception>
#include <memory>

#include "com/runtime.h"

namespace lossdesk {

LongWork::LongWork(QString label, std::chrono::milliseconds dialogDelay, QWidget* parent)
    : m_label(std::move(label)), m_delay(dialogDelay), m_parent(parent) {
    m_later.setSingleShot(true);
    QObject::connect(&m_later, &QTimer::timeout, [this] {
        m_dialog = new QProgressDialog(m_label, QString(), 0, 0, m_parent);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->show();
    });
}

LongWork::~LongWork() { Done(); }

void LongWork::Run(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    // A thread of Qt's: what the work makes may start timers (a large text document's layout does).
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize; a failed
        // one must have none.
        if (SUCCEEDED(joined)) CoUninitialize();
        // Runs on the loop's thread once the loop is (or gets) running.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    }));
    worker->start();
    // A second run leaves a running delay or an open dialog alone, so the delay counts from the
    // first run.
    if (!m_dialog && !m_later.isActive()) m_later.start(m_delay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker still uses loop and failure by reference when it posts the quit, so it must have
    // ended before either is read or destroyed.
    worker->wait();
    if (failure) std::rethrow_exception(failure);
}

void LongWork::Done() {
    m_later.stop();
    // The QPointer is null when no dialog was opened or it is already gone, and deleting null does
    // nothing.
    delete m_dialog.data();
}

void RunLongWork(const QString& label, const std::function<void()>& work, std::chrono::milliseconds dialogDelay,
                 QWidget* parent) {
    LongWork(label, dialogDelay, parent).Run(work);
}

}  // namespace lossdesk
