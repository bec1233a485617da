#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tbx::test {

// How long another window's key may wait while a list's work runs: 100 ms, as a user feels it. The
// sanitizers slow every step of the window's thread several times over (the thread sanitizer most).
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kKeyWaitMs = 400;
#elif defined(__SANITIZE_ADDRESS__)
constexpr qint64 kKeyWaitMs = 250;
#else
constexpr qint64 kKeyWaitMs = 100;
#endif

// Another window's entry: how long each key waited between being sent and handled, and whether the
// work watched (`busy`) was still under way then.
struct KeyClock : QLineEdit
{
    KeyClock()
    {
        clock.start();
        // Each key through the event queue, with a text of its own to time it by.
        QObject::connect(&typist, &QTimer::timeout, this, [this] {
            if (sent == most || (stopWhenIdle && !(busy && busy()))) {
                typist.stop();
                return;
            }
            const QString key = QString(QChar(u'a' + sent % 26)) + QString::number(sent);
            ++sent;
            sentAt.insert(key, clock.elapsed());
            QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, key));
        });
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        waits.push_back(clock.elapsed() - sentAt.value(event->text(), clock.elapsed()));
        whileBusy.push_back(busy && busy());
        QLineEdit::keyPressEvent(event);
    }
    // Types a key every `ms` until stopTyping(), `most` keys at the most (-1: no end); with
    // stopWhenIdle, until the work watched is over.
    void startTyping(int ms = 10, int most = -1, bool whenIdleStop = false)
    {
        this->most = most;
        stopWhenIdle = whenIdleStop;
        typist.start(ms);
    }
    void stopTyping() { typist.stop(); }
    // Every key sent has come, each within kKeyWaitMs, and some (`first`: the first) while the work
    // watched was under way.
    void expectEveryKeyInTime(bool first = false)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(waits.size()) == sent; }, 5000));
        ASSERT_GT(sent, 0);
        if (first)
            EXPECT_TRUE(whileBusy.front()) << "the work ended before a key was typed";
        else
            EXPECT_NE(std::find(whileBusy.begin(), whileBusy.end(), true), whileBusy.end())
                << "no key was typed while the work was under way";
        for (size_t i = 0; i < waits.size(); ++i)
            EXPECT_LT(waits[i], kKeyWaitMs) << "key " << i;
    }
    QElapsedTimer clock;
    QHash<QString, qint64> sentAt;
    std::vector<qint64> waits;
    std::vector<bool> whileBusy;
    std::function<bool()> busy;
    QTimer typist;
    int sent = 0;
    int most = -1;
    bool stopWhenIdle = false;
};

} // namespace tbx::test
