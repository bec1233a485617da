/*
 * Drives Picture in both directions: values become text through format and formatPadded, and text
 * becomes values through parse. Most cases sit in tables, and expectFormats and expectParses build
 * a Picture for each row and name it when a check fails. Dates and times travel as whole numbers
 * with 0 for "none", and day and clock make those numbers from calendar and clock values. The
 * round-trip tests hand the result of format straight to parse, so a change to one side has to
 * keep the other in step.
 */
#include "dictionary/Dates.h"
#include "dictionary/Picture.h"

#include <QLocale>
#include <limits>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// The type name is printed too, because a number 7 and a text 7 would otherwise look alike in a
// failure. GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the global
// namespace, where QVariant lives.
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << "(" << v.toString().toStdString() << ")";
}

using namespace tbx;

namespace {

// The tables below fix the scale: 12/29/1800 is day 1 and 01/01/1801 is day 4, which leaves 0 free
// for no date.
qint32 day(int y, int m, int d)
{
    return dayNumber(QDate(y, m, d));
}
// Midnight must not come out as 0, since 0 is shown as blank while clock(0, 0) is shown as 12:00
// AM.
qint32 clock(int h, int m, int s = 0)
{
    return timeNumber(QTime(h, m, s));
}

// The value keeps the type it is written with, so the same picture can be tried with an int, a
// double, a text or a QDate.
struct FormatCase
{
    const char* picture;
    QVariant value;
    const char* expected;
};

// An invalid picture stops the remaining rows of the table, whereas a wrong result is reported and
// the next row still runs.
void expectFormats(const std::vector<FormatCase>& cases)
{
    for (const FormatCase& c : cases) {
        const Picture picture(QString::fromLatin1(c.picture));
        ASSERT_TRUE(picture.isValid()) << c.picture;
        EXPECT_EQ(picture.format(c.value), QString::fromLatin1(c.expected))
            << c.picture << " / " << c.value.toString().toStdString();
    }
}

// The type of expected matters as well as its value: a row for a whole number has to say qint64
// and one for a date qint32. The errorPart is looked at just for refused input.
struct ParseCase
{
    const char* picture;
    const char* input;
    QVariant expected; // invalid QVariant: the input must be refused
    const char* errorPart = "";
};

void expectParses(const std::vector<ParseCase>& cases)
{
    for (const ParseCase& c : cases) {
        const Picture picture(QString::fromLatin1(c.picture));
        // A marker value, so that a refused input can be shown to leave the caller's variable
        // alone.
        QVariant value(QStringLiteral("untouched"));
        QString error;
        const bool ok = picture.parse(QString::fromLatin1(c.input), &value, &error);
        if (c.expected.isValid()) {
            EXPECT_TRUE(ok) << c.picture << " / \"" << c.input << "\": " << error.toStdString();
            // Checked apart from the value because QVariant compares numbers across types: an int
            // 12 equals a qint64 12.
            EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.picture << " / \"" << c.input << "\"";
            EXPECT_EQ(value, c.expected) << c.picture << " / \"" << c.input << "\" gave "
                                         << value.toString().toStdString();
        } else {
            EXPECT_FALSE(ok) << c.picture << " / \"" << c.input << "\" gave " << value.toString().toStdString();
            EXPECT_EQ(value, QVariant(QStringLiteral("untouched"))) << c.picture << " / \"" << c.input << "\"";
            EXPECT_FALSE(error.isEmpty()) << c.picture << " / \"" << c.input << "\"";
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorPart)))
                << c.picture << " / \"" << c.input << "\": " << error.toStdString();
        }
    }
}

} // namespace

TEST(Picture, ReadsTheNotation)
{
    // The 7 is the whole width, with currency sign, point and decimals included. The trailing b
    // asks for blank instead of zero.
    const Picture money(QStringLiteral("N$7.2b"));
    EXPECT_EQ(money.kind(), Picture::Kind::Number);
    EXPECT_EQ(money.width(), 7);
    EXPECT_EQ(money.decimals(), 2);
    EXPECT_TRUE(money.hasCurrency());
    EXPECT_TRUE(money.blankWhenZero());
    EXPECT_FALSE(money.allowsNegative());

    const Picture signedLength(QStringLiteral("@n-6.1"));
    // A leading @ is optional, upper and lower case mean the same, and the minus after the n is
    // what allows negative input.
    EXPECT_EQ(signedLength.kind(), Picture::Kind::Number);
    EXPECT_EQ(signedLength.width(), 6);
    EXPECT_EQ(signedLength.decimals(), 1);
    EXPECT_TRUE(signedLength.allowsNegative());
    EXPECT_FALSE(signedLength.hasCurrency());

    // Thousands are separated unless an underscore follows the n.
    EXPECT_FALSE(Picture(QStringLiteral("n_4")).separatesThousands());
    EXPECT_TRUE(Picture(QStringLiteral("n8")).separatesThousands());
    EXPECT_EQ(Picture(QStringLiteral("s30")).kind(), Picture::Kind::String);
    EXPECT_EQ(Picture(QStringLiteral("s30")).width(), 30);
    EXPECT_EQ(Picture(QStringLiteral("d2")).kind(), Picture::Kind::Date);
    EXPECT_EQ(Picture(QStringLiteral("D3")).styleCode(), 3);
    EXPECT_EQ(Picture(QStringLiteral("T3")).kind(), Picture::Kind::Time);
    EXPECT_EQ(Picture(QStringLiteral("K(###) ###-####K")).kind(), Picture::Kind::Pattern);
    EXPECT_TRUE(Picture(QStringLiteral("K(###) ###-####K")).isKeyIn());
    // Just the ten # signs are places to fill; brackets, blank and dash are fixed text.
    EXPECT_EQ(Picture(QStringLiteral("K(###) ###-####K")).placeCount(), 10);
    EXPECT_EQ(Picture(QStringLiteral("p(###) ###-####p")).kind(), Picture::Kind::Pattern);
    // The letter p serves two kinds: the telephone mask above is a Pattern, while this one with
    // its < places is a PageNumber.
    EXPECT_EQ(Picture(QStringLiteral("pPage <<<#p")).kind(), Picture::Kind::PageNumber);
    EXPECT_EQ(Picture(QStringLiteral("pPage <<<#p")).pattern(), QStringLiteral("Page <<<#"));
}

TEST(Picture, RefusesUnknownPictures)
{
    // These are well-formed notations gone wrong in different ways: an unknown letter, a missing
    // or zero width, an unlisted style number, a missing end mark. In n2.2 two decimals and a
    // point already need three positions, more than the width of two.
    for (const char* text : {"", "@", "x5", "s", "s0", "n", "n2.2", "nabc", "D9", "T5", "K###", "Kabc K", "pPage"}) {
        const Picture picture(QString::fromLatin1(text));
        EXPECT_FALSE(picture.isValid()) << text;
        QVariant value;
        QString error;
        // An invalid picture still has to answer parse with a refusal and a reason, even for input
        // that looks like a number.
        EXPECT_FALSE(picture.parse(QStringLiteral("12"), &value, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Shown as it is rather than hidden.
    EXPECT_EQ(Picture(QStringLiteral("x5")).format(QStringLiteral("abc ")), QStringLiteral("abc"));
}

TEST(Picture, FormatsText)
{
    // Text is cut to the width first and loses its trailing blanks after that: "abcd  xyz" in s5
    // becomes "abcd " and then "abcd". Leading blanks are kept.
    expectFormats({
        {"s5", QStringLiteral("Hello world"), "Hello"},
        {"s10", QStringLiteral("ab      "), "ab"},
        {"s10", QStringLiteral("  ab"), "  ab"},
        {"s5", QStringLiteral("abcd  xyz"), "abcd"},
        {"s3", QVariant(), ""},
    });
}

// The width decides about separators but never cuts digits. In n8, 123456 becomes "123,456" with
// seven characters, while "1,234,567" would need nine and so appears as "1234567". Halves round
// away from zero, so 2.5 gives 3 and -2.5 gives -3. The value 9007199254740993 is 2^53 + 1, which
// a double cannot hold, so whole numbers must not pass through one. The smallest qint64 has no
// positive counterpart in its type, so plain negation would overflow.
TEST(Picture, FormatsWholeNumbers)
{
    expectFormats({
        {"N3", 7, "7"},
        {"N3", 0, "0"},
        {"n8b", 0, ""},
        {"n8b", 12, "12"},
        {"n8", 123456, "123,456"},
        // The separators would not fit in eight positions: the digits show without them.
        {"n8", 1234567, "1234567"},
        {"n-14", -1234, "-1,234"},
        {"n-7", -52, "-52"},
        // A negative value keeps its minus even when the picture has no sign.
        {"n3", -5, "-5"},
        {"N3", 12345, "12345"},
        {"n_4", 1234, "1234"},
        {"n_4", 12345, "12345"},
        {"n_3", 50, "50"},
        {"n04", 7, "0007"},
        {"n-04", -7, "-007"},
        {"n3", 2.5, "3"},
        {"n3", -2.5, "-3"},
        {"n3", QStringLiteral("12"), "12"},
        {"n3", QStringLiteral("not a number"), "0"},
        // Whole numbers stay exact beyond what a double holds.
        {"n-25", qint64(9007199254740993LL), "9,007,199,254,740,993"},
        {"n-20", qint64(9007199254740993LL), "9007199254740993"},
        {"n-30", std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    });
}

// Rounding follows the decimal digits, not the binary value: 1.005 is stored slightly below itself
// and must still give 1.01. Blank and sign are settled after rounding, so 0.004 is blank under b
// and -0.004 shows as "$0.00" without a minus. For n$8.2, "$1,234.50" is nine characters, so the
// separator goes and "$1234.50" fits exactly.
TEST(Picture, FormatsDecimalsAndMoney)
{
    expectFormats({
        {"n$10.2", 1234.5, "$1,234.50"},
        {"n$8.2", 1234.5, "$1234.50"},
        {"n$8.2", 0.0, "$0.00"},
        {"n$8.2b", 0.0, ""},
        {"N$7.2b", 12.5, "$12.50"},
        {"N$7.2b", 0.004, ""},
        {"n$10.2", -3.5, "-$3.50"},
        {"n$8.2", -0.004, "$0.00"},
        {"n$10.2b", 1000000.0, "$1000000.00"},
        {"n6.2", 2.675, "2.68"},
        {"n6.2", -2.675, "-2.68"},
        {"n6.2", 1.005, "1.01"},
        {"n6.2", 0.1 + 0.2, "0.30"},
        {"n6.2", 9.999, "10.00"},
        {"n6.2", 0.000001, "0.00"},
        {"n-6.1", 6.25, "6.3"},
        {"n-6.1", -6.25, "-6.3"},
        {"n6.3", 6.5, "6.500"},
        {"n6.3", 7, "7.000"},
        {"n-14", 1e12, "1000000000000"},
        {"n-14", 1e9, "1,000,000,000"},
    });
}

TEST(Picture, FormatsDates)
{
    // A plain day number and a QDate are both accepted. The number 0 and an empty QVariant both
    // mean no date and give blank, not the first day of the scale.
    expectFormats({
        {"D2", day(1801, 1, 1), "01/01/1801"},
        {"D2", 4, "01/01/1801"},
        {"D2", day(2026, 1, 5), "01/05/2026"},
        {"D2", day(2026, 11, 30), "11/30/2026"},
        {"d2", day(2024, 2, 29), "02/29/2024"},
        {"@D2", QDate(2026, 11, 30), "11/30/2026"},
        {"D2", 0, ""},
        {"D2", QVariant(), ""},
        {"D3", day(2026, 1, 5), "Jan 5, 2026"},
        {"D3", day(2024, 2, 29), "Feb 29, 2024"},
        {"D3", day(1999, 12, 31), "Dec 31, 1999"},
        {"D3", 0, ""},
    });
}

TEST(Picture, FormatsTimes)
{
    // Seconds are dropped, not rounded, where the style has none: 11:59:59 stays 11:59 AM. On the
    // twelve-hour clock, hours 0 and 12 are both written as 12.
    expectFormats({
        {"T3", clock(0, 0), "12:00 AM"},
        {"T3", clock(0, 59), "12:59 AM"},
        {"T3", clock(11, 59, 59), "11:59 AM"},
        {"T3", clock(12, 0), "12:00 PM"},
        {"T3", clock(12, 59), "12:59 PM"},
        {"T3", clock(13, 0), "1:00 PM"},
        {"T3", clock(15, 7, 9), "3:07 PM"},
        {"T3", 0, ""},
        {"T4", clock(15, 7, 9), "15:07:09"},
        {"T4", clock(9, 5), "09:05:00"},
        {"T4", QTime(23, 59, 59), "23:59:59"},
        {"T4", 0, ""},
        {"T7", 0, ""},
    });
    // T7 follows the system's locale, so the expected text is worked out at run time and no
    // literal would hold on every machine.
    EXPECT_EQ(Picture(QStringLiteral("T7")).format(clock(15, 7)),
              QLocale::system().toString(QTime(15, 7), QLocale::ShortFormat));
}

TEST(Picture, FormatsPatterns)
{
    // Characters typed between the digits are set aside and the digits laid into the places again,
    // so "555.123.4567" gives "(555) 123-4567". A short value ends after its last digit: "555123"
    // gives "(555) 123" without the dash. The number with an extension has 13 digits for ten
    // places and is therefore left as it is. A < place drops a leading zero and a # place keeps
    // it, so p<<##p shows 7 as "07".
    expectFormats({
        {"K(###) ###-####K", QStringLiteral("5551234567"), "(555) 123-4567"},
        {"K(###) ###-####K", QStringLiteral("(555) 123-4567"), "(555) 123-4567"},
        {"p(###) ###-####p", QStringLiteral("(555) 123-4567"), "(555) 123-4567"},
        {"p(###) ###-####p", QStringLiteral("555.123.4567"), "(555) 123-4567"},
        {"K(###) ###-####K", QStringLiteral("555123"), "(555) 123"},
        {"K(###) ###-####K", QStringLiteral(""), ""},
        // Stored text that does not fit the pattern is shown as it is, not cut or mangled.
        {"K(###) ###-####K", QStringLiteral("call the shop"), "call the shop"},
        {"K(###) ###-####K", QStringLiteral("+1 555 123 4567 x12"), "+1 555 123 4567 x12"},
        {"K@@-###K", QStringLiteral("ab123"), "ab-123"},
        {"pPage <<<#p", 7, "Page 7"},
        {"pPage <<<#p", 123, "Page 123"},
        {"pPage <<<#p", 1000, "Page 1000"},
        {"pPage <<<#p", 0, "Page 0"},
        {"pPage <<<#p", 12345, "Page 12345"},
        {"pPage <<<#p", QStringLiteral("7"), "Page 7"},
        {"p<<##p", 7, "07"},
    });
}

TEST(Picture, PadsToItsWidth)
{
    struct Case
    {
        const char* picture;
        QVariant value;
        const char* expected;
    };
    // Here the width is a hard limit, unlike in format. Numbers stand to the right, while text and
    // page numbers are filled up on the right. The fit is judged after rounding: 999.995 becomes
    // "$1000.00", eight characters for seven positions, and so turns into stars. Separators are
    // given up before that happens: 1234.5 in n7.2 is "1234.50", exactly seven.
    const Case cases[] = {
        {"N3", 7, "  7"},
        {"N$7.2b", 0.0, "       "},
        {"N$7.2b", 12.5, " $12.50"},
        // Too wide for the field: filled with '*', never cut to other digits nor pushing past it.
        {"n3", 12345, "***"},
        {"N3", -100, "***"},
        {"N3", -99, "-99"},
        {"N$7.2b", 999.99, "$999.99"},
        {"N$7.2b", 1250.0, "*******"},
        {"N$7.2b", 999.995, "*******"},
        {"n7.2", 12345.6, "*******"},
        {"n9.2", 1234.5, " 1,234.50"},
        {"n7.2", 1234.5, "1234.50"},
        {"n_4", 12345, "****"},
        {"n04", 12345, "****"},
        {"pPage <<<#p", 12345, "*********"},
        {"s5", QStringLiteral("ab"), "ab   "},
        {"s5", QStringLiteral("abcdefgh"), "abcde"},
        {"D2", 0, "          "},
        {"D3", day(2026, 1, 5), " Jan 5, 2026"},
        {"T3", clock(3, 7), " 3:07 AM"},
        {"pPage <<<#p", 7, "Page 7   "},
    };
    for (const Case& c : cases) {
        const Picture picture(QString::fromLatin1(c.picture));
        EXPECT_EQ(picture.formatPadded(c.value), QString::fromLatin1(c.expected)) << c.picture;
        // Holds for each row, blank and starred ones included, so that columns line up.
        EXPECT_EQ(picture.formatPadded(c.value).size(), picture.width()) << c.picture;
    }
}

TEST(Picture, ParsesTextAndNumbers)
{
    // Pictures without decimals give qint64 and those with decimals give double; empty input gives
    // zero of that type. Typed separators do not count against the width: "$1,234.50" fits n$8.2
    // because "$1234.50" has eight characters. The decimals do count even if not typed: 9999999 in
    // n$10.2 would become "$9999999.00", eleven characters, and is refused. Surplus decimals are
    // rounded, except in a whole-number picture, which takes "12.00" but not "1.5". Twenty nines
    // fit a width of 25 but not a qint64.
    expectParses({
        {"s5", "Hello", QStringLiteral("Hello")},
        {"s5", "Hello   ", QStringLiteral("Hello")},
        {"s5", "", QString()},
        {"s5", "Hello!", QVariant(), "5 characters"},

        {"n_4", "12", qint64(12)},
        {"n_4", "", qint64(0)},
        {"n_4", " 1,234 ", qint64(1234)},
        {"n_4", "12.00", qint64(12)},
        {"n_4", "12345", QVariant(), "4 positions"},
        {"n_4", "-3", QVariant(), "negative"},
        {"n_4", "1.5", QVariant(), "whole number"},
        {"n_4", "abc", QVariant(), "not a number"},
        {"n-14", "-1,234", qint64(-1234)},
        {"n-14", "--1", QVariant(), "not a number"},
        {"n-25", "99999999999999999999", QVariant(), "too large"},

        {"n$8.2", "$1,234.50", 1234.5},
        {"n$8.2", "12.345", 12.35},
        {"n$8.2", "12.344", 12.34},
        {"n$8.2", ".5", 0.5},
        {"n$8.2", "", 0.0},
        {"n$8.2", "$-3", QVariant(), "negative"},
        {"n$8.2", "1.2.3", QVariant(), "not a number"},
        {"n$8.2", "$", QVariant(), "not a number"},
        {"n$10.2", "999999", 999999.0},
        {"n$10.2", "9999999", QVariant(), "10 positions"},
        {"n-6.1", "-6.25", -6.3},
        {"n-6.3", "6.125", 6.125},
    });
}

TEST(Picture, ParsesDates)
{
    // The day before 12/29/1800 would get the number 0, which already means no date, so it is
    // refused as too early. A date of the right shape that the calendar lacks gets a different
    // message from text of the wrong shape. Years need four digits, so no century is guessed.
    expectParses({
        {"D2", "1/5/2026", day(2026, 1, 5)},
        {"D2", "01/05/2026", day(2026, 1, 5)},
        {"D2", " 11/30/2026 ", day(2026, 11, 30)},
        {"D2", "2/29/2024", day(2024, 2, 29)},
        {"D2", "1/1/1801", 4},
        {"D2", "12/29/1800", 1},
        {"D2", "", 0},
        {"D2", "2/29/2023", QVariant(), "not a valid date"},
        {"D2", "2/30/2026", QVariant(), "not a valid date"},
        {"D2", "13/1/2026", QVariant(), "not a valid date"},
        {"D2", "0/10/2026", QVariant(), "not a valid date"},
        {"D2", "12/28/1800", QVariant(), "too early"},
        {"D2", "1/5/26", QVariant(), "month/day/year"},
        {"D2", "tomorrow", QVariant(), "month/day/year"},
        {"D3", "Jan 5, 2026", day(2026, 1, 5)},
        {"D3", "january 5 2026", day(2026, 1, 5)},
        {"D3", "Feb 30, 2026", QVariant(), "not a valid date"},
        {"D3", "Foo 5, 2026", QVariant(), "month day, year"},
    });
}

TEST(Picture, DatesRoundTrip)
{
    const Picture d2(QStringLiteral("D2"));
    const Picture d3(QStringLiteral("D3"));
    // Starts at 1 because 0 is shown as blank. Steps of 97 days shift both month and day each time
    // and cover the four centuries with about 1,500 dates.
    for (qint32 n = 1; n < day(2200, 1, 1); n += 97) {
        QVariant back;
        // The error text is left out here, so parse has to work without one.
        ASSERT_TRUE(d2.parse(d2.format(n), &back)) << n;
        ASSERT_EQ(back.toInt(), n) << d2.format(n).toStdString();
        ASSERT_TRUE(d3.parse(d3.format(n), &back)) << n;
        ASSERT_EQ(back.toInt(), n) << d3.format(n).toStdString();
    }
}

TEST(Picture, ParsesTimes)
{
    // With AM or PM the hour must lie between 1 and 12, so "13:00 PM" and "0:30 AM" are refused;
    // without either, the clock runs over 24 hours and "15:07" is accepted. Minutes may be missing
    // in "3 PM", and seconds in T4, and then count as 0.
    expectParses({
        {"T3", "3:07 PM", clock(15, 7)},
        {"T3", "3:07pm", clock(15, 7)},
        {"T3", "3 PM", clock(15, 0)},
        {"T3", "12:00 AM", clock(0, 0)},
        {"T3", "12:00 PM", clock(12, 0)},
        {"T3", "15:07", clock(15, 7)},
        {"T3", "", 0},
        {"T3", "13:00 PM", QVariant(), "hours:minutes"},
        {"T3", "0:30 AM", QVariant(), "hours:minutes"},
        {"T3", "25:00", QVariant(), "hours:minutes"},
        {"T4", "15:07:09", clock(15, 7, 9)},
        {"T4", "9:05", clock(9, 5)},
        {"T4", "15:60:00", QVariant(), "hours:minutes:seconds"},
        {"T4", "noon", QVariant(), "hours:minutes:seconds"},
    });
}

TEST(Picture, TimesRoundTripEveryMinute)
{
    // Whole minutes only, since T3 shows no seconds and could not give them back. The first one is
    // midnight, which has to survive as a time and not turn into blank.
    for (const char* text : {"T3", "T4", "T7"}) {
        const Picture picture(QString::fromLatin1(text));
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const qint32 t = clock(minute / 60, minute % 60);
            QVariant back;
            ASSERT_TRUE(picture.parse(picture.format(t), &back)) << text << " " << picture.format(t).toStdString();
            ASSERT_EQ(back.toInt(), t) << text << " " << picture.format(t).toStdString();
        }
    }
}

TEST(Picture, ParsesPatterns)
{
    // The result holds the pattern's fixed characters, so the same number typed in different ways
    // is stored alike. Too few digits are accepted, but an eleventh digit in ten places is
    // refused, not cut off. In K@@-###K an @ takes a letter and a # a digit, so "a1" fails at the
    // second place and "abc" at the third. A page picture gives a number, whether or not its
    // leading word is typed.
    expectParses({
        {"K(###) ###-####K", "5551234567", QStringLiteral("(555) 123-4567")},
        {"K(###) ###-####K", "(555) 123-4567", QStringLiteral("(555) 123-4567")},
        {"K(###) ###-####K", "555 123 4567", QStringLiteral("(555) 123-4567")},
        {"K(###) ###-####K", "555123", QStringLiteral("(555) 123")},
        {"K(###) ###-####K", "", QString()},
        {"K(###) ###-####K", "555-123-45678", QVariant(), "Too many digits"},
        {"K(###) ###-####K", "555-CALL", QVariant(), "Only digits"},
        {"K@@-###K", "ab123", QStringLiteral("ab-123")},
        {"K@@-###K", "a1", QVariant(), "letter"},
        {"K@@-###K", "abc", QVariant(), "digit"},
        {"pPage <<<#p", "Page 12", qint64(12)},
        {"pPage <<<#p", "12", qint64(12)},
        {"pPage <<<#p", "12345", QVariant(), "Too many digits"},
    });
}
