#include "ServerSql.h"
#include "SqlNames.h"
#include "Database.h"
#include "Soundex.h"

namespace tbx::ServerSql {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Whether `word` starts at i as a whole word, case-blind.
bool wordAt(const QString& s, qsizetype i, QLatin1String word)
{
    if (i + qsizetype(word.size()) > s.size())
        return false;
    if (i > 0 && isWordChar(s.at(i - 1)))
        return false;
    if (QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = i + word.size();
    return end == s.size() || !isWordChar(s.at(end));
}

qsizetype skipSpaces(const QString& s, qsizetype i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// The end of the name (quoted or bare) that starts at i.
qsizetype skipName(const QString& s, qsizetype i)
{
    if (i < s.size() && s.at(i) == u'"') {
        for (++i; i < s.size(); ++i) {
            if (s.at(i) == u'"') {
                if (i + 1 < s.size() && s.at(i + 1) == u'"')
                    ++i;
                else
                    return i + 1;
            }
        }
        return i;
    }
    while (i < s.size() && isWordChar(s.at(i)))
        ++i;
    return i;
}

} // namespace

QString translate(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // Quoted text goes over as it is; a doubled quote stays inside. Names are blind to case
            // in SQLite, quoted or not: on the server every name is in lower case, so that "BRAND",
            // BRAND and brand all name the same column there too.
            const qsizetype start = i;
            for (++i; i < sql.size(); ++i) {
                if (sql.at(i) == c) {
                    if (i + 1 < sql.size() && sql.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
            }
            i = std::min(i + 1, sql.size());
            const QStringView quotedPart = QStringView(sql).mid(start, i - start);
            // A collation's name is the server's own, not one of ours.
            QStringView before = QStringView(out).trimmed();
            const bool collation = before.size() >= 7 &&
                                   before.right(7).compare(QLatin1String("COLLATE"), Qt::CaseInsensitive) == 0;
            out += c == u'"' && !collation ? quotedPart.toString().toLower() : quotedPart.toString();
            continue;
        }
        if (c == u'?') {
            out += u'$' + QString::number(++n);
            ++i;
            continue;
        }
        if (wordAt(sql, i, QLatin1String("INDEXED"))) {
            const qsizetype by = skipSpaces(sql, i + 7);
            if (wordAt(sql, by, QLatin1String("BY"))) {
                i = skipName(sql, skipSpaces(sql, by + 2));
                while (out.endsWith(u' '))
                    out.chop(1);
                continue;
            }
        }
        if (wordAt(sql, i, QLatin1String("COLLATE"))) {
            const qsizetype name = skipSpaces(sql, i + 7);
            if (wordAt(sql, name, QLatin1String("NOCASE"))) {
                // The cast makes a bound value or a plain text expression case-blind too; on a column
                // that already is, it is no cast at all and the column's index still serves.
                while (out.endsWith(u' '))
                    out.chop(1);
                out += QStringLiteral("::citext COLLATE \"C\"");
                i = name + 6;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

int parameterCount(const QString& translated)
{
    int most = 0;
    for (qsizetype i = 0; i < translated.size(); ++i) {
        const QChar c = translated.at(i);
        if (c == u'\'' || c == u'"') {
            for (++i; i < translated.size() && translated.at(i) != c; ++i) {}
            continue;
        }
        if (c == u'$') {
            qsizetype j = i + 1;
            while (j < translated.size() && translated.at(j).isDigit())
                ++j;
            if (j > i + 1)
                most = std::max(most, translated.mid(i + 1, j - i - 1).toInt());
            i = j - 1;
        }
    }
    return most;
}

QString columnType(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        // citext folds case in the collation it is given; "C" folds ASCII only and otherwise orders
        // by bytes, which is exactly SQLite's NOCASE on UTF-8 text.
        return QStringLiteral("citext COLLATE \"C\" NOT NULL DEFAULT ''");
    case FieldType::Real:
        return QStringLiteral("double precision NOT NULL DEFAULT 0");
    default:
        return QStringLiteral("bigint NOT NULL DEFAULT 0");
    }
}

QString createSchemaSql(const QString& schema)
{
    return QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(serverQuoted(schema));
}

QString createTableSql(const TableDef& t, const QString& schema)
{
    QStringList cols;
    // The record position: numbered by the server, never reused, as SQLite's rowid of these tables.
    cols << QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    for (const FieldDef& f : t.fields)
        cols << serverQuoted(f.column()) + u' ' + columnType(f);
    cols << QStringLiteral("\"_version\" bigint NOT NULL DEFAULT 0");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (%3)")
        .arg(serverQuoted(schema), serverQuoted(t.label), cols.join(QStringLiteral(", ")));
}

QStringList createIndexSql(const TableDef& t, const QString& schema)
{
    QStringList out;
    for (const KeyDef& k : t.keys) {
        if (k.dynamic || k.components.empty())
            continue;
        QStringList comps;
        for (const KeyComponent& c : k.components)
            comps << serverQuoted(t.fields[c.field].column()) + (c.descending ? QStringLiteral(" DESC") : QString());
        // SQLite's index ends in the rowid, which breaks the ties of a duplicate key in the lists'
        // order: the server's must name it, or each page sorts a whole group of equal keys.
        if (!k.unique)
            comps << QStringLiteral("rowid");
        out << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3.%4 (%5)")
                   .arg(k.unique ? QStringLiteral("UNIQUE ") : QString(), serverQuoted(Database::indexName(t, k)),
                        serverQuoted(schema), serverQuoted(t.label), comps.join(QStringLiteral(", ")));
    }
    return out;
}

QString layoutLockSql()
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(1413634049)");
}

QStringList databaseSetupSql()
{
    // The same steps as americanSoundex(): compatibility decomposition drops accents, letters
    // outside A to Z are passed over, H and W are transparent, vowels separate equal codes.
    const QString soundex = QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.%1(t text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $body$
DECLARE
    s text := upper(normalize(translate(t, 'ı', 'i'), NFKD));
    result text := '';
    last text := '';
    c text;
    code text;
BEGIN
    FOR i IN 1 .. length(s) LOOP
        c := substr(s, i, 1);
        CONTINUE WHEN ascii(c) < 65 OR ascii(c) > 90;
        code := CASE WHEN c IN ('B', 'F', 'P', 'V') THEN '1'
                     WHEN c IN ('C', 'G', 'J', 'K', 'Q', 'S', 'X', 'Z') THEN '2'
                     WHEN c IN ('D', 'T') THEN '3'
                     WHEN c = 'L' THEN '4'
                     WHEN c IN ('M', 'N') THEN '5'
                     WHEN c = 'R' THEN '6'
                     WHEN c IN ('H', 'W') THEN 'h'
                     ELSE '0' END;
        IF result = '' THEN
            result := c;
            last := code;
            CONTINUE;
        END IF;
        CONTINUE WHEN code = 'h';
        IF code = '0' THEN
            last := '';
            CONTINUE;
        END IF;
        IF code <> last THEN
            result := result || code;
            EXIT WHEN length(result) = 4;
        END IF;
        last := code;
    END LOOP;
    IF result = '' THEN
        RETURN result;
    END IF;
    RETURN rpad(result, 4, '0');
END
$body$)")
                                .arg(QLatin1String(kSoundexSqlFunction));
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"), soundex};
}

} // namespace tbx::ServerSql
