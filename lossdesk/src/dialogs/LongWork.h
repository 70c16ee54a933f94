// Long work off the user-interface thread: a results file is read on a worker while the user
// interface keeps drawing and serving its apartment, user input held back, with a progress
// dialog once the work takes longer than a moment.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace lossdesk {

// Runs `work` on a worker thread of the multithreaded apartment and returns when it is done,
// rethrowing what it threw. Meanwhile the calling thread runs its event loop without user input;
// after `dialogDelay` a progress dialog (no cancel button) shows `label` until the end.
void RunLongWork(const QString& label, const std::function<void()>& work,
                 std::chrono::milliseconds dialogDelay = std::chrono::milliseconds(500), QWidget* parent = nullptr);

}  // namespace lossdesk
