#include "JoinedReportSource.h"

#include "dictionary/ReadConnection.h"

#include <QStringList>
#include <condition_variable>
#include <sqlcipher/sqlite3.h>
#include <thread>
#include <utility>

namespace tbx {

// A connection of the view's own to one store: on the file store one file, its main database; on
// the server one session for every table. It is opened on a thread of its own as the run starts
// (a key derived there, some 50 to 100 ms, or a login), and then used by the thread that reads the
// view; its statements are prepared once and reset after each page, so that no read lock outlasts
// a page. Neither a stop nor the end of the view waits for the opening: a connection opened for a
// view that is gone is closed by the thread that opened it.
class JoinedReportSource::OwnReader : public TableReportSource::PageReader
{
public:
    OwnReader(JoinedReportSource& view, QString store, const ReadConnection::Recipe& recipe)
        : m_view(view), m_store(std::move(store)), m_opening(std::make_shared<Opening>())
    {
        m_opener = std::thread([opening = m_opening, recipe] {
            // Declared before the lock: one the view no longer wants is closed after it is released.
            auto connection = std::make_unique<ReadConnection>();
            QString failure;
            const bool open = connection->open(recipe, &failure);
            std::lock_guard lock(opening->mutex);
            opening->done = true;
            if (opening->abandoned)
                return;
            opening->failure = failure;
            if (open)
                opening->connection = std::move(connection);
            opening->opened.notify_all();
        });
    }

    ~OwnReader() override
    {
        m_statements.clear(); // before their connection closes
        bool opening;
        std::unique_ptr<ReadConnection> connection;
        {
            std::lock_guard lock(m_opening->mutex);
            opening = !m_opening->done;
            m_opening->abandoned = opening;
            connection = std::move(m_opening->connection);
        }
        connection.reset();
        if (opening)
            Openers::instance().leave(std::move(m_opener), m_opening);
        else
            m_opener.join();
    }

    // The file on the file store, empty on the server: the levels that share one share the reader.
    const QString& store() const { return m_store; }
    // How the connection names a level's table; before the reading starts.
    void addTable(const TableDef& def, const QString& table) { m_tables[&def] = table; }

    // Safe from any thread.
    void interrupt()
    {
        std::lock_guard lock(m_opening->mutex);
        m_opening->stop = true;
        if (m_opening->connection)
            m_opening->connection->interrupt();
        m_opening->opened.notify_all();
    }

    int readPage(const FileManager& file, const KeyOrder& order, const QVariantList& after, int count,
                 const QString& where, const QVariantList& params, TableReportSource::Page& out) override
    {
        ReadConnection* conn = connection();
        if (!conn)
            return -1;
        const auto table = m_tables.find(&file.def());
        if (table == m_tables.end()) {
            m_view.readFailed(QStringLiteral("no connection of the view's own reads %1").arg(file.def().label));
            return -1;
        }
        // The statements FileManager::readPageFrom runs: one range from the start, else the
        // levels after the last record.
        const QString head =
            QStringLiteral("SELECT %1 FROM %2%3").arg(file.selectList(), table->second, order.indexedBy());
        const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
        const int levels = after.isEmpty() ? 1 : order.levelCount();
        for (int level = 0; level < levels && int(out.size()) < count; ++level) {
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
            values << (count - int(out.size()));
            Statement* st = prepared(*conn, sql);
            if (!st)
                return -1;
            st->bindAll(values);
            int rc;
            while ((rc = st->step()) == SQLITE_ROW) {
                auto rec = file.def().create();
                file.readRow(*st, *rec);
                out.push_back(std::move(rec));
            }
            const QString failure = rc == SQLITE_DONE || rc == SQLITE_INTERRUPT ? QString() : conn->errorMessage();
            st->reset(); // ends the read
            if (rc != SQLITE_DONE) {
                if (rc != SQLITE_INTERRUPT)
                    m_view.readFailed(failure);
                return -1;
            }
        }
        return 0;
    }

private:
    ReadConnection* connection()
    {
        QString failure;
        {
            std::unique_lock lock(m_opening->mutex);
            m_opening->opened.wait(lock, [&] { return m_opening->done || m_opening->stop; });
            if (m_opening->stop)
                return nullptr;
            if (m_opening->connection)
                return m_opening->connection.get();
            failure = std::exchange(m_opening->failure, QString());
        }
        if (!failure.isEmpty())
            m_view.readFailed(failure);
        return nullptr;
    }

    Statement* prepared(ReadConnection& conn, const QString& sql)
    {
        if (const auto found = m_statements.find(sql); found != m_statements.end())
            return &found->second;
        Statement st = conn.prepare(sql);
        if (!st.isValid()) {
            m_view.readFailed(conn.errorMessage());
            return nullptr;
        }
        return &m_statements.emplace(sql, std::move(st)).first->second;
    }

    // What the opening thread and the view share: it may outlive the view.
    struct Opening
    {
        std::mutex mutex;
        std::condition_variable opened;
        std::unique_ptr<ReadConnection> connection; // once open, till the view is done with it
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
    const QString m_store;
    const std::shared_ptr<Opening> m_opening;
    std::thread m_opener;
    std::unordered_map<const TableDef*, QString> m_tables; // written before the reading starts
    std::unordered_map<QString, Statement> m_statements; // the reading thread's alone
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
    std::vector<ReadConnection::Recipe> recipes;
    recipes.reserve(m_levels.size());
    for (const Level& level : m_levels) {
        if (!db().isOpen(level.file->def()))
            return false;
        recipes.push_back(ReadConnection::recipeFor(level.file->def()));
        if (!recipes.back().server && recipes.back().file.key.isEmpty())
            return false;
    }
    for (size_t i = 0; i < m_levels.size(); ++i) {
        Level& level = m_levels[i];
        const ReadConnection::Recipe& recipe = recipes[i];
        // On the server every table is in the one database: one session reads them all.
        const QString store = recipe.server ? QString() : recipe.file.path;
        for (const auto& reader : m_readers)
            if (reader->store() == store)
                level.reader = reader.get();
        if (!level.reader) {
            m_readers.push_back(std::make_unique<OwnReader>(*this, store, recipe));
            level.reader = m_readers.back().get();
        }
        level.reader->addTable(level.file->def(), recipe.table);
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
