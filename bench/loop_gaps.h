// The longest time between two turns of the calling thread's event loop while it lives, as a
// timer of 0 ms sees them: what a user waits at the most for the window to answer.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace benchloop {

class LoopGaps {
public:
    LoopGaps() {
        QObject::connect(&m_tick, &QTimer::timeout, [this] { Turn(); });
        m_tick.start(0);
        m_clock.start();
    }
    // Milliseconds since the start.
    double ElapsedMs() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e6; }
    // The longest gap so far, the one running now included.
    double LongestMs() {
        Turn();
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    void Turn() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0, m_longest = 0;
};

}  // namespace benchloop
