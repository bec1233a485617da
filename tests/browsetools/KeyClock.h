#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>
#include <vector>

namespace tbx::test {

// How long another window's key may wait while a list's work runs: 100 ms, as a user feels it. The
// thread sanitizer slows every step of the window's thread several times over.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kKeyWaitMs = 400;
#else
constexpr qint64 kKeyWaitMs = 100;
#endif

// Another window's entry: how long each key waited between being sent and handled, and whether the
// work watched (`busy`) was still under way then.
struct KeyClock : QLineEdit
{
    void keyPressEvent(QKeyEvent* event) override
    {
        waits.push_back(clock.elapsed() - sentAt.value(event->text(), clock.elapsed()));
        whileBusy.push_back(busy && busy());
        QLineEdit::keyPressEvent(event);
    }
    QElapsedTimer clock;
    QHash<QString, qint64> sentAt;
    std::vector<qint64> waits;
    std::vector<bool> whileBusy;
    std::function<bool()> busy;
};

} // namespace tbx::test
