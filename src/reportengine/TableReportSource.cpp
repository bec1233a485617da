#include "TableReportSource.h"

#include "dictionary/ReadConnection.h"

#include <QStringList>
#include <condition_variable>
#include <atomic>
#include <deque>
#include <mutex>
#include <sqlcipher/sqlite3.h>
#include <thread>

namespace tbx {

namespace {
// Pages read ahead of the one printing: enough to cover a slow page of the file, few enough that
// memory does not follow the table.
constexpr size_t kPagesAhead = 3;
// A reader of its own reads larger pages: each page is one short read lock, and fewer pages are
// fewer statements.
constexpr int kReadAheadPageSize = 500;
} // namespace

// The reader thread and what it hands over: whole pages, in order, under one mutex.
struct TableReportSource::ReadAhead
{
    using Page = std::vector<std::unique_ptr<Record>>;

    explicit ReadAhead(const FileManager& f) : file(&f), recipe(ReadConnection::recipeFor(f.def())) {}

    const FileManager* file = nullptr;
    KeyOrder order;
    ReadConnection::Recipe recipe; // taken on the data layer's thread
    ReadConnection connection; // opened, read and closed on the reader thread; interrupted from any
    QString head; // SELECT ... FROM the table as the own connection names it
    QString where; // the range's condition
    QVariantList params;
    int pageSize = kReadAheadPageSize;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Page> ready;
    bool stop = false;
    std::atomic<bool> stopped{false}; // stop, read by next() without the lock
    bool done = false;
    QString error;
    std::thread thread;

    void run();
    bool readPage(const QVariantList& after, Page& out, QString* failure);
};

bool TableReportSource::ReadAhead::readPage(const QVariantList& after, Page& out, QString* failure)
{
    // The statements FileManager::readPageFrom runs, on the own connection: one range from the
    // start, else the levels after the last record.
    const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
    const int levels = after.isEmpty() ? 1 : order.levelCount();
    for (int level = 0; level < levels && int(out.size()) < pageSize; ++level) {
        QString sql = head;
        QVariantList values = params;
        if (after.isEmpty()) {
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where;
            sql += QStringLiteral(" ORDER BY ") + order.orderBy();
        } else {
            sql += QStringLiteral(" WHERE ") + filter + order.levelPredicate(level, false);
            values << order.levelValues(level, after);
            sql += QStringLiteral(" ORDER BY ") + order.orderByFrom(order.levelCount() - 1 - level);
        }
        sql += QStringLiteral(" LIMIT ?");
        values << (pageSize - int(out.size()));
        // Done with at the end of the level, so the file's read lock lasts one page at most.
        Statement st = connection.prepare(sql);
        if (!st.isValid()) {
            *failure = connection.errorMessage();
            return false;
        }
        st.bindAll(values);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto rec = file->def().create();
            file->readRow(st, *rec);
            out.push_back(std::move(rec));
        }
        if (rc != SQLITE_DONE) {
            if (rc != SQLITE_INTERRUPT)
                *failure = connection.errorMessage();
            return false;
        }
    }
    return true;
}

void TableReportSource::ReadAhead::run()
{
    QString failure;
    // A stop that comes while it opens is seen before the first page.
    const bool open = connection.open(recipe, &failure);
    QVariantList after;
    while (open) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || ready.size() < kPagesAhead; });
            if (stop)
                break;
        }
        Page page;
        if (!readPage(after, page, &failure) || page.empty())
            break;
        after = order.termValues(*page.back());
        const bool last = int(page.size()) < pageSize;
        {
            std::lock_guard lock(mutex);
            ready.push_back(std::move(page));
        }
        changed.notify_all();
        if (last)
            break;
    }
    {
        std::lock_guard lock(mutex);
        done = true;
        if (!stop && !failure.isEmpty())
            error = failure;
    }
    changed.notify_all();
    connection.close(); // an interrupt that comes later finds nothing to stop
}

TableReportSource::TableReportSource(FileManager& file, Record& buffer, int keyIndex)
    : TableReportSource(file, buffer, KeyOrder::forKey(file.def(), keyIndex))
{}

TableReportSource::TableReportSource(FileManager& file, Record& buffer, KeyOrder order)
    : m_file(file), m_buffer(buffer), m_order(std::move(order))
{}

TableReportSource::~TableReportSource()
{
    stopReadAhead();
}

void TableReportSource::setRange(const QVariantList& leadingValues)
{
    m_range = leadingValues;
    rewind();
}

void TableReportSource::setFilter(const QString& where, const QVariantList& params)
{
    m_filter = where;
    m_filterParams = params;
    rewind();
}

void TableReportSource::rewind()
{
    stopReadAhead();
    m_page.clear();
    m_last.reset();
    m_next = 0;
    m_exhausted = false;
    m_total = -1;
    resetPosition();
}

QString TableReportSource::where() const
{
    QStringList parts;
    const auto& terms = m_order.terms();
    for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
        parts << m_file.def().fields[terms[i].field].equalsParameter();
    if (!m_filter.isEmpty())
        parts << u'(' + m_filter + u')';
    return parts.join(QStringLiteral(" AND "));
}

QVariantList TableReportSource::rangeParams() const
{
    QVariantList params;
    const auto& terms = m_order.terms();
    for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
        params << detail::normalise(m_range.at(i), m_file.def().fields[terms[i].field]);
    params << m_filterParams;
    return params;
}

bool TableReportSource::readAhead()
{
    if (m_ahead)
        return true;
    if (position() > 0 || !m_filter.isEmpty() || db().inTransaction() || !db().isOpen(m_file.def()) ||
        m_file.rowidBound() < m_readAheadFrom)
        return false;
    auto ahead = std::make_unique<ReadAhead>(m_file);
    // On the file store a connection of its own is made for enciphered files; the few plain ones
    // (work files) are small, and read where they always were.
    if (!ahead->recipe.server && ahead->recipe.file.key.isEmpty())
        return false;
    ahead->order = m_order;
    ahead->head =
        QStringLiteral("SELECT %1 FROM %2%3").arg(m_file.selectList(), ahead->recipe.table, m_order.indexedBy());
    ahead->where = where();
    ahead->params = rangeParams();
    ahead->pageSize = qMax(m_pageSize, kReadAheadPageSize);
    m_page.clear();
    m_next = 0;
    m_exhausted = false;
    m_ahead = std::move(ahead);
    ReadAhead* reader = m_ahead.get();
    m_ahead->thread = std::thread([reader] { reader->run(); });
    return true;
}

void TableReportSource::interrupt()
{
    if (!m_ahead)
        return;
    std::lock_guard lock(m_ahead->mutex);
    m_ahead->stop = true;
    m_ahead->stopped = true;
    m_ahead->connection.interrupt();
    m_ahead->changed.notify_all();
}

void TableReportSource::stopReadAhead()
{
    if (!m_ahead)
        return;
    interrupt();
    if (m_ahead->thread.joinable())
        m_ahead->thread.join();
    m_ahead.reset();
}

QString TableReportSource::errorText() const
{
    if (!m_ahead)
        return {};
    std::lock_guard lock(m_ahead->mutex);
    return m_ahead->error;
}

bool TableReportSource::takeReadPage()
{
    m_page.clear();
    m_next = 0;
    ReadAhead& ahead = *m_ahead;
    {
        std::unique_lock lock(ahead.mutex);
        ahead.changed.wait(lock, [&] { return ahead.stop || ahead.done || !ahead.ready.empty(); });
        if (ahead.stop || ahead.ready.empty()) {
            m_exhausted = true;
            return false;
        }
        m_page = std::move(ahead.ready.front());
        ahead.ready.pop_front();
    }
    ahead.changed.notify_all(); // room for the next page
    ++m_pagesRead;
    return true;
}

bool TableReportSource::fetchPage()
{
    if (m_ahead)
        return takeReadPage();
    m_page.clear();
    m_next = 0;
    const QVariantList params = rangeParams();
    if (m_reader)
        m_level = m_reader->readPage(m_file, m_order, m_last ? m_order.termValues(*m_last) : QVariantList(), m_pageSize,
                                     where(), params, m_page);
    else
        m_level = m_file.readPage(m_order, m_last.get(), m_pageSize, where(), params, m_page);
    if (m_level != 0 || m_page.empty()) {
        m_exhausted = true;
        return false;
    }
    m_last = m_page.back()->clone();
    ++m_pagesRead;
    if (int(m_page.size()) < m_pageSize)
        m_exhausted = true;
    return true;
}

bool TableReportSource::next()
{
    if (m_ahead && m_ahead->stopped.load(std::memory_order_relaxed))
        return false; // interrupted: not even the records of the page in hand
    if (m_next >= m_page.size()) {
        if (m_exhausted || !fetchPage())
            return false;
    }
    m_buffer.copyFrom(*m_page[m_next++]);
    advancePosition();
    return true;
}

bool TableReportSource::isEmpty()
{
    if (m_total < 0) {
        std::vector<std::unique_ptr<Record>> one;
        if (m_reader)
            m_reader->readPage(m_file, m_order, {}, 1, where(), rangeParams(), one);
        else
            m_file.readPage(m_order, nullptr, 1, where(), rangeParams(), one);
        return one.empty();
    }
    return m_total == 0;
}

double TableReportSource::progress() const
{
    // Counting the rows up front would read the whole table once more; a count is worth it only
    // for the progress bar, so it is taken lazily on the first call.
    if (m_total < 0) {
        // Read ahead, the reading may be on another thread than the data layer's connection.
        if (m_ahead || m_reader)
            return -1;
        auto* self = const_cast<TableReportSource*>(this);
        self->m_total = m_file.countRecords(where(), rangeParams());
    }
    return m_total > 0 ? double(position()) / double(m_total) : -1;
}

} // namespace tbx
