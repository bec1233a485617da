#pragma once
#include <QString>
#include <QVariant>
#include <memory>
#include <type_traits>
#include <vector>

struct sqlite3_stmt;

namespace tbx {

// Text without its trailing blanks: how STRING fields are stored and compared.
inline QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

enum class FieldType { Byte, Short, Long, Date, Real, Decimal, String, Memo };

struct TableDef;

// A record buffer of one table. The row id is the record position; the row version is the watch
// that tells a rewrite whether another station changed the record since it was read.
struct Record
{
    virtual ~Record() = default;
    virtual const TableDef& def() const = 0;
    virtual std::unique_ptr<Record> clone() const = 0;
    virtual void copyFrom(const Record& other) = 0;
    virtual void clear() = 0;

    qint64 rowid = 0;
    qint64 rowVersion = 0;
};

template<class R> struct RecordOf : Record
{
    const TableDef& def() const override { return R::tableDef(); }
    std::unique_ptr<Record> clone() const override { return std::make_unique<R>(static_cast<const R&>(*this)); }
    void copyFrom(const Record& other) override { static_cast<R&>(*this) = static_cast<const R&>(other); }
    void clear() override { static_cast<R&>(*this) = R{}; }
};

// One field of a layout: its name without prefix ("BRAND"), its type and width, and how to reach the
// member of the record buffer that holds it.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::Long;
    int size = 0; // characters of a STRING or MEMO, bytes of a DECIMAL
    int places = 0; // decimal places of a DECIMAL

    QVariant (*get)(const Record&) = nullptr;
    void (*set)(Record&, const QVariant&) = nullptr;
    void (*bind)(sqlite3_stmt*, int, const Record&, const FieldDef&) = nullptr;
    void (*read)(sqlite3_stmt*, int, Record&, const FieldDef&) = nullptr;
    // The same from the server store's text form of the value.
    void (*readServer)(const char*, int, Record&, const FieldDef&) = nullptr;

    bool isText() const { return type == FieldType::String || type == FieldType::Memo; }
    bool isNumeric() const { return !isText(); }
    // The SQL column name: the field's own name, so users' tools see the layout's names.
    QString column() const { return name; }
    // "COL = ?" as the key indexes serve it: a text column's equality names its collation, or
    // SQLite 3.15 sorts the rows again instead of walking the index in order.
    QString equalsParameter() const
    {
        return u'"' + name + (isText() ? QStringLiteral("\" = ? COLLATE NOCASE") : QStringLiteral("\" = ?"));
    }
    // The value as it is stored: strings right-trimmed and cut to their width, decimals rounded.
    QVariant storedValue(const Record& r) const;
    // Largest and smallest values the type holds (for numbering and range seeks).
    qint64 maxValue() const;
};

struct KeyComponent
{
    int field = 0; // index into TableDef::fields
    bool descending = false;
};

struct KeyDef
{
    QString name; // "BRANDKEY"
    QString description; // registered description, used in the duplicate-key message
    std::vector<KeyComponent> components;
    bool unique = false;
    bool primary = false;
    bool dynamic = false;
    int autoNumber = 0; // 0 none, 1 single component, n >= 2 the n-th component within its group
};

enum class Password { None, DataFile, Configuration };

struct FieldRule
{
    int field = 0; // index into TableDef::fields (the field number less one)
    double low = 0;
    double high = 0;
    bool hasLow = true;
    int messageId = 16;
    QString fieldName; // %Field
    QString message; // %Message
};

struct TableDef
{
    int id = -1;
    QString label; // SQL table name: "CIGARS", "Brands", ...
    QString prefix; // "CIG"
    QString storage; // storage file without extension: "CIGARS", "Reference", ...
    QString messageName; // %File in messages
    Password password = Password::DataFile;
    bool createWhenMissing = true;
    std::vector<FieldDef> fields; // record fields in layout order, then the memo
    std::vector<KeyDef> keys;
    std::vector<FieldRule> rules;
    QString memoName; // "CIG:Notes" when the table has a memo

    std::unique_ptr<Record> (*create)() = nullptr;

    int fieldIndex(const QString& name) const; // "BRAND", "CIG:BRAND" or "cig:brand"; -1 when unknown
    int keyIndex(const QString& name) const; // "BRANDKEY" or "CIG:BRANDKEY"
    const KeyDef* autoNumberKey() const;
    QString qualifiedName(int field) const { return prefix + u':' + fields[field].name; }
    QString fileName() const { return storage + QStringLiteral(".TPS"); }
};

// -- building layouts --------------------------------------------------------------------------

namespace detail {
template<class T> struct MemberOf;
template<class R, class T> struct MemberOf<T R::*>
{
    using Rec = R;
    using Type = T;
};
void bindValue(sqlite3_stmt* st, int idx, const QVariant& v);
QVariant readValue(sqlite3_stmt* st, int col, const FieldDef& f);
QVariant normalise(const QVariant& v, const FieldDef& f);
// The member's value of a stored value (the reverse of normalise), as readValue() gives it.
QVariant memberValue(const QVariant& stored, const FieldDef& f);
QString readText(sqlite3_stmt* st, int col);
// Text of a column cut to the field's width: another tool may have stored more than the layout holds.
QString readText(sqlite3_stmt* st, int col, int width);
qint64 readInteger(sqlite3_stmt* st, int col);
double readReal(sqlite3_stmt* st, int col);
double readDecimal(sqlite3_stmt* st, int col, int places);
// The server's text form of a value, read like the columns above.
QString cutText(const char* text, int bytes, int width);
qint64 parseInteger(const char* text, int bytes);
double parseReal(const char* text, int bytes);
double parseDecimal(const char* text, int bytes, int places);
} // namespace detail

template<auto M> FieldDef makeField(const char* name, FieldType type, int size = 0, int places = 0)
{
    using Rec = typename detail::MemberOf<decltype(M)>::Rec;
    using T = typename detail::MemberOf<decltype(M)>::Type;
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.places = places;
    f.get = [](const Record& r) -> QVariant { return QVariant::fromValue(static_cast<const Rec&>(r).*M); };
    f.set = [](Record& r, const QVariant& v) { static_cast<Rec&>(r).*M = v.value<T>(); };
    f.bind = [](sqlite3_stmt* st, int idx, const Record& r, const FieldDef& fd) {
        detail::bindValue(st, idx, fd.storedValue(r));
    };
    f.read = [](sqlite3_stmt* st, int col, Record& r, const FieldDef& fd) {
        // Straight from the column into the member: lists read this for every cell of a page.
        T& member = static_cast<Rec&>(r).*M;
        if constexpr (std::is_same_v<T, QString>)
            member = detail::readText(st, col, fd.size);
        else if constexpr (std::is_floating_point_v<T>)
            member = fd.type == FieldType::Decimal ? detail::readDecimal(st, col, fd.places)
                                                   : detail::readReal(st, col);
        else
            member = T(detail::readInteger(st, col));
    };
    f.readServer = [](const char* text, int bytes, Record& r, const FieldDef& fd) {
        T& member = static_cast<Rec&>(r).*M;
        if constexpr (std::is_same_v<T, QString>)
            member = detail::cutText(text, bytes, fd.size);
        else if constexpr (std::is_floating_point_v<T>)
            member = fd.type == FieldType::Decimal ? detail::parseDecimal(text, bytes, fd.places)
                                                   : detail::parseReal(text, bytes);
        else
            member = T(detail::parseInteger(text, bytes));
    };
    return f;
}

} // namespace tbx
