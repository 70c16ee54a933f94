#include "dialogs/LongWork.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <thread>

#include "com/runtime.h"

namespace lossdesk {

void RunLongWork(const QString& label, const std::function<void()>& work, std::chrono::milliseconds dialogDelay,
                 QWidget* parent) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (SUCCEEDED(joined)) CoUninitialize();
        // Runs on the loop's thread once the loop is (or gets) running.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QPointer<QProgressDialog> dialog;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] {
        dialog = new QProgressDialog(label, QString(), 0, 0, parent);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->show();
    });
    later.start(dialogDelay);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    later.stop();
    delete dialog.data();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lossdesk
