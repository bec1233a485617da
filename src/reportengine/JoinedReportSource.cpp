/*
 * Walks a tree of joined tables as one stream of rows, much like an odometer. next() moves the
 * deepest level that holds a record; when that level runs out, advance() tries the one above and
 * descend() refills the levels below it. Child levels read pages through a TableReportSource
 * ranged by their link, while lookups copy one record into their buffer, from a batch per parent
 * page where the key allows. Levels are to be added before readAhead(), and readAhead() called
 * before the first next(). A nonzero m_level or a stop ends the stream.
 */
#include "JoinedReportSource.h"

#include <QStringList>
#include <condition_variable>
#include <sqlcipher/sqlite3.h>
#include <thread>
#include <utility>

namespace tbx {

// A connection of the view's own to one file, where the file is the main database. It is opened on
// a thread of its own as the run starts (its key derived there, some 50 to 100 ms), and then used
// by the thread that reads the view; its statements are prepared once and reset after each page, so
// that no read lock outlasts a page. Neither a stop nor the end of the view waits for the opening:
// a connection opened for a view that is gone is closed by the thread that opened it.
class JoinedReportSource::OwnReader : public TableReportSource::PageReader
{
public:
    OwnReader(JoinedReportSource& view, Database::OwnConnection connection)
        : m_view(view), m_path(connection.path), m_opening(std::make_shared<Opening>())
    {
        // The thread captures the shared Opening and its own connection data, not this, so it can
        // run on after the reader is destroyed.
        m_opener = std::thread([opening = m_opening, connection = std::move(connection)] {
            QString failure;
            sqlite3* handle = connection.open(&failure);
            // Taken after the slow open, so that interrupt() and the destructor do not wait for
            // the key derivation.
            std::lock_guard lock(opening->mutex);
            opening->done = true;
            // The destructor ran first and nobody will collect the handle, so this thread has to
            // close it.
            if (opening->abandoned) {
                if (handle)
                    sqlite3_close_v2(handle);
                return;
            }
            opening->handle = handle;
            opening->failure = failure;
            if (handle && opening->stop)
                sqlite3_interrupt(handle);
            opening->opened.notify_all();
        });
    }

    ~OwnReader() override
    {
        // Statements are finalized before the close: sqlite3_close_v2 keeps a connection alive for
        // as long as it has unfinalized statements.
        for (auto& [sql, statement] : m_statements)
            sqlite3_finalize(statement);
        bool opening;
        {
            std::lock_guard lock(m_opening->mutex);
            // Reading done and setting abandoned under one lock settles who closes the handle:
            // this destructor if the opening has ended, the opening thread if it has not.
            opening = !m_opening->done;
            m_opening->abandoned = opening;
            if (m_opening->handle)
                sqlite3_close_v2(m_opening->handle);
            m_opening->handle = nullptr;
        }
        // A joinable std::thread must not be destroyed, so one still opening is handed to Openers.
        // One that is done has just its lock to leave and is joined here.
        if (opening)
            Openers::instance().leave(std::move(m_opener), m_opening);
        else
            m_opener.join();
    }

    const QString& path() const { return m_path; }

    // Safe from any thread.
    void interrupt()
    {
        // The flag wakes a reader still waiting in connection(); a statement already running is
        // broken off by sqlite3_interrupt and ends with SQLITE_INTERRUPT.
        std::lock_guard lock(m_opening->mutex);
        m_opening->stop = true;
        if (m_opening->handle)
            sqlite3_interrupt(m_opening->handle);
        m_opening->opened.notify_all();
    }

    // Appends up to count records to out, from the start of the order or after the record whose
    // key values are given. Returns 0, also when fewer were found, and -1 on a stop or a failure.
    int readPage(const FileManager& file, const KeyOrder& order, const QVariantList& after, int count,
                 const QString& where, const QVariantList& params, TableReportSource::Page& out) override
    {
        sqlite3* db = connection();
        if (!db)
            return -1;
        // The statements FileManager::readPageFrom runs: one range from the start, else the
        // levels after the last record.
        const QString head = QStringLiteral("SELECT %1 FROM \"main\".\"%2\"%3")
                                 .arg(file.selectList(), file.def().label, order.indexedBy());
        // The parentheses keep an OR inside the caller's condition from escaping the AND that
        // follows.
        const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
        const int levels = after.isEmpty() ? 1 : order.levelCount();
        // Each level is a further range of the key order and fills what the ones before left open:
        // with count 200 and 150 rows from the first range, the next runs with LIMIT 50.
        for (int level = 0; level < levels && int(out.size()) < count; ++level) {
            QString sql = head;
            // Values are bound by position, so they follow the order of the places in the SQL: the
            // caller's parameters, the level's key values, then the limit.
            QVariantList values = params;
            if (after.isEmpty()) {
                if (!where.isEmpty())
                    sql += QStringLiteral(" WHERE ") + where;
                sql += QStringLiteral(" ORDER BY ") + order.orderBy();
            } else {
                sql += QStringLiteral(" WHERE ") + filter + order.levelPredicate(level, false);
                values << order.levelValues(level, after);
                // With three levels the argument runs 2, 1, 0 as level goes 0, 1, 2.
                sql += QStringLiteral(" ORDER BY ") + order.orderByFrom(order.levelCount() - 1 - level);
            }
            sql += QStringLiteral(" LIMIT ?");
            values << (count - int(out.size()));
            sqlite3_stmt* raw = prepared(db, sql);
            if (!raw)
                return -1;
            Statement st(raw, false, nullptr); // reset when done with, which ends the read
            st.bindAll(values);
            int rc;
            while ((rc = st.step()) == SQLITE_ROW) {
                auto rec = file.def().create();
                file.readRow(st, *rec);
                out.push_back(std::move(rec));
            }
            // An interrupted read was asked for, so it ends the page without leaving an error
            // text.
            if (rc != SQLITE_DONE) {
                if (rc != SQLITE_INTERRUPT)
                    m_view.readFailed(QString::fromUtf8(sqlite3_errmsg(db)));
                return -1;
            }
        }
        return 0;
    }

private:
    // Blocks the reading thread until the opening has ended or a stop arrives. Null means stopped
    // or failed, and readPage() turns that into -1.
    sqlite3* connection()
    {
        QString failure;
        {
            std::unique_lock lock(m_opening->mutex);
            m_opening->opened.wait(lock, [&] { return m_opening->done || m_opening->stop; });
            if (m_opening->stop)
                return nullptr;
            if (m_opening->handle)
                return m_opening->handle;
            // Taking the text out reports a failed opening once; later calls return null without a
            // message.
            failure = std::exchange(m_opening->failure, QString());
        }
        if (!failure.isEmpty())
            m_view.readFailed(failure);
        return nullptr;
    }

    // Statements are cached by their SQL text and owned by the map until the destructor. Callers
    // should bind values rather than write them into the text, or each new value would add a
    // statement.
    sqlite3_stmt* prepared(sqlite3* db, const QString& sql)
    {
        if (const auto found = m_statements.find(sql); found != m_statements.end())
            return found->second;
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) {
            m_view.readFailed(QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(raw);
            return nullptr;
        }
        m_statements.emplace(sql, raw);
        return raw;
    }

    // What the opening thread and the view share: it may outlive the view.
    struct Opening
    {
        // Guards the handle, the failure text and the three flags, which the opening, reading and
        // interrupting threads share.
        std::mutex mutex;
        std::condition_variable opened;
        sqlite3* handle = nullptr;
        QString failure;
        // Set when the opening has ended, whether or not it gave a handle.
        bool done = false;
        bool stop = false;
        bool abandoned = false;
    };

    // Openings whose view ended first: they finish (and close their connection) on their own, and
    // are joined later, at the latest before the process's cipher library is torn down at exit.
    class Openers
    {
    public:
        static Openers& instance()
        {
            // Made after the data layer's first connection has set the cipher library up, so that
            // it is destroyed, and the threads joined, before the library is.
            static Openers openers;
            return openers;
        }
        // Takes over a thread that is still opening, and uses the visit to collect earlier ones
        // that have ended, so that the list does not grow with each view closed early.
        void leave(std::thread thread, std::shared_ptr<Opening> opening)
        {
            std::vector<std::thread> finished;
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_left.begin(); it != m_left.end();) {
                    bool done;
                    {
                        std::lock_guard openingLock(it->second->mutex);
                        done = it->second->done;
                    }
                    if (done) {
                        finished.push_back(std::move(it->first));
                        it = m_left.erase(it);
                    } else {
                        ++it;
                    }
                }
                m_left.emplace_back(std::move(thread), std::move(opening));
            }
            // Joined after m_mutex is released, so that another view leaving its thread does not
            // wait for these.
            for (std::thread& t : finished)
                t.join(); // past its last lock: at once
        }
        // Waits for openings still under way, since destroying a joinable thread would end the
        // process.
        ~Openers()
        {
            for (auto& [thread, opening] : m_left)
                thread.join();
        }

    private:
        std::mutex m_mutex;
        std::vector<std::pair<std::thread, std::shared_ptr<Opening>>> m_left;
    };

    JoinedReportSource& m_view;
    const QString m_path;
    const std::shared_ptr<Opening> m_opening;
    std::thread m_opener;
    std::unordered_map<QString, sqlite3_stmt*> m_statements; // the reading thread's alone
};

// The primary is level 0 and a row level, so the search for a parent in addChildren() and
// addLookup() finds one at the latest there.
JoinedReportSource::JoinedReportSource(FileManager& primary, Record& buffer, int keyIndex)
{
    Level level;
    level.file = &primary;
    level.buffer = &buffer;
    level.keyIndex = keyIndex;
    level.table = std::make_unique<TableReportSource>(primary, buffer, keyIndex);
    level.table->setPageSize(m_pageSize);
    m_levels.push_back(std::move(level));
}

JoinedReportSource::~JoinedReportSource()
{
    // The tables (the primary's reader thread) stop before the connections they read through close.
    for (Level& level : m_levels)
        level.table.reset();
}

bool JoinedReportSource::readAhead()
{
    if (m_ownReading)
        return true;
    if (m_started || db().inTransaction())
        return false;
    // The connections are gathered for every level before anything is changed, so a refusal
    // halfway leaves the view reading as it did.
    std::vector<Database::OwnConnection> connections;
    for (const Level& level : m_levels) {
        if (!db().isOpen(level.file->def()))
            return false;
        connections.push_back(db().ownConnection(level.file->def()));
        if (connections.back().key.isEmpty())
            return false;
    }
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level& level = m_levels[i];
        // Levels whose files share a path share one reader, and with it one connection and one
        // statement cache.
        for (const auto& reader : m_readers)
            if (reader->path() == connections[i].path)
                level.reader = reader.get();
        // Lookup levels have no table; they reach this reader through readRecords().
        if (!level.reader) {
            m_readers.push_back(std::make_unique<OwnReader>(*this, connections[i]));
            level.reader = m_readers.back().get();
        }
        // The primary's pages come from a reader thread when the table is large enough for one.
        if (level.table && !(i == 0 && level.table->readAhead()))
            level.table->setPageReader(level.reader);
    }
    m_ownReading = true;
    return true;
}

void JoinedReportSource::interrupt()
{
    // Set before the reads are broken off, so that readFailed() drops the errors the stop itself
    // brings about.
    m_stopped = true;
    for (const auto& reader : m_readers)
        reader->interrupt();
    if (!m_levels.empty() && m_levels.front().table)
        m_levels.front().table->interrupt();
}

void JoinedReportSource::readFailed(const QString& failure)
{
    // The first failure is kept, as later ones may merely follow from it.
    std::lock_guard lock(m_errorMutex);
    if (!m_stopped && m_error.isEmpty())
        m_error = failure;
}

QString JoinedReportSource::errorText() const
{
    {
        // The lock covers m_error alone and is released before the primary's table is asked for
        // its own text.
        std::lock_guard lock(m_errorMutex);
        if (!m_error.isEmpty() || m_stopped)
            return m_error;
    }
    return m_levels.front().table->errorText();
}

// Reads up to count records from the start of the key's order, through the view's own connection
// if there is one. Callers store the result in m_level, where nonzero ends the view.
int JoinedReportSource::readRecords(Level& level, int count, const QString& where, const QVariantList& params,
                                    std::vector<std::unique_ptr<Record>>& rows)
{
    const KeyOrder order = KeyOrder::forKey(level.file->def(), level.keyIndex);
    if (level.reader)
        return level.reader->readPage(*level.file, order, {}, count, where, params, rows);
    return level.file->readPageFrom(order, {}, false, count, where, params, rows);
}

int JoinedReportSource::addChildren(FileManager& file, Record& buffer, int keyIndex, Link link)
{
    Level level;
    level.file = &file;
    level.buffer = &buffer;
    level.keyIndex = keyIndex;
    level.link = std::move(link);
    // The parent is the nearest row level above, with lookups skipped: after locations (0),
    // purchases (1) and a lookup (2), a new child level is number 3 with parent 1.
    for (int i = int(m_levels.size()) - 1; i >= 0; --i)
        if (!m_levels[size_t(i)].lookup) {
            level.parent = i;
            break;
        }
    level.table = std::make_unique<TableReportSource>(file, buffer, keyIndex);
    level.table->setPageSize(m_pageSize);
    m_levels.push_back(std::move(level));
    return int(m_levels.size()) - 1;
}

int JoinedReportSource::addLookup(FileManager& file, Record& buffer, int keyIndex, LookupLink link)
{
    Level level;
    level.file = &file;
    level.buffer = &buffer;
    level.keyIndex = keyIndex;
    level.lookupLink = std::move(link);
    level.lookup = true;
    const KeyDef& key = file.def().keys.at(size_t(keyIndex));
    // Just a unique key of one component gives at most one record per value, which is what a map
    // by value can hold. Other lookups are read row by row in lookUp().
    level.batched = key.unique && key.components.size() == 1;
    for (int i = int(m_levels.size()) - 1; i >= 0; --i)
        if (!m_levels[size_t(i)].lookup) {
            level.parent = i;
            break;
        }
    m_levels.push_back(std::move(level));
    return int(m_levels.size()) - 1;
}

void JoinedReportSource::setPageSize(int n)
{
    // readBatch() also pads its list of values to this size, so it must be at least 1.
    m_pageSize = qMax(1, n);
    for (Level& level : m_levels)
        if (level.table)
            level.table->setPageSize(m_pageSize);
}

bool JoinedReportSource::has(int level) const
{
    return level >= 0 && level < int(m_levels.size()) && m_levels[size_t(level)].present;
}

int JoinedReportSource::deepestRow() const
{
    for (int i = int(m_levels.size()) - 1; i >= 0; --i)
        if (!m_levels[size_t(i)].lookup && m_levels[size_t(i)].present)
            return i;
    return -1;
}

// Both the parent's value and the key of the record read pass through here, so that they meet in
// the map even if written differently: "AB1" and "ab1" give the same text key.
QString JoinedReportSource::batchKey(const Level& level, const QVariant& value) const
{
    const TableDef& def = level.file->def();
    const FieldDef& field = def.fields[size_t(def.keys.at(size_t(level.keyIndex)).components.front().field)];
    const QString text = detail::normalise(value, field).toString();
    // Text keys compare without regard to case, as their indexes do.
    return field.isText() ? text.toLower() : text;
}

void JoinedReportSource::readBatch(Level& level, const Level& parent)
{
    level.batch.clear();
    // Noted before reading, so that a page whose values find no record is not read again for each
    // of its rows.
    level.batchedPage = parent.table->pagesRead();
    const TableDef& def = level.file->def();
    const FieldDef& field = def.fields[size_t(def.keys.at(size_t(level.keyIndex)).components.front().field)];
    QVariantList values;
    std::unordered_map<QString, bool> seen;
    for (const auto& row : parent.table->page()) {
        const QVariant value = level.lookupLink(*row).value(0);
        // Each value is asked for once, however many rows of the page share it.
        if (seen.emplace(batchKey(level, value), true).second)
            values << detail::normalise(value, field);
    }
    if (values.isEmpty())
        return;
    // Kept from before the padding as the row limit, since a unique key gives at most one record
    // per value. With 30 distinct values and a page size of 200, 170 copies of the last are added
    // and the limit stays 30.
    const int distinct = int(values.size());
    // Always as many places, so that the one statement is prepared once and reused.
    while (values.size() < m_pageSize)
        values << values.back();
    QStringList places;
    places.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        places << QStringLiteral("?");
    const QString where = u'"' + field.column() +
                          (field.isText() ? QStringLiteral("\" COLLATE NOCASE") : QStringLiteral("\"")) +
                          QStringLiteral(" IN (") + places.join(u',') + u')';
    std::vector<std::unique_ptr<Record>> rows;
    m_level = readRecords(level, distinct, where, values, rows);
    for (auto& row : rows) {
        const QString key = batchKey(level, field.get(*row));
        level.batch.emplace(key, std::move(row));
    }
}

// Fills the lookup's buffer for the record now in the parent's buffer, which must be in place
// first. Without a match the buffer is cleared and present is false, but the row stays.
void JoinedReportSource::lookUp(Level& level)
{
    Record& r = *level.buffer;
    const Level& parent = m_levels[size_t(level.parent)];
    const QVariantList values = level.lookupLink(*parent.buffer);
    if (level.batched) {
        // The batch belongs to one page of the parent, so a changed page count means it has to be
        // read anew.
        if (parent.table->pagesRead() != level.batchedPage)
            readBatch(level, parent);
        // The record is copied, not moved, because later rows of the same page may look up the
        // same value.
        const auto found = level.batch.find(batchKey(level, values.value(0)));
        level.present = found != level.batch.end();
        if (level.present)
            r.copyFrom(*found->second);
        else
            r.clear();
        return;
    }
    // The first record in the key's order whose leading components equal the values.
    const TableDef& def = level.file->def();
    const KeyDef& key = def.keys.at(size_t(level.keyIndex));
    QStringList where;
    QVariantList params;
    // The link may give fewer values than the key has components; then just the leading ones are
    // compared.
    for (size_t c = 0; c < key.components.size() && c < size_t(values.size()); ++c) {
        const FieldDef& field = def.fields[size_t(key.components[c].field)];
        where << field.equalsParameter();
        params << detail::normalise(values.at(qsizetype(c)), field);
    }
    std::vector<std::unique_ptr<Record>> rows;
    m_level = readRecords(level, 1, where.join(QStringLiteral(" AND ")), params, rows);
    level.present = !rows.empty();
    if (level.present)
        r.copyFrom(*rows.front());
    else
        r.clear();
}

// A parent has a lower number than its children and lookups, so one pass upwards in number finds
// each parent already settled.
void JoinedReportSource::descend(int from)
{
    for (size_t i = size_t(from); i < m_levels.size(); ++i) {
        Level& level = m_levels[i];
        // A blank parent blanks this level too, and through it the levels that hang below.
        if (!m_levels[size_t(level.parent)].present) {
            level.buffer->clear();
            level.present = false;
            continue;
        }
        if (level.lookup) {
            lookUp(level);
            continue;
        }
        // link() reads the buffers above, which hold the new parent by now.
        level.table->setRange(level.link());
        level.present = level.table->next();
        if (!level.present) {
            // next() gives false both at the end of the range and on a failure; a nonzero
            // lastLevel() tells the failure apart and must not pass for a parent without children.
            if (level.table->lastLevel() != 0) {
                m_level = level.table->lastLevel();
                return;
            }
            level.buffer->clear();
        }
    }
}

// Moves one row level to its next record and refills the levels after it. False means the level is
// exhausted or a read failed, here or below; m_level tells which.
bool JoinedReportSource::advance(int index)
{
    Level& level = m_levels[size_t(index)];
    if (!level.table->next()) {
        m_level = level.table->lastLevel();
        return false;
    }
    level.present = true;
    descend(index + 1);
    return m_level == 0;
}

bool JoinedReportSource::next()
{
    if (m_ended || m_stopped.load(std::memory_order_relaxed))
        return false;
    bool found = false;
    if (!m_started) {
        m_started = true;
        found = advance(0);
    } else {
        // The deepest level with a record moves on first; an exhausted level hands over to its parent.
        for (int index = deepestRow(); index >= 0 && !found && m_level == 0; --index)
            if (!m_levels[size_t(index)].lookup)
                found = advance(index);
    }
    if (!found) {
        // Makes the end final, so that a further call does not touch the tables again.
        m_ended = true;
        return false;
    }
    advancePosition();
    return true;
}

double JoinedReportSource::progress() const
{
    // The estimate is not asked before the first row has been delivered; until then the primary
    // table's progress stands in.
    if (m_estimate && position() > 0)
        return m_estimate();
    return m_levels.front().table->progress();
}

} // namespace tbx
