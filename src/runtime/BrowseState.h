#pragma once
#include <QList>
#include <QString>

namespace tbx {

class IniManager;

// What a browse keeps between runs, as one value: the order and widths of its columns (widths in
// dialog units, so they follow the font), the sort column and direction its tools chose, and the
// query text that filtered it. Saved to and read from the browse's INI section whole.
struct BrowseState
{
    // Logical column at each visual position; empty means the design's order.
    QList<int> columnOrder;
    // Width of each logical column in dialog units; empty means the design's widths.
    QList<int> columnWidths;
    int sortColumn = -1; // -1: the browse's own order
    bool sortDescending = false;
    QString filter; // the query text as the user typed it; the query layer parses it

    bool isEmpty() const
    {
        return columnOrder.isEmpty() && columnWidths.isEmpty() && sortColumn < 0 && filter.isEmpty();
    }
    bool operator==(const BrowseState&) const = default;

    // Reads the state from the section; `list` names the list when a window has several
    // ("Contents" gives keys "ContentsColumnOrder", ...). Values that do not parse are left out,
    // so a hand-edited file never breaks the list: the design's values are used instead.
    static BrowseState load(const IniManager& ini, const QString& section, const QString& list = {});
    void save(IniManager& ini, const QString& section, const QString& list = {}) const;

    // A column order is usable when it is a permutation of 0..columns-1; widths when there is one
    // positive width per column.
    bool hasOrderFor(int columns) const;
    bool hasWidthsFor(int columns) const;
};

} // namespace tbx
