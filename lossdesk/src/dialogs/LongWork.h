// Long work off the user-interface thread: a results file is read on a worker while the user
// interface keeps drawing and serving its apartment, user input held back, with a progress
// dialog once the work takes longer than a moment.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QProgressDialog;
class QWidget;

namespace lossdesk {

// Long work in one or more runs under one progress dialog: the dialog shows `label` once the work
// has taken longer than `dialogDelay` since the first run began, and stays until Done (or the end
// of this object), also between two runs, so that steps with some work of the user-interface
// thread between them show one progress.
class LongWork {
public:
    explicit LongWork(QString label, std::chrono::milliseconds dialogDelay = std::chrono::milliseconds(500),
                      QWidget* parent = nullptr);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Runs `work` on a worker thread of the multithreaded apartment and returns when it is done,
    // rethrowing what it threw. Meanwhile the calling thread runs its event loop without user
    // input.
    void Run(const std::function<void()>& work);
    // Closes the progress dialog; a later run counts its delay anew.
    void Done();

private:
    QString m_label;
    std::chrono::milliseconds m_delay;
    QPointer<QWidget> m_parent;
    QTimer m_later;
    QPointer<QProgressDialog> m_dialog;
};

// One run of long work under a progress dialog of its own.
void RunLongWork(const QString& label, const std::function<void()>& work,
                 std::chrono::milliseconds dialogDelay = std::chrono::milliseconds(500), QWidget* parent = nullptr);

}  // namespace lossdesk
