#pragma once
#include "TableDef.h"

#include <QString>
#include <QVariantList>
#include <vector>

namespace tbx {

// An order over a table: key components or chosen fields, each ascending or descending, with the
// record position as the last tie-breaker so that every row has one place. It writes the ORDER BY
// clause and the seek predicates that page through the order by values instead of by offsets.
class KeyOrder
{
public:
    struct Term
    {
        int field = -1; // -1: the record position
        bool descending = false;
    };

    KeyOrder() = default;
    // keyIndex -1 is file order (the record position alone).
    static KeyOrder forKey(const TableDef& t, int keyIndex);
    static KeyOrder forTerms(const TableDef& t, std::vector<Term> terms);

    const TableDef* table() const { return m_table; }
    const std::vector<Term>& terms() const { return m_terms; }
    KeyOrder reversed() const;

    QString orderBy() const;
    // The ORDER BY of a level's range: the terms held equal there are left out, which SQLite needs
    // to walk the index instead of sorting.
    QString orderByFrom(int firstTerm) const;
    // " INDEXED BY ..." when the order is a key's: the planner, without statistics, would sometimes
    // take a shorter index and sort; walking the key's own index is what a page in key order wants.
    QString indexedBy() const;
    void setIndex(const QString& indexName) { m_index = indexName; }
    // Rows strictly after (or at or after) the given values in this order; placeholders numbered from
    // `firstParam`, values from seekValues() in the same order.
    QString seekPredicate(bool inclusive) const;
    QVariantList seekValues(const Record& r) const;
    QVariantList seekValues(const QVariantList& termValues) const;

    // The same seek as a list of index ranges, read one after the other until a page is full:
    // level 0 holds the rows equal on every term but the last and after it on the last, the last
    // level the rows after the first term's value. Each level is one exact range of the key's
    // index, so a page costs the same at any depth of the table.
    int levelCount() const { return int(m_terms.size()); }
    QString levelPredicate(int level, bool inclusive) const;
    QVariantList levelValues(int level, const QVariantList& termValues) const;
    // The values of the order's terms in a record (the position included).
    QVariantList termValues(const Record& r) const;

private:
    QString columnOf(const Term& t) const;
    const TableDef* m_table = nullptr;
    std::vector<Term> m_terms; // always ends with the record position
    QString m_index;
};

} // namespace tbx
