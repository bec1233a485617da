#pragma once
#include "TableDef.h"

#include <QString>
#include <QStringList>

namespace tbx {

// The file store's SQL as the server speaks it. The data layer writes one dialect; on the server
// `?` marks become $1, $2... (outside quoted text and names), an index named for SQLite's planner
// (INDEXED BY) is left to the server's own, and the case-blind collation becomes the one the
// server's text columns carry: ASCII folded, otherwise byte order, as SQLite's NOCASE. Names are in
// lower case on the server (SQLite's are blind to case), so a user's psql needs no quotes.
namespace ServerSql {

QString translate(const QString& sql);
// How many $n marks translate() made (the statement's parameter count).
int parameterCount(const QString& translated);

// A storage file is a schema of the same name, so "CIGARS"."CIGARS" names the same table on both
// stores; the configuration file's schema keeps SQLite's name for it, "main". Names come out in lower
// case, as translate() writes them.
QString createSchemaSql(const QString& schema);
// The table and its keys from the dictionary: the same columns, the record position as an identity
// column named rowid, the hidden row version.
QString createTableSql(const TableDef& t, const QString& schema);
QStringList createIndexSql(const TableDef& t, const QString& schema);
QString columnType(const FieldDef& f);
// What the server needs once per database: the case-blind text type, and the query language's
// "sounds like" as a function of the same name and result as the file store's.
QStringList databaseSetupSql();
// Taken first by every change of the layout (schemas, tables, columns, indexes), in the changing
// transaction: two stations opening a new database at once would both make the same schema, table
// or index, and the server refuses the second even with IF NOT EXISTS.
QString layoutLockSql();

} // namespace ServerSql

} // namespace tbx
