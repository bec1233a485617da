/*
 * Keeps one record for each pair of procedure and table label, created on first request; a
 * returned reference stays valid until forgetAll or program exit.
 */
#include "HistoryRecord.h"

#include <map>
#include <memory>

namespace tbx {

namespace {
std::map<QString, std::unique_ptr<Record>>& histories()
{
    static std::map<QString, std::unique_ptr<Record>> all;
    return all;
}
} // namespace

Record& HistoryRecord::of(const QString& procedure, const TableDef& table)
{
    std::unique_ptr<Record>& r = histories()[procedure + u'|' + table.label];
    if (!r)
        r = table.create();
    return *r;
}

void HistoryRecord::forgetAll()
{
    histories().clear();
}

} // namespace tbx
