#include "TableReportSource.h"

#include <QStringList>

namespace tbx {

TableReportSource::TableReportSource(FileManager& file, Record& buffer, int keyIndex)
    : TableReportSource(file, buffer, KeyOrder::forKey(file.def(), keyIndex))
{}

TableReportSource::TableReportSource(FileManager& file, Record& buffer, KeyOrder order)
    : m_file(file), m_buffer(buffer), m_order(std::move(order))
{}

void TableReportSource::setRange(const QVariantList& leadingValues)
{
    m_range = leadingValues;
    rewind();
}

void TableReportSource::setFilter(const QString& where, const QVariantList& params)
{
    m_filter = where;
    m_filterParams = params;
    rewind();
}

void TableReportSource::rewind()
{
    m_page.clear();
    m_last.reset();
    m_next = 0;
    m_exhausted = false;
    m_total = -1;
    resetPosition();
}

QString TableReportSource::where() const
{
    QStringList parts;
    const auto& terms = m_order.terms();
    for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
        parts << m_file.def().fields[terms[i].field].equalsParameter();
    if (!m_filter.isEmpty())
        parts << u'(' + m_filter + u')';
    return parts.join(QStringLiteral(" AND "));
}

bool TableReportSource::fetchPage()
{
    m_page.clear();
    m_next = 0;
    QVariantList params;
    const auto& terms = m_order.terms();
    for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
        params << detail::normalise(m_range.at(i), m_file.def().fields[terms[i].field]);
    params << m_filterParams;
    m_level = m_file.readPage(m_order, m_last.get(), m_pageSize, where(), params, m_page);
    if (m_level != 0 || m_page.empty()) {
        m_exhausted = true;
        return false;
    }
    m_last = m_page.back()->clone();
    ++m_pagesRead;
    if (int(m_page.size()) < m_pageSize)
        m_exhausted = true;
    return true;
}

bool TableReportSource::next()
{
    if (m_next >= m_page.size()) {
        if (m_exhausted || !fetchPage())
            return false;
    }
    m_buffer.copyFrom(*m_page[m_next++]);
    advancePosition();
    return true;
}

bool TableReportSource::isEmpty()
{
    if (m_total < 0) {
        QVariantList params;
        const auto& terms = m_order.terms();
        for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
            params << detail::normalise(m_range.at(i), m_file.def().fields[terms[i].field]);
        params << m_filterParams;
        std::vector<std::unique_ptr<Record>> one;
        m_file.readPage(m_order, nullptr, 1, where(), params, one);
        return one.empty();
    }
    return m_total == 0;
}

double TableReportSource::progress() const
{
    // Counting the rows up front would read the whole table once more; a count is worth it only
    // for the progress bar, so it is taken lazily on the first call.
    if (m_total < 0) {
        auto* self = const_cast<TableReportSource*>(this);
        QVariantList params;
        const auto& terms = m_order.terms();
        for (int i = 0; i < m_range.size() && i < int(terms.size()); ++i)
            params << detail::normalise(m_range.at(i), m_file.def().fields[terms[i].field]);
        params << m_filterParams;
        self->m_total = m_file.countRecords(where(), params);
    }
    return m_total > 0 ? double(position()) / double(m_total) : -1;
}

} // namespace tbx
