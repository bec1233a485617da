/*
 * Turns a key or a list of terms into the SQL text and bound values for paging through a table by
 * value. Callers can seek with one predicate (seekPredicate with seekValues) or with a series of
 * ranges (levelPredicate with levelValues). In both pairs the values must follow the placeholders
 * exactly, so each pair has to change together. Both rest on forTerms closing the list with the
 * record position. The order keeps a bare pointer to its table, which must outlive it.
 */
#include "KeyOrder.h"

#include <QStringList>

namespace tbx {

KeyOrder KeyOrder::forKey(const TableDef& t, int keyIndex)
{
    std::vector<Term> terms;
    QString index;
    // An index outside the table's keys leaves the terms empty, which gives plain file order.
    if (keyIndex >= 0 && keyIndex < int(t.keys.size())) {
        const KeyDef& k = t.keys[keyIndex];
        for (const KeyComponent& c : k.components)
            terms.push_back({c.field, c.descending});
        // Dynamic keys get no index name here, so indexedBy() stays empty for them unless
        // setIndex() supplies one.
        if (!k.dynamic && !k.components.empty())
            index = t.prefix + u'_' + k.name;
    }
    KeyOrder o = forTerms(t, std::move(terms));
    o.m_index = index;
    return o;
}

KeyOrder KeyOrder::forTerms(const TableDef& t, std::vector<Term> terms)
{
    KeyOrder o;
    o.m_table = &t;
    o.m_terms = std::move(terms);
    // A list that already ends with the position keeps its own direction for it; otherwise the
    // position is added ascending. A key whose components are all descending therefore counts as
    // mixed in seekPredicate.
    if (o.m_terms.empty() || o.m_terms.back().field != -1)
        o.m_terms.push_back({-1, false});
    return o;
}

// The position is flipped too, so rows with equal keys also come out in exact reverse. The index
// name is kept, since an index can be walked either way.
KeyOrder KeyOrder::reversed() const
{
    KeyOrder o = *this;
    for (Term& t : o.m_terms)
        t.descending = !t.descending;
    return o;
}

QString KeyOrder::columnOf(const Term& t) const
{
    return t.field < 0 ? QStringLiteral("rowid") : u'"' + m_table->fields[t.field].column() + u'"';
}

QString KeyOrder::orderBy() const
{
    return orderByFrom(0);
}

QString KeyOrder::orderByFrom(int firstTerm) const
{
    QStringList parts;
    for (int i = qMax(0, firstTerm); i < int(m_terms.size()); ++i)
        parts << columnOf(m_terms[i]) + (m_terms[i].descending ? QStringLiteral(" DESC") : QString());
    return parts.join(QStringLiteral(", "));
}

QString KeyOrder::indexedBy() const
{
    return m_index.isEmpty() ? QString() : QStringLiteral(" INDEXED BY \"%1\"").arg(m_index);
}

// With `inclusive`, only the comparison that reaches the last term accepts equality, so the row
// holding the given values is the one added.
QString KeyOrder::seekPredicate(bool inclusive) const
{
    // All terms one way: a row value comparison, which the index serves as a range.
    bool uniform = true;
    for (const Term& t : m_terms)
        uniform = uniform && t.descending == m_terms.front().descending;
    const int n = int(m_terms.size());
    if (uniform) {
        QStringList cols, marks;
        for (const Term& t : m_terms) {
            cols << columnOf(t);
            marks << QStringLiteral("?");
        }
        const bool desc = m_terms.front().descending;
        const QString op = desc ? (inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                                : (inclusive ? QStringLiteral(">=") : QStringLiteral(">"));
        if (n == 1)
            return QStringLiteral("%1 %2 ?").arg(cols.front(), op);
        return QStringLiteral("(%1) %2 (%3)").arg(cols.join(u','), op, marks.join(u','));
    }
    // Mixed directions: a bound on the first term for the index, then the lexicographic chain.
    QStringList ors;
    // For a ascending, b descending and rowid ascending the chain reads (a > ?) OR (a = ? AND b <
    // ?) OR (a = ? AND b = ? AND rowid > ?).
    for (int i = 0; i < n; ++i) {
        QStringList ands;
        for (int j = 0; j < i; ++j)
            ands << columnOf(m_terms[j]) + QStringLiteral(" = ?");
        const bool last = i == n - 1;
        const QString op = m_terms[i].descending ? (last && inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                                                 : (last && inclusive ? QStringLiteral(">=") : QStringLiteral(">"));
        ands << columnOf(m_terms[i]) + u' ' + op + QStringLiteral(" ?");
        ors << u'(' + ands.join(QStringLiteral(" AND ")) + u')';
    }
    // This bound is implied by the chain and excludes no further rows. It takes the first
    // placeholder, so its value leads the list in seekValues.
    const QString lead = columnOf(m_terms[0]) +
                         (m_terms[0].descending ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?"));
    return QStringLiteral("(%1 AND (%2))").arg(lead, ors.join(QStringLiteral(" OR ")));
}

QString KeyOrder::levelPredicate(int level, bool inclusive) const
{
    const int n = int(m_terms.size());
    // With three terms, level 0 gives last = 2: two equalities and a range on the position. Level
    // 2 gives last = 0: a range on the first term alone. `level` must stay between 0 and
    // levelCount() - 1.
    const int last = n - 1 - level; // the term compared by range; those before it by equality
    QStringList ands;
    for (int j = 0; j < last; ++j)
        ands << (m_terms[j].field < 0 ? QStringLiteral("rowid = ?")
                                      : m_table->fields[m_terms[j].field].equalsParameter());
    // Only level 0 may include the starting row; the other levels stay strict, so no row turns up
    // in two ranges.
    const bool orEqual = inclusive && level == 0;
    const QString op = m_terms[last].descending ? (orEqual ? QStringLiteral("<=") : QStringLiteral("<"))
                                                : (orEqual ? QStringLiteral(">=") : QStringLiteral(">"));
    ands << columnOf(m_terms[last]) + u' ' + op + QStringLiteral(" ?");
    return ands.join(QStringLiteral(" AND "));
}

QVariantList KeyOrder::levelValues(int level, const QVariantList& v) const
{
    const int last = int(m_terms.size()) - 1 - level;
    // One value for each equality plus one for the range, matching the placeholders of
    // levelPredicate.
    return v.mid(0, last + 1);
}

QVariantList KeyOrder::termValues(const Record& r) const
{
    QVariantList v;
    for (const Term& t : m_terms)
        v << (t.field < 0 ? QVariant(r.rowid) : m_table->fields[t.field].storedValue(r));
    return v;
}

QVariantList KeyOrder::seekValues(const Record& r) const
{
    return seekValues(termValues(r));
}

QVariantList KeyOrder::seekValues(const QVariantList& v) const
{
    // Must be the same test as in seekPredicate, because it decides which of the two placeholder
    // layouts is filled.
    bool uniform = true;
    for (const Term& t : m_terms)
        uniform = uniform && t.descending == m_terms.front().descending;
    if (uniform)
        return v;
    QVariantList out;
    out << v.value(0);
    // Repeats the leading values for each OR branch: three terms v0, v1, v2 give v0, then v0, then
    // v0 v1, then v0 v1 v2, seven values in all.
    for (int i = 0; i < int(m_terms.size()); ++i) {
        for (int j = 0; j < i; ++j)
            out << v.value(j);
        out << v.value(i);
    }
    return out;
}

} // namespace tbx
