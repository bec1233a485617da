/*
 * Turns a browse's column layout, sort choice and filter text into entries of one INI section and
 * back. Loading checks only that the values parse, since the number of columns is not known here.
 * BrowseView::applyState() therefore asks hasOrderFor() and hasWidthsFor() before it touches the
 * header.
 */
#include "BrowseState.h"
#include "IniManager.h"

#include <QStringList>
#include <algorithm>

namespace tbx {

namespace {

const QString kOrder = QStringLiteral("ColumnOrder");
const QString kWidths = QStringLiteral("ColumnWidths");
const QString kSortColumn = QStringLiteral("SortColumn");
const QString kSortOrder = QStringLiteral("SortOrder");
const QString kFilter = QStringLiteral("Filter");

// A comma-separated list of whole numbers; an empty list when any item is not one.
QList<int> parseNumbers(const QString& text)
{
    QList<int> out;
    if (text.trimmed().isEmpty())
        return out;
    // Empty parts are kept by the split, so "3,,5" or a trailing comma fails toInt() and drops the
    // whole list.
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out << v;
    }
    return out;
}

// An empty list gives an empty string, which parseNumbers() reads back as an empty list.
QString joinNumbers(const QList<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(u',');
}

} // namespace

BrowseState BrowseState::load(const IniManager& ini, const QString& section, const QString& list)
{
    BrowseState s;
    s.columnOrder = parseNumbers(ini.fetch(section, list + kOrder));
    s.columnWidths = parseNumbers(ini.fetch(section, list + kWidths));
    bool ok = false;
    const int col = ini.fetch(section, list + kSortColumn).toInt(&ok);
    // Only the lower bound is checked here; applyState() compares the column with the model's
    // count.
    s.sortColumn = ok && col >= 0 ? col : -1;
    s.sortDescending =
        ini.fetch(section, list + kSortOrder).trimmed().compare(QStringLiteral("Descending"), Qt::CaseInsensitive) == 0;
    s.filter = ini.fetch(section, list + kFilter);
    return s;
}

void BrowseState::save(IniManager& ini, const QString& section, const QString& list) const
{
    const IniManager::Batch batch(&ini); // one write of the file for the whole placement
    ini.update(section, list + kOrder, joinNumbers(columnOrder));
    ini.update(section, list + kWidths, joinNumbers(columnWidths));
    ini.update(section, list + kSortColumn, sortColumn);
    ini.update(section, list + kSortOrder, sortDescending ? QStringLiteral("Descending") : QStringLiteral("Ascending"));
    ini.update(section, list + kFilter, filter);
}

bool BrowseState::hasOrderFor(int columns) const
{
    if (columnOrder.size() != columns)
        return false;
    // Sorting a copy leaves the saved order intact: {2,0,1} becomes {0,1,2} and passes, while
    // {0,2,2} fails at index 1.
    QList<int> sorted = columnOrder;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < columns; ++i)
        if (sorted[i] != i)
            return false;
    return true;
}

bool BrowseState::hasWidthsFor(int columns) const
{
    // One zero or negative width rejects the whole set; BrowseView::state() stores at least 1 per
    // column.
    return columnWidths.size() == columns &&
           std::all_of(columnWidths.begin(), columnWidths.end(), [](int w) { return w > 0; });
}

} // namespace tbx
