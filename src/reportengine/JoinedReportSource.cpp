#include "JoinedReportSource.h"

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

int JoinedReportSource::addLookup(FileManager& file, Record& buffer, int keyIndex, Link link)
{
    Level level;
    level.file = &file;
    level.buffer = &buffer;
    level.keyIndex = keyIndex;
    level.link = std::move(link);
    level.lookup = true;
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

void JoinedReportSource::lookUp(Level& level)
{
    Record& r = *level.buffer;
    r.clear();
    const TableDef& def = level.file->def();
    const KeyDef& key = def.keys.at(size_t(level.keyIndex));
    const QVariantList values = level.link();
    for (size_t c = 0; c < key.components.size() && c < size_t(values.size()); ++c)
        def.fields[size_t(key.components[c].field)].set(r, values.at(qsizetype(c)));
    level.present = level.file->tryFetch(level.keyIndex, r) == 0;
    if (!level.present)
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
