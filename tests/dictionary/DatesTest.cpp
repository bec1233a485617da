/*
 * Checks the conversions between Qt dates and times and the whole numbers that stand for them, and
 * the clock that supplies the current ones. In both kinds of number 0 means no value, so real
 * values start at 1. The tests pin down the fixed points, the limits at both ends and the way back
 * from number to value. The clock tests put a fixed time in place of the system's and take it out
 * again.
 */
#include "dictionary/Dates.h"

#include <gtest/gtest.h>

using namespace tbx;

// Day 1 is 29 December 1800; counting on through the 30th and 31st makes 1 January 1801 day 4.
TEST(Dates, DayNumbersCountFromTheOrigin)
{
    EXPECT_EQ(dayNumber(QDate(1801, 1, 1)), 4);
    EXPECT_EQ(dateFromDayNumber(4), QDate(1801, 1, 1));
    EXPECT_EQ(dayNumber(QDate(1800, 12, 29)), 1);
    EXPECT_EQ(dateFromDayNumber(1), QDate(1800, 12, 29));
}

// Dates that can't be numbered become 0, and numbers below 1 become an invalid QDate, so neither
// direction yields a wrong but plausible date.
TEST(Dates, NoDateIsZeroBothWays)
{
    EXPECT_EQ(dayNumber(QDate()), 0);
    // The origin itself and anything before it would collide with "no date" or go negative.
    EXPECT_EQ(dayNumber(QDate(1800, 12, 28)), 0);
    EXPECT_EQ(dayNumber(QDate(1700, 6, 1)), 0);
    EXPECT_FALSE(dateFromDayNumber(0).isValid());
    EXPECT_FALSE(dateFromDayNumber(-5).isValid());
}

// Rising numbers matter because they let days be compared and sorted as plain integers.
TEST(Dates, RoundTripKeepsOrderOverTheCenturies)
{
    // Starts at the number for no date, so the first day, number 4, is checked as well.
    qint32 previous = 0;
    for (QDate d(1801, 1, 1); d.year() <= 2200; d = d.addDays(5)) {
        const qint32 n = dayNumber(d);
        // ASSERT ends the test at the first bad day; a shift in the count would otherwise be
        // reported for thousands of dates.
        ASSERT_GT(n, previous) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(dateFromDayNumber(n), d) << n;
        previous = n;
    }
}

TEST(Dates, LeapDaysCountAsDays)
{
    struct Case
    {
        int year;
        int daysFromFeb28ToMar1;
    };
    // 1900 is not a leap year, 2000 is.
    const Case cases[] = {{1900, 1}, {2000, 2}, {2023, 1}, {2024, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(dayNumber(QDate(c.year, 3, 1)) - dayNumber(QDate(c.year, 2, 28)), c.daysFromFeb28ToMar1) << c.year;
    // The day after 28 February 2024 must be the 29th and not 1 March.
    EXPECT_EQ(dateFromDayNumber(dayNumber(QDate(2024, 2, 28)) + 1), QDate(2024, 2, 29));
}

// A time is the hundredths of a second since midnight plus 1, which keeps midnight apart from no
// time. One second past midnight is 100 + 1 = 101, and 23:59:59.99 is 8,639,999 + 1 = 8,640,000,
// the last valid number.
TEST(Dates, TimeNumbersAreHundredthsPlusOne)
{
    EXPECT_EQ(timeNumber(QTime(0, 0)), 1);
    EXPECT_EQ(timeNumber(QTime(0, 0, 1)), 101);
    EXPECT_EQ(timeNumber(QTime(23, 59, 59, 990)), kLastTimeNumber);
    // Milliseconds below a hundredth are dropped, never rounded into the next second.
    EXPECT_EQ(timeNumber(QTime(12, 0, 0, 9)), timeNumber(QTime(12, 0)));
    EXPECT_EQ(timeNumber(QTime()), 0);

    EXPECT_EQ(timeFromNumber(1), QTime(0, 0));
    EXPECT_EQ(timeFromNumber(kLastTimeNumber), QTime(23, 59, 59, 990));
    EXPECT_FALSE(timeFromNumber(0).isValid());
    EXPECT_FALSE(timeFromNumber(-1).isValid());
    EXPECT_FALSE(timeFromNumber(kLastTimeNumber + 1).isValid());
}

TEST(Dates, TimeRoundTripEveryMinute)
{
    for (int minute = 0; minute < 24 * 60; ++minute) {
        // 120 milliseconds are exactly 12 hundredths, so nothing is dropped and the time must come
        // back unchanged.
        const QTime t(minute / 60, minute % 60, minute % 60, 120);
        ASSERT_EQ(timeFromNumber(timeNumber(t)), t) << minute;
    }
}

// The clock's source is shared by the whole program, so it is reset after each test, even one that
// stopped at a failed assertion.
class ClockTest : public ::testing::Test
{
protected:
    void TearDown() override { Clock::reset(); }
};

TEST_F(ClockTest, FollowsTheTestSource)
{
    const QDateTime fixed(QDate(1999, 12, 31), QTime(23, 59, 58));
    // The lambda holds its own copy of the time, so the source doesn't depend on the local
    // variable.
    Clock::setNowForTests([fixed] { return fixed; });
    EXPECT_EQ(Clock::now(), fixed);
    EXPECT_EQ(Clock::today(), dayNumber(QDate(1999, 12, 31)));
    EXPECT_EQ(Clock::clockTime(), timeNumber(QTime(23, 59, 58)));

    // The fixed time lies in 1999, so a year after 2000 shows that the real clock is back.
    Clock::reset();
    EXPECT_GT(Clock::now().date().year(), 2000);
    EXPECT_GT(Clock::today(), dayNumber(QDate(2000, 1, 1)));
    // Holds at midnight too, because midnight is number 1.
    EXPECT_GT(Clock::clockTime(), 0);
}
