/*
 * Holds one table open while its records are read; a failed open makes next() report the end at
 * once.
 */
#include "OpenTableSource.h"

namespace tbx {

OpenTableSource::OpenTableSource(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex)
    : m_file(file), m_buffer(std::move(buffer)), m_table(file, *m_buffer, keyIndex)
{
    m_file.open();
    m_level = m_file.useFile();
}

OpenTableSource::~OpenTableSource()
{
    m_file.close();
}

bool OpenTableSource::next()
{
    if (m_level != 0 || !m_table.next())
        return false;
    advancePosition();
    return true;
}

double OpenTableSource::progress() const
{
    // Before the first record the estimate would read an unfilled buffer.
    if (m_estimate && position() > 0)
        return m_estimate();
    return m_table.progress();
}

} // namespace tbx
