/*
 * Reads and writes the records of one table with SQL built from its dictionary definition, on the
 * SQLite file store and the PostgreSQL server store alike. A caller counts itself in with open();
 * the public operations then go through useFile(), which has the database open the table. Writes
 * validate the record, bind it, run the statement and turn its result code into a message. Reads
 * come down to fetchOne for a single record or readPageFrom for a run of records in key order.
 * Rowid and row version travel inside the record: rowid 0 means not stored yet, and the version
 * lets a rewrite notice another station's change.
 */
#include "FileManager.h"
#include "SqlNames.h"
#include "ServerSql.h"
#include "ErrorManager.h"
#include "RelationManager.h"

#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {
// A search without a hit returns 5, the same number a reported failure can return. What differs is
// that a plain miss shows no message.
constexpr int kNotFound = int(Level::Notify);
} // namespace

FileManager::FileManager(const TableDef& t) : m_def(t), m_qualified(db().qualified(t))
{
    // The three lists are filled in one pass so that column, placeholder and field index agree.
    // bindFields and readRow depend on that shared order.
    QStringList cols, marks, sets;
    for (const FieldDef& f : t.fields) {
        cols << quoted(f.column());
        marks << QStringLiteral("?");
        sets << quoted(f.column()) + QStringLiteral(" = ?");
    }
    // The rowid and the version follow the fields, so with n fields they are result columns n and
    // n + 1, where readRow looks for them.
    m_selectList = cols.join(QStringLiteral(", ")) + QStringLiteral(", rowid, \"_VERSION\"");
    // The first argument puts "%1" back in place of itself, which leaves a slot for the table name
    // that rawInsert fills in. This works because the arg() overload with several strings replaces
    // them in a single pass.
    m_insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QStringLiteral("%1"), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The WHERE clause matches only while the stored version is the one this record was read with.
    // A rewrite by another station raises the version, so this statement then changes no row and
    // rawUpdate reports Changed.
    m_updateSql = QStringLiteral(
                      "UPDATE %1 SET %2, \"_VERSION\" = \"_VERSION\" + 1 WHERE rowid = ? AND \"_VERSION\" = ?")
                      .arg(QStringLiteral("%1"), sets.join(QStringLiteral(", ")));
}

// Only counts the user; the table itself is opened by the first operation that calls useFile(), so
// a missing table is reported there and not here.
int FileManager::open()
{
    ++m_users;
    return 0;
}

// The count stops at zero, so a surplus close does not eat up a later open. The database's table
// is left as it is.
int FileManager::close()
{
    if (m_users > 0)
        --m_users;
    return 0;
}

// Gate in front of the operations: returns 0 when the table can be used, otherwise the level of a
// message that has already been raised. Callers pass that level on without raising another.
int FileManager::useFile()
{
    if (m_users <= 0) {
        errors().setFile(m_def.messageName);
        return int(errors().throwMessage(Msg::UseBeforeOpen));
    }
    return db().openTable(m_def);
}

QString FileManager::selectList() const
{
    return m_selectList;
}

// Needs a statement whose columns are m_selectList, in that order. On the server a field with its
// own text reader is parsed straight from the raw text; a null value, or a field without such a
// reader, goes through the generic conversion and set().
void FileManager::readRow(const Statement& st, Record& r) const
{
    const int n = int(m_def.fields.size());
    if (ServerStatement* server = st.server()) {
        for (int i = 0; i < n; ++i) {
            const FieldDef& f = m_def.fields[i];
            int bytes = 0;
            const char* text = server->rawText(i, &bytes);
            if (text && f.readServer)
                f.readServer(text, bytes, r, f);
            else
                f.set(r, detail::memberValue(server->column(i), f));
        }
    } else {
        for (int i = 0; i < n; ++i)
            m_def.fields[i].read(st.get(), i, r, m_def.fields[i]);
    }
    // With 12 fields, columns 0 to 11 are the fields, 12 is the rowid and 13 the version.
    r.rowid = st.columnInt(n);
    r.rowVersion = st.columnInt(n + 1);
}

// Fills parameters 1 to n, since SQL parameters count from 1 while fields count from 0. Whatever a
// statement needs beyond the fields must be bound from n + 1 on, as rawUpdate does.
void FileManager::bindFields(Statement& st, const Record& r) const
{
    const int n = int(m_def.fields.size());
    if (st.isServer()) {
        for (int i = 0; i < n; ++i)
            st.bind(i + 1, m_def.fields[i].storedValue(r));
        return;
    }
    for (int i = 0; i < n; ++i)
        m_def.fields[i].bind(st.get(), i + 1, r, m_def.fields[i]);
}

FileManager::Result FileManager::classify(int rc)
{
    // The low byte is the primary SQLite code; the higher bits only refine it.
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT, so it becomes
    // Duplicate.
    switch (rc & 0xFF) {
    case SQLITE_DONE:
    case SQLITE_OK:
        return Result::Ok;
    case SQLITE_CONSTRAINT:
        return Result::Duplicate;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Result::Busy;
    default:
        return Result::Failed;
    }
}

// Inserts without validation, transaction or message; those are left to the callers. The record's
// rowid and version change only on success.
FileManager::Result FileManager::rawInsert(Record& r)
{
    Statement st = db().prepare(m_insertSql.arg(qualified()));
    if (!st.isValid())
        return Result::Failed;
    bindFields(st, r);
    const int rc = st.step();
    if (rc != SQLITE_DONE) {
        // The error is captured first because classify works on the database's last code, not on
        // rc.
        db().captureError();
        return classify(db().lastCode());
    }
    r.rowid = db().lastInsertRowid();
    r.rowVersion = 0;
    return Result::Ok;
}

// Rewrites the row that has the record's rowid and version. The record's version moves on only
// after success, so after a failure it still states what was originally read.
FileManager::Result FileManager::rawUpdate(Record& r)
{
    Statement st = db().prepare(m_updateSql.arg(qualified()));
    if (!st.isValid())
        return Result::Failed;
    const int n = int(m_def.fields.size());
    bindFields(st, r);
    // Rowid and version follow the SET values: with 12 fields they are parameters 13 and 14.
    st.bind(n + 1, r.rowid);
    st.bind(n + 2, r.rowVersion);
    const int rc = st.step();
    if (rc != SQLITE_DONE) {
        db().captureError();
        return classify(db().lastCode());
    }
    // The statement succeeded but matched nothing: the row was rewritten by someone else, or it no
    // longer exists.
    if (db().changes() == 0)
        return Result::Changed;
    // Mirrors the increment made by the SQL, so the same record can be rewritten again without
    // being read anew.
    ++r.rowVersion;
    return Result::Ok;
}

// Finds the next number and inserts the record within one transaction. The transaction must start
// before the number is read: on the server store an outermost begin locks the table against other
// writers, so two stations cannot both read the same highest number. The table must have an
// auto-number key.
FileManager::Result FileManager::numberAndInsert(Record& r)
{
    const KeyDef* k = m_def.autoNumberKey();
    // autoNumber is the numbered component's position counted from 1. A value of 2 gives pos 1:
    // component 0 forms the group and component 1 receives the number.
    const int pos = k->autoNumber == 1 ? 0 : k->autoNumber - 1;
    const int numbered = k->components[pos].field;
    // A file that cannot be written fails for good; only another station's lock is worth a retry.
    if (db().begin({&m_def}) != 0)
        return classify(db().lastCode());
    // The highest number in use (within the group of the leading components), plus one.
    QStringList where;
    QVariantList params;
    for (int i = 0; i < pos; ++i) {
        const int f = k->components[i].field;
        where << m_def.fields[f].equalsParameter();
        params << m_def.fields[f].storedValue(r);
    }
    const QString col = quoted(m_def.fields[numbered].column());
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %1 DESC LIMIT 1")
                            .arg(col, qualified(),
                                 where.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    // Stays 1 when the table or group has no record yet; if the highest number found is 41, it
    // becomes 42.
    qint64 nextNumber = 1;
    {
        // The inner block ends this statement before the insert and the commit run.
        Statement st = db().prepare(sql);
        if (!st.isValid()) {
            db().rollback();
            return Result::Failed;
        }
        st.bindAll(params);
        const int rc = st.step();
        if (rc == SQLITE_ROW)
            nextNumber = st.columnInt(0) + 1;
        else if (rc != SQLITE_DONE) {
            // Captured before the rollback, which runs a statement of its own. The query is then
            // released so that it is no longer active when the transaction is rolled back.
            db().captureError();
            const Result res = classify(rc);
            st = Statement();
            db().rollback();
            return res;
        }
    }
    m_def.fields[numbered].set(r, QVariant::fromValue(nextNumber));
    const Result res = rawInsert(r);
    if (res != Result::Ok) {
        db().rollback();
        r.rowid = 0;
        return res;
    }
    // rawInsert has already stored a rowid in the record. It must return to 0 when the commit
    // fails, or insertImpl would take the record for a reserved one and try to rewrite a row that
    // is not there.
    if (db().commit() != 0) {
        r.rowid = 0;
        return classify(db().lastCode());
    }
    return Result::Ok;
}

// Names the key for the duplicate message. When the search finds no holder, for instance because
// the other record has gone meanwhile, the first unique key's description is used, or an empty
// text if the table has none.
QString FileManager::duplicateKeyDescription(const Record& r)
{
    if (const KeyDef* k = duplicatedKey(r))
        return k->description;
    for (const KeyDef& k : m_def.keys)
        if (k.unique)
            return k.description;
    return {};
}

const KeyDef* FileManager::duplicatedKey(const Record& r)
{
    // The first unique key, in the dictionary's order, that another record already holds.
    for (const KeyDef& k : m_def.keys) {
        if (!k.unique || k.components.empty())
            continue;
        QStringList where;
        QVariantList params;
        for (const KeyComponent& c : k.components) {
            where << quoted(m_def.fields[c.field].column()) + QStringLiteral(" = ?");
            params << m_def.fields[c.field].storedValue(r);
        }
        where << QStringLiteral("rowid <> ?");
        // Leaves the record itself out of the search, so a rewrite does not clash with its own
        // stored row. A new record passes its rowid of 0.
        params << r.rowid;
        // countRecords returns -1 when it fails, which counts here as no duplicate found.
        if (countRecords(where.join(QStringLiteral(" AND ")), params) > 0)
            return &k;
    }
    return nullptr;
}

// Prepares a record for entry. Without an auto-number key this touches only memory; with one, a
// row is really inserted, which insert() later rewrites and cancelAutoInc() removes. With noClear
// the field values are kept, and those of the leading key components choose the group to number
// in.
int FileManager::primeRecord(Record& r, bool noClear)
{
    if (!noClear)
        r.clear();
    r.rowid = 0;
    r.rowVersion = 0;
    if (!m_def.autoNumberKey())
        return 0;
    if (const int l = useFile())
        return l;
    // The number is taken now and held by a reserved record, so no other station can take it.
    for (;;) {
        // Up to three tries while another station holds the lock; any other failure leaves the
        // loop at once and is reported below.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Result res = numberAndInsert(r);
            if (res == Result::Ok)
                return 0;
            if (res != Result::Busy)
                break;
        }
        ErrorManager& em = errors();
        em.setFile(m_def.messageName);
        db().reportError();
        if (!Database::isBusy(db().lastCode()))
            return int(em.throwMessage(db().writeFailureMessage(Msg::InsertError)));
        // Answering Yes comes back as Benign and starts another three tries; any other outcome
        // gives up.
        if (em.throwMessage(Msg::AutoIncError) != Level::Benign)
            return int(Level::Notify);
    }
}

int FileManager::insert(Record& r)
{
    return insertImpl(r, false);
}
int FileManager::tryInsert(Record& r)
{
    return insertImpl(r, true);
}

// Shared body of insert and tryInsert. It takes one of three paths: a record with a rowid is
// rewritten, a table with an auto-number key gets a fresh number, and anything else is inserted as
// it stands.
int FileManager::insertImpl(Record& r, bool quiet)
{
    ErrorPresenter* saved = errors().presenter();
    // Stands in for the user during a quiet insert. Answering No matters: a Yes to the retry
    // question below would keep the loop going with nobody there to stop it.
    struct Silent : ErrorPresenter
    {
        Answer present(Level, const QString&, const QString&, int) override { return Answer::No; }
    } silent;
    if (quiet)
        errors().setPresenter(&silent);
    // Puts the previous presenter back on every return path. It is declared after silent and so
    // destroyed before it, which means the error manager never holds a pointer to a dead
    // presenter.
    struct Restore
    {
        ErrorPresenter* p;
        bool on;
        ~Restore()
        {
            if (on)
                errors().setPresenter(p);
        }
    } restore{saved, quiet};

    if (const int l = useFile())
        return l;
    if (const int l = validateRecord(r))
        return l;
    ErrorManager& em = errors();
    em.setFile(m_def.messageName);

    if (r.rowid != 0) {
        // A reserved record: the number is already ours, the record is rewritten.
        const Result res = rawUpdate(r);
        if (res == Result::Ok)
            return 0;
        db().reportError();
        if (res == Result::Duplicate)
            return int(em.throwMessage(Msg::DuplicateKey, duplicateKeyDescription(r)));
        if (res == Result::Changed)
            return int(em.throwMessage(Msg::RecordChanged));
        return int(em.throwMessage(db().writeFailureMessage(Msg::InsertError)));
    }
    if (const KeyDef* k = m_def.autoNumberKey()) {
        QStringList numberedCols;
        for (const KeyComponent& c : k->components)
            numberedCols << m_def.fields[c.field].column().toUpper();
        for (;;) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const Result res = numberAndInsert(r);
                if (res == Result::Ok)
                    return 0;
                // A clash on another unique key would come back with any new number, so it is
                // reported at once. A clash on the numbered key itself falls through to the next
                // try, which reads the highest number again.
                const KeyDef* duplicated = res == Result::Duplicate ? duplicatedKey(r) : nullptr;
                if (duplicated && duplicated != k) {
                    db().reportError();
                    return int(em.throwMessage(Msg::DuplicateKey, duplicated->description));
                }
                // A file that cannot be written: its own message, no retry.
                if (res == Result::Failed) {
                    db().reportError();
                    return int(em.throwMessage(db().writeFailureMessage(Msg::InsertError)));
                }
            }
            // Three tries have failed by now. Yes runs three more, and anything else abandons the
            // insert with the record's rowid still 0.
            db().reportError();
            if (em.throwMessage(Msg::AutoIncError) != Level::Benign)
                return int(Level::Notify);
        }
    }
    const Result res = rawInsert(r);
    if (res == Result::Ok)
        return 0;
    db().reportError();
    if (res == Result::Duplicate)
        return int(em.throwMessage(Msg::DuplicateKey, duplicateKeyDescription(r)));
    return int(em.throwMessage(db().writeFailureMessage(Msg::InsertError)));
}

// Gives back the row reserved by primeRecord. With a relation manager attached the deletion goes
// through it, otherwise it is done directly.
int FileManager::cancelAutoInc(Record& r)
{
    if (r.rowid == 0)
        return 0;
    int level = 0;
    if (m_relations)
        level = m_relations->deleteRecord(r, false);
    else
        level = deleteRecord(r);
    // The rowid is cleared only once the row is gone; after a failure the record still points at
    // its row, so the cancel can be repeated.
    if (level == 0)
        r.rowid = 0;
    return level;
}

int FileManager::update(Record& r, bool longMessage)
{
    return updateImpl(r, false, longMessage);
}
int FileManager::tryUpdate(Record& r)
{
    return updateImpl(r, true, false);
}

// Shared body of update and tryUpdate. The quiet form returns Notify for a broken rule or a failed
// rewrite and leaves the record as it was; the other form reports the cause and, after another
// station's change, loads the current row.
int FileManager::updateImpl(Record& r, bool quiet, bool longMessage)
{
    if (const int l = useFile())
        return l;
    ErrorManager& em = errors();
    if (quiet) {
        // Field rules still hold for a silent rewrite; it only reports nothing.
        for (const FieldRule& rule : m_def.rules) {
            // Both limits are inclusive and the upper one is always tested: with low 1 and high
            // 10, the values 1 and 10 pass while 0 and 10.5 fail.
            const double v = m_def.fields[rule.field].get(r).toDouble();
            if ((rule.hasLow && v < rule.low) || v > rule.high)
                return int(Level::Notify);
        }
    } else if (const int l = validateRecord(r)) {
        return l;
    }
    em.setFile(m_def.messageName);
    const Result res = rawUpdate(r);
    if (res == Result::Ok)
        return 0;
    if (quiet)
        return int(Level::Notify);
    db().reportError();
    switch (res) {
    case Result::Changed: {
        em.throwMessage(longMessage ? Msg::RecordChangedLong : Msg::RecordChanged);
        // Show what the other station wrote; the user's own values are in the form's history.
        std::unique_ptr<Record> current = r.clone();
        // Read into a copy, so that a row deleted meanwhile leaves the user's record untouched.
        if (fetchPosition(r.rowid, *current) == 0)
            r.copyFrom(*current);
        return int(Level::Notify);
    }
    case Result::Duplicate:
        return int(em.throwMessage(Msg::DuplicateKey, duplicateKeyDescription(r)));
    default:
        return int(em.throwMessage(db().writeFailureMessage(Msg::UpdateError)));
    }
}

// Deletes by rowid alone, without comparing versions. A row that is already gone also returns 0,
// because the statement completes either way. A failed statement is captured but not shown here.
int FileManager::deleteRecord(Record& r)
{
    if (const int l = useFile())
        return l;
    Statement st = db().prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(qualified()));
    if (!st.isValid())
        return int(Level::Notify);
    st.bind(1, r.rowid);
    if (st.step() != SQLITE_DONE) {
        db().captureError();
        return int(Level::Notify);
    }
    return 0;
}

int FileManager::readFailed()
{
    db().reportError();
    errors().setFile(m_def.messageName);
    return int(errors().throwMessage(Msg::FetchError));
}

// Reads the first row that fits into r, which is written only on a hit. The where text comes
// without the keyword and its placeholders must match params in order.
int FileManager::fetchOne(const QString& where, const QVariantList& params, const QString& orderBy, Record& r)
{
    if (const int l = useFile())
        return l;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m_selectList, qualified());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    sql += QStringLiteral(" LIMIT 1");
    Statement st = db().prepare(sql);
    if (!st.isValid()) {
        return readFailed();
    }
    st.bindAll(params);
    const int rc = st.step();
    if (rc == SQLITE_ROW) {
        readRow(st, r);
        return 0;
    }
    if (rc == SQLITE_DONE)
        return kNotFound;
    db().captureError();
    // Releases the query before the message is shown, so it does not stay open while the user
    // reads.
    st = Statement();
    return readFailed();
}

int FileManager::fetch(int keyIndex, Record& r)
{
    const int l = tryFetch(keyIndex, r);
    return l;
}

// Looks up the record whose key components equal those in r. If a key is not unique, the first
// match in the key's order is taken.
int FileManager::tryFetch(int keyIndex, Record& r)
{
    if (keyIndex < 0 || keyIndex >= int(m_def.keys.size()))
        return kNotFound;
    const KeyDef& k = m_def.keys[keyIndex];
    QStringList where;
    QVariantList params;
    for (const KeyComponent& c : k.components) {
        where << m_def.fields[c.field].equalsParameter();
        params << m_def.fields[c.field].storedValue(r);
    }
    const KeyOrder order = KeyOrder::forKey(m_def, keyIndex);
    // r supplies the search values, so the result goes into a copy first and r stays intact on a
    // miss.
    std::unique_ptr<Record> found = r.clone();
    const int l = fetchOne(where.join(QStringLiteral(" AND ")), params, order.orderBy(), *found);
    if (l == 0)
        r.copyFrom(*found);
    return l;
}

int FileManager::fetchPosition(qint64 rowid, Record& r)
{
    return fetchOne(QStringLiteral("rowid = ?"), {rowid}, {}, r);
}

// Going backwards is going forwards in the reversed order, so last() is the first record of that
// order. An empty value list starts at the beginning; otherwise reading starts strictly beyond the
// record's own position.
int FileManager::readAdjacent(int keyIndex, Record& r, bool forward, bool fromStart)
{
    KeyOrder order = KeyOrder::forKey(m_def, keyIndex);
    if (!forward)
        order = order.reversed();
    std::vector<std::unique_ptr<Record>> rows;
    const int l = readPageFrom(order, fromStart ? QVariantList() : order.termValues(r), false, 1, {}, {}, rows);
    if (l != 0)
        return l;
    if (rows.empty())
        return kNotFound;
    r.copyFrom(*rows.front());
    return 0;
}

int FileManager::first(int keyIndex, Record& r)
{
    return readAdjacent(keyIndex, r, true, true);
}
int FileManager::last(int keyIndex, Record& r)
{
    return readAdjacent(keyIndex, r, false, true);
}
int FileManager::next(int keyIndex, Record& r)
{
    return readAdjacent(keyIndex, r, true, false);
}
int FileManager::previous(int keyIndex, Record& r)
{
    return readAdjacent(keyIndex, r, false, false);
}

// Finds the first record at or after the values in r. The inclusive flag is what sets it apart
// from next(), which would skip an exact match.
int FileManager::seek(const KeyOrder& order, Record& r)
{
    std::vector<std::unique_ptr<Record>> rows;
    const int l = readPageFrom(order, order.termValues(r), true, 1, {}, {}, rows);
    if (l != 0)
        return l;
    if (rows.empty())
        return kNotFound;
    r.copyFrom(*rows.front());
    return 0;
}

// Returns -1 on failure, so that it cannot be mistaken for a count of zero.
qint64 FileManager::countRecords(const QString& where, const QVariantList& params)
{
    if (useFile() != 0)
        return -1;
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(qualified());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    Statement st = db().prepare(sql);
    if (!st.isValid())
        return -1;
    st.bindAll(params);
    return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
}

// Describes the index that would serve a chosen sort order: its name, the SQL to create it and
// whether it exists. Nothing is created here. An empty name means there is no such index, because
// the table has no dynamic key or no term names a field.
FileManager::DynamicIndex FileManager::dynamicIndex(const std::vector<KeyOrder::Term>& terms)
{
    DynamicIndex index;
    const KeyDef* dynamic = nullptr;
    for (const KeyDef& k : m_def.keys)
        if (k.dynamic)
            dynamic = &k;
    if (!dynamic || terms.empty() || useFile() != 0)
        return index;
    QString name = m_def.prefix + u'_' + dynamic->name;
    QStringList cols;
    for (const KeyOrder::Term& t : terms) {
        if (t.field < 0)
            continue;
        // The name spells out the order, so each order finds its own index again. Prefix CUS, key
        // DYN and terms NAME ascending, CITY descending give CUS_DYN_NAME_CITY_D.
        name += u'_' + m_def.fields[t.field].column() + (t.descending ? QStringLiteral("_D") : QString());
        cols << quoted(m_def.fields[t.field].column()) + (t.descending ? QStringLiteral(" DESC") : QString());
    }
    if (cols.isEmpty())
        return index;
    index.name = name;
    if (db().isServerStore()) {
        // The server names an index within the table's schema and lists it in its own catalogue.
        // Ending in the record position, as SQLite's index does, so that ties need no sort.
        // One statement string is one transaction: the layout lock is held until the index is made.
        index.createSql = ServerSql::layoutLockSql() +
                          QStringLiteral("; CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, rowid)")
                              .arg(quoted(name), qualified(), cols.join(QStringLiteral(", ")));
        Statement st = db().prepare(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = ? AND indexname = ?"));
        if (st.isValid()) {
            st.bindAll({db().schemaOf(m_def).toLower(), name.toLower()});
            index.exists = st.step() == SQLITE_ROW;
        }
        return index;
    }
    // SQLite wants the schema on the index name and the bare name on the table. The text is
    // written for "main"; dynamicOrder puts in the attached schema before running it.
    index.createSql = QStringLiteral("CREATE INDEX IF NOT EXISTS \"main\".%1 ON %2 (%3)")
                          .arg(quoted(name), quoted(m_def.label), cols.join(QStringLiteral(", ")));
    Statement st = db().prepare(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'index' AND name = ?")
                                    .arg(quoted(db().schemaOf(m_def))));
    if (st.isValid()) {
        st.bind(1, name);
        index.exists = st.step() == SQLITE_ROW;
    }
    return index;
}

QString FileManager::firstPageSqlForOwnConnection(const QString& table, const KeyOrder& order,
                                                  const QString& where) const
{
    return pageSql(table, order, where, order.orderBy(), !where.isEmpty());
}

QString FileManager::pageSql(const QString& table, const KeyOrder& order, const QString& condition,
                             const QString& orderBy, bool filtered) const
{
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    // LIMIT is the last placeholder in both forms, so callers bind the same values in the same
    // order. The outer ORDER BY is needed again because IN does not keep the order of the inner
    // query.
    if (filtered && db().isServerStore()) {
        // The server's index walk fetches every row it passes to test a filter on it, where SQLite
        // tests the index entry: the page's record positions are picked from the index alone first
        // (an index-only scan where the filter's columns are in the order's index), then only
        // those rows are read whole.
        return QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (SELECT rowid FROM %2%3 ORDER BY %4 LIMIT ?) "
                              "ORDER BY %4")
            .arg(m_selectList, table, where, orderBy);
    }
    return QStringLiteral("SELECT %1 FROM %2%3%4 ORDER BY %5 LIMIT ?")
        .arg(m_selectList, table, order.indexedBy(), where, orderBy);
}

// The highest rowid in use. An empty table yields one row holding NULL, not zero rows; failures
// return 0.
qint64 FileManager::rowidBound()
{
    if (useFile() != 0)
        return 0;
    Statement st = db().prepare(QStringLiteral("SELECT max(rowid) FROM %1").arg(qualified()));
    return st.isValid() && st.step() == SQLITE_ROW ? st.columnInt(0) : 0;
}

// Always returns a usable order. The index is attached only if it exists or has just been created,
// because pageSql writes order.indexedBy() into the query and SQLite rejects a query that names a
// missing index.
KeyOrder FileManager::dynamicOrder(const std::vector<KeyOrder::Term>& terms)
{
    KeyOrder order = KeyOrder::forTerms(m_def, terms);
    const DynamicIndex index = dynamicIndex(terms);
    if (index.name.isEmpty())
        return order;
    if (index.exists) {
        order.setIndex(index.name);
        return order;
    }
    QString sql = index.createSql;
    // Finds nothing to replace in the server's statement, which carries no "main" prefix.
    sql.replace(QStringLiteral("\"main\"."), quoted(db().schemaOf(m_def)) + u'.');
    if (!db().isReadOnly(m_def) && db().exec(sql))
        order.setIndex(index.name);
    return order;
}

int FileManager::readPage(const KeyOrder& order, const Record* after, int count, const QString& where,
                          const QVariantList& params, std::vector<std::unique_ptr<Record>>& out)
{
    return readPageFrom(order, after ? order.termValues(*after) : QVariantList(), false, count, where, params, out);
}

// Appends records to out until it holds count of them, counting those already there. Instead of
// one condition across all sort terms, the rows after a position are read level by level, each
// level with its own predicate and ordering.
int FileManager::readPageFrom(const KeyOrder& order, const QVariantList& termValues, bool inclusive, int count,
                              const QString& where, const QVariantList& params,
                              std::vector<std::unique_ptr<Record>>& out)
{
    if (const int l = useFile())
        return l;
    // The brackets keep an OR in the caller's filter from reaching past the level predicate joined
    // to it by AND.
    const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
    // From the start: one range. After a record: its levels in turn until the page is full.
    const int levels = termValues.isEmpty() ? 1 : order.levelCount();
    for (int level = 0; level < levels && int(out.size()) < count; ++level) {
        QString sql;
        QVariantList values = params;
        if (termValues.isEmpty()) {
            sql = pageSql(qualified(), order, where, order.orderBy(), !where.isEmpty());
        } else {
            // With three levels, levels 0, 1 and 2 sort by orderByFrom(2), orderByFrom(1) and
            // orderByFrom(0). Only the caller's filter counts as filtering; the level predicate
            // alone does not.
            sql = pageSql(qualified(), order, filter + order.levelPredicate(level, inclusive),
                          order.orderByFrom(order.levelCount() - 1 - level), !where.isEmpty());
            values << order.levelValues(level, termValues);
        }
        // Values are bound in the order of their placeholders: filter, level, limit. The limit
        // shrinks as the page fills: for a count of 20, if level 0 gave 8 rows, level 1 asks for
        // 12.
        values << (count - int(out.size()));
        Statement st = db().prepare(sql);
        if (!st.isValid()) {
            return readFailed();
        }
        st.bindAll(values);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) {
            auto rec = m_def.create();
            readRow(st, *rec);
            out.push_back(std::move(rec));
        }
        // The loop also ends on an error, so the final code has to be checked. Records read before
        // the error remain in out.
        if (rc != SQLITE_DONE) {
            db().captureError();
            st = Statement();
            return readFailed();
        }
    }
    return 0;
}

// Fields are numbered from 1 here and from 0 in the rules, so field 3 is checked by rules whose
// field is 2. The first broken rule decides the result; if its message is a question answered Yes,
// 0 is returned and the value is accepted.
int FileManager::validateField(int fieldNumber, const Record& r)
{
    for (const FieldRule& rule : m_def.rules) {
        if (rule.field != fieldNumber - 1)
            continue;
        const double v = m_def.fields[rule.field].get(r).toDouble();
        if ((rule.hasLow && v < rule.low) || v > rule.high) {
            ErrorManager& em = errors();
            em.setField(rule.fieldName);
            em.setMessage(rule.message);
            return int(em.throwMessage(rule.messageId));
        }
    }
    return 0;
}

// Checks the fields from and to inclusive and stops at the first that fails. failedField may be
// null and is written only on failure.
int FileManager::validateFields(int from, int to, const Record& r, int* failedField)
{
    for (int n = from; n <= to; ++n) {
        if (const int l = validateField(n, r)) {
            if (failedField)
                *failedField = n;
            return l;
        }
    }
    return 0;
}

int FileManager::validateRecord(const Record& r, int* failedField)
{
    return validateFields(1, int(m_def.fields.size()), r, failedField);
}

} // namespace tbx
