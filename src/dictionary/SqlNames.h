#pragma once
#include <QString>

namespace tbx {

// A name of the dictionary's (a table, column, index or schema) as an SQL identifier. SQL text is
// built only from such names; a quote inside one is doubled all the same.
inline QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The same name on the server store, where every name is kept in lower case: SQLite's names ignore
// case, so the program's mixed spellings of one name must meet one identifier there.
inline QString serverQuoted(const QString& name)
{
    return quoted(name.toLower());
}

} // namespace tbx
