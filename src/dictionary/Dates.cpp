/*
 * Converts dates and times to the numbers stored in records and back, with 0 and an invalid Qt
 * value standing for each other. The clock functions read the current moment through one
 * replaceable source guarded by a mutex.
 */
#include "Dates.h"

#include <limits>
#include <mutex>

namespace tbx {

namespace {

const QDate kOrigin(1800, 12, 28);

std::mutex& clockMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QDateTime()>& clockSource()
{
    static std::function<QDateTime()> source;
    return source;
}

} // namespace

qint32 dayNumber(const QDate& date)
{
    if (!date.isValid())
        return 0;
    const qint64 days = kOrigin.daysTo(date);
    // Day 0 is "no date" and the field is 32 bits: anything outside cannot be stored as a date.
    if (days <= 0 || days > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(days);
}

QDate dateFromDayNumber(qint32 day)
{
    if (day <= 0)
        return QDate();
    return kOrigin.addDays(day);
}

qint32 timeNumber(const QTime& time)
{
    if (!time.isValid())
        return 0;
    // Part hundredths are cut off, not rounded: 23:59:59.999 gives 86399999 / 10 + 1 = 8640000,
    // which is still the last valid number.
    return time.msecsSinceStartOfDay() / 10 + 1;
}

QTime timeFromNumber(qint32 number)
{
    if (number <= 0 || number > kLastTimeNumber)
        return QTime();
    return QTime::fromMSecsSinceStartOfDay((number - 1) * 10);
}

QDateTime Clock::now()
{
    // Copied under the lock and called outside it, so a source may itself call reset() without
    // deadlock.
    std::function<QDateTime()> source;
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        source = clockSource();
    }
    return source ? source() : QDateTime::currentDateTime();
}

qint32 Clock::today()
{
    return dayNumber(now().date());
}

qint32 Clock::clockTime()
{
    return timeNumber(now().time());
}

void Clock::setNowForTests(std::function<QDateTime()> source)
{
    std::lock_guard<std::mutex> lock(clockMutex());
    clockSource() = std::move(source);
}

void Clock::reset()
{
    setNowForTests({});
}

} // namespace tbx
