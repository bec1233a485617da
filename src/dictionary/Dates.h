#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

namespace tbx {

// A stored date is a day number: the days since 28 December 1800, so 1 January 1801 is day 4 and
// later days are larger. 0 means "no date"; days on or before the origin cannot be stored.
qint32 dayNumber(const QDate& date);
QDate dateFromDayNumber(qint32 day);

// A stored time is "standard time": hundredths of a second since midnight plus 1, so midnight is 1
// and 23:59:59.99 is 8640000. 0 means "no time".
constexpr qint32 kLastTimeNumber = 8640000;
qint32 timeNumber(const QTime& time);
QTime timeFromNumber(qint32 number);

// The one place the program asks for the current date and time, so tests can fix it.
class Clock
{
public:
    static QDateTime now();
    static qint32 today();
    static qint32 clockTime();

    static void setNowForTests(std::function<QDateTime()> source);
    static void reset();
};

} // namespace tbx
