#pragma once
#include "FileManager.h"

#include <QString>
#include <vector>

namespace tbx {

enum class Rule { None, Clear, Cascade };

// A relation from a parent table to a child table through linking fields.
struct RelationDef
{
    int parent = -1;
    int child = -1;
    std::vector<std::pair<int, int>> links; // (parent field, child field)
    int childKey = -1; // the child's key that finds the children of a parent
    Rule onChange = Rule::None;
    Rule onDelete = Rule::None;
};

const std::vector<RelationDef>& relationTable();

// The relation manager of one table: opens it with its related tables and carries a change or a
// deletion along the relations, inside one transaction over every table the rules reach.
class RelationManager
{
public:
    explicit RelationManager(FileManager& file);

    FileManager& file() const { return m_file; }
    const TableDef& def() const { return m_file.def(); }

    int open();
    int close();

    // Rewrites the record and applies the rules on change to the children whose links changed.
    int update(Record& r, bool longMessage = false);
    // Deletes the record after applying the rules on deletion; asks "Confirm Delete" first when asked to.
    int deleteRecord(Record& r, bool ask = true);

    // Relations in which this table is the parent (with their rules) or the child (registrations).
    std::vector<const RelationDef*> childRelations() const;
    std::vector<const RelationDef*> parentRelations() const;
    // Reads the parent (of table parentId) of a child record of this table.
    int fetchParent(int parentId, const Record& child, Record& parent);

    // The tables a change or deletion of this table's records reaches (this one first).
    std::vector<const TableDef*> reach(bool forDelete) const;

private:
    bool cascadeDelete(int table, const QString& pred, const QVariantList& params);
    bool cascadeChange(int table, const QVariantList& oldValues, const QVariantList& newValues,
                       const std::vector<int>& fields);
    int openTables(const std::vector<const TableDef*>& tables);
    int openOrClose(bool open);

    FileManager& m_file;
    QString m_failedFile;
};

// The file and relation managers of every table, created at start-up in the dictionary's order and
// destroyed at shutdown in the same order.
class DataManagers
{
public:
    static void create();
    static void destroy();
    static bool exists();
    static FileManager& file(int tableId);
    static RelationManager& relations(int tableId);
};

template<class R> FileManager& fileOf()
{
    return DataManagers::file(R::tableDef().id);
}
template<class R> RelationManager& relationsOf()
{
    return DataManagers::relations(R::tableDef().id);
}

} // namespace tbx
