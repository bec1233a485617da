#include "JoinedReportSource.h"

#include <QStringList>

namespace tbx {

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

JoinedReportSource::~JoinedReportSource() = default;

int JoinedReportSource::addChildren(FileManager& file, Record& buffer, int keyIndex, Link link)
{
    Level level;
    level.file = &file;
    level.buffer = &buffer;
    level.keyIndex = keyIndex;
    level.link = std::move(link);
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
    level.batchedPage = parent.table->pagesRead();
    const TableDef& def = level.file->def();
    const FieldDef& field = def.fields[size_t(def.keys.at(size_t(level.keyIndex)).components.front().field)];
    QVariantList values;
    std::unordered_map<QString, bool> seen;
    for (const auto& row : parent.table->page()) {
        const QVariant value = level.lookupLink(*row).value(0);
        if (seen.emplace(batchKey(level, value), true).second)
            values << detail::normalise(value, field);
    }
    if (values.isEmpty())
        return;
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
    m_level = level.file->readPageFrom(KeyOrder::forKey(def, level.keyIndex), {}, false, distinct, where, values, rows);
    for (auto& row : rows) {
        const QString key = batchKey(level, field.get(*row));
        level.batch.emplace(key, std::move(row));
    }
}

void JoinedReportSource::lookUp(Level& level)
{
    Record& r = *level.buffer;
    const Level& parent = m_levels[size_t(level.parent)];
    const QVariantList values = level.lookupLink(*parent.buffer);
    if (level.batched) {
        if (parent.table->pagesRead() != level.batchedPage)
            readBatch(level, parent);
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
    for (size_t c = 0; c < key.components.size() && c < size_t(values.size()); ++c) {
        const FieldDef& field = def.fields[size_t(key.components[c].field)];
        where << field.equalsParameter();
        params << detail::normalise(values.at(qsizetype(c)), field);
    }
    std::vector<std::unique_ptr<Record>> rows;
    m_level = level.file->readPageFrom(KeyOrder::forKey(def, level.keyIndex), {}, false, 1,
                                       where.join(QStringLiteral(" AND ")), params, rows);
    level.present = !rows.empty();
    if (level.present)
        r.copyFrom(*rows.front());
    else
        r.clear();
}

void JoinedReportSource::descend(int from)
{
    for (size_t i = size_t(from); i < m_levels.size(); ++i) {
        Level& level = m_levels[i];
        if (!m_levels[size_t(level.parent)].present) {
            level.buffer->clear();
            level.present = false;
            continue;
        }
        if (level.lookup) {
            lookUp(level);
            continue;
        }
        level.table->setRange(level.link());
        level.present = level.table->next();
        if (!level.present) {
            if (level.table->lastLevel() != 0) {
                m_level = level.table->lastLevel();
                return;
            }
            level.buffer->clear();
        }
    }
}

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
    if (m_ended)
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
        m_ended = true;
        return false;
    }
    advancePosition();
    return true;
}

double JoinedReportSource::progress() const
{
    if (m_estimate && position() > 0)
        return m_estimate();
    return m_levels.front().table->progress();
}

} // namespace tbx
