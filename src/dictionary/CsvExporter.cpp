/*
 * Turns a table's rows into a text file in steps, so the caller can do other work or cancel
 * between them. start opens the temporary file and writes the header; each step reads pages
 * through the FileManager and remembers the last row's order values, from which the next page
 * continues. The phase ties the calls together: step and cancel act only while it is Writing, and
 * an ending of any kind leaves that phase.
 */
#include "CsvExporter.h"

#include "CsvFieldText.h"
#include "FileManager.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tbx {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("CsvExporter", text);
}
QString partName(const QString& path)
{
    return path + QStringLiteral(".part");
}
} // namespace

// The FileManager is held by reference and must outlive the exporter; order, condition and columns
// are copies.
CsvExporter::CsvExporter(FileManager& file, const KeyOrder& order, const QString& where, const QVariantList& params,
                         std::vector<Column> columns)
    : m_file(file), m_order(order), m_where(where), m_params(params), m_columns(std::move(columns))
{}

// An export abandoned halfway takes its temporary file with it.
CsvExporter::~CsvExporter()
{
    if (m_phase == Phase::Writing)
        cancel();
}

std::vector<CsvExporter::Column> CsvExporter::allFields(const TableDef& t)
{
    std::vector<Column> out;
    for (int f = 0; f < int(t.fields.size()); ++f)
        out.push_back({t.fields[f].name, f, {}});
    return out;
}

// Resets the row count, position and error, so the same exporter can run again after it has ended.
bool CsvExporter::start(const QString& path)
{
    m_path = path;
    m_rows = 0;
    m_after.clear();
    m_error.clear();
    m_out = std::make_unique<QFile>(partName(path));
    if (!m_out->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(tr("The file %1 cannot be written: %2").arg(QFileInfo(path).fileName(), m_out->errorString()));
        return false;
    }
    m_writer = std::make_unique<CsvWriter>(m_out.get());
    QStringList header;
    for (const Column& c : m_columns)
        header << c.header;
    m_writer->writeRecord(header);
    m_phase = Phase::Writing;
    return true;
}

bool CsvExporter::step(int pages)
{
    if (m_phase != Phase::Writing)
        return false;
    const TableDef& t = m_file.def();
    std::vector<std::unique_ptr<Record>> page;
    QStringList row;
    for (int p = 0; p < pages; ++p) {
        page.clear();
        // An empty m_after, as start leaves it, reads from the top of the list.
        if (m_file.readPageFrom(m_order, m_after, false, m_pageRows, m_where, m_params, page) != 0) {
            fail(tr("The list could not be read: %1").arg(m_file.lastError()));
            return false;
        }
        for (const auto& r : page) {
            row.clear();
            for (const Column& c : m_columns)
                row << (c.field >= 0 ? csvFieldText(t.fields[c.field], t.fields[c.field].get(*r)) : c.text(*r));
            m_writer->writeRecord(row);
        }
        // Counts data rows only, not the header.
        m_rows += qint64(page.size());
        if (m_writer->failed()) {
            fail(tr("The file %1 could not be written: %2").arg(QFileInfo(m_path).fileName(), m_writer->errorString()));
            return false;
        }
        // A page shorter than asked for is the last one. With 500 rows a page, 1200 rows end on a
        // third page of 200, while 1000 rows need a third read that finds none.
        if (int(page.size()) < m_pageRows) {
            m_writer->flush();
            // The writer holds a plain pointer to the file, so it goes first, here as in cancel
            // and fail.
            m_writer.reset();
            const bool written = m_out->flush() && m_out->error() == QFileDevice::NoError;
            m_out->close();
            QFile::remove(m_path);
            if (!written || !QFile::rename(partName(m_path), m_path)) {
                QFile::remove(partName(m_path));
                m_phase = Phase::Failed;
                m_error = tr("The file %1 could not be written.").arg(QFileInfo(m_path).fileName());
                return false;
            }
            m_phase = Phase::Done;
            return false;
        }
        m_after = m_order.termValues(*page.back());
    }
    return true;
}

bool CsvExporter::run(const QString& path)
{
    if (!start(path))
        return false;
    // 16 pages a step, 8000 rows at the default page size; false means ended, not necessarily
    // well, so the phase decides the result.
    while (step(16)) {}
    return m_phase == Phase::Done;
}

void CsvExporter::cancel()
{
    if (m_phase != Phase::Writing)
        return;
    m_writer.reset();
    m_out.reset();
    QFile::remove(partName(m_path));
    m_phase = Phase::Cancelled;
}

// Callers build the text from the file or writer before the call, since both are gone once this
// has run.
void CsvExporter::fail(const QString& text)
{
    m_writer.reset();
    m_out.reset();
    QFile::remove(partName(m_path));
    m_error = text;
    m_phase = Phase::Failed;
}

} // namespace tbx
