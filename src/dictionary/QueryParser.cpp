/*
 * Turns one typed query into an SQL condition plus the list of values bound to its question marks.
 * A recursive descent runs from OR over AND and NOT down to single conditions, reading the text
 * through one shared position. Each condition resolves its column, operator and values, converts
 * the values to the stored form, then appends them to the parameters while its SQL text passes
 * back up to be joined. A failing step records a message with its position and returns false,
 * which ends the parse. The outermost method hands results to the caller only after success, so a
 * failed query leaves the old filter in place.
 */
#include "dictionary/QueryParser.h"

#include "dictionary/Dates.h"
#include "dictionary/Soundex.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace tbx {

namespace {

using Op = QueryOperator;

// Deep nesting would exhaust the stack or SQLite's expression depth, and each value is a bound
// parameter, of which a statement takes a limited number.
constexpr int kMaxDepth = 100;
constexpr int kMaxValues = 500;

QString quotedName(const QString& name)
{
    // An embedded quote is doubled so it cannot end the SQL identifier early: a"b becomes "a""b".
    // The copy is needed because replace changes the string it is called on.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString rightTrimmed(const QString& s)
{
    // Unlike QString::trimmed this keeps leading blanks, so "  ab  " becomes "  ab".
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// A LIKE pattern that matches `text` literally; '\' is the escape character of every LIKE we build.
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The escape character must itself be escaped, or a typed backslash would swallow the
        // character after it. "5%_a" becomes "5\%\_a".
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

// Field types reduced to the three ways a value is read and compared; a type that is neither text
// nor date counts as a number.
enum class Kind { Text, Number, Date };

Kind kindOf(const FieldDef& f)
{
    if (f.isText())
        return Kind::Text;
    return f.type == FieldType::Date ? Kind::Date : Kind::Number;
}

bool isTextOperator(Op op)
{
    return op == Op::Contains || op == Op::Without || op == Op::StartsWith || op == Op::EndsWith || op == Op::Soundex;
}

// Month/day/four-digit year, the way the lists show dates.
bool readDate(const QString& text, qint64* day)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // QDate takes year, month, day, hence captures 3, 1, 2.
    const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    const qint32 n = dayNumber(d);
    // Zero is the stored mark for "no date", so a result of zero or less is refused rather than
    // searched for. The output is left unset on failure.
    if (n <= 0)
        return false;
    *day = n;
    return true;
}

// A plain decimal number; no exponents, group separators or words such as "inf".
bool readNumber(const QString& text, double* value)
{
    // Accepts "5.", ".5" and "+3" but not a lone sign or point.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    // A very long row of digits passes the pattern yet overflows a double, so the result is
    // checked again here.
    return ok && std::isfinite(*value);
}

// One value as typed, before the column's type is applied. The position covers the DATE marker
// too, so messages about the value point at the marker when there is one.
struct Value
{
    QString text;
    int pos = 0; // where the value (or its DATE marker) starts
    bool date = false; // marked with DATE
};

// State of a single parse. Position, parameters and error build up as it runs, so an object serves
// one call of run; it keeps references to the keys, text and columns, which must outlive it.
class Parser
{
public:
    Parser(const QueryParser& keys, const QString& text, const std::vector<QueryColumn>& columns, int sortColumn)
        : m_keys(keys), m_text(text), m_columns(columns), m_sortColumn(sortColumn)
    {}

    bool run(QString* where)
    {
        skipBlanks();
        if (atEnd()) {
            where->clear();
            return true;
        }
        if (!parseOr(where, 0))
            return false;
        // The grammar stops at the first token it cannot join, so leftover text means either a
        // surplus ")" or a missing AND or OR.
        skipBlanks();
        if (atEnd())
            return true;
        if (peek() == u')')
            return fail(
                m_pos,
                QStringLiteral("Unexpected \")\" at position %1: no \"(\" is open.").arg(QString::number(m_pos + 1)));
        return expectedJoin(QString());
    }

    // Filled in the order the conditions are built, left to right. The SQL pieces are joined in
    // that same order, which is what keeps the n-th value with the n-th question mark; reordering
    // terms would break the pairing.
    QVariantList params;
    QString error;
    int errorPos = 0;

private:
    // -- lexing -------------------------------------------------------------------------------

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this yields a null character. No operator can have that as its symbol, so
    // comparing the result with a symbol is simply false there.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void skipBlanks()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }

    QString kw(Op op) const { return m_keys.keyword(op); }
    QChar sym(Op op) const { return m_keys.symbol(op); }
    QString named(Op op) const { return QStringLiteral("%1 (%2)").arg(kw(op), QString(sym(op))); }

    bool isSymbol(QChar c, Op* op = nullptr) const
    {
        // Relies on the operator values running from 0 to 12 without gaps, as they also index the
        // table of spellings. The output stays unchanged when nothing matches.
        for (int i = 0; i < 13; ++i) {
            if (m_keys.symbol(Op(i)) == c) {
                if (op)
                    *op = Op(i);
                return true;
            }
        }
        return false;
    }

    bool isKeyword(const QString& word, Op* op) const
    {
        for (int i = 0; i < 13; ++i) {
            // An empty word matches nothing because keywords are never empty.
            if (m_keys.keyword(Op(i)).compare(word, Qt::CaseInsensitive) == 0) {
                *op = Op(i);
                return true;
            }
        }
        return false;
    }

    // Columns and keywords end at blanks, parentheses, quotes, commas and operator symbols.
    bool endsWord(QChar c) const
    {
        return c.isSpace() || c == u'(' || c == u')' || c == u'"' || c == u',' || isSymbol(c);
    }

    // Looks ahead without moving the position, so callers advance by the word's length once they
    // accept it. The result is empty when the position is on a character that ends words.
    QString wordAt(int pos) const
    {
        int end = pos;
        while (end < m_text.size() && !endsWord(m_text.at(end)))
            ++end;
        return m_text.mid(pos, end - pos);
    }

    // The logical operator `op` at the current position, as its symbol or as its keyword.
    bool take(Op op)
    {
        skipBlanks();
        if (atEnd())
            return false;
        if (peek() == sym(op)) {
            m_last = QString(sym(op));
            ++m_pos;
            return true;
        }
        // The whole word is compared, so a column such as Origin is not taken for OR followed by
        // "igin".
        const QString word = wordAt(m_pos);
        if (!word.isEmpty() && word.compare(kw(op), Qt::CaseInsensitive) == 0) {
            m_last = word;
            m_pos += int(word.size());
            return true;
        }
        return false;
    }

    // -- messages -----------------------------------------------------------------------------

    bool fail(int pos, const QString& message)
    {
        // The first failure is kept, and the zero-based position becomes the 1-based one shown to
        // the user.
        if (error.isEmpty()) {
            error = message;
            errorPos = pos + 1;
        }
        return false;
    }

    QString after() const { return m_last.isEmpty() ? QString() : QStringLiteral(" after \"%1\"").arg(m_last); }

    // The pieces go into one arg call with several strings because Qt then fills the places in a
    // single pass. With chained calls, a "%1" typed by the user and quoted in the message could be
    // replaced as well.
    bool expected(const QString& what, int pos)
    {
        return fail(pos, QStringLiteral("Expected %1%2 at position %3.").arg(what, after(), QString::number(pos + 1)));
    }

    // After a complete condition only AND, OR, a closing parenthesis or the end may follow.
    bool expectedJoin(const QString& closing)
    {
        QString what = closing.isEmpty()
                           ? QStringLiteral("%1, %2 or the end of the query").arg(named(Op::And), named(Op::Or))
                           : QStringLiteral("%1, %2 or %3").arg(named(Op::And), named(Op::Or), closing);
        QString message =
            QStringLiteral("Expected %1%2 at position %3.").arg(what, after(), QString::number(m_pos + 1));
        // For Brand = San Cristobal the value ends at "San" and the parser stops at position 13,
        // so the hint explains the likely cause.
        if (m_lastWasValue)
            message += QStringLiteral(" A value with blanks goes in double quotes.");
        return fail(m_pos, message);
    }

    QString nameOf(const QueryColumn& c) const
    {
        // The header is empty for a field the list does not show, so the qualified field name
        // stands in for it in messages.
        return c.header.isEmpty() ? c.table->qualifiedName(c.field) : c.header;
    }

    static QString kindName(Kind k)
    {
        switch (k) {
        case Kind::Text:
            return QStringLiteral("text");
        case Kind::Number:
            return QStringLiteral("number");
        default:
            return QStringLiteral("date");
        }
    }

    // -- grammar ------------------------------------------------------------------------------

    bool parseOr(QString* sql, int depth)
    {
        // OR binds weakest: its terms are complete AND chains, so a | b & c becomes (a OR (b AND
        // c)). A single term is passed up without extra parentheses.
        QStringList terms;
        do {
            QString term;
            if (!parseAnd(&term, depth))
                return false;
            terms << term;
        } while (take(Op::Or));
        *sql = terms.size() == 1 ? terms.front() : u'(' + terms.join(QStringLiteral(" OR ")) + u')';
        return true;
    }

    bool parseAnd(QString* sql, int depth)
    {
        // Built like the OR level, one step tighter. The parentheses around a joined chain keep
        // its grouping inside whatever encloses it.
        QStringList factors;
        do {
            QString factor;
            if (!parseNot(&factor, depth))
                return false;
            factors << factor;
        } while (take(Op::And));
        *sql = factors.size() == 1 ? factors.front() : u'(' + factors.join(QStringLiteral(" AND ")) + u')';
        return true;
    }

    bool parseNot(QString* sql, int depth)
    {
        // Negations and parentheses share this count, which starts at 0, so 100 levels pass and
        // the next one fails. Long AND or OR chains do not add to it, since they loop instead of
        // recursing.
        if (depth > kMaxDepth)
            return fail(m_pos, QStringLiteral("Expected at most %1 nested parentheses and negations at position %2.")
                                   .arg(QString::number(kMaxDepth), QString::number(m_pos + 1)));
        // NOT takes just the next factor, so ~a & b negates a alone. Calling itself allows
        // repeated negation.
        if (take(Op::Not)) {
            QString inner;
            if (!parseNot(&inner, depth + 1))
                return false;
            *sql = QStringLiteral("NOT (") + inner + u')';
            return true;
        }
        skipBlanks();
        if (peek() == u'(') {
            // Kept so that a missing ")" can be reported together with the place of its "(".
            const int open = m_pos;
            m_last = QStringLiteral("(");
            ++m_pos;
            if (!parseOr(sql, depth + 1))
                return false;
            skipBlanks();
            if (peek() != u')') {
                const QString closing =
                    QStringLiteral("\")\" to close the \"(\" at position %1").arg(QString::number(open + 1));
                // At the end of the text only the parenthesis is named as expected; with text left
                // over, AND and OR are offered too.
                if (atEnd())
                    return expected(closing, m_pos);
                return expectedJoin(closing);
            }
            ++m_pos;
            m_last = QStringLiteral(")");
            // After a ")" the hint about quoting values with blanks would mislead, so it is
            // switched off.
            m_lastWasValue = false;
            *sql = u'(' + *sql + u')';
            return true;
        }
        return parseCondition(sql);
    }

    bool resolveColumn(const QString& name, int pos, QueryColumn* out, bool quoted = true)
    {
        // Three passes, from most to least specific. A header anywhere in the list wins over a
        // field name, and a shown column wins over a hidden field, which keeps the result from
        // depending on column order across those groups.
        for (const QueryColumn& c : m_columns) {
            if (c.isValid() && !c.header.isEmpty() && c.header.compare(name, Qt::CaseInsensitive) == 0) {
                *out = c;
                return true;
            }
        }
        for (const QueryColumn& c : m_columns) {
            if (c.isValid() && c.table->fieldIndex(name) == c.field) {
                *out = c;
                return true;
            }
        }
        // A field the list does not show, of the table the list shows.
        for (const QueryColumn& c : m_columns) {
            if (!c.isValid())
                continue;
            // The new column has an empty header, which later makes messages use its qualified
            // name.
            const int field = c.table->fieldIndex(name);
            if (field >= 0) {
                *out = QueryColumn(QString(), *c.table, field);
                return true;
            }
        }
        QString message = QStringLiteral("Expected a column of this list at position %1; there is no column \"%2\".")
                              .arg(QString::number(pos + 1), name);
        // "Filler 1 = x": the header was cut at its blank.
        if (!quoted) {
            int next = pos + int(name.size());
            const int blanksFrom = next;
            while (next < m_text.size() && m_text.at(next).isSpace())
                ++next;
            // Another word after the blank suggests a split header, as in Filler 1 = x. In Foo = x
            // the next character is an operator symbol, so no hint is added.
            if (next > blanksFrom && next < m_text.size() && !endsWord(m_text.at(next)))
                message += QStringLiteral(" A header with blanks goes in double quotes.");
        }
        return fail(pos, message);
    }

    bool sortColumn(QueryColumn* out)
    {
        if (m_columns.empty())
            return fail(m_pos, QStringLiteral("Expected a column at position %1: this list has none.")
                                   .arg(QString::number(m_pos + 1)));
        // An index outside the list, such as -1 while nothing is sorted, falls back to the first
        // column.
        const int index = m_sortColumn >= 0 && m_sortColumn < int(m_columns.size()) ? m_sortColumn : 0;
        *out = m_columns[size_t(index)];
        if (!out->isValid())
            return fail(m_pos, QStringLiteral("Expected a column at position %1: the sorted column cannot be queried.")
                                   .arg(QString::number(m_pos + 1)));
        return true;
    }

    // A double-quoted text starting at the current position; "" inside stands for one quote.
    bool readQuoted(QString* text)
    {
        const int open = m_pos;
        ++m_pos;
        text->clear();
        while (!atEnd()) {
            const QChar c = peek();
            ++m_pos;
            if (c != u'"') {
                *text += c;
                continue;
            }
            // The first quote has already been passed, so a quote here is the second of a pair:
            // "a""b" gives a"b. With anything else the text is closed and the position stands just
            // after it.
            if (peek() == u'"') {
                *text += c;
                ++m_pos;
                continue;
            }
            return true;
        }
        return fail(int(m_text.size()), QStringLiteral("Expected a closing double quote at position %1 for the text "
                                                       "opened at position %2.")
                                            .arg(QString::number(m_text.size() + 1), QString::number(open + 1)));
    }

    bool parseCondition(QString* sql)
    {
        skipBlanks();
        if (atEnd() || peek() == u')' || peek() == u',')
            return expected(QStringLiteral("a condition"), m_pos);

        QueryColumn column;
        bool haveColumn = false;
        Op op = Op::Equals;
        bool haveOp = false;
        int opPos = m_pos;

        // A quoted start is resolved as a column without looking at keywords, which is how a
        // header spelled like an operator can be reached.
        if (peek() == u'"') {
            const int start = m_pos;
            QString name;
            if (!readQuoted(&name) || !resolveColumn(name, start, &column))
                return false;
            haveColumn = true;
            m_last = name;
        } else if (isSymbol(peek(), &op)) {
            // NOT needs no mention because the NOT level has consumed it before a condition is
            // parsed.
            if (op == Op::And || op == Op::Or || op == Op::Date)
                return expected(QStringLiteral("a condition"), m_pos);
            m_last = QString(peek());
            ++m_pos;
            haveOp = true;
        } else {
            const int start = m_pos;
            // Cannot be empty: the characters that end a word were handled by the branches above
            // or by the caller.
            const QString word = wordAt(m_pos);
            if (isKeyword(word, &op)) {
                if (op == Op::And || op == Op::Or || op == Op::Date)
                    return expected(QStringLiteral("a condition"), m_pos);
                haveOp = true;
            } else if (!resolveColumn(word, start, &column, false)) {
                return false;
            } else {
                haveColumn = true;
            }
            // Advanced only now because an unknown column is reported from the start of the word.
            m_pos += int(word.size());
            m_last = word;
        }
        m_lastWasValue = false;

        if (!haveOp) {
            skipBlanks();
            opPos = m_pos;
            // The symbol is tried first since a word is empty at a symbol. Either way the token's
            // length moves the position on, one character for a symbol.
            const bool symbol = !atEnd() && isSymbol(peek(), &op);
            const QString word = symbol ? QString(peek()) : wordAt(m_pos);
            const bool known = symbol || isKeyword(word, &op);
            // NOT is refused here as well: it may precede a condition but cannot stand between a
            // column and its value.
            if (!known || op == Op::And || op == Op::Or || op == Op::Not || op == Op::Date)
                return expected(QStringLiteral("an operator"), m_pos);
            m_pos += int(word.size());
            m_last = word;
            haveOp = true;
        }
        if (!haveColumn && !sortColumn(&column))
            return false;

        const FieldDef& f = column.fieldDef();
        const Kind kind = kindOf(f);
        // Checked before the value is read, so the message points at the operator. Length * 5 on a
        // number column fails at position 8, whatever follows the asterisk.
        if (isTextOperator(op) && kind != Kind::Text)
            return fail(opPos, QStringLiteral("Expected %1, %2, %3 or %4 for the %5 column \"%6\" at position %7; %8 "
                                              "compares text.")
                                   .arg(named(Op::Equals), named(Op::Under), named(Op::Over), named(Op::Range),
                                        kindName(kind), nameOf(column), QString::number(opPos + 1), kw(op)));

        Value low, high;
        // The first value of a RANGE must stop at the comma; for other operators a comma is part
        // of the value.
        if (!readValue(&low, op == Op::Range))
            return false;
        if (op == Op::Range) {
            skipBlanks();
            if (peek() != u',')
                return expected(QStringLiteral("a comma and the second value of %1").arg(named(Op::Range)), m_pos);
            ++m_pos;
            m_last = QStringLiteral(",");
            if (!readValue(&high, true))
                return false;
        }
        m_lastWasValue = true;
        return build(column, op, opPos, low, high, sql);
    }

    bool readValue(Value* v, bool inRange)
    {
        skipBlanks();
        v->pos = m_pos;
        v->date = false;
        // The symbol marks a date unconditionally, so a missing value after it is an error, unlike
        // the keyword below.
        if (!atEnd() && peek() == sym(Op::Date)) {
            v->date = true;
            m_last = QString(peek());
            ++m_pos;
            skipBlanks();
        } else {
            // DATE is the marker only when a value follows it; alone it is the value "date".
            const QString word = wordAt(m_pos);
            Op op;
            if (isKeyword(word, &op) && op == Op::Date) {
                int next = m_pos + int(word.size());
                const int blanksFrom = next;
                while (next < m_text.size() && m_text.at(next).isSpace())
                    ++next;
                // Needs a blank and then the start of a value. In Name = date & Brand = x the next
                // character is the AND symbol, so "date" remains an ordinary value.
                if (next > blanksFrom && next < m_text.size() && !endsValue(m_text.at(next), inRange)) {
                    v->date = true;
                    m_last = word;
                    m_pos = next;
                }
            }
        }
        if (atEnd() || endsValue(peek(), inRange))
            return expected(v->date ? QStringLiteral("a date") : QStringLiteral("a value"), m_pos);
        if (peek() == u'"') {
            if (!readQuoted(&v->text))
                return false;
            m_last = v->text;
        } else {
            const int start = m_pos;
            // Other operator symbols are kept as text here, which lets Gauge > -5 read "-5" as its
            // value.
            while (!atEnd() && !endsValue(peek(), inRange))
                ++m_pos;
            v->text = m_text.mid(start, m_pos - start);
            m_last = v->text;
        }
        // Counts the values bound by earlier conditions, since a condition appends its own only
        // once it is built.
        if (params.size() >= kMaxValues)
            return fail(v->pos, QStringLiteral("Expected at most %1 values in one query at position %2.")
                                    .arg(QString::number(kMaxValues), QString::number(v->pos + 1)));
        return true;
    }

    bool endsValue(QChar c, bool inRange) const
    {
        return c.isSpace() || c == sym(Op::And) || c == sym(Op::Or) || c == u')' || (inRange && c == u',');
    }

    // The value as the column stores it: text as typed, numbers scaled like the field, dates as
    // day numbers.
    bool convert(const QueryColumn& column, const Value& v, QVariant* out)
    {
        const FieldDef& f = column.fieldDef();
        const Kind kind = kindOf(f);
        // A DATE marker on a text or number column is refused instead of being ignored.
        if (v.date && kind != Kind::Date)
            return fail(v.pos, QStringLiteral("Expected a value without %1 for the %2 column \"%3\" at position %4.")
                                   .arg(named(Op::Date), kindName(kind), nameOf(column), QString::number(v.pos + 1)));
        if (kind == Kind::Text) {
            *out = v.text;
            return true;
        }
        if (kind == Kind::Date) {
            qint64 day = 0;
            if (!readDate(v.text, &day))
                return fail(v.pos,
                            QStringLiteral("Expected a valid date as month/day/year (e.g. 11/30/2026) for \"%1\" "
                                           "at position %2, not \"%3\".")
                                .arg(nameOf(column), QString::number(v.pos + 1), v.text));
            *out = day;
            return true;
        }
        double number = 0;
        if (!readNumber(v.text, &number))
            return fail(v.pos, QStringLiteral("Expected a number for \"%1\" at position %2, not \"%3\".")
                                   .arg(nameOf(column), QString::number(v.pos + 1), v.text));
        if (f.type == FieldType::Real) {
            *out = number;
            return true;
        }
        // A typed 6.5 with two places becomes 650, the scaled form the column is compared in.
        if (f.type == FieldType::Decimal)
            number *= std::pow(10.0, f.places);
        // Whole values stay integers so they compare exactly with the stored integers.
        const double whole = std::round(number);
        // The tolerance removes floating-point noise: 1.1 with two places gives 110.00000000000001
        // and becomes 110. The upper limit stays below 2^53, up to which a double holds whole
        // numbers exactly. A finer value such as 6.555 stays 655.5, so OVER still begins at 656.
        if (std::fabs(number - whole) < 1e-9 && std::fabs(whole) < 9.0e15)
            *out = qint64(whole);
        else
            *out = number;
        return true;
    }

    bool build(const QueryColumn& column, Op op, int opPos, const Value& low, const Value& high, QString* sql)
    {
        const FieldDef& f = column.fieldDef();
        const QString col = quotedName(f.column());
        const Kind kind = kindOf(f);
        QVariant a, b;
        // Both values are converted before anything is appended, so a bad second value leaves no
        // stray parameter behind.
        if (!convert(column, low, &a))
            return false;
        if (op == Op::Range && !convert(column, high, &b))
            return false;
        // Stored text is right-trimmed, so trailing blanks of a compared value would never match.
        if (kind == Kind::Text && op != Op::Contains && op != Op::Without && op != Op::StartsWith) {
            // Patterns that continue after the value keep their trailing blanks because these can
            // match inside the text: STARTSWITH "San " must not find Santos.
            a = rightTrimmed(a.toString());
            if (op == Op::Range)
                b = rightTrimmed(b.toString());
        }
        // The ESCAPE clause has to name the same character that likeLiteral puts in front of
        // wildcards.
        static const QString like = QStringLiteral("%1 LIKE ? ESCAPE '\\'");
        switch (op) {
        case Op::Contains:
            *sql = like.arg(col);
            // The outer percent signs are added after escaping, so they alone act as wildcards.
            params << QVariant(u'%' + likeLiteral(a.toString()) + u'%');
            break;
        case Op::Without:
            *sql = QStringLiteral("%1 NOT LIKE ? ESCAPE '\\'").arg(col);
            params << QVariant(u'%' + likeLiteral(a.toString()) + u'%');
            break;
        case Op::StartsWith:
            *sql = like.arg(col);
            params << QVariant(likeLiteral(a.toString()) + u'%');
            break;
        case Op::EndsWith:
            *sql = like.arg(col);
            params << QVariant(u'%' + likeLiteral(a.toString()));
            break;
        case Op::Soundex: {
            // The value is coded here while the column goes through an SQL function, so both must
            // compute the same code and the function must be known to the connection that runs the
            // statement. A value that yields no code is refused.
            const QString code = americanSoundex(a.toString());
            if (code.isEmpty())
                return fail(low.pos, QStringLiteral("Expected a value with letters for %1 at position %2.")
                                         .arg(named(Op::Soundex), QString::number(low.pos + 1)));
            *sql = QStringLiteral("%1(%2) = ?").arg(QLatin1String(kSoundexSqlFunction), col);
            params << QVariant(code);
            break;
        }
        // No collation is given in the SQL, so ignoring case in these comparisons depends on how
        // the column is declared.
        case Op::Equals:
            *sql = QStringLiteral("%1 = ?").arg(col);
            params << a;
            break;
        case Op::Under:
            // A record without a date has not been smoked "before" any day.
            *sql = kind == Kind::Date ? QStringLiteral("(%1 > 0 AND %1 < ?)").arg(col)
                                      : QStringLiteral("%1 < ?").arg(col);
            // One value is enough even for the date form, which repeats the column name but holds
            // a single question mark.
            params << a;
            break;
        case Op::Over:
            *sql = QStringLiteral("%1 > ?").arg(col);
            params << a;
            break;
        // Two question marks, so two values, low end first. With two decimal places, 5, 6.5 binds
        // 500 and 650. The ends are not swapped, so a larger first value matches nothing.
        case Op::Range:
            *sql = QStringLiteral("%1 BETWEEN ? AND ?").arg(col);
            params << a << b;
            break;
        // Reached by AND, OR, NOT and DATE, which the condition parser has already turned away.
        default:
            return expected(QStringLiteral("an operator"), opPos);
        }
        return true;
    }

    const QueryParser& m_keys;
    const QString& m_text;
    const std::vector<QueryColumn>& m_columns;
    int m_sortColumn = 0;
    int m_pos = 0;
    QString m_last; // the last token read, for "after ..." in messages
    bool m_lastWasValue = false;
};

} // namespace

QueryParser::QueryParser()
{
    const struct
    {
        Op op;
        const char* keyword;
        char symbol;
    } defaults[] = {
        {Op::Date, "DATE", '@'},
        {Op::Without, "WITHOUT", '-'},
        {Op::Soundex, "SOUNDEX", '?'},
        {Op::Contains, "CONTAINS", '*'},
        {Op::StartsWith, "STARTSWITH", '^'},
        {Op::EndsWith, "ENDSWITH", '.'},
        {Op::Equals, "EQUALS", '='},
        {Op::Range, "RANGE", '!'},
        {Op::Not, "NOT", '~'},
        {Op::And, "AND", '&'},
        {Op::Or, "OR", '|'},
        {Op::Under, "UNDER", '<'},
        {Op::Over, "OVER", '>'},
    };
    // Entries are stored by operator value, so their order in the list is free, but every operator
    // needs one: a missing entry would leave an empty keyword that matches empty words.
    for (const auto& d : defaults)
        m_ops[size_t(d.op)] = {QString::fromLatin1(d.keyword), QLatin1Char(d.symbol)};
}

bool QueryParser::setOperator(QueryOperator op, const QString& keyword, QChar symbol)
{
    if (keyword.isEmpty())
        return false;
    // Letters alone guarantee that the reader takes the keyword as one word.
    for (const QChar c : keyword)
        if (!c.isLetter())
            return false;
    // These characters already have a meaning for the reader or occur within words; a null symbol
    // would seem to match at the end of the text.
    if (symbol.isLetterOrNumber() || symbol.isSpace() || symbol.isNull() || symbol == u'(' || symbol == u')' ||
        symbol == u'"' || symbol == u',')
        return false;
    for (int i = 0; i < int(m_ops.size()); ++i) {
        // An operator may keep its own keyword or symbol while the other one changes.
        if (Op(i) == op)
            continue;
        // Because taken spellings are refused, two operators can trade symbols only by way of a
        // temporary third one.
        if (m_ops[i].symbol == symbol || m_ops[i].keyword.compare(keyword, Qt::CaseInsensitive) == 0)
            return false;
    }
    m_ops[size_t(op)] = {keyword, symbol};
    return true;
}

bool QueryParser::parse(const QString& text, const std::vector<QueryColumn>& columns, int sortColumn, QueryFilter* out,
                        QString* error, int* errorPosition) const
{
    // Fresh state for each call, so this object is not changed by parsing.
    Parser parser(*this, text, columns, sortColumn);
    QString where;
    if (!parser.run(&where)) {
        if (error)
            *error = parser.error;
        if (errorPosition)
            *errorPosition = parser.errorPos;
        return false;
    }
    if (out) {
        // Condition and values are replaced together, since they are only valid as a pair. A blank
        // query sets both to empty.
        out->where = where;
        out->params = parser.params;
    }
    // Success clears the message but leaves the position as it was, so the return value decides
    // whether the position means anything.
    if (error)
        error->clear();
    return true;
}

} // namespace tbx
