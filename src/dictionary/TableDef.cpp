/*
 * Converts field values between three forms: the member in a record buffer, the value kept in the
 * database, and the server's text. A decimal is a double in the member and a scaled integer in the
 * store; text is cut to the field's width and loses its trailing blanks in both directions. The
 * callbacks built by makeField use these functions, so the SQLite and the server readers must
 * follow the same rules, or one record would look different in each store.
 */
#include "TableDef.h"

#include <sqlcipher/sqlite3.h>
#include <algorithm>
#include <cmath>

namespace tbx {

namespace {
// Ten to the power of `places`; 1 for zero or less. A qint64 holds it up to 18 places.
qint64 scale(int places)
{
    qint64 s = 1;
    for (int i = 0; i < places; ++i)
        s *= 10;
    return s;
}

} // namespace

QVariant FieldDef::storedValue(const Record& r) const
{
    const QVariant v = get(r);
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        // Fixed-length text: padding is not data, and the layout's width is the limit.
        return rightTrimmed(v.toString().left(size));
    case FieldType::Real:
        return v.toDouble();
    case FieldType::Decimal:
        // Rounding makes up for binary fractions: 0.29 with two places gives 28.999999999999996,
        // which must be stored as 29, not cut to 28.
        return qint64(std::llround(v.toDouble() * double(scale(places))));
    default:
        return v.toLongLong();
    }
}

qint64 FieldDef::maxValue() const
{
    switch (type) {
    case FieldType::Byte:
        return 255;
    case FieldType::Short:
        return 32767;
    case FieldType::Decimal:
        // A DECIMAL of `size` bytes has size * 2 - 1 digits: 3 bytes give 5 digits, so 99999. The
        // decimal places are not taken into account.
        return scale(size * 2 - 1) - 1;
    default:
        return 2147483647;
    }
}

namespace detail {

void bindValue(sqlite3_stmt* st, int idx, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is gone at the end of this
        // block. An empty string is bound as empty text, not as NULL.
        sqlite3_bind_text(st, idx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        break;
    // An invalid QVariant, one without any value, becomes NULL.
    case QMetaType::UnknownType:
        sqlite3_bind_null(st, idx);
        break;
    default:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        break;
    }
}

// Gives the value in the form of the member; the small integer types are narrowed to their width.
QVariant readValue(sqlite3_stmt* st, int col, const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        return readText(st, col, f.size);
    case FieldType::Real:
        return sqlite3_column_double(st, col);
    case FieldType::Decimal:
        return double(sqlite3_column_int64(st, col)) / double(scale(f.places));
    case FieldType::Byte:
        return QVariant::fromValue(quint8(sqlite3_column_int(st, col)));
    case FieldType::Short:
        return QVariant::fromValue(qint16(sqlite3_column_int(st, col)));
    default:
        return QVariant::fromValue(qint32(sqlite3_column_int64(st, col)));
    }
}

QString readText(sqlite3_stmt* st, int col)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    // The text is fetched before its byte count, because fetching may convert the column and
    // change its length.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, col)) : QString();
}

QString readText(sqlite3_stmt* st, int col, int width)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (!text || width <= 0)
        return {};
    // No character takes more than four bytes, so the first 4 * width bytes hold the whole field;
    // the rest is never decoded.
    const int bytes = std::min(sqlite3_column_bytes(st, col), 4 * width);
    // With a width of 10 at most 40 bytes are decoded. A character split at that point lies beyond
    // the width and falls to the truncate. Blanks are trimmed last, as the cut can expose new
    // ones: "AB  CD" cut to 4 becomes "AB".
    QString s = QString::fromUtf8(text, bytes);
    if (s.size() > width)
        s.truncate(width);
    return rightTrimmed(s);
}

qint64 readInteger(sqlite3_stmt* st, int col)
{
    return sqlite3_column_int64(st, col);
}
double readReal(sqlite3_stmt* st, int col)
{
    return sqlite3_column_double(st, col);
}
double readDecimal(sqlite3_stmt* st, int col, int places)
{
    return double(sqlite3_column_int64(st, col)) / double(scale(places));
}

// Applies the rules of storedValue to a loose value instead of a record's member; the two must
// stay in step.
QVariant normalise(const QVariant& v, const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        return rightTrimmed(v.toString().left(f.size));
    case FieldType::Real:
        return v.toDouble();
    case FieldType::Decimal:
        return qint64(std::llround(v.toDouble() * double(scale(f.places))));
    default:
        return v.toLongLong();
    }
}

// The server twin of readText with a width. Null text gives an empty string.
QString cutText(const char* text, int bytes, int width)
{
    if (!text || width <= 0)
        return {};
    QString s = QString::fromUtf8(text, std::min(bytes, 4 * width));
    if (s.size() > width)
        s.truncate(width);
    return rightTrimmed(s);
}

qint64 parseInteger(const char* text, int bytes)
{
    // Qt's parsers, not the C library's: they ignore the program's locale.
    return QByteArrayView(text, bytes).toLongLong();
}

double parseReal(const char* text, int bytes)
{
    // Text that is not a number gives 0, as in parseInteger.
    return QByteArrayView(text, bytes).toDouble();
}

double parseDecimal(const char* text, int bytes, int places)
{
    // The server sends the scaled integer: "12500" with three places gives 12.5.
    return double(parseInteger(text, bytes)) / double(scale(places));
}

QVariant memberValue(const QVariant& stored, const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: {
        QString s = stored.toString();
        // Text is cut and trimmed again here, so a value that did not pass through normalise still
        // fits the field.
        if (s.size() > f.size)
            s.truncate(std::max(f.size, 0));
        return rightTrimmed(s);
    }
    case FieldType::Real:
        return stored.toDouble();
    case FieldType::Decimal:
        return double(stored.toLongLong()) / double(scale(f.places));
    case FieldType::Byte:
        return QVariant::fromValue(quint8(stored.toLongLong()));
    case FieldType::Short:
        return QVariant::fromValue(qint16(stored.toLongLong()));
    default:
        return QVariant::fromValue(qint32(stored.toLongLong()));
    }
}

} // namespace detail
} // namespace tbx
