#pragma once
#include "CsvWriter.h"
#include "KeyOrder.h"
#include "Records.h"

#include <QFile>
#include <functional>
#include <memory>
#include <vector>

namespace tbx {

class FileManager;

// Writes the rows of one table in an order and under a condition to a comma-separated file, one
// page at a time by keyset seeks (the page after the last row written is read from that row's
// values in the order), so a million rows cost flat memory and every page the same.
//
// The file is written under a temporary name beside the target and renamed when complete: a cancel
// or a failure leaves no half file, and an existing file is replaced only by a whole one.
//   CsvExporter e(file, order, where, params, CsvExporter::allFields(file.def()));
//   e.start(path); while (e.step(1)) {...}   // or e.run()
class CsvExporter
{
public:
    struct Column
    {
        QString header;
        int field = -1; // a field of the table, written by its type's rules
        std::function<QString(const Record&)> text; // otherwise the column's text
    };
    enum class Phase { Idle, Writing, Done, Failed, Cancelled };

    CsvExporter(FileManager& file, const KeyOrder& order, const QString& where, const QVariantList& params,
                std::vector<Column> columns);
    ~CsvExporter();

    // Every field of the table, headed by its name.
    static std::vector<Column> allFields(const TableDef& t);

    void setPageRows(int rows) { m_pageRows = rows; }
    bool start(const QString& path);
    // Writes up to `pages` pages; false once the export has ended.
    bool step(int pages = 1);
    // start + every step.
    bool run(const QString& path);
    void cancel();

    Phase phase() const { return m_phase; }
    qint64 rowsWritten() const { return m_rows; }
    QString errorText() const { return m_error; }
    QString path() const { return m_path; }

private:
    void fail(const QString& text);

    FileManager& m_file;
    KeyOrder m_order;
    QString m_where;
    QVariantList m_params;
    std::vector<Column> m_columns;
    int m_pageRows = 500;

    QString m_path;
    std::unique_ptr<QFile> m_out;
    std::unique_ptr<CsvWriter> m_writer;
    QVariantList m_after; // order values of the last row written
    Phase m_phase = Phase::Idle;
    qint64 m_rows = 0;
    QString m_error;
};

} // namespace tbx
