#pragma once
#include "reportengine/TableReportSource.h"

#include <functional>
#include <memory>

namespace tbx {

// The record process of a report over one table: the file is opened for the life of the source
// and closed with it, and its records stream in a key's order into the report's record buffer.
// The progress estimate is the report's own (the position of its sort value) when given, else
// the share of the records read.
class OpenTableSource : public ReportSource
{
public:
    // keyIndex -1 reads in file order.
    OpenTableSource(FileManager& file, std::shared_ptr<Record> buffer, int keyIndex);
    ~OpenTableSource() override;
    OpenTableSource(const OpenTableSource&) = delete;
    OpenTableSource& operator=(const OpenTableSource&) = delete;

    // 0 when the file is usable; otherwise the level of the message the error manager showed.
    int openLevel() const { return m_level; }
    TableReportSource& table() { return m_table; }
    void setEstimate(std::function<double()> estimate) { m_estimate = std::move(estimate); }

    bool next() override;
    double progress() const override;
    bool readAhead() override { return m_level == 0 && m_table.readAhead(); }
    bool readsOffThread() const override { return m_table.readsOffThread(); }
    void interrupt() override { m_table.interrupt(); }
    QString errorText() const override { return m_table.errorText(); }

private:
    FileManager& m_file;
    std::shared_ptr<Record> m_buffer;
    TableReportSource m_table;
    std::function<double()> m_estimate;
    int m_level = 0;
};

} // namespace tbx
