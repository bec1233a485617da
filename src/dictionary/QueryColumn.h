#pragma once
#include "dictionary/TableDef.h"

#include <QString>

namespace tbx {

// One column of a list as a typed query can name it: the header the list shows and the field of
// the dictionary it displays, which gives the column's type and its SQL name.
struct QueryColumn
{
    QString header; // as the list shows it; empty for a column without a header
    const TableDef* table = nullptr;
    int field = -1; // index into table->fields

    QueryColumn() = default;
    QueryColumn(const QString& header, const TableDef& table, int field) : header(header), table(&table), field(field)
    {}
    // By field name ("BRAND" or "CIG:BRAND"); an unknown name leaves the column invalid.
    QueryColumn(const QString& header, const TableDef& table, const QString& fieldName)
        : header(header), table(&table), field(table.fieldIndex(fieldName))
    {}

    bool isValid() const { return table && field >= 0 && field < int(table->fields.size()); }
    const FieldDef& fieldDef() const { return table->fields[field]; }
};

} // namespace tbx
