/*
 * Turns lists of strings into CSV bytes, gathers them in memory and hands them to a device in
 * blocks. Records go straight into the buffer, which is written once it holds 256 KiB, on an
 * explicit flush, or at destruction. A short write sets a failure flag that stays set, and later
 * flushes write nothing.
 */
#include "CsvWriter.h"

#include <QIODevice>

namespace tbx {

namespace {
constexpr qsizetype kFlushAt = 256 * 1024;

bool needsQuotes(const QString& s)
{
    if (s.isEmpty())
        return false;
    if (s.front().isSpace() || s.back().isSpace())
        return true;
    for (const QChar c : s)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    return false;
}
} // namespace

CsvWriter::CsvWriter(QIODevice* out) : m_out(out)
{
    m_buffer.reserve(kFlushAt + 4096);
}

CsvWriter::~CsvWriter()
{
    flush();
}

QByteArray CsvWriter::encodeField(const QString& field)
{
    if (!needsQuotes(field))
        return field.toUtf8();
    QByteArray q = field.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

void CsvWriter::writeRecord(const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            m_buffer += ',';
        const QString& f = fields.at(i);
        if (needsQuotes(f)) {
            QByteArray q = f.toUtf8();
            // Quotes double before the outer pair goes on: a "b" becomes "a ""b""". Doubling
            // afterwards would also hit the enclosing quotes.
            q.replace('"', "\"\"");
            m_buffer += '"';
            m_buffer += q;
            m_buffer += '"';
        } else {
            m_buffer += f.toUtf8();
        }
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= kFlushAt)
        flush();
}

bool CsvWriter::flush()
{
    if (m_buffer.isEmpty() || m_failed)
        return !m_failed;
    if (m_out->write(m_buffer) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

QString CsvWriter::errorString() const
{
    return m_out->errorString();
}

} // namespace tbx
