// Driving modal windows from a test: the test says what to do with the modal window it expects,
// then runs the code that opens it; the action runs from the window's own event loop.
//
//   uitest::WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
//   ShowTheMessage();
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace uitest {

// Runs `act` once on the first modal window of type T to appear within `timeoutMs`; when none
// appears, records a failure and closes whatever modal window is open, so that the test ends.
template <class T = QWidget>
void WhenModal(std::function<void(T*)> act, int timeoutMs = 10000) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act = std::move(act), timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (T* w = qobject_cast<T*>(modal); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
            return;
        }
        if ((*waited += 10) >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window of the expected kind appeared";
            if (modal) modal->close();
        }
    });
    timer->start(10);
}

}  // namespace uitest
