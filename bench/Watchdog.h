#pragma once
// An event-loop watchdog for the benchmarks of real windows: a 1 ms timer whose longest gap between
// two turns (less the millisecond) is the longest time the window thread was busy in one go.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace tbx::bench {

class Watchdog
{
public:
    Watchdog()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double longestMs()
    {
        m_timer.stop();
        return qMax(0.0, m_longest / 1e6 - 1.0);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Turns the event loop until the condition holds (a watchdog's timer keeps it turning).
inline void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tbx::bench
