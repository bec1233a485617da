/*
 * Converts field values to the text of a comma-separated file and back, by the field's type. Both
 * directions use the same notation whatever the user's locale: a dot for decimals, yyyy-mm-dd for
 * dates, and text without trailing blanks. Reading is the stricter side, as it checks length,
 * range and decimal places before it hands over a value.
 */
#include "CsvFieldText.h"

#include "Dates.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <limits>

namespace tbx {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("CsvFieldText", text);
}

// Gives the limits a whole-number type can store; Byte is unsigned, the other two are signed.
bool wholeRange(FieldType t, qint64& low, qint64& high)
{
    switch (t) {
    case FieldType::Byte:
        low = 0, high = 255;
        return true;
    case FieldType::Short:
        low = std::numeric_limits<qint16>::min(), high = std::numeric_limits<qint16>::max();
        return true;
    case FieldType::Long:
        low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
        return true;
    default:
        return false;
    }
}
} // namespace

QString csvFieldText(const FieldDef& f, const QVariant& value)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        return rightTrimmed(value.toString());
    case FieldType::Date: {
        const qint32 day = value.toInt();
        // Day number 0 stands for no date and becomes an empty field.
        return day == 0 ? QString() : dateFromDayNumber(day).toString(Qt::ISODate);
    }
    case FieldType::Decimal:
        return QString::number(value.toDouble(), 'f', f.places);
    case FieldType::Real:
        // The fewest digits that still read back as the same double.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return QString::number(value.toLongLong());
    }
}

// On false, value is untouched. An empty reason then means the field was blank, a filled one that
// its text was refused, so callers wanting to tell them apart must pass reason.
bool parseCsvField(const FieldDef& f, const QString& rawText, QVariant& value, QString* reason)
{
    const auto refuse = [&](const QString& why) {
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(f.name, why);
        return false;
    };
    if (reason)
        reason->clear();
    if (f.isText()) {
        // Trimmed before the length check, so trailing blanks don't count against the field's
        // size. Blank text is a valid value here, unlike for the other types.
        const QString text = rightTrimmed(rawText);
        if (text.size() > f.size)
            return refuse(tr("%1 characters, more than the field's %2").arg(text.size()).arg(f.size));
        value = text;
        return true;
    }
    const QString text = rawText.trimmed();
    if (text.isEmpty())
        return false;
    switch (f.type) {
    case FieldType::Date: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        // The length check holds the text to exactly yyyy-mm-dd, with nothing after the day.
        if (!d.isValid() || text.size() != 10)
            return refuse(tr("\"%1\" is not a date written yyyy-mm-dd").arg(text.left(40)));
        const qint32 day = dayNumber(d);
        // 0 is taken by the empty date, so the first day that can be stored is 1.
        if (day <= 0)
            return refuse(tr("%1 is before the first date that can be stored").arg(text));
        value = day;
        return true;
    }
    case FieldType::Decimal:
    case FieldType::Real: {
        bool ok = false;
        const double v = QLocale::c().toDouble(text, &ok);
        // Text such as inf converts without an error, hence the separate test for a finite value.
        if (!ok || !std::isfinite(v))
            return refuse(tr("\"%1\" is not a number (decimals are written with a dot)").arg(text.left(40)));
        if (f.type == FieldType::Decimal) {
            const double scale = std::pow(10.0, f.places);
            // The tolerance grows with the value because binary fractions are inexact. With 2
            // places, 1.1 scales to about 110 and passes; 12.345 scales to 1234.5, half a unit
            // off, and is refused.
            if (std::fabs(std::round(v * scale) - v * scale) > 1e-6 * std::max(1.0, std::fabs(v * scale)))
                return refuse(tr("%1 has more than %2 decimal places").arg(text).arg(f.places));
            // Two digits per byte, less one. A size of 4 gives 7 digits, so with 2 places the
            // largest value is 99999.99.
            const int digits = f.size * 2 - 1;
            if (std::fabs(std::round(v * scale)) >= std::pow(10.0, digits))
                return refuse(tr("%1 is too large for the field").arg(text));
        }
        value = v;
        return true;
    }
    default: {
        bool ok = false;
        // Read as 64 bits first, so 300 for a Byte is refused by the range test instead of
        // wrapping to 44.
        const qint64 v = QLocale::c().toLongLong(text, &ok);
        qint64 low = 0, high = 0;
        wholeRange(f.type, low, high);
        if (!ok)
            return refuse(tr("\"%1\" is not a whole number").arg(text.left(40)));
        if (v < low || v > high)
            return refuse(tr("%1 is out of the range %2 to %3").arg(text).arg(low).arg(high));
        value = v;
        return true;
    }
    }
}

} // namespace tbx
