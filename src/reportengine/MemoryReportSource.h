#pragma once
#include "ReportSource.h"
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tbx {

// Rows held in memory, for tests and for small reports built from computed lists. Column values
// of the current row are read by name (or index) from field callbacks.
class MemoryReportSource : public ReportSource
{
public:
    MemoryReportSource() = default;
    explicit MemoryReportSource(const QStringList& columns) : m_columns(columns) {}

    void setColumns(const QStringList& columns) { m_columns = columns; }
    void addRow(const QVariantList& values) { m_rows.push_back(values); }
    qint64 rowCount() const { return qint64(m_rows.size()); }
    // Starts again before the first row.
    void rewind();

    bool next() override;
    double progress() const override;

    // Values of the current row; an invalid QVariant before the first or after the last row.
    QVariant value(int column) const;
    QVariant value(const QString& column) const;

private:
    QStringList m_columns;
    std::vector<QVariantList> m_rows;
    qint64 m_current = -1;
};

} // namespace tbx
