/*
 * Compiles a picture string once, in the constructor, into a kind, a width, flags and, for
 * patterns, a list of places and literals; format() and parse() then branch on that kind and
 * change nothing in the object. Numbers on both paths pass through Decimal, a digit string with a
 * separate sign, so rounding and layout work on characters. Dates and times travel as plain
 * integers, converted by the helpers of Dates.h. The private parse methods write through their
 * value pointer unchecked, because parse() hands them a local result and copies it to the caller
 * only on success.
 */
#include "Picture.h"

#include "Dates.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace tbx {

namespace {

// English names whatever the locale: printed reports must read the same on every station.
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Lower case because monthFromName() compares against lowered input; the index is the month minus
// one.
const char* const kLongMonthNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};

// A number as decimal digits, so rounding and display work on what the user sees rather than on
// the nearest binary fraction (2.675 is stored as 2.67499999..., yet must round to 2.68).
struct Decimal
{
    // The sign lives only here; `whole` and `fraction` hold bare digits, and an empty `fraction`
    // means no decimals.
    bool negative = false;
    QString whole = QStringLiteral("0");
    QString fraction;

    // Looks at characters, so "0", "000" and an empty fraction count as zero alike.
    bool isZero() const
    {
        for (QChar c : whole + fraction)
            if (c != QLatin1Char('0'))
                return false;
        return true;
    }
};

QString stripLeadingZeros(const QString& digits)
{
    int i = 0;
    // Stops before the last digit, so "007" gives "7" and "000" still gives "0". Empty input, as
    // left by a typed ".5", becomes "0" in the return below.
    while (i < digits.size() - 1 && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(i);
}

// Rounds to `decimals` places, half away from zero (the sign is kept apart, so "up" is away).
void roundDecimal(Decimal& d, int decimals)
{
    // Only the first dropped digit decides. For 2.675 at two decimals that is the '5': "2.67" is
    // kept, and the carry below makes it "2.68".
    if (d.fraction.size() > decimals) {
        const bool up = d.fraction.at(decimals) >= QLatin1Char('5');
        d.fraction.truncate(decimals);
        if (up) {
            // Whole and fraction are joined so a carry can run across the decimal point.
            QString all = d.whole + d.fraction;
            int i = all.size() - 1;
            while (i >= 0 && all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
                --i;
            }
            // A digit other than 9 absorbs the carry. If all were nines the number grows by one
            // digit: 9.99 at one decimal goes from "99" to "00" to "100", which splits into "10"
            // and "0".
            if (i >= 0)
                all[i] = QChar(all.at(i).unicode() + 1);
            else
                all.prepend(QLatin1Char('1'));
            // Split counted from the right, since a carry may have made the whole part longer.
            d.whole = all.left(all.size() - decimals);
            d.fraction = all.right(decimals);
        }
    }
    // Callers rely on exactly `decimals` fraction digits afterwards, so short fractions are filled
    // up: "5" becomes "50" at two decimals.
    while (d.fraction.size() < decimals)
        d.fraction.append(QLatin1Char('0'));
    d.whole = stripLeadingZeros(d.whole);
    // A value that rounds to nothing loses its sign, so -0.004 at two decimals shows "0.00" and
    // not "-0.00".
    if (d.isZero())
        d.negative = false;
}

// Goes through scientific notation to get the significant digits and the position of the point
// separately, then places the point by hand.
Decimal decimalFromDouble(double value)
{
    Decimal d;
    d.negative = value < 0;
    // Fifteen significant digits are all a double holds reliably; the rest is binary noise.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const int ePos = e.indexOf(QLatin1Char('e'));
    // The text has the form "1.23450000000000e+03"; this joins the digit before the point to the
    // fourteen after it.
    const QString digits = e.left(1) + e.mid(2, ePos - 2);
    // 1234.5 has exponent 3, so four digits stand before the point.
    const int point = e.mid(ePos + 1).toInt() + 1; // digits before the decimal point
    // 0.05 has exponent -2, so `point` is -1 and one zero goes in front of the digits: fraction
    // "0500...".
    if (point <= 0) {
        d.whole = QStringLiteral("0");
        d.fraction = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        // Positions past the fifteenth digit are filled with zeros: 1e20 gives `point` 21, hence
        // six zeros after the fifteen digits.
        d.whole = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        d.whole = digits.left(point);
        d.fraction = digits.mid(point);
    }
    return d;
}

// Bool counts as an integer, so true formats as 1.
bool isIntegerType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Goes by the stored type, not the content: a QString holding "123" is not numeric, and format()
// therefore lays it into a pattern as text.
bool isNumericType(const QVariant& value)
{
    return isIntegerType(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// Reads any value as a decimal; text that is no number, and infinities, read as zero.
Decimal decimalFromVariant(const QVariant& value)
{
    // Unsigned 64-bit values are taken apart first, as those above the qint64 maximum would turn
    // negative in the signed branch.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        Decimal d;
        d.whole = QString::number(value.toULongLong());
        return d;
    }
    if (isIntegerType(value)) {
        const qint64 n = value.toLongLong();
        Decimal d;
        d.negative = n < 0;
        // Negated in unsigned arithmetic because the lowest qint64 has no positive counterpart;
        // this way it yields 9223372036854775808 without overflow.
        d.whole = QString::number(d.negative ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n));
        return d;
    }
    bool ok = false;
    // Text is read as a double with a decimal point in any locale, so it keeps at most fifteen
    // significant digits, and text with thousands separators such as "1,234" counts as no number.
    const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return Decimal();
    return decimalFromDouble(v);
}

QString separated(const QString& digits)
{
    QString out;
    const int n = digits.size();
    // A comma goes in wherever the digits still to come are a multiple of three. "1234567" gets
    // one before index 1 (six left) and index 4 (three left); the test on `i` keeps "123" from
    // starting with a comma.
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

// QDate and QDateTime are converted; anything else is taken to be a day number already, and what
// cannot be read as an integer gives 0.
qint32 dayFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return dayNumber(value.toDate());
    if (value.typeId() == QMetaType::QDateTime)
        return dayNumber(value.toDateTime().date());
    return value.toInt();
}

// Same scheme as dayFromVariant(): a QDateTime contributes its time part, other types must already
// hold a time number.
qint32 timeFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QTime)
        return timeNumber(value.toTime());
    if (value.typeId() == QMetaType::QDateTime)
        return timeNumber(value.toDateTime().time());
    return value.toInt();
}

// Callers may pass no error pointer, so messages go through here instead of being assigned
// directly.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Returns 1 to 12, or 0 for no match. Any beginning of an English month name counts from three
// letters on, which is enough to tell all twelve apart: "sep", "sept" and "september" give 9,
// while "ju" gives 0.
int monthFromName(const QString& name)
{
    const QString lower = name.toLower();
    for (int m = 0; m < 12; ++m) {
        const QString full = QLatin1String(kLongMonthNames[m]);
        if (lower.size() >= 3 && full.startsWith(lower))
            return m + 1;
    }
    return 0;
}

} // namespace

// m_kind starts as Invalid and is set only where a branch accepts the whole text, so empty or
// unrecognised text needs no handling of its own.
Picture::Picture(const QString& text) : m_text(text.startsWith(QLatin1Char('@')) ? text.mid(1) : text)
{
    if (m_text.isEmpty())
        return;
    const QChar letter = m_text.at(0).toLower();
    const QString rest = m_text.mid(1);
    // Text widths run from 1 to 9999, without leading zeros.
    static const QRegularExpression width(QStringLiteral("^[1-9][0-9]{0,3}$"));
    static const QRegularExpression style(QStringLiteral("^([0-9]{1,2})[bB]?$"));

    if (letter == QLatin1Char('s')) {
        if (width.match(rest).hasMatch()) {
            m_kind = Kind::String;
            m_width = rest.toInt();
        }
    } else if (letter == QLatin1Char('n')) {
        parseNumberPicture(rest);
    } else if (letter == QLatin1Char('d') || letter == QLatin1Char('t')) {
        const auto match = style.match(rest);
        // Code 0 stands for a style that did not match and falls through both tests below. A
        // trailing 'b' is accepted but changes nothing.
        const int code = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (letter == QLatin1Char('d') && (code == 2 || code == 3)) {
            m_kind = Kind::Date;
            m_width = code == 2 ? 10 : 12; // "12/31/2026", "Sep 30, 2026"
            m_style = code;
        } else if (letter == QLatin1Char('t') && (code == 3 || code == 4 || code == 7)) {
            m_kind = Kind::Time;
            m_style = code;
            // The system's short format has no fixed length, so it is measured on a sample time
            // with two-digit hours. The other styles need at most eight characters, as in "12:07
            // PM" or "15:07:09".
            m_width = code == 7 ? QLocale::system().toString(QTime(23, 59, 59), QLocale::ShortFormat).size() : 8;
        }
    } else if (letter == QLatin1Char('k') || letter == QLatin1Char('p')) {
        // Passed with its first letter, since the closing delimiter must be compared with it.
        parsePatternPicture(m_text);
    }
}

void Picture::parseNumberPicture(const QString& body)
{
    // In "-$07.2b" the groups are the flags "-$", the fill zero, width 7, decimals 2 and the
    // blank-when-zero mark. The width cannot start with 0, so a zero in front of it is always the
    // fill flag.
    static const QRegularExpression re(QStringLiteral("^([-$_]*)(0?)([1-9][0-9]{0,2})(?:\\.([0-9]{1,2}))?([bB]?)$"));
    const auto match = re.match(body);
    if (!match.hasMatch())
        return;
    const QString flags = match.captured(1);
    m_currency = flags.contains(QLatin1Char('$'));
    m_negative = flags.contains(QLatin1Char('-'));
    // Zero fill wins when '_' is given as well.
    if (!match.captured(2).isEmpty())
        m_fill = Fill::Zeros;
    else if (flags.contains(QLatin1Char('_')))
        m_fill = Fill::Plain;
    m_width = match.captured(3).toInt();
    m_decimals = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    m_blankWhenZero = !match.captured(5).isEmpty();
    // The decimals need a point and at least one digit before it.
    if (m_decimals > 0 && m_decimals + 2 > m_width)
        return;
    // Set last, so a rejected picture stays Invalid even though its width and decimals are already
    // filled in. "n3.2" ends that way: "0.00" alone takes four positions.
    m_kind = Kind::Number;
}

void Picture::parsePatternPicture(const QString& text)
{
    // The shortest pattern is two delimiters around one character. The delimiters must be the same
    // letter, but their case may differ.
    if (text.size() < 3 || text.back().toLower() != text.front().toLower())
        return;
    m_keyIn = text.front().toLower() == QLatin1Char('k');
    m_pattern = text.mid(1, text.size() - 2);
    // Counts groups of adjacent places: "<<<#" is one run, "##/##" is two.
    int runs = 0;
    bool inRun = false;
    bool letters = false;
    for (QChar c : m_pattern) {
        PatternItem item;
        if (c == QLatin1Char('#') || c == QLatin1Char('<') || c == QLatin1Char('@')) {
            item.isPlace = true;
            item.place = c == QLatin1Char('#')   ? Place::Digit
                         : c == QLatin1Char('<') ? Place::SuppressedDigit
                                                 : Place::Letter;
            letters = letters || item.place == Place::Letter;
            // m_places repeats the places without the literals, so the n-th typed character can be
            // checked against the n-th entry directly.
            m_places.append(item.place);
            if (!inRun)
                ++runs;
            inRun = true;
        } else {
            item.literal = c;
            inRun = false;
        }
        m_items.append(item);
    }
    // A pattern of literals alone could take no value and stays Invalid.
    if (m_places.isEmpty())
        return;
    m_width = m_pattern.size();
    // The split decides what parse() returns: a page number comes back as an integer, while a
    // key-in pattern, even with a single run, comes back as text and so keeps leading zeros.
    m_kind = (!m_keyIn && runs == 1 && !letters) ? Kind::PageNumber : Kind::Pattern;
}

QString Picture::format(const QVariant& value) const
{
    switch (m_kind) {
    case Kind::String: {
        // Cut first, then stripped, so blanks that end up last because of the cut go too: "ab  cd"
        // in four positions gives "ab".
        QString text = value.toString().left(m_width);
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        return text;
    }
    case Kind::Number:
        return formatNumber(value);
    case Kind::Date:
        return formatDate(value);
    case Kind::Time:
        return formatTime(value);
    case Kind::PageNumber:
        return formatPatternNumber(value);
    case Kind::Pattern:
        // Numbers fill the places from the right, text from the left.
        return isNumericType(value) ? formatPatternNumber(value) : formatPatternText(value.toString());
    case Kind::Invalid:
        break;
    }
    // An invalid picture still shows the value, only without any layout.
    return value.toString().trimmed();
}

QString Picture::formatPadded(const QVariant& value) const
{
    const QString text = format(value);
    // Invalid pictures have width 0 and are exempt, or any text shown through them would be
    // blanked out.
    if (m_kind != Kind::Invalid && text.size() > m_width)
        return QString(m_width, QLatin1Char('*'));
    switch (m_kind) {
    case Kind::Number:
    case Kind::Date:
    case Kind::Time:
        return text.rightJustified(m_width, QLatin1Char(' '));
    default:
        return text.leftJustified(m_width, QLatin1Char(' '));
    }
}

QString Picture::formatNumber(const QVariant& value) const
{
    Decimal d = decimalFromVariant(value);
    // Rounded before the zero test, so 0.004 at two decimals is blank under a 'b' picture.
    roundDecimal(d, m_decimals);
    if (m_blankWhenZero && d.isZero())
        return QString();

    // The minus comes before the currency sign: "-$5.00".
    const QString sign = QLatin1String(d.negative ? "-" : "") + QLatin1String(m_currency ? "$" : "");
    const QString tail = m_decimals > 0 ? QLatin1Char('.') + d.fraction : QString();
    if (m_fill == Fill::Zeros) {
        // Zeros go between sign and digits. For "n08.2" and -12.5 the room is 8 - 1 - 3 = 4,
        // giving "-0012.50". With too little room rightJustified() leaves the digits uncut.
        const int room = m_width - sign.size() - tail.size();
        return sign + d.whole.rightJustified(room, QLatin1Char('0')) + tail;
    }
    // Separators give way before digits do: at width 6, 12345 shows as "12,345" but 123456 as
    // "123456".
    if (m_fill == Fill::Separated) {
        const QString withSeparators = sign + separated(d.whole) + tail;
        if (withSeparators.size() <= m_width)
            return withSeparators;
    }
    return sign + d.whole + tail;
}

QString Picture::formatDate(const QVariant& value) const
{
    const QDate date = dateFromDayNumber(dayFromVariant(value));
    // A number with no valid date behind it shows as blank.
    if (!date.isValid())
        return QString();
    if (m_style == 2)
        return QStringLiteral("%1/%2/%3")
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(date.day(), 2, 10, QLatin1Char('0'))
            .arg(date.year(), 4, 10, QLatin1Char('0'));
    // Only styles 2 and 3 pass the constructor, so this is style 3; its day is not padded.
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(kMonthNames[date.month() - 1]))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString Picture::formatTime(const QVariant& value) const
{
    const QTime time = timeFromNumber(timeFromVariant(value));
    if (!time.isValid())
        return QString();
    switch (m_style) {
    case 3: {
        // Hours 0 and 12 both show as 12, and 15 shows as 3.
        const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        return QStringLiteral("%1:%2 %3")
            .arg(hour)
            .arg(time.minute(), 2, 10, QLatin1Char('0'))
            .arg(QLatin1String(time.hour() < 12 ? "AM" : "PM"));
    }
    case 4:
        return time.toString(QStringLiteral("HH:mm:ss"));
    // Reached by style 7 only, in the same system format the constructor measured for the width.
    default:
        return QLocale::system().toString(time, QLocale::ShortFormat);
    }
}

// A number into the digit places, right-aligned. Digits beyond the places are put before the
// first place rather than dropped; '<' places show nothing until the first significant digit.
QString Picture::formatPatternNumber(const QVariant& value) const
{
    Decimal d = decimalFromVariant(value);
    roundDecimal(d, 0);
    int digitPlaces = 0;
    // Letter places take no digits from a number; they come out as blanks below.
    for (Place p : m_places)
        digitPlaces += p == Place::Letter ? 0 : 1;
    QString digits = d.whole.rightJustified(digitPlaces, QLatin1Char('0'));
    // Taken before `digits` is shortened. With four places, 12345 splits into overflow "1" and
    // "2345", while 42 is padded to "0042" and has no overflow.
    const QString overflow = digits.left(digits.size() - digitPlaces);
    digits = digits.right(digitPlaces);

    QString out;
    int next = 0;
    bool started = false;
    for (const PatternItem& item : m_items) {
        if (!item.isPlace) {
            out.append(item.literal);
            continue;
        }
        if (item.place == Place::Letter) {
            out.append(QLatin1Char(' '));
            continue;
        }
        const QChar digit = digits.at(next++);
        if (!started) {
            // The last digit place is shown even when it is '<', so zero appears as "0" and not as
            // nothing.
            const bool last = next == digitPlaces;
            // A suppressed zero adds no blank either: 7 in "Page <<<#" gives "Page 7". Once there
            // is overflow nothing is suppressed, because the zeros then stand inside the number:
            // 10002 must not lose any.
            if (overflow.isEmpty() && digit == QLatin1Char('0') && item.place == Place::SuppressedDigit && !last)
                continue;
            // Minus and overflow are written once, directly before the first digit shown, not
            // before the pattern's leading text.
            if (d.negative)
                out.append(QLatin1Char('-'));
            out.append(overflow);
            started = true;
        }
        out.append(digit);
    }
    return out.trimmed();
}

// Stored text into the places in typed order, ending after the last place filled. Text that does
// not fit the pattern is shown as it is, so nothing stored is hidden.
QString Picture::formatPatternText(const QString& text) const
{
    // Only letters and numbers are kept, so text already laid out by a pattern such as "(###)
    // ###-####" comes out the same again.
    QString chars;
    for (QChar c : text)
        if (c.isLetterOrNumber())
            chars.append(c);
    if (chars.isEmpty())
        return QString();
    if (chars.size() > m_places.size())
        return text.trimmed();
    for (int i = 0; i < chars.size(); ++i) {
        const bool wantsLetter = m_places.at(i) == Place::Letter;
        // Characters such as a fraction sign count as numbers but are neither letter nor digit,
        // hence the separate digit test.
        if (wantsLetter != chars.at(i).isLetter() || (!wantsLetter && !chars.at(i).isDigit()))
            return text.trimmed();
    }
    QString out;
    int next = 0;
    for (const PatternItem& item : m_items) {
        if (item.isPlace) {
            out.append(chars.at(next++));
            // "555" in "(###) ###-####" ends as "(555". When every place is filled the loop runs
            // on, so literals after the last place are still added.
            if (next == chars.size() && next < m_places.size())
                break; // a partly typed value ends where the typing stopped
        } else {
            out.append(item.literal);
        }
    }
    return out;
}

bool Picture::parse(const QString& text, QVariant* value, QString* error) const
{
    // Collected locally so that a failed parse leaves the caller's value alone.
    QVariant result;
    bool ok = false;
    switch (m_kind) {
    case Kind::String: {
        QString s = text;
        int end = s.size();
        // Trailing white space goes before the length check and so never makes a text too long;
        // leading blanks are kept and count.
        while (end > 0 && s.at(end - 1).isSpace())
            --end;
        s.truncate(end);
        if (s.size() > m_width) {
            setError(error, QStringLiteral("The text is longer than %1 characters.").arg(m_width));
            return false;
        }
        result = s;
        ok = true;
        break;
    }
    case Kind::Number:
        ok = parseNumber(text, &result, error);
        break;
    case Kind::Date:
        ok = parseDate(text, &result, error);
        break;
    case Kind::Time:
        ok = parseTime(text, &result, error);
        break;
    case Kind::Pattern:
    case Kind::PageNumber:
        ok = parsePattern(text, &result, error);
        break;
    case Kind::Invalid:
        setError(error, QStringLiteral("The picture \"%1\" is not known.").arg(m_text));
        return false;
    }
    if (ok && value)
        *value = result;
    return ok;
}

bool Picture::parseNumber(const QString& text, QVariant* value, QString* error) const
{
    QString t = text;
    // Blanks are dropped everywhere, so "- 5" and "1 234" are accepted.
    t.remove(QLatin1Char(' '));
    if (t.isEmpty()) {
        *value = m_decimals > 0 ? QVariant(0.0) : QVariant(qint64(0));
        return true;
    }
    // The minus may stand before or after the currency sign, and that sign is accepted even if the
    // picture has none. Commas need only stand between digits, not in groups of three.
    static const QRegularExpression re(QStringLiteral("^(-?)\\$?(-?)([0-9]+(?:,[0-9]+)*)?(?:\\.([0-9]*))?$"));
    const auto match = re.match(t);
    // Every part of the expression is optional, so "-", "$" or "." alone would match; at least one
    // digit is required here. "5." and ".5" pass.
    const bool hasDigits = match.hasMatch() && (!match.captured(3).isEmpty() || !match.captured(4).isEmpty());
    if (!hasDigits || (!match.captured(1).isEmpty() && !match.captured(2).isEmpty())) {
        setError(error, QStringLiteral("\"%1\" is not a number.").arg(text.trimmed()));
        return false;
    }
    Decimal d;
    d.negative = !match.captured(1).isEmpty() || !match.captured(2).isEmpty();
    d.whole = match.captured(3).remove(QLatin1Char(','));
    d.fraction = match.captured(4);
    // A whole-number picture takes "5.00" but refuses "5.5" instead of rounding it. Surplus
    // decimals in a picture that has some are rounded.
    if (m_decimals == 0 && d.fraction.count(QLatin1Char('0')) != d.fraction.size()) {
        setError(error, QStringLiteral("Enter a whole number."));
        return false;
    }
    // Must come before the checks below: "-0" loses its sign and is no longer negative, and
    // "9.999" in "n4.2" becomes 10.00, which needs five positions and is refused.
    roundDecimal(d, m_decimals);
    if (d.negative && !m_negative) {
        setError(error, QStringLiteral("The number cannot be negative."));
        return false;
    }
    // Separators are left out of the count because formatNumber() drops them when they do not fit.
    const int length = (d.negative ? 1 : 0) + (m_currency ? 1 : 0) + d.whole.size() +
                       (m_decimals > 0 ? m_decimals + 1 : 0);
    if (length > m_width) {
        setError(
            error,
            QStringLiteral("%1 is too large: the number takes at most %2 positions.").arg(text.trimmed()).arg(m_width));
        return false;
    }
    const QString digits = QLatin1String(d.negative ? "-" : "") + d.whole;
    if (m_decimals == 0) {
        bool ok = false;
        // Widths go up to 999 positions, so a number can pass the length check and still exceed a
        // qint64.
        const qint64 n = digits.toLongLong(&ok);
        if (!ok) {
            setError(error, QStringLiteral("%1 is too large.").arg(text.trimmed()));
            return false;
        }
        *value = n;
    } else {
        *value = (digits + QLatin1Char('.') + d.fraction).toDouble();
    }
    return true;
}

// Both notations are accepted whatever the style; the style only selects the wording of the error
// message.
bool Picture::parseDate(const QString& text, QVariant* value, QString* error) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = qint32(0);
        return true;
    }
    // The year needs four digits, so no century is ever guessed.
    static const QRegularExpression numeric(
        QStringLiteral("^([0-9]{1,2})\\s*[/-]\\s*([0-9]{1,2})\\s*[/-]\\s*([0-9]{4})$"));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z]+)\\.?\\s*([0-9]{1,2})\\s*,?\\s*([0-9]{4})$"));
    int month = 0;
    int day = 0;
    int year = 0;
    if (const auto m = numeric.match(t); m.hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if (const auto n = named.match(t); n.hasMatch() && monthFromName(n.captured(1)) > 0) {
        month = monthFromName(n.captured(1));
        day = n.captured(2).toInt();
        year = n.captured(3).toInt();
    } else {
        setError(error, m_style == 3 ? QStringLiteral("Enter the date as month day, year, for example Jan 31, 2026.")
                                     : QStringLiteral("Enter the date as month/day/year, for example 01/31/2026."));
        return false;
    }
    // Catches what the digit counts let through, such as month 13 or February 30.
    if (!QDate::isValid(year, month, day)) {
        setError(error, QStringLiteral("%1 is not a valid date.").arg(t));
        return false;
    }
    const qint32 number = dayNumber(QDate(year, month, day));
    // Zero already means "no date", so only positive day numbers can be returned for a typed date.
    if (number <= 0) {
        setError(error, QStringLiteral("%1 is too early: the earliest date is 12/29/1800.").arg(t));
        return false;
    }
    *value = number;
    return true;
}

bool Picture::parseTime(const QString& text, QVariant* value, QString* error) const
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = qint32(0);
        return true;
    }
    // The system's own format is tried first; if it does not match, style 7 falls back to the
    // general notation below.
    if (m_style == 7) {
        const QTime local = QLocale::system().toTime(t, QLocale::ShortFormat);
        if (local.isValid()) {
            *value = timeNumber(local);
            return true;
        }
    }
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,2})(?:[:.]([0-9]{2}))?(?:[:.]([0-9]{2}))?\\s*(?:([AaPp])\\.?\\s*[Mm]?\\.?)?$"));
    const auto m = re.match(t);
    bool ok = m.hasMatch();
    // Parts left out are captured as empty text and read as 0, so "3p" means 15:00:00.
    int hour = ok ? m.captured(1).toInt() : 0;
    const int minute = ok ? m.captured(2).toInt() : 0;
    const int second = ok ? m.captured(3).toInt() : 0;
    const QString half = ok ? m.captured(4).toLower() : QString();
    if (ok && !half.isEmpty()) {
        // With AM or PM the hour must be 1 to 12. Taking it modulo 12 turns 12 AM into 0 and 12 PM
        // into 12, while 3 PM becomes 15.
        ok = hour >= 1 && hour <= 12;
        hour = hour % 12 + (half == QLatin1String("p") ? 12 : 0);
    }
    if (ok)
        ok = QTime::isValid(hour, minute, second);
    if (!ok) {
        setError(error, m_style == 3
                            ? QStringLiteral("Enter the time as hours:minutes, for example 3:07 PM.")
                            : QStringLiteral("Enter the time as hours:minutes:seconds, for example 15:07:09."));
        return false;
    }
    *value = timeNumber(QTime(hour, minute, second));
    return true;
}

bool Picture::parsePattern(const QString& text, QVariant* value, QString* error) const
{
    bool wantsLetters = false;
    QString literals;
    for (const PatternItem& item : m_items) {
        wantsLetters = wantsLetters || (item.isPlace && item.place == Place::Letter);
        // Lower case, so the comparison with typed letters below ignores case.
        if (!item.isPlace)
            literals.append(item.literal.toLower());
    }
    // Punctuation and the pattern's own words ("Page") may be typed along; they are not input.
    QString chars;
    for (QChar c : text) {
        if (!c.isLetterOrNumber())
            continue;
        // With digit places only, "Page 12" typed into "Page <<<#" leaves "12", while a letter
        // that occurs in no literal is an error. If the pattern has letter places, each typed
        // letter counts as input.
        if (c.isLetter() && !wantsLetters) {
            if (literals.contains(c.toLower()))
                continue;
            setError(error, QStringLiteral("Only digits can be typed in %1.").arg(m_pattern));
            return false;
        }
        chars.append(c);
    }
    if (chars.size() > m_places.size()) {
        setError(error, wantsLetters
                            ? QStringLiteral("Too many characters: %1 takes %2.").arg(m_pattern).arg(m_places.size())
                            : QStringLiteral("Too many digits: %1 takes %2.").arg(m_pattern).arg(m_places.size()));
        return false;
    }
    // Checks only what was typed, so fewer characters than places are accepted.
    for (int i = 0; i < chars.size(); ++i) {
        const bool wantsLetter = m_places.at(i) == Place::Letter;
        if (wantsLetter && !chars.at(i).isLetter()) {
            setError(error, QStringLiteral("A letter is needed at place %1 of %2.").arg(i + 1).arg(m_pattern));
            return false;
        }
        if (!wantsLetter && !chars.at(i).isDigit()) {
            setError(error, QStringLiteral("A digit is needed at place %1 of %2.").arg(i + 1).arg(m_pattern));
            return false;
        }
    }
    // The characters have passed the same checks formatPatternText() makes, so there they are laid
    // out and not returned unchanged; blank input gives 0 or empty text.
    if (m_kind == Kind::PageNumber)
        *value = chars.isEmpty() ? qint64(0) : chars.toLongLong();
    else
        *value = formatPatternText(chars);
    return true;
}

} // namespace tbx
