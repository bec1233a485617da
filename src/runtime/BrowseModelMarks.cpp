// Row marks of the browse model: kept by record position, "all" as a flag with exceptions.
#include "BrowseModel.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"

#include <QStringList>
#include <sqlcipher/sqlite3.h>

#include <algorithm>

namespace tbx {

// -- marks ----------------------------------------------------------------------------------

bool BrowseModel::isMarked(qint64 rowid) const
{
    // The set changes meaning with the flag. With nothing marked as a whole, {7} means only row 7
    // is marked; after "all", {7} means every listed row but 7 is.
    return m_allMarked ? !m_marked.contains(rowid) : m_marked.contains(rowid);
}

void BrowseModel::setMarked(qint64 rowid, bool marked)
{
    if (rowid <= 0 || isMarked(rowid) == marked)
        return;
    // A row goes into the set when its wanted state differs from the flag and comes out when it
    // agrees. With all marked, unmarking 7 inserts it and marking it again removes it.
    if (marked != m_allMarked)
        m_marked.insert(rowid);
    else
        m_marked.remove(rowid);
    notifyMarks();
}

void BrowseModel::toggleMarked(qint64 rowid)
{
    setMarked(rowid, !isMarked(rowid));
}

void BrowseModel::markRange(qint64 fromRowid, qint64 toRowid)
{
    // When the starting record can't be fetched, the marks stay as they are.
    std::unique_ptr<Record> from = table().create();
    if (m_file.fetchPosition(fromRowid, *from) != 0)
        return;
    // Walk from one end towards the other, forwards first; mark only when the other end is reached.
    for (const KeyOrder& order : {m_order, m_order.reversed()}) {
        // Begun anew for each direction, so the rows passed on a walk that ran out before the
        // other end are not marked.
        QList<qint64> seen;
        std::unique_ptr<Record> after = from->clone();
        bool inclusive = true;
        bool reached = false;
        while (!reached) {
            std::vector<Row> page;
            if (readRows(order, after.get(), 500, {}, {}, page, inclusive) != 0 || page.empty())
                break;
            // Only the first page includes the starting row. Left on, this would make every later
            // page begin with the row before it, so no page past the end would be empty and the
            // walk would not stop.
            inclusive = false;
            for (const Row& r : page) {
                seen << r->rowid;
                if (r->rowid == toRowid) {
                    reached = true;
                    break;
                }
            }
            after = page.back()->clone();
        }
        if (reached) {
            for (qint64 id : std::as_const(seen)) {
                if (isMarked(id))
                    continue;
                // The set is changed directly instead of through setMarked(), which would notify
                // the views once per row.
                if (m_allMarked)
                    m_marked.remove(id);
                else
                    m_marked.insert(id);
            }
            notifyMarks();
            return;
        }
    }
}

void BrowseModel::setAllMarked(bool marked)
{
    m_allMarked = marked;
    // Entries kept from before would turn into their opposite under the changed flag.
    m_marked.clear();
    notifyMarks();
}

void BrowseModel::clearMarks()
{
    setAllMarked(false);
}

void BrowseModel::setMarkColors(const QColor& background, const QColor& foreground)
{
    m_markBackground = background;
    m_markForeground = foreground;
    notifyMarks();
}

void BrowseModel::notifyMarks()
{
    // With no shown rows there is no last index to name. marksChanged() goes out regardless, since
    // marks can also lie outside the screen.
    if (!m_shown.empty())
        emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, columnCount() - 1),
                         {MarkedRole, Qt::BackgroundRole, Qt::ForegroundRole});
    emit marksChanged();
}

int BrowseModel::forEachMarked(const std::function<bool(const Record&)>& visit)
{
    // A few marks: read just those rows, sorted by the list's order (not by their positions, which
    // are the order they were written in). Many: walk the listed rows in order and pick them out.
    constexpr int kReadDirectly = 500;
    if (!m_allMarked && m_marked.isEmpty())
        return 0;
    if (!m_allMarked && m_marked.size() <= kReadDirectly) {
        if (const int l = m_file.useFile())
            return l;
        // The marks are read through the filter and range, so a marked row that is no longer
        // listed is not visited. The ids are appended after the condition's values because their
        // placeholders follow it in the statement.
        Where w = baseWhere();
        QStringList marks;
        for (qint64 id : std::as_const(m_marked)) {
            marks << QStringLiteral("?");
            w.params << id;
        }
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(m_file.selectList(), m_file.qualified());
        if (!w.sql.isEmpty())
            sql += u'(' + w.sql + QStringLiteral(") AND ");
        sql += QStringLiteral("rowid IN (%1) ORDER BY %2").arg(marks.join(u','), m_order.orderBy());
        Statement st = db().prepare(sql);
        if (!st.isValid())
            return int(Level::Notify);
        st.bindAll(w.params);
        // One record is refilled for every row: a visitor that keeps a row must copy it.
        std::unique_ptr<Record> r = table().create();
        while (st.step() == SQLITE_ROW) {
            m_file.readRow(st, *r);
            if (!visit(*r))
                break;
        }
        return 0;
    }
    std::unique_ptr<Record> after;
    for (;;) {
        std::vector<Row> page;
        if (const int level = readRows(m_order, after.get(), 1000, {}, {}, page))
            return level;
        for (const Row& r : page)
            if (m_marked.contains(r->rowid) == !m_allMarked && !visit(*r))
                return 0;
        // A short page is the end of the list. With exactly 2000 rows, two full pages are followed
        // by an empty third one, which ends the walk here.
        if (int(page.size()) < 1000)
            return 0;
        after = page.back()->clone();
    }
}

QList<qint64> BrowseModel::markedRowids()
{
    QList<qint64> ids;
    forEachMarked([&](const Record& r) {
        ids << r.rowid;
        return true;
    });
    return ids;
}

} // namespace tbx
