#include "BrowseModel.h"
#include "dictionary/Database.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QStringList>
#include <sqlcipher/sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace tbx {

namespace {

enum class LoadMode { Top, KeepPlace, AroundCurrent };

QString quoted(const QString& n)
{
    return u'"' + n + u'"';
}

// Texts are placed by their first characters, folded the way the store's NOCASE collation folds
// them (ASCII letters only), as digits of a fraction in base 257 (0 is "no more characters").
constexpr int kTextChars = 6;
constexpr double kTextBase = 257.0;

int foldedByte(uchar c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

double textKey(const QString& s)
{
    const QByteArray u = s.toUtf8();
    double key = 0, scale = 1;
    for (int i = 0; i < kTextChars; ++i) {
        scale /= kTextBase;
        key += (i < u.size() ? foldedByte(uchar(u[i])) + 1 : 0) * scale;
    }
    return key;
}

QString textOfKey(double key)
{
    QString out;
    for (int i = 0; i < kTextChars; ++i) {
        key *= kTextBase;
        const int digit = int(std::floor(key));
        key -= digit;
        if (digit <= 0)
            break;
        out += QChar(qMin(digit - 1, 126));
    }
    return out;
}

constexpr int kDeadlineSteps = 1000;

// Ends a budgeted read on the window's connection once the move has taken its time: on the file
// store the progress handler looks at the clock every so many steps of the statement, on the
// server the statement is cancelled when the time is up (the wait for its end stays here).
class PageDeadline
{
public:
    PageDeadline(const QElapsedTimer& clock, qint64 ms, bool armed = true) : m_clock(clock), m_ms(ms)
    {
        if (!armed)
            return;
        if (ServerConnection* server = db().server()) {
            m_server = server;
            server->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms - clock.elapsed()));
        } else if (sqlite3* handle = db().handle()) {
            m_file = handle;
            sqlite3_progress_handler(handle, kDeadlineSteps, &PageDeadline::check, this);
        }
    }
    ~PageDeadline() { disarm(); }
    PageDeadline(const PageDeadline&) = delete;
    PageDeadline& operator=(const PageDeadline&) = delete;

    // Whether the deadline ended the statement (or kept it from being sent).
    bool hit() const { return m_server ? m_server->deadlineHit() : m_hit; }
    // The reads that follow run to their end.
    void disarm()
    {
        if (m_server)
            m_server->clearDeadline();
        if (m_file)
            sqlite3_progress_handler(m_file, 0, nullptr, nullptr);
        m_file = nullptr;
    }

private:
    static int check(void* self)
    {
        auto* d = static_cast<PageDeadline*>(self);
        d->m_hit = d->m_clock.elapsed() >= d->m_ms;
        return d->m_hit ? 1 : 0;
    }
    const QElapsedTimer& m_clock;
    qint64 m_ms;
    bool m_hit = false;
    ServerConnection* m_server = nullptr;
    sqlite3* m_file = nullptr;
};

// Moves asked for while one waits, at most: a key held down longer is not a wish to page further.
constexpr size_t kMaxWaitingMoves = 64;

} // namespace

BrowseModel::BrowseModel(FileManager& file, QObject* parent)
    : QAbstractTableModel(parent), m_file(file), m_order(KeyOrder::forKey(file.def(), -1))
{
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setInterval(0);
    connect(m_pending, &QTimer::timeout, this, &BrowseModel::completePending);
    m_dispose = new QTimer(this);
    m_dispose->setSingleShot(true);
    m_dispose->setInterval(0);
    connect(m_dispose, &QTimer::timeout, this, [this] { m_dropped.clear(); });
}

BrowseModel::~BrowseModel() = default;

// -- columns --------------------------------------------------------------------------------

int BrowseModel::addColumn(const QString& header, int field, const QString& picture, int width, Qt::Alignment alignment,
                           int indent)
{
    Column c;
    c.header = header;
    c.field = field;
    c.pictureText = picture;
    if (!picture.isEmpty())
        c.picture.emplace(picture);
    c.width = width;
    c.alignment = alignment;
    c.indent = indent;
    beginInsertColumns({}, int(m_columns.size()), int(m_columns.size()));
    m_columns.push_back(std::move(c));
    endInsertColumns();
    return int(m_columns.size()) - 1;
}

int BrowseModel::addColumn(const QString& header, ValueFunction value, const QString& picture, int width,
                           Qt::Alignment alignment, int indent)
{
    const int c = addColumn(header, -1, picture, width, alignment, indent);
    m_columns[c].value = std::move(value);
    return c;
}

int BrowseModel::columnField(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[column].field : -1;
}

int BrowseModel::columnOfField(int field) const
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].field == field && !m_columns[c].value)
            return c;
    return -1;
}

void BrowseModel::setColumnColors(int column, const QColor& foreground, const QColor& background)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    m_columns[column].foreground = foreground;
    m_columns[column].background = background;
    if (!m_shown.empty())
        emit dataChanged(index(0, column), index(int(m_shown.size()) - 1, column),
                         {Qt::ForegroundRole, Qt::BackgroundRole});
}

void BrowseModel::setFixedColors(int column, const QColor& foreground, const QColor& background)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    m_columns[column].fixedForeground = foreground;
    m_columns[column].fixedBackground = background;
    if (!m_shown.empty())
        emit dataChanged(index(0, column), index(int(m_shown.size()) - 1, column),
                         {Qt::ForegroundRole, Qt::BackgroundRole});
}

void BrowseModel::clearColumnColors()
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].foreground.isValid() || m_columns[c].background.isValid())
            setColumnColors(c, {}, {});
}

// -- what is listed -------------------------------------------------------------------------

void BrowseModel::setOrder(const KeyOrder& order, bool keepCurrent)
{
    m_order = order.table() ? order : KeyOrder::forKey(table(), -1);
    if (m_loaded)
        load(keepCurrent ? int(LoadMode::AroundCurrent) : int(LoadMode::Top));
}

void BrowseModel::setFilter(const QString& where, const QVariantList& params)
{
    m_filterWhere = where;
    m_filterParams = params;
    if (m_loaded)
        load(int(LoadMode::Top));
}

void BrowseModel::setFilterWithFirstPage(const QString& where, const QVariantList& params,
                                         std::vector<std::unique_ptr<Record>> firstPage, bool complete,
                                         std::unique_ptr<Record> lastRow, bool lastRowFollows)
{
    std::vector<Row> rows;
    rows.reserve(firstPage.size());
    for (auto& r : firstPage)
        rows.push_back(Row(std::move(r)));
    m_primed = std::move(rows);
    m_primedComplete = complete;
    m_knownLast = lastRow ? Row(std::move(lastRow)) : Row();
    m_lastFollows = !m_knownLast && lastRowFollows && !complete;
    m_followingComes = m_primedFollowing && !complete;
    m_primedFollowing = false;
    setFilter(where, params);
    m_primed.reset(); // used by that reading or not at all
}

void BrowseModel::setOrderWithFirstPage(const KeyOrder& order, const QString& where, const QVariantList& params,
                                        std::vector<std::unique_ptr<Record>> firstPage, bool complete,
                                        std::unique_ptr<Record> lastRow, bool lastRowFollows)
{
    m_order = order.table() ? order : KeyOrder::forKey(table(), -1);
    setFilterWithFirstPage(where, params, std::move(firstPage), complete, std::move(lastRow), lastRowFollows);
}

void BrowseModel::setOrderAndFilter(const KeyOrder& order, const QString& where, const QVariantList& params)
{
    m_order = order.table() ? order : KeyOrder::forKey(table(), -1);
    setFilter(where, params);
}

bool BrowseModel::appendFollowing(qint64 afterRowid, std::vector<std::unique_ptr<Record>> rows, bool complete)
{
    m_followingComes = false;
    if (!m_loaded || m_reading || m_atEnd || m_rows.empty() || m_rows.back()->rowid != afterRowid)
        return false;
    // No more than the window keeps past the screen.
    const int room = m_top + m_visible + rowsKeptAfterScreen() - int(m_rows.size());
    const int take = qMin(int(rows.size()), qMax(0, room));
    for (int i = 0; i < take; ++i)
        m_rows.push_back(Row(std::move(rows[size_t(i)])));
    if (take == int(rows.size()) && complete)
        m_atEnd = true;
    if (take > 0 && int(m_shown.size()) < m_visible)
        publish(); // a short screen fills up
    return true;
}

QString BrowseModel::readingWhere(const QString& filter, const QVariantList& filterParams, QVariantList* params) const
{
    const Where w = whereWith(filter, filterParams);
    if (params)
        *params = w.params;
    return w.sql;
}

void BrowseModel::setRange(const std::vector<std::pair<int, QVariant>>& fieldValues)
{
    m_range.clear();
    for (const auto& [field, value] : fieldValues)
        if (field >= 0 && field < int(table().fields.size()))
            m_range.emplace_back(field, value);
    if (m_loaded)
        load(int(LoadMode::Top));
}

void BrowseModel::setRangeValues(const QVariantList& leadingValues)
{
    std::vector<std::pair<int, QVariant>> fixed;
    const auto& terms = m_order.terms();
    for (int i = 0; i < leadingValues.size() && i < int(terms.size()) && terms[i].field >= 0; ++i)
        fixed.emplace_back(terms[i].field, leadingValues[i]);
    setRange(fixed);
}

void BrowseModel::reload()
{
    load(m_loaded ? int(LoadMode::KeepPlace) : int(LoadMode::Top));
}

// -- reading --------------------------------------------------------------------------------

QVariant BrowseModel::storedValueOf(int field, const QVariant& value) const
{
    std::unique_ptr<Record> probe = table().create();
    table().fields[field].set(*probe, value);
    return table().fields[field].storedValue(*probe);
}

BrowseModel::Where BrowseModel::baseWhere(bool withFilter) const
{
    return whereWith(withFilter ? m_filterWhere : QString(), m_filterParams);
}

BrowseModel::Where BrowseModel::whereWith(const QString& filter, const QVariantList& filterParams) const
{
    QStringList parts;
    Where w;
    if (!filter.isEmpty()) {
        parts << u'(' + filter + u')';
        w.params << filterParams;
    }
    for (const auto& [field, value] : m_range) {
        parts << quoted(table().fields[field].column()) + QStringLiteral(" = ?");
        w.params << storedValueOf(field, value);
    }
    w.sql = parts.join(QStringLiteral(" AND "));
    return w;
}

QString BrowseModel::listedWhere(QVariantList* params) const
{
    Where w = baseWhere();
    *params = w.params;
    return w.sql;
}

int BrowseModel::readRows(const KeyOrder& order, const Record* after, int count, const QString& extra,
                          const QVariantList& extraParams, std::vector<Row>& out, bool inclusive) const
{
    Where w = baseWhere();
    if (!extra.isEmpty()) {
        w.sql = w.sql.isEmpty() ? extra : w.sql + QStringLiteral(" AND ") + extra;
        w.params << extraParams;
    }
    if (m_budget.active)
        return readBudgeted(order, after ? order.termValues(*after) : QVariantList(), inclusive, count, w.sql, w.params,
                            out);
    std::vector<std::unique_ptr<Record>> page;
    page.reserve(count);
    const int level = m_file.readPageFrom(order, after ? order.termValues(*after) : QVariantList(), inclusive, count,
                                          w.sql, w.params, page);
    for (auto& r : page)
        out.push_back(Row(std::move(r)));
    return level;
}

// The page read of FileManager::readPageFrom, stopped when the move's budget is spent: the rows read
// until then are kept, and ranShort tells the move that more were wanted. A failure is left to the
// usual read, which reports it.
int BrowseModel::readBudgeted(const KeyOrder& order, const QVariantList& termValues, bool inclusive, int count,
                              const QString& where, const QVariantList& params, std::vector<Row>& out) const
{
    if (m_budget.ranShort)
        return 0;
    if (m_budget.clock.elapsed() >= m_pageBudgetMs) {
        m_budget.ranShort = true;
        return 0;
    }
    if (const int l = m_file.useFile())
        return l;
    const size_t first = out.size();
    const auto readUsually = [&] {
        out.resize(first);
        std::vector<std::unique_ptr<Record>> page;
        const int level = m_file.readPageFrom(order, termValues, inclusive, count, where, params, page);
        for (auto& r : page)
            out.push_back(Row(std::move(r)));
        return level;
    };
    const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
    const int levels = termValues.isEmpty() ? 1 : order.levelCount();
    for (int level = 0; level < levels && int(out.size() - first) < count; ++level) {
        QString sql;
        QVariantList values = params;
        if (termValues.isEmpty()) {
            sql = m_file.pageSql(m_file.qualified(), order, where, order.orderBy(), !where.isEmpty());
        } else {
            sql = m_file.pageSql(m_file.qualified(), order, filter + order.levelPredicate(level, inclusive),
                                 order.orderByFrom(order.levelCount() - 1 - level), !where.isEmpty());
            values << order.levelValues(level, termValues);
        }
        values << (count - int(out.size() - first));
        // From the prepare on: on the server a statement new to the session is planned there, and
        // that waits for the table as a run does.
        PageDeadline deadline(m_budget.clock, m_pageBudgetMs);
        Statement st = db().prepare(sql);
        if (!st.isValid() && deadline.hit()) {
            m_budget.ranShort = true;
            return 0;
        }
        if (!st.isValid()) {
            deadline.disarm();
            return readUsually();
        }
        st.bindAll(values);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            Row rec(table().create());
            m_file.readRow(st, *rec);
            out.push_back(std::move(rec));
        }
        deadline.disarm();
        if (rc == SQLITE_INTERRUPT && deadline.hit()) {
            m_budget.ranShort = true;
            return 0;
        }
        if (rc != SQLITE_DONE)
            return readUsually();
    }
    return 0;
}

bool BrowseModel::passesFilter(qint64 rowid)
{
    Where w = baseWhere();
    if (w.sql.isEmpty())
        return true;
    w.params << rowid;
    return m_file.countRecords(w.sql + QStringLiteral(" AND rowid = ?"), w.params) > 0;
}

qint64 BrowseModel::countBefore(const Record& r)
{
    const KeyOrder back = m_order.reversed();
    Where w = baseWhere();
    const QString seek = back.seekPredicate(false);
    w.sql = w.sql.isEmpty() ? seek : w.sql + QStringLiteral(" AND ") + seek;
    w.params << back.seekValues(r);
    return m_file.countRecords(w.sql, w.params);
}

// How many rows the range holds, counting no further than just past the limit; the filter is left
// out because a selective filter would make even this count scan the table.
qint64 BrowseModel::boundedCount()
{
    if (m_file.useFile() != 0)
        return -1;
    const Where w = baseWhere(false);
    QString sql = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1").arg(m_file.qualified());
    if (!w.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.sql;
    sql += QStringLiteral(" LIMIT ?)");
    Statement st = db().prepare(sql);
    if (!st.isValid())
        return -1;
    QVariantList params = w.params;
    params << m_exactLimit + 1;
    st.bindAll(params);
    return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
}

// -- the window -----------------------------------------------------------------------------

void BrowseModel::clearWindow()
{
    // Bounded when no event loop turns (a loop of seeks): then freed here after all.
    if (int(m_dropped.size()) > 8 * pageSize())
        m_dropped.clear();
    for (Row& r : m_rows)
        m_dropped.push_back(std::move(r));
    m_rows.clear();
    if (!m_dropped.empty() && !m_dispose->isActive())
        m_dispose->start();
    m_top = 0;
    m_atStart = m_atEnd = false;
    m_frontIndex = -1;
}

int BrowseModel::fetchAfter(int count)
{
    if (m_atEnd || outOfTime())
        return 0;
    std::vector<Row> got;
    const Record* after = m_rows.empty() ? nullptr : m_rows.back().get();
    if (!after && m_primed) {
        // Rows read off the window thread: as many as were read, and the end where they reached it.
        got = std::move(*m_primed);
        m_primed.reset();
        for (Row& r : got)
            m_rows.push_back(std::move(r));
        m_atEnd = m_primedComplete;
        return int(m_rows.size());
    } else if (!after && m_suppliedAt == WantedRows::At::Start) {
        // The first rows of the list, read elsewhere for the move that waited for them.
        for (Row& r : m_supplied)
            m_rows.push_back(std::move(r));
        m_atEnd = m_suppliedComplete;
        clearSupplied();
        return int(m_rows.size());
    } else if (readRows(m_order, after, count, {}, {}, got) != 0) {
        m_atEnd = true;
        return 0;
    }
    for (Row& r : got)
        m_rows.push_back(std::move(r));
    if (outOfTime()) {
        noteShort(true, count - int(got.size()));
        return int(got.size());
    }
    if (int(got.size()) < count)
        m_atEnd = true;
    return int(got.size());
}

int BrowseModel::fetchBefore(int count)
{
    if (m_atStart || outOfTime())
        return 0;
    std::vector<Row> got;
    const Record* before = m_rows.empty() ? nullptr : m_rows.front().get();
    bool listStarts = false;
    if (!before && m_suppliedAt == WantedRows::At::End) {
        // The last rows of the list (the last first), read elsewhere for the move that waited.
        got = std::move(m_supplied);
        listStarts = m_suppliedComplete;
        clearSupplied();
    } else if (readRows(m_order.reversed(), before, count, {}, {}, got) != 0) {
        m_atStart = true;
        return 0;
    } else {
        listStarts = int(got.size()) < count;
    }
    for (Row& r : got)
        m_rows.push_front(std::move(r));
    const int n = int(got.size());
    m_top += n;
    m_frontShift += n;
    if (m_frontIndex >= 0)
        m_frontIndex -= n;
    if (outOfTime()) {
        noteShort(false, count - n);
        return n;
    }
    if (listStarts) {
        m_atStart = true;
        if (m_exact)
            m_frontIndex = 0;
    }
    return n;
}

// Brings the window into shape around m_top: a full screen where the list allows, a page of
// margin on each side for smooth moves, and no more than two pages beyond that on either side.
// Under a budget, the margins may stay short (they are read ahead elsewhere or when next needed);
// false when the screen itself could not be read.
bool BrowseModel::settle()
{
    const int page = pageSize();
    while (m_top < 0 && !m_atStart && !outOfTime())
        fetchBefore(qMax(page, -m_top));
    if (m_top < 0 && outOfTime())
        return false;
    m_top = qMax(m_top, 0);
    while (!m_atEnd && int(m_rows.size()) - m_top < m_visible + page && !outOfTime())
        fetchAfter(qMax(page, m_top + m_visible + page - int(m_rows.size())));
    if (!m_atEnd && int(m_rows.size()) - m_top < m_visible && outOfTime())
        return false;
    if (m_atEnd) {
        while (int(m_rows.size()) < m_visible && !m_atStart && !outOfTime())
            fetchBefore(page);
        if (int(m_rows.size()) < m_visible && !m_atStart && outOfTime())
            return false;
        m_top = qMin(m_top, qMax(0, int(m_rows.size()) - m_visible));
    }
    while (!m_atStart && m_top < page)
        if (fetchBefore(page) == 0)
            break;
    m_top = qMax(0, qMin(m_top, int(m_rows.size()) - 1));

    const int keep = 2 * page;
    const int front = m_top - keep;
    if (front > 0) {
        m_rows.erase(m_rows.begin(), m_rows.begin() + front);
        m_top -= front;
        m_frontShift -= front;
        m_atStart = false;
        if (m_frontIndex >= 0)
            m_frontIndex += front;
    }
    const int back = int(m_rows.size()) - (m_top + m_visible) - keep;
    if (back > 0) {
        m_rows.erase(m_rows.end() - back, m_rows.end());
        m_atEnd = false;
    }
    return true;
}

// Shows the window's current screen to the views: same number of rows as a layout change that
// carries the persistent indexes along by record, otherwise a reset.
void BrowseModel::publish(bool readAnew)
{
    std::vector<Row> next;
    const int n = m_rows.empty() ? 0 : qMin(m_visible, int(m_rows.size()) - m_top);
    next.reserve(n);
    for (int i = 0; i < n; ++i)
        next.push_back(m_rows[m_top + i]);
    if (next.size() != m_shown.size()) {
        // Rows taken off or added at the end, the others shown anew: a reset would have the views
        // rebuild their column headers as well, which costs more than reading the page.
        // Each step leaves the model as its signal says: the kept rows change in place (before rows
        // are added, after rows are taken off), the others come or go at the end.
        const int before = int(m_shown.size()), after = int(next.size());
        const int kept = qMin(before, after);
        if (after < before) {
            beginRemoveRows({}, after, before - 1);
            m_shown.resize(size_t(after));
            endRemoveRows();
        }
        for (int i = 0; i < kept; ++i)
            m_shown[size_t(i)] = next[size_t(i)];
        if (kept > 0)
            emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_shown = std::move(next);
            endInsertRows();
        }
    } else if (readAnew && next != m_shown) {
        // A list read anew has no rows to carry along: the same rows of the screen show other
        // records, which costs the views a repaint instead of a relayout.
        m_shown = std::move(next);
        if (!m_shown.empty())
            emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, columnCount() - 1));
    } else if (next != m_shown) {
        // The screen scrolled: the same rows show other records. The views repaint them; the
        // highlight follows the current record through windowMoved() below.
        m_shown = std::move(next);
        emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, columnCount() - 1));
    }
    emit windowMoved();
}

// Counts or estimates the listed rows for the scroll bar, once per reading of the list.
void BrowseModel::measure()
{
    // A list the window holds whole was counted by reading it. Counting again (or reading its two
    // ends for an estimate) would scan the table once more for a filter that matches few rows or
    // none, doubling the wait for it.
    if (m_atStart && m_atEnd) {
        m_exact = true;
        m_count = qint64(m_rows.size());
        m_estimateTerm = 0;
        m_firstKey = m_lastKey = 0;
        return;
    }
    const qint64 bounded = boundedCount();
    m_exact = bounded >= 0 && bounded <= m_exactLimit;
    m_count = m_exact ? m_file.countRecords(baseWhere().sql, baseWhere().params) : 0;
    if (m_count < 0)
        m_exact = false;
    m_estimateTerm = 0;
    m_firstKey = m_lastKey = 0;
    if (!m_exact)
        estimateEnds();
}

void BrowseModel::estimateEnds()
{
    m_estimateTerm = 0;
    m_firstKey = m_lastKey = 0;
    // The ends of the list: the window's first row where it begins the list, the last row where
    // the reading found it (or until it comes from where it is read); otherwise one row read from
    // each end.
    if (!m_knownLast && m_lastFollows)
        return;
    std::vector<Row> first, last;
    if (m_atStart && !m_rows.empty())
        first.push_back(m_rows.front());
    else if (m_knownFirst)
        first.push_back(m_knownFirst);
    else if (readRows(m_order, nullptr, 1, {}, {}, first) != 0 || first.empty())
        return;
    if (m_knownLast)
        last.push_back(m_knownLast);
    else if (readRows(m_order.reversed(), nullptr, 1, {}, {}, last) != 0 || last.empty())
        return;
    const QVariantList a = m_order.termValues(*first.front());
    const QVariantList b = m_order.termValues(*last.front());
    for (int k = 0; k < a.size(); ++k) {
        m_estimateTerm = k;
        m_firstKey = termKey(a[k]);
        m_lastKey = termKey(b[k]);
        if (m_firstKey != m_lastKey)
            break;
    }
}

double BrowseModel::termKey(const QVariant& stored) const
{
    const int field = m_order.terms()[m_estimateTerm].field;
    if (field >= 0 && table().fields[field].isText())
        return textKey(stored.toString());
    return stored.toDouble();
}

QVariant BrowseModel::valueForKey(double key) const
{
    const int field = m_order.terms()[m_estimateTerm].field;
    if (field < 0)
        return qint64(std::llround(key));
    const FieldDef& f = table().fields[field];
    if (f.isText())
        return textOfKey(key);
    if (f.type == FieldType::Real)
        return key;
    return qint64(std::llround(key));
}

void BrowseModel::load(int modeValue)
{
    cancelWaiting(); // the moves waiting were for the list as it was
    const auto mode = LoadMode(modeValue);
    if (!m_primed) {
        m_knownLast.reset(); // a reading of its own: the list may end elsewhere
        m_lastFollows = false;
        m_followingComes = false;
    }
    m_knownFirst.reset();
    const Row oldTop = (!m_rows.empty() && m_top < int(m_rows.size())) ? m_rows[m_top] : nullptr;
    const Row oldCurrent = m_current;
    const int oldScreenRow = currentRow();
    const bool hadMarks = hasMarks();
    const Measurement was{m_measured, m_exact, m_count, m_estimateTerm, m_firstKey, m_lastKey};
    if (m_clearMarksOnReload) {
        m_marked.clear();
        m_allMarked = false;
    }
    m_loaded = true;
    ++m_generation;
    // The position and the margins wait for the event loop: this reading costs one page.
    m_measured = false;
    m_exact = false;
    m_count = 0;
    // Through a condition a read here may take long for: the rows shown again at once, the list's
    // reading under the page budget.
    const Row anchor = mode == LoadMode::KeepPlace ? oldTop : mode == LoadMode::AroundCurrent ? oldCurrent : nullptr;
    if (anchor && !m_primed && budgeting()) {
        loadLater(modeValue, anchor, oldCurrent, oldScreenRow, hadMarks, was);
        return;
    }
    if (mode == LoadMode::KeepPlace && oldTop)
        anchorOn(*oldTop);
    else if (mode == LoadMode::AroundCurrent && oldCurrent)
        anchorOn(*oldCurrent);
    else
        anchorTop();
    fillScreen();

    Row next;
    if (mode != LoadMode::Top && oldCurrent) {
        const int i = cacheIndexOf(oldCurrent->rowid);
        if (i >= 0) {
            next = m_rows[i];
        } else if (mode == LoadMode::KeepPlace && oldScreenRow < 0) {
            // Out of sight before the reload: keep it when it is still listed.
            Row fresh(table().create());
            if (m_file.fetchPosition(oldCurrent->rowid, *fresh) == 0 && passesFilter(fresh->rowid))
                next = fresh;
        }
    }
    if (!next && !m_rows.empty()) {
        const int row = mode == LoadMode::KeepPlace ? qMax(0, oldScreenRow) : 0;
        next = m_rows[qMin(m_top + row, int(m_rows.size()) - 1)];
    }
    showReading(next, hadMarks, true);
}

void BrowseModel::showReading(const Row& current, bool hadMarks, bool measureLater)
{
    // The views get the new rows with their current record at once: making it current before the
    // rows are shown would have them select it twice.
    const bool outerReading = m_reading;
    m_reading = true;
    const qint64 before = currentRowid();
    m_current = current;
    publish(true);
    if (currentRowid() != before)
        emit currentChanged(currentRowid());
    if (hadMarks && !hasMarks())
        emit marksChanged();
    if (measureLater)
        schedulePending();
    m_reading = outerReading;
    emit reloaded();
}

void BrowseModel::loadLater(int modeValue, const Row& anchor, const Row& oldCurrent, int oldScreenRow, bool hadMarks,
                            const Measurement& placed)
{
    const bool keepPlace = LoadMode(modeValue) == LoadMode::KeepPlace;
    refreshWindow();
    // Until the list is read: the current record as it is now where it is still listed, otherwise
    // the row where it was on the screen.
    Row now = oldCurrent ? listedRecord(oldCurrent->rowid) : nullptr;
    if (now && cacheIndexOf(now->rowid) >= 0)
        now = m_rows[cacheIndexOf(now->rowid)];
    if (!now && !m_rows.empty())
        now = m_rows[qMin(m_top + qMax(0, oldScreenRow), int(m_rows.size()) - 1)];
    showReading(now, hadMarks, false);
    // An Esc leaves these rows, placed as the list was before (a record more or less at most).
    m_beforeReading = Shown{Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift}, placed};

    auto state = std::make_shared<ReadFromState>();
    state->anchor = anchor;
    const qint64 current = oldCurrent ? oldCurrent->rowid : 0;
    m_queued.clear();
    clearSupplied();
    ++m_ticket;
    m_rereading = true;
    m_queuedReadings = 1;
    m_queued.push_back([this, state, current, oldScreenRow, keepPlace] {
        m_rereading = true;
        if (!readFromNow(*state))
            return false;
        // The current record where the list still has it, as a reading here keeps it.
        Row next;
        if (current) {
            const int i = cacheIndexOf(current);
            if (i >= 0)
                next = m_rows[i];
            else if (keepPlace && oldScreenRow < 0)
                next = listedRecord(current);
        }
        if (!next && !m_rows.empty())
            next = m_rows[qMin(m_top + (keepPlace ? qMax(0, oldScreenRow) : 0), int(m_rows.size()) - 1)];
        m_rereading = false;
        --m_queuedReadings;
        m_beforeReading.reset();
        const qint64 was = currentRowid();
        m_current = next;
        publish(true);
        if (currentRowid() != was)
            emit currentChanged(currentRowid());
        schedulePending();
        return true;
    });
    runWaiting();
}

void BrowseModel::refreshWindow()
{
    std::deque<Row> kept;
    int top = 0;
    qint64 front = -1; // the list index of the first row kept, where the window's was known
    if (!m_rows.empty() && m_file.useFile() == 0) {
        const Where w = baseWhere();
        QStringList marks;
        QVariantList params = w.params;
        for (const Row& r : m_rows) {
            marks << QStringLiteral("?");
            params << r->rowid;
        }
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3rowid IN (%4)")
                                .arg(m_file.selectList(), m_file.qualified(),
                                     w.sql.isEmpty() ? QString() : u'(' + w.sql + QStringLiteral(") AND "),
                                     marks.join(u','));
        QHash<qint64, Row> fresh;
        Statement st = db().prepare(sql);
        if (st.isValid()) {
            st.bindAll(params);
            while (st.step() == SQLITE_ROW) {
                Row rec(table().create());
                m_file.readRow(st, *rec);
                fresh.insert(rec->rowid, rec);
            }
        }
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const Row f = fresh.value(m_rows[size_t(i)]->rowid);
            if (!f || m_order.termValues(*f) != m_order.termValues(*m_rows[size_t(i)]))
                continue;
            if (kept.empty() && m_frontIndex >= 0)
                front = m_frontIndex + i;
            kept.push_back(f);
            if (i < m_top)
                ++top;
        }
    }
    clearWindow();
    m_rows = std::move(kept);
    m_top = top;
    m_frontIndex = front;
}

BrowseModel::Row BrowseModel::listedRecord(qint64 rowid)
{
    Row r(table().create());
    if (m_file.fetchPosition(rowid, *r) != 0 || !passesFilter(rowid))
        return nullptr;
    return r;
}

// Reads a window from the record on, as anchorOn does, with a row before it (or the list's start)
// and the screen after it: what the measuring and the margins would otherwise read at once.
bool BrowseModel::readFromNow(ReadFromState& state)
{
    if (!state.anchored) {
        const int n = pageSize();
        std::vector<Row> got;
        bool complete = false;
        if (m_suppliedAt == WantedRows::At::From) {
            // Read elsewhere for this move, which waited for them.
            got = std::move(m_supplied);
            complete = m_suppliedComplete;
            clearSupplied();
        } else {
            const int level = readRows(m_order, state.anchor.get(), n, {}, {}, got, true);
            if (outOfTime()) {
                WantedRows w;
                w.at = WantedRows::At::From;
                w.edge = state.anchor;
                w.count = n + m_visible;
                m_budget.wanted = w;
                return false;
            }
            if (level != 0)
                got.clear();
            complete = int(got.size()) < n;
        }
        clearWindow();
        for (Row& r : got)
            m_rows.push_back(std::move(r));
        m_atEnd = complete;
        state.anchored = true;
        state.pastEnd = m_rows.empty();
        // The rows a wait from here asks for are from this window's edges.
        if (m_budget.active)
            m_budget.before = Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift};
    }
    if (state.pastEnd && m_rows.empty()) {
        anchorBottom();
        if (outOfTime())
            return false;
    }
    // The margins the next turn would read here at once: a page before the top, the screen and a
    // page after it.
    const int page = pageSize();
    while (!m_atStart && m_top < page && !m_rows.empty()) {
        const int got = fetchBefore(page);
        if (outOfTime())
            return false;
        if (got == 0)
            break;
    }
    while (!m_atEnd && int(m_rows.size()) - m_top < m_visible + page) {
        const int got = fetchAfter(m_top + m_visible + page - int(m_rows.size()));
        if (outOfTime())
            return false;
        if (got == 0)
            break;
    }
    return settle() && readEndsNow();
}

bool BrowseModel::readEndsNow()
{
    if (!m_budget.active || (m_atStart && m_atEnd))
        return true; // measured here, as any reading is
    // The list's first row (Start) or last one (End), read elsewhere for this move.
    if (m_suppliedAt == WantedRows::At::Start || m_suppliedAt == WantedRows::At::End) {
        const bool first = m_suppliedAt == WantedRows::At::Start;
        const Row row = m_supplied.empty() ? nullptr : m_supplied.front();
        clearSupplied();
        if (!row)
            return true; // the list has lost its rows since: measured here
        (first ? m_knownFirst : m_knownLast) = row;
    }
    if (!m_knownLast && m_atEnd && !m_rows.empty())
        m_knownLast = m_rows.back();
    const auto wantEnd = [&](WantedRows::At at) {
        WantedRows w;
        w.at = at;
        w.count = 1;
        m_budget.wanted = w;
        return false;
    };
    std::vector<Row> got;
    if (!m_knownFirst && !m_atStart) {
        const int level = readRows(m_order, nullptr, 1, {}, {}, got);
        if (outOfTime())
            return wantEnd(WantedRows::At::Start);
        if (level == 0 && !got.empty())
            m_knownFirst = got.front();
    }
    got.clear();
    if (!m_knownLast) {
        const int level = readRows(m_order.reversed(), nullptr, 1, {}, {}, got);
        if (outOfTime())
            return wantEnd(WantedRows::At::End);
        if (level == 0 && !got.empty())
            m_knownLast = got.front();
    }
    return true;
}

bool BrowseModel::selectLater(qint64 rowid)
{
    const Row r = listedRecord(rowid);
    if (!r)
        return false;
    struct Select
    {
        ReadFromState read;
        bool chosen = false;
    };
    auto state = std::make_shared<Select>();
    // The reading in front of it reads the rows on the screen anew.
    std::function<bool()> run = [this, state, r] {
        m_rereading = true;
        const qint64 rowid = r->rowid;
        if (!state->chosen) {
            state->chosen = true;
            m_beforeReading = Shown{Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift},
                                    Measurement{m_measured, m_exact, m_count, m_estimateTerm, m_firstKey, m_lastKey}};
            // Keep the screen where it is when the record is (still) on it; otherwise show it at the top.
            if (rowOfRowid(rowid) >= 0)
                state->read.anchored = true;
            else
                state->read.anchor = r;
        }
        if (!readFromNow(state->read))
            return false;
        int at = cacheIndexOf(rowid);
        if ((at < 0 || at < m_top || at >= m_top + m_visible) && state->read.anchor != r) {
            state->read = ReadFromState();
            state->read.anchor = r;
            if (!readFromNow(state->read))
                return false;
            at = cacheIndexOf(rowid);
        }
        m_rereading = false;
        --m_queuedReadings;
        m_beforeReading.reset();
        if (at >= 0)
            makeCurrent(m_rows[size_t(at)]);
        publish();
        schedulePending();
        return true;
    };
    // Follows the readings under way, in place of the moves asked for since.
    m_queued.resize(size_t(m_queuedReadings));
    m_queued.push_back(std::move(run));
    ++m_queuedReadings;
    return true;
}

void BrowseModel::endWaitForDirectMove()
{
    if (!m_rereading)
        return cancelWaiting();
    // The readings of the list are done here first: the move goes from the list as it is now.
    m_queued.resize(size_t(m_queuedReadings));
    finishWaitingHere();
}

void BrowseModel::schedulePending()
{
    if (m_loaded)
        m_pending->start();
}

// The measuring a reading left behind; the rows do not change, only what is known of their place.
void BrowseModel::measureNow()
{
    if (m_measured || !m_loaded)
        return;
    // Asked for by a view during a move: the measuring is not the move's to cut short.
    const bool budget = m_budget.active;
    m_budget.active = false;
    const auto restoreBudget = qScopeGuard([&] { m_budget.active = budget; });
    m_measured = true;
    measure();
    // Whether the screen begins the list shows in the thumb: a window read from a record learns it
    // from the rows before (which do not change what is shown).
    if (!m_atStart && m_top == 0 && !m_rows.empty())
        fetchBefore(pageSize());
    if (m_exact && !m_rows.empty()) {
        if (m_atStart) {
            m_frontIndex = 0;
        } else {
            m_frontIndex = countBefore(*m_rows.front());
            m_atStart = m_frontIndex == 0;
        }
    }
}

void BrowseModel::ensureMeasured() const
{
    // Not while the list is being read anew (its rows are not there yet): after that reading.
    if (!m_measured && m_loaded && !m_rereading)
        const_cast<BrowseModel*>(this)->measureNow();
}

void BrowseModel::completePending()
{
    m_pending->stop();
    if (!m_loaded || m_rereading)
        return; // scheduled again when the reading under way is done
    measureNow();
    // The rows past a first screen read elsewhere come from there: read here, through a condition
    // that lets few rows through, they would hold the window.
    if (!m_followingComes)
        settle();
    publish();
}

// Fills the screen without the margins: more rows after when the screen is not full, and at the
// end of the list the rows before, so the last screen is a full one.
void BrowseModel::fillScreen()
{
    while (!m_atEnd && int(m_rows.size()) - m_top < m_visible)
        if (fetchAfter(qMax(pageSize(), m_top + m_visible - int(m_rows.size()))) == 0)
            break;
    if (m_atEnd && int(m_rows.size()) - m_top < m_visible && !m_atStart) {
        fetchBefore(pageSize());
        m_top = qMax(0, int(m_rows.size()) - m_visible);
    }
}

void BrowseModel::anchorTop()
{
    clearWindow();
    m_atStart = true;
    // Followed as the window moves even while the count is unknown: a count made elsewhere then
    // places the window at once.
    m_frontIndex = 0;
    fetchAfter(pageSize());
}

void BrowseModel::anchorBottom()
{
    clearWindow();
    m_atEnd = true;
    fetchBefore(2 * pageSize());
    m_top = qMax(0, int(m_rows.size()) - m_visible);
    if (m_exact && m_measured)
        m_frontIndex = qMax<qint64>(0, m_count - qint64(m_rows.size()));
}

bool BrowseModel::anchorOn(const Record& r, qint64 knownIndex)
{
    const std::unique_ptr<Record> at = r.clone(); // r may be a row of the window cleared here
    clearWindow();
    std::vector<Row> got;
    const int n = pageSize();
    if (readRows(m_order, at.get(), n, {}, {}, got, true) != 0 || got.empty()) {
        anchorBottom();
        return false;
    }
    for (Row& row : got)
        m_rows.push_back(std::move(row));
    m_atEnd = int(m_rows.size()) < n;
    if (knownIndex >= 0) {
        m_frontIndex = knownIndex;
        m_atStart = knownIndex == 0;
    } else if (m_exact && m_measured) {
        m_frontIndex = countBefore(*m_rows.front());
        m_atStart = m_frontIndex == 0;
    }
    return true;
}

int BrowseModel::cacheIndexOf(qint64 rowid) const
{
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i]->rowid == rowid)
            return i;
    return -1;
}

void BrowseModel::makeCurrent(const Row& row)
{
    const qint64 before = currentRowid();
    m_current = row;
    if (currentRowid() != before)
        emit currentChanged(currentRowid());
}

// -- the shown rows -------------------------------------------------------------------------

void BrowseModel::setVisibleRows(int rows)
{
    rows = qMax(1, rows);
    if (rows == m_visible)
        return;
    m_visible = rows;
    if (m_loaded && budgeting()) {
        // Through a condition the rows a taller screen lacks may take a scan to find: the rows
        // held show at once (at the list's end, those before the top as well) and the rest come
        // from the reading ahead, off the window thread, that this move starts.
        if (m_atEnd)
            m_top = qMax(0, qMin(m_top, int(m_rows.size()) - m_visible));
        publish();
        emit windowMoved();
        // The last screen lacks rows before those held: they are read as End reads them.
        if (m_atEnd && !m_atStart && int(m_rows.size()) < m_visible)
            requestMove(Move::Bottom);
        return;
    }
    if (m_loaded) {
        // While a reading's margins are pending, only the screen is read now.
        if (m_pending->isActive())
            fillScreen();
        else
            settle();
        publish();
    }
}

qint64 BrowseModel::rowidAt(int row) const
{
    return row >= 0 && row < int(m_shown.size()) ? m_shown[row]->rowid : 0;
}

const Record* BrowseModel::recordAt(int row) const
{
    return row >= 0 && row < int(m_shown.size()) ? m_shown[row].get() : nullptr;
}

int BrowseModel::rowOfRowid(qint64 rowid) const
{
    for (int i = 0; i < int(m_shown.size()); ++i)
        if (m_shown[i]->rowid == rowid)
            return i;
    return -1;
}

bool BrowseModel::takeExactCount(qint64 count, quint64 generation)
{
    if (!m_loaded || generation != m_generation || count < 0)
        return false;
    ensureMeasured();
    if (m_exact)
        return true;
    if (m_frontIndex < 0 && m_atEnd)
        m_frontIndex = qMax<qint64>(0, count - qint64(m_rows.size()));
    if (m_frontIndex < 0)
        return false;
    m_exact = true;
    m_count = count;
    emit windowMoved();
    return true;
}

bool BrowseModel::takeLastRow(std::unique_ptr<Record> lastRow, quint64 generation)
{
    if (!m_loaded || generation != m_generation || !m_lastFollows)
        return false;
    m_lastFollows = false;
    if (!lastRow)
        return false;
    m_knownLast = Row(std::move(lastRow));
    // Measured meanwhile without it: the thumb had no place of its own off the first screen.
    if (m_measured && !m_exact) {
        estimateEnds();
        emit windowMoved();
    }
    return true;
}

qint64 BrowseModel::topIndex() const
{
    ensureMeasured();
    if (atTop())
        return 0;
    return m_exact && m_frontIndex >= 0 ? m_frontIndex + m_top : -1;
}

bool BrowseModel::atBottom() const
{
    return m_atEnd && m_top + m_visible >= int(m_rows.size());
}

double BrowseModel::topFraction() const
{
    ensureMeasured();
    if (m_rows.empty() || atTop())
        return 0;
    if (m_exact) {
        const qint64 span = m_count - m_visible;
        const qint64 at = topIndex();
        return span <= 0 || at < 0 ? 0 : qBound(0.0, double(at) / double(span), 1.0);
    }
    if (atBottom())
        return 1;
    if (m_lastKey == m_firstKey)
        return 0.5;
    const double key = termKey(m_order.termValues(*m_rows[m_top]).value(m_estimateTerm));
    // Neither the first nor the last screen: keep the thumb off the ends.
    return qBound(0.001, (key - m_firstKey) / (m_lastKey - m_firstKey), 0.999);
}

int BrowseModel::scrollBy(int rows)
{
    endWaitForDirectMove();
    int scrolled = 0;
    scrollByNow(rows, &scrolled);
    return scrolled;
}

bool BrowseModel::scrollByNow(int rows, int* scrolled)
{
    if (!m_loaded || m_rows.empty() || rows == 0)
        return true;
    const int before = m_top - m_frontShift;
    m_top += rows;
    if (!settle())
        return false;
    publish();
    if (scrolled)
        *scrolled = (m_top - m_frontShift) - before;
    return true;
}

void BrowseModel::scrollToTop()
{
    endWaitForDirectMove();
    scrollToTopNow();
}

bool BrowseModel::scrollToTopNow()
{
    if (!m_loaded)
        return true;
    if (m_atStart)
        m_top = 0;
    else
        anchorTop();
    if (outOfTime() || !settle())
        return false;
    publish();
    return true;
}

void BrowseModel::scrollToBottom()
{
    endWaitForDirectMove();
    scrollToBottomNow();
}

bool BrowseModel::scrollToBottomNow()
{
    if (!m_loaded)
        return true;
    if (m_atEnd)
        m_top = int(m_rows.size());
    else
        anchorBottom();
    if (outOfTime() || !settle())
        return false;
    publish();
    return true;
}

// -- moves the user asks for, under the page budget -------------------------------------------

bool BrowseModel::budgeting() const
{
    if (m_pageBudgetMs < 0 || !m_loaded || m_filterWhere.isEmpty())
        return false;
    // An interrupt must not touch a write under way, nor end the transaction the program has open.
    if (const ServerConnection* server = db().server())
        return !db().inTransaction() && server->isIdle();
    return db().handle() && sqlite3_get_autocommit(db().handle()) != 0;
}

void BrowseModel::requestMove(Move move, int amount)
{
    std::function<bool()> run;
    bool absolute = false;
    switch (move) {
    case Move::Current:
        run = [this, amount] { return moveCurrentNow(amount); };
        break;
    case Move::Scroll:
        run = [this, amount] { return scrollByNow(amount, nullptr); };
        break;
    case Move::First:
        run = [this] { return moveToFirstNow(); };
        absolute = true;
        break;
    case Move::Last:
        run = [this] { return moveToLastNow(); };
        absolute = true;
        break;
    case Move::Top:
        run = [this] { return scrollToTopNow(); };
        absolute = true;
        break;
    case Move::Bottom:
        run = [this] { return scrollToBottomNow(); };
        absolute = true;
        break;
    case Move::Index:
        run = [this, amount] { return scrollToIndexNow(amount); };
        absolute = true;
        break;
    case Move::Fraction: {
        auto state = std::make_shared<SeekState>();
        run = [this, amount, state] { return scrollToFractionNow(double(amount) / FractionScale, *state); };
        absolute = true;
        break;
    }
    }
    if (!m_waiting && !budgeting()) {
        run(); // as the direct call does it
        return;
    }
    if (m_waiting && !absolute) {
        // After the waiting move, in the order asked for.
        if (m_queued.size() < kMaxWaitingMoves)
            m_queued.push_back(std::move(run));
        return;
    }
    // Home and End go where they go whatever was asked for before them.
    queueInPlaceOfOthers(std::move(run));
}

bool BrowseModel::attemptMove(const std::function<bool()>& move)
{
    m_budget.active = true;
    m_budget.ranShort = false;
    m_budget.wanted = WantedRows();
    m_budget.before = Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift};
    const bool done = move();
    m_budget.active = false;
    m_budget.ranShort = false;
    if (!done) {
        // Nothing shown has changed: the window goes back to what the move found.
        Window& b = m_budget.before;
        m_rows = std::move(b.rows);
        m_top = b.top;
        m_atStart = b.atStart;
        m_atEnd = b.atEnd;
        m_frontIndex = b.frontIndex;
        m_frontShift = b.frontShift;
        m_wanted = m_budget.wanted;
        m_wanted.ticket = ++m_ticket;
    }
    m_budget.before = Window();
    return done;
}

// Runs the moves waiting, in order, until one needs rows not read yet. The budget is for them all:
// it is the time the window thread may be kept from the event loop.
void BrowseModel::runWaiting()
{
    m_budget.clock.start();
    m_replaying = true;
    const auto replayed = qScopeGuard([this] { m_replaying = false; });
    while (!m_queued.empty()) {
        std::function<bool()> move = std::move(m_queued.front());
        m_queued.pop_front();
        if (!budgeting()) {
            move();
            continue;
        }
        if (!attemptMove(move)) {
            m_queued.push_front(std::move(move));
            if (!m_waiting) {
                m_waiting = true;
                emit waitingChanged(true);
            }
            emit rowsWanted();
            return;
        }
    }
    clearSupplied();
    if (m_waiting) {
        m_waiting = false;
        emit waitingChanged(false);
    }
}

void BrowseModel::noteShort(bool forward, int missing)
{
    WantedRows w;
    // What the read lacked, and a screen more: the rows past the one a move goes to, which its
    // screen shows. The margins are left to the reading ahead (the fewer rows asked for, the
    // sooner they come: a sparse condition costs a walk through the table for each).
    const int slack = m_visible;
    const Window& b = m_budget.before;
    const Row edge = b.rows.empty() ? nullptr : (forward ? b.rows.back() : b.rows.front());
    const auto at = edge ? std::find(m_rows.begin(), m_rows.end(), edge) : m_rows.end();
    if (at == m_rows.end()) {
        // The move dropped the window for a seek from an end of the list: that seek's rows (a
        // screen and more).
        w.at = forward ? WantedRows::At::Start : WantedRows::At::End;
        w.count = int(m_rows.size()) + missing;
    } else if (forward) {
        w.at = WantedRows::At::After;
        w.edge = edge;
        w.count = int(m_rows.end() - at) - 1 + missing + slack;
    } else {
        w.at = WantedRows::At::Before;
        w.edge = edge;
        w.count = int(at - m_rows.begin()) + missing + slack;
    }
    m_budget.wanted = w;
}

bool BrowseModel::takeWantedRows(quint64 ticket, std::vector<std::unique_ptr<Record>> rows, bool complete,
                                 qint64 following)
{
    if (!m_waiting || !m_loaded || ticket != m_wanted.ticket)
        return false;
    const Record* edge = m_wanted.edge.get();
    switch (m_wanted.at) {
    case WantedRows::At::After:
        // Where the window has changed since (its size), the moves ask again from where it ends now.
        if (!m_atEnd && !m_rows.empty() && m_rows.back().get() == edge) {
            for (auto& r : rows)
                m_rows.push_back(Row(std::move(r)));
            if (complete)
                m_atEnd = true;
        }
        break;
    case WantedRows::At::Before:
        if (!m_atStart && !m_rows.empty() && m_rows.front().get() == edge) {
            const int n = int(rows.size());
            for (auto& r : rows)
                m_rows.push_front(Row(std::move(r)));
            m_top += n;
            m_frontShift += n;
            if (m_frontIndex >= 0)
                m_frontIndex -= n;
            if (complete) {
                m_atStart = true;
                if (m_exact)
                    m_frontIndex = 0;
            }
        }
        break;
    case WantedRows::At::Start:
    case WantedRows::At::End:
    case WantedRows::At::Index:
    case WantedRows::At::Locate:
    case WantedRows::At::Seek:
    case WantedRows::At::From:
        // For the seek the waiting move makes again.
        m_supplied.clear();
        for (auto& r : rows)
            m_supplied.push_back(Row(std::move(r)));
        m_suppliedAt = m_wanted.at;
        m_suppliedIndex = m_wanted.index;
        m_suppliedComplete = complete;
        m_suppliedFollowing = following;
        break;
    }
    m_wanted = WantedRows();
    runWaiting();
    return true;
}

void BrowseModel::finishWaitingHere()
{
    if (!m_waiting)
        return;
    const int budget = m_pageBudgetMs;
    m_pageBudgetMs = -1;
    ++m_ticket;
    runWaiting();
    m_pageBudgetMs = budget;
}

void BrowseModel::cancelWaiting()
{
    if (!m_waiting)
        return;
    m_queued.clear();
    clearSupplied();
    m_wanted = WantedRows();
    ++m_ticket;
    m_waiting = false;
    m_queuedReadings = 0;
    if (std::exchange(m_rereading, false)) {
        // The rows shown stay, placed as they were: measuring them anew would read through the
        // condition here.
        if (m_beforeReading) {
            const Window& w = m_beforeReading->window;
            m_rows = w.rows;
            m_top = w.top;
            m_atStart = w.atStart;
            m_atEnd = w.atEnd;
            m_frontIndex = w.frontIndex;
            m_frontShift = w.frontShift;
            const Measurement& m = m_beforeReading->measurement;
            m_measured = m.measured;
            m_exact = m.exact && m_frontIndex >= 0;
            m_count = m.count;
            m_estimateTerm = m.estimateTerm;
            m_firstKey = m.firstKey;
            m_lastKey = m.lastKey;
            m_beforeReading.reset();
        }
        if (!m_measured)
            schedulePending();
    }
    emit waitingChanged(false);
}

void BrowseModel::clearSupplied()
{
    m_suppliedAt.reset();
    m_suppliedIndex = -1;
    m_suppliedFollowing = -1;
    m_supplied.clear();
    m_suppliedComplete = false;
}

void BrowseModel::scrollToFraction(double fraction)
{
    endWaitForDirectMove();
    SeekState state;
    scrollToFractionNow(fraction, state);
}

bool BrowseModel::scrollToFractionNow(double fraction, SeekState& state)
{
    if (!m_loaded || m_rows.empty())
        return true;
    ensureMeasured();
    if (m_exact)
        return scrollToIndexNow(std::llround(fraction * double(qMax<qint64>(0, m_count - m_visible))));
    if (fraction <= 0)
        return scrollToTopNow();
    if (fraction >= 1 || state.toEnd)
        return scrollToBottomNow();
    if (!m_knownLast && m_lastFollows)
        return true; // no estimate before the list's end is known: the thumb goes back where it was
    // The first rows at or past the value the place stands for, in the estimate's term.
    const KeyOrder::Term& term = m_order.terms()[m_estimateTerm];
    const QString column = term.field < 0 ? QStringLiteral("rowid") : quoted(table().fields[term.field].column());
    const QVariant value = valueForKey(m_firstKey + fraction * (m_lastKey - m_firstKey));
    const QString predicate = column + (term.descending ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?"));
    const int n = pageSize();
    std::vector<Row> got;
    bool complete = false;
    if (m_suppliedAt == WantedRows::At::Seek) {
        // Read elsewhere for this move, which waited for them.
        got = std::move(m_supplied);
        complete = m_suppliedComplete;
        clearSupplied();
    } else {
        const int level = readRows(m_order, nullptr, n, predicate, {value}, got);
        if (outOfTime()) {
            WantedRows w;
            w.at = WantedRows::At::Seek;
            w.predicate = predicate;
            w.predicateValues = {value};
            w.count = n + m_visible;
            m_budget.wanted = w;
            return false;
        }
        if (level != 0)
            got.clear();
        complete = int(got.size()) < n;
    }
    if (complete && int(got.size()) < m_visible) {
        // Short of a screen there: the list's last screen shows, read from the end.
        state.toEnd = true;
        return scrollToBottomNow();
    }
    clearWindow();
    for (Row& r : got)
        m_rows.push_back(std::move(r));
    m_atEnd = complete;
    // The screen is there (the margins may wait for the reading ahead).
    settle();
    publish();
    return true;
}

void BrowseModel::scrollToIndex(qint64 index)
{
    endWaitForDirectMove();
    scrollToIndexNow(index);
}

bool BrowseModel::scrollToIndexNow(qint64 index)
{
    ensureMeasured();
    if (!m_loaded || m_rows.empty() || !m_exact)
        return true;
    index = qBound<qint64>(0, index, qMax<qint64>(0, m_count - m_visible));
    // Under a budget, the rows from the index on are read elsewhere when the offset (a walk through
    // the condition up to it) or the page after it takes longer here.
    const auto wantIndex = [&] {
        m_budget.wanted = WantedRows();
        m_budget.wanted.at = WantedRows::At::Index;
        m_budget.wanted.index = index;
        m_budget.wanted.count = pageSize() + m_visible;
        return false;
    };
    if (m_suppliedAt == WantedRows::At::Index && m_suppliedIndex == index) {
        // Read elsewhere for this move, which waited for them.
        clearWindow();
        for (Row& r : m_supplied)
            m_rows.push_back(std::move(r));
        m_atEnd = m_suppliedComplete;
        m_atStart = index == 0;
        m_frontIndex = index;
        clearSupplied();
        if (m_rows.empty()) {
            // The list has lost rows since it was counted: its end, read here.
            const bool budget = m_budget.active;
            m_budget.active = false;
            anchorBottom();
            m_budget.active = budget;
        }
    } else if (m_frontIndex >= 0 && index >= m_frontIndex && index < m_frontIndex + qint64(m_rows.size())) {
        m_top = int(index - m_frontIndex);
    } else {
        // A small list: an offset costs little here, and the thumb asks for a row number. (Under a
        // budget, a walk to it through a sparse condition is cut short as a page read is.)
        const bool budget = m_budget.active;
        if (budget && m_budget.clock.elapsed() >= m_pageBudgetMs)
            return wantIndex();
        const Where w = baseWhere();
        QString sql = QStringLiteral("SELECT rowid FROM %1").arg(m_file.qualified());
        if (!w.sql.isEmpty())
            sql += QStringLiteral(" WHERE ") + w.sql;
        sql += QStringLiteral(" ORDER BY ") + m_order.orderBy() + QStringLiteral(" LIMIT 1 OFFSET ?");
        qint64 rowid = 0;
        {
            Statement st = db().prepare(sql);
            if (!st.isValid())
                return true;
            QVariantList params = w.params;
            params << index;
            st.bindAll(params);
            PageDeadline deadline(m_budget.clock, m_pageBudgetMs, budget);
            const int rc = st.step();
            deadline.disarm();
            if (budget && rc == SQLITE_INTERRUPT && deadline.hit())
                return wantIndex();
            if (rc == SQLITE_ROW)
                rowid = st.columnInt(0);
        }
        std::unique_ptr<Record> r = table().create();
        if (rowid == 0 || m_file.fetchPosition(rowid, *r) != 0)
            return true;
        // Under a budget its place is known: no count of the rows before it.
        anchorOn(*r, budget ? index : -1);
        if (outOfTime())
            return wantIndex();
    }
    if (!settle())
        return wantIndex();
    publish();
    return true;
}

// -- current record -------------------------------------------------------------------------

bool BrowseModel::copyCurrent(Record& out) const
{
    if (!m_current || &out.def() != &m_current->def())
        return false;
    out.copyFrom(*m_current);
    return true;
}

void BrowseModel::setCurrentRow(int row)
{
    // A row picked on the screen ends the moves waiting (not the views following a move made).
    if (!m_replaying && row >= 0 && row < int(m_shown.size()) && m_shown[row]->rowid != currentRowid())
        cancelWaiting();
    if (row >= 0 && row < int(m_shown.size()))
        makeCurrent(m_shown[row]);
}

void BrowseModel::moveCurrent(int delta)
{
    endWaitForDirectMove();
    moveCurrentNow(delta);
}

bool BrowseModel::moveCurrentNow(int delta)
{
    if (!m_loaded || m_rows.empty())
        return true;
    int at = m_current ? cacheIndexOf(m_current->rowid) : -1;
    if (at < 0 && m_current) {
        // Scrolled far away: read the list from the current record again (a seek of its own; a
        // wait goes on from there).
        if (m_budget.active) {
            if (!anchorOnCurrent())
                return false;
            m_budget.before = Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift};
        } else {
            anchorOn(*m_current);
        }
        at = cacheIndexOf(m_current->rowid);
    }
    if (at < 0) {
        at = m_top;
        delta = 0;
    }
    const int page = pageSize();
    int target = at + delta;
    while (target >= int(m_rows.size()) && !m_atEnd && !outOfTime())
        fetchAfter(qMax(page, target - int(m_rows.size()) + 1));
    if (target >= int(m_rows.size()) && outOfTime())
        return false;
    while (target < 0 && !m_atStart) {
        const int got = fetchBefore(qMax(page, -target));
        target += got;
        at += got;
        if (got == 0)
            break;
    }
    if (target < 0 && outOfTime())
        return false;
    target = qBound(0, target, int(m_rows.size()) - 1);
    const int screenRow = at - m_top;
    if (qAbs(delta) >= m_visible && screenRow >= 0 && screenRow < m_visible)
        m_top = target - screenRow;
    else if (target < m_top)
        m_top = target;
    else if (target >= m_top + m_visible)
        m_top = target - m_visible + 1;
    const Row row = m_rows[target];
    if (!settle())
        return false;
    makeCurrent(row);
    publish();
    return true;
}

// anchorOn(current) under the page budget: the rows from the current record on, and in a counted
// list how many there are from it on (what places it: the rows before would be counted here),
// read elsewhere when a read here takes longer.
bool BrowseModel::anchorOnCurrent()
{
    const bool counted = m_exact && m_measured;
    const int n = pageSize();
    const auto wantRows = [&] {
        WantedRows w;
        w.at = WantedRows::At::Locate;
        w.predicate = m_order.seekPredicate(true);
        w.predicateValues = m_order.seekValues(*m_current);
        w.count = n;
        w.countFollowing = counted;
        m_budget.wanted = w;
        return false;
    };
    std::vector<Row> got;
    bool complete = false;
    qint64 following = -1;
    if (m_suppliedAt == WantedRows::At::Locate) {
        // Read elsewhere for this move, which waited for them (counted since: asked again).
        if (counted && m_suppliedFollowing < 0) {
            clearSupplied();
            return wantRows();
        }
        got = std::move(m_supplied);
        complete = m_suppliedComplete;
        following = m_suppliedFollowing;
        clearSupplied();
    } else {
        if (counted)
            return wantRows();
        const int level = readRows(m_order, m_current.get(), n, {}, {}, got, true);
        if (outOfTime())
            return wantRows();
        if (level != 0)
            got.clear();
        complete = int(got.size()) < n;
    }
    if (got.empty()) {
        // No longer listed: the list's end, as anchorOn shows it.
        const bool budget = m_budget.active;
        m_budget.active = false;
        anchorOn(*m_current);
        m_budget.active = budget;
        return true;
    }
    clearWindow();
    for (Row& r : got)
        m_rows.push_back(std::move(r));
    m_atEnd = complete;
    if (counted) {
        m_frontIndex = qMax<qint64>(0, m_count - following);
        m_atStart = m_frontIndex == 0;
    }
    return true;
}

void BrowseModel::moveToFirst()
{
    endWaitForDirectMove();
    moveToFirstNow();
}

bool BrowseModel::moveToFirstNow()
{
    if (!m_loaded)
        return true;
    if (!scrollToTopNow())
        return false;
    if (!m_rows.empty())
        makeCurrent(m_rows.front());
    emit windowMoved();
    return true;
}

void BrowseModel::moveToLast()
{
    endWaitForDirectMove();
    moveToLastNow();
}

bool BrowseModel::moveToLastNow()
{
    if (!m_loaded)
        return true;
    if (!scrollToBottomNow())
        return false;
    if (!m_rows.empty())
        makeCurrent(m_rows.back());
    emit windowMoved();
    return true;
}

bool BrowseModel::selectRowid(qint64 rowid)
{
    // After a reading of the list that waits: the record is made current once it is read.
    if (m_rereading)
        return selectLater(rowid);
    cancelWaiting();
    if (!m_loaded)
        return false;
    Row r(table().create());
    if (m_file.fetchPosition(rowid, *r) != 0 || !passesFilter(rowid))
        return false;
    // The list may have grown: measured again on the next turn (or when asked).
    m_measured = false;
    m_exact = false;
    ++m_generation;
    schedulePending();
    // Keep the screen where it is when the record is (still) on it; otherwise show it at the top.
    const Row oldTop = m_shown.empty() ? nullptr : m_shown.front();
    if (oldTop && rowOfRowid(rowid) >= 0)
        anchorOn(*oldTop);
    int at = cacheIndexOf(rowid);
    if (at < 0 || at < m_top || at >= m_top + m_visible) {
        anchorOn(*r);
        at = cacheIndexOf(rowid);
    }
    if (at < 0)
        return false;
    const Row row = m_rows[at];
    settle();
    makeCurrent(row);
    publish();
    return true;
}

bool BrowseModel::locate(const QVariant& value)
{
    endWaitForDirectMove();
    LocateState state;
    locateNow(value, state);
    return state.found != nullptr;
}

void BrowseModel::queueInPlaceOfOthers(std::function<bool()> run)
{
    if (m_rereading) {
        // After the list's reading under way, in place of the moves asked for since.
        m_queued.resize(size_t(m_queuedReadings));
        m_queued.push_back(std::move(run));
        return;
    }
    m_queued.clear();
    clearSupplied();
    ++m_ticket; // the rows on their way are for a move dropped
    m_queued.push_back(std::move(run));
    runWaiting();
}

void BrowseModel::requestLocate(const QVariant& value)
{
    auto state = std::make_shared<LocateState>();
    std::function<bool()> run = [this, value, state] { return locateNow(value, *state); };
    if (!m_waiting && !budgeting()) {
        run();
        return;
    }
    // Goes where it goes whatever was asked for before it, as Home and End do.
    queueInPlaceOfOthers(std::move(run));
}

bool BrowseModel::locateNow(const QVariant& value, LocateState& state)
{
    if (!m_loaded)
        return true;
    if (!state.anchored) {
        if (m_rows.empty())
            return true;
        const KeyOrder::Term& term = m_order.terms().front();
        const QString column = term.field < 0 ? QStringLiteral("rowid") : quoted(table().fields[term.field].column());
        QVariant v = term.field < 0 ? QVariant(value.toLongLong()) : storedValueOf(term.field, value);
        // Going down, a text is "at" the typed one when it begins with it ("Padron" at "pad"): the
        // bound is the typed text followed by the highest character, which sorts after every such text.
        if (term.descending && v.typeId() == QMetaType::QString)
            v = v.toString() + QString::fromUcs4(U"\U0010FFFF");
        const QString predicate = column + (term.descending ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?"));
        const int n = pageSize();
        // In a counted list the row's place is the count less the rows from it on: a count through
        // the condition too, made where the rows are read (here it may scan the table).
        const bool counted = m_exact && m_measured;
        const auto wantRows = [&] {
            WantedRows w;
            w.at = WantedRows::At::Locate;
            w.predicate = predicate;
            w.predicateValues = {v};
            w.count = n;
            w.countFollowing = counted;
            m_budget.wanted = w;
            return false;
        };
        std::vector<Row> got;
        bool complete = false;
        qint64 following = -1;
        if (m_suppliedAt == WantedRows::At::Locate) {
            // Read elsewhere for this move, which waited for them (counted since: asked again).
            if (m_budget.active && counted && m_suppliedFollowing < 0) {
                clearSupplied();
                return wantRows();
            }
            got = std::move(m_supplied);
            complete = m_suppliedComplete;
            following = m_suppliedFollowing;
            clearSupplied();
        } else {
            if (m_budget.active && counted)
                return wantRows();
            const int level = readRows(m_order, nullptr, n, predicate, {v}, got);
            if (outOfTime())
                return wantRows();
            if (level != 0)
                got.clear();
            complete = int(got.size()) < n;
        }
        clearWindow();
        state.anchored = true;
        if (got.empty()) {
            state.pastEnd = true; // nothing at or after it: the list's end
        } else {
            for (Row& r : got)
                m_rows.push_back(std::move(r));
            m_atEnd = complete;
            state.found = m_rows.front();
            if (m_exact && m_measured) {
                m_frontIndex = following >= 0 ? qMax<qint64>(0, m_count - following) : countBefore(*m_rows.front());
                m_atStart = m_frontIndex == 0;
            }
        }
        // The rows a wait from here asks for are from this window's edges.
        if (m_budget.active)
            m_budget.before = Window{m_rows, m_top, m_atStart, m_atEnd, m_frontIndex, m_frontShift};
    }
    if (state.pastEnd && m_rows.empty()) {
        anchorBottom();
        if (outOfTime())
            return false;
        if (!m_rows.empty())
            state.found = m_rows.back();
    }
    if (!settle())
        return false;
    makeCurrent(state.found);
    publish();
    return true;
}

// -- QAbstractItemModel ---------------------------------------------------------------------

int BrowseModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int BrowseModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()) || index.column() >= int(m_columns.size()))
        return {};
    const Record& r = *m_shown[index.row()];
    const Column& c = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case ValueRole: {
        const QVariant v = c.value ? c.value(r) : (c.field >= 0 ? table().fields[c.field].get(r) : QVariant());
        if (role == ValueRole)
            return v;
        // A computed column with nothing to show (a related record not found) shows nothing.
        if (!v.isValid())
            return QString();
        return c.picture && c.picture->isValid() ? c.picture->format(v) : v.toString();
    }
    case Qt::TextAlignmentRole:
        return int(c.alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (isMarked(r.rowid))
            return m_markBackground.isValid() ? m_markBackground
                                              : QGuiApplication::palette().color(QPalette::Highlight);
        if (c.background.isValid())
            return c.background;
        return c.fixedBackground.isValid() ? QVariant(c.fixedBackground) : QVariant();
    case Qt::ForegroundRole:
        if (isMarked(r.rowid))
            return m_markForeground.isValid() ? m_markForeground
                                              : QGuiApplication::palette().color(QPalette::HighlightedText);
        if (c.foreground.isValid())
            return c.foreground;
        return c.fixedForeground.isValid() ? QVariant(c.fixedForeground) : QVariant();
    case RowidRole:
        return r.rowid;
    case MarkedRole:
        return isMarked(r.rowid);
    case CurrentRole:
        return r.rowid == currentRowid();
    default:
        return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].header;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tbx
