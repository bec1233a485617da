/*
 * Steps through the stored rows with one index, m_current, which is -1 before the first row and
 * rowCount() past the last; value() reads the row it points to.
 */
#include "MemoryReportSource.h"

namespace tbx {

void MemoryReportSource::rewind()
{
    m_current = -1;
    resetPosition();
}

bool MemoryReportSource::next()
{
    if (m_current + 1 >= rowCount()) {
        // Parked past the last row, so value() gives nothing and a repeated call ends here again.
        m_current = rowCount();
        return false;
    }
    ++m_current;
    advancePosition();
    return true;
}

double MemoryReportSource::progress() const
{
    // An empty source counts as finished, which also avoids dividing by zero.
    return m_rows.empty() ? 1.0 : double(position()) / double(m_rows.size());
}

QVariant MemoryReportSource::value(int column) const
{
    if (m_current < 0 || m_current >= rowCount())
        return {};
    const QVariantList& row = m_rows[size_t(m_current)];
    return column >= 0 && column < row.size() ? row.at(column) : QVariant();
}

QVariant MemoryReportSource::value(const QString& column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    return {};
}

} // namespace tbx
