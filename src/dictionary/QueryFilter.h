#pragma once
#include <QString>
#include <QVariantList>

namespace tbx {

// A list filter made from a typed query: an SQL condition over the table's own columns in which
// every value the user typed is a `?` parameter, bound from `params` in order. An empty `where`
// means "no filter" (the query was blank).
struct QueryFilter
{
    QString where;
    QVariantList params;

    bool isEmpty() const { return where.isEmpty(); }
    void clear()
    {
        where.clear();
        params.clear();
    }
};

} // namespace tbx
