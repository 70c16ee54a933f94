/*
 * Keeps the window alive while the GUI thread waits for a worker or a timer. Run and Sleep both go
 * through LoopUntil, which handles Qt events and apartment calls until a condition holds. For the
 * outermost wait, WaitScope installs two application-wide filters: ModalWatcher marks modal
 * windows shown meanwhile, and InputGate drops user input except to those and to marked controls.
 * The depth count and filter pointers are plain globals without a lock, so waits belong on the GUI
 * thread.
 */
#include "app/LocalWait.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <memory>

#include "com/runtime.h"
#include "system/thread.h"

namespace localwait {
namespace {

constexpr const char* kStopControl = "cablecartStopControl";

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// Drops user input during waits (see the header).
class InputGate : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsUserInput(event->type()) || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The mark may sit on a parent, so a click on a child of a marked control also gets
        // through.
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (w->property(kStopControl).toBool()) return false;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && widget->window() == modal &&
                                                              modal->property("cablecartOpenedWhileWaiting").toBool())
            return false;
        return true;
    }
};

int g_depth = 0;
InputGate* g_gate = nullptr;
// Modal windows present when the outermost wait began keep their input blocked; one opened
// later (a question raised by a close request) takes input.
class ModalWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal()) w->setProperty("cablecartOpenedWhileWaiting", true);
        }
        // The watcher only marks the window; returning false lets the Show event go on to it.
        return false;
    }
};
ModalWatcher* g_watcher = nullptr;

// Enters and leaves a wait: the filters are installed for the outermost one.
struct WaitScope {
    WaitScope() {
        // Only the step from 0 to 1 installs the filters; a nested wait goes from 1 to 2 and
        // shares them, and the last one out removes them.
        if (g_depth++ == 0) {
            g_gate = new InputGate;
            g_watcher = new ModalWatcher;
            qApp->installEventFilter(g_watcher);
            qApp->installEventFilter(g_gate);
        }
    }
    ~WaitScope() {
        if (--g_depth == 0) {
            qApp->removeEventFilter(g_gate);
            qApp->removeEventFilter(g_watcher);
            delete g_gate;
            delete g_watcher;
            g_gate = nullptr;
            g_watcher = nullptr;
        }
    }
};

// Runs the local loop until `done` holds; whoever sets it posts an event to wake the loop.
void LoopUntil(const std::function<bool()>& done) {
    WaitScope scope;
    while (!done()) {
        // This sleeps until an event arrives, so a condition that changes without a posted event
        // would go unnoticed.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        com::ServiceApartment();
    }
}

void WakeGuiThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

}  // namespace

void Run(const std::function<void()>& work) {
    struct Shared {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
    };
    // The worker holds its own reference to the state, but `work` is captured by reference and
    // relies on Run joining the thread before it returns.
    auto shared = std::make_shared<Shared>();
    sys::Thread worker;
    const bool started = worker.Start([shared, &work] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        try {
            work();
        } catch (...) {
            shared->failure = std::current_exception();
        }
        CoUninitialize();
        // The flag is set before the wake-up, else the loop could wake, find it false and sleep
        // again. Release here and acquire in the loop make `failure` visible to the GUI thread.
        shared->done.store(true, std::memory_order_release);
        WakeGuiThread();
    });
    if (!started) {
        work();   // no thread to be had: the work runs here, as it would without a worker
        return;
    }
    LoopUntil([&] { return shared->done.load(std::memory_order_acquire); });
    worker.Join();
    if (shared->failure) std::rethrow_exception(shared->failure);
}

void Sleep(int ms) {
    if (ms <= 0) return;
    bool elapsed = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&elapsed] { elapsed = true; });
    timer.start(ms);
    // The timer's own event wakes the loop, so no extra wake-up is posted.
    LoopUntil([&] { return elapsed; });
}

bool Waiting() { return g_depth > 0; }

void MarkAsStopControl(QWidget* control) {
    if (control) control->setProperty(kStopControl, true);
}

}  // namespace localwait
