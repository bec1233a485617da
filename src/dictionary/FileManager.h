#pragma once
#include "Database.h"
#include "KeyOrder.h"
#include "Records.h"

#include <memory>
#include <vector>

namespace tbx {

class RelationManager;

// The file manager of one table: counts its users, opens it on first use, prepares, numbers,
// inserts, rewrites and deletes single records and applies the field rules. Operations return a
// level: 0 when done, otherwise the level of the message that stopped them (the try variants show
// nothing and return a nonzero level on failure).
class FileManager
{
public:
    explicit FileManager(const TableDef& t);
    virtual ~FileManager() = default;

    const TableDef& def() const { return m_def; }
    // Built once: every statement of the table names it, several times in a list's step.
    const QString& qualified() const { return m_qualified; }

    // Users. The table itself is opened by the first read, write or positioning.
    int open();
    int close();
    int users() const { return m_users; }
    // Checks use after open and makes the table usable; shows "File Usage Error" or the open's messages.
    int useFile();

    // Clears the buffer (unless noClear) and, for a numbered table, takes the next number at once,
    // storing the record as a reserved one.
    int primeRecord(Record& r, bool noClear = false);
    int insert(Record& r);
    int tryInsert(Record& r);
    // Removes a reserved record through the relations, without asking.
    int cancelAutoInc(Record& r);
    int update(Record& r, bool longMessage = false);
    int tryUpdate(Record& r);
    // Deletes the one record, nothing else (the relation manager applies the rules).
    int deleteRecord(Record& r);

    // Reads the record whose key components equal those in r.
    int fetch(int keyIndex, Record& r);
    int tryFetch(int keyIndex, Record& r);
    int fetchPosition(qint64 rowid, Record& r);
    // Sequential reading in a key's order (-1: file order), from the start or after r.
    int first(int keyIndex, Record& r);
    int last(int keyIndex, Record& r);
    int next(int keyIndex, Record& r);
    int previous(int keyIndex, Record& r);
    // The first record at or after the values in r.
    int seek(const KeyOrder& order, Record& r);
    qint64 countRecords(const QString& where = {}, const QVariantList& params = {});

    // An order over chosen fields served by the table's dynamic index: an index over those fields
    // is built the first time (kept in the file for the next time and for other stations), so a
    // list sorted by a column without a key pages as fast as by a key.
    KeyOrder dynamicOrder(const std::vector<KeyOrder::Term>& terms);
    // The dynamic index such an order needs: its name, whether the file has it already, and the
    // statement that builds it on a connection where the table's file is the main database (a
    // reader's own connection, see IndexBuilder). An empty name when no dynamic index serves.
    struct DynamicIndex
    {
        QString name;
        bool exists = false;
        QString createSql;
    };
    DynamicIndex dynamicIndex(const std::vector<KeyOrder::Term>& terms);
    // Rows the table holds at most (its largest record position): a bound read from the index end.
    qint64 rowidBound();
    // The statement readPage() runs for the first page of an order (the same text, so the same
    // plan), for a connection of its own that names the table `table` (ReadConnection::table());
    // its values are the condition's, then the row count.
    QString firstPageSqlForOwnConnection(const QString& table, const KeyOrder& order, const QString& where) const;
    // One page's statement over `table` through `condition` (the user's filter and the seek, either
    // may be empty) in `orderBy`, its last value the row count. `filtered`: the condition holds a
    // filter that may pass over many rows before the page is full.
    QString pageSql(const QString& table, const KeyOrder& order, const QString& condition, const QString& orderBy,
                    bool filtered) const;

    // Field rules by field number (1 = first field of the layout).
    int validateField(int fieldNumber, const Record& r);
    int validateFields(int from, int to, const Record& r, int* failedField = nullptr);
    int validateRecord(const Record& r, int* failedField = nullptr);

    // SQL pieces for lists and reports that read pages of this table.
    QString selectList() const; // every column, then the position and the watch
    void readRow(const Statement& st, Record& r) const;
    int readPage(const KeyOrder& order, const Record* after, int count, const QString& where,
                 const QVariantList& params, std::vector<std::unique_ptr<Record>>& out);
    // The same from given values of the order's terms (the position last; inclusive: at or after).
    int readPageFrom(const KeyOrder& order, const QVariantList& termValues, bool inclusive, int count,
                     const QString& where, const QVariantList& params, std::vector<std::unique_ptr<Record>>& out);

    RelationManager* relations() const { return m_relations; }
    void setRelations(RelationManager* rm) { m_relations = rm; }

    // Last failure of a try variant, for callers that report it themselves.
    QString lastError() const { return db().lastMessage(); }

private:
    enum class Result { Ok, Duplicate, Busy, Changed, NotFound, Failed };
    Result rawInsert(Record& r);
    Result rawUpdate(Record& r);
    Result numberAndInsert(Record& r);
    Result classify(int rc);
    void bindFields(Statement& st, const Record& r) const;
    int insertImpl(Record& r, bool quiet);
    int updateImpl(Record& r, bool quiet, bool longMessage);
    int readFailed();
    int fetchOne(const QString& where, const QVariantList& params, const QString& orderBy, Record& r);
    int readAdjacent(int keyIndex, Record& r, bool forward, bool fromStart);
    QString duplicateKeyDescription(const Record& r);
    const KeyDef* duplicatedKey(const Record& r);

    const TableDef& m_def;
    RelationManager* m_relations = nullptr;
    int m_users = 0;
    QString m_insertSql, m_updateSql, m_selectList;
    QString m_qualified;
};

} // namespace tbx
