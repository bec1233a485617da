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
        int field = -1;  // -1: the record position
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
    // Rows strictly after (or at or after) the given values in this order; placeholders numbered from
    // `firstParam`, values from seekValues() in the same order.
    QString seekPredicate(bool inclusive) const;
    QVariantList seekValues(const Record& r) const;
    QVariantList seekValues(const QVariantList& termValues) const;
    // The values of the order's terms in a record (the position included).
    QVariantList termValues(const Record& r) const;

private:
    QString columnOf(const Term& t) const;
    const TableDef* m_table = nullptr;
    std::vector<Term> m_terms;  // always ends with the record position
};

} // namespace tbx
