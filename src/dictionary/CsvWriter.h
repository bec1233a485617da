#pragma once
#include <QByteArray>
#include <QStringList>

class QIODevice;

namespace tbx {

// Writes comma-separated records as RFC 4180 has them: UTF-8, CRLF between records, a field quoted
// when it holds a comma, a quote, a line break or leading or trailing blanks, quotes doubled. Line
// breaks inside a field are kept as they are, so a memo stays one multi-line field. Output is
// buffered and written in large blocks.
class CsvWriter
{
public:
    explicit CsvWriter(QIODevice* out);
    ~CsvWriter();

    void writeRecord(const QStringList& fields);
    // Writes what is buffered; false when the device refused it.
    bool flush();
    bool failed() const { return m_failed; }
    QString errorString() const;

    // One field as it appears in the file.
    static QByteArray encodeField(const QString& field);

private:
    QIODevice* m_out;
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace tbx
