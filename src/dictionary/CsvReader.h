#pragma once
#include <QString>
#include <QStringDecoder>
#include <QStringList>

class QIODevice;

namespace tbx {

// Reads comma-separated records (RFC 4180) from a device, a block at a time, so a file of any size
// is read in flat memory. Quoted fields may hold commas, doubled quotes and line breaks; a quote
// inside an unquoted field is kept as text. Lines end with CRLF, LF or CR; blank lines are skipped.
//
// The text is UTF-8 (with or without a byte-order mark) or, when it is not valid UTF-8, Windows-1252
// (which reads Latin-1 text the same for every printable character); the caller may name the
// encoding instead. A zero byte means the file is not text. Every failure names the line.
class CsvReader
{
public:
    enum class Encoding { Automatic, Utf8, Windows1252, Latin1 };
    enum class Status { Record, End, Error };

    explicit CsvReader(QIODevice* in, Encoding encoding = Encoding::Automatic);

    // The encoding in use (Automatic is resolved by reading the device through once; a device that
    // cannot seek is taken as UTF-8).
    Encoding encoding() const { return m_encoding; }
    static Encoding detect(QIODevice* in);
    static QString encodingName(Encoding e);

    Status next(QStringList& fields);
    // First line of the last record read (1-based), or the line of the error.
    int recordLine() const { return m_recordLine; }
    QString errorText() const { return m_error; }
    // Longest field accepted (characters); longer is an error rather than an unbounded read.
    void setMaxFieldChars(qsizetype chars) { m_maxField = chars; }
    qint64 bytesRead() const { return m_bytes; }

private:
    bool fill();
    Status fail(int line, const QString& text);

    QIODevice* m_in;
    Encoding m_encoding;
    QStringDecoder m_decoder;
    QString m_text; // decoded block
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_skipLf = false; // a CR ended the last record; an LF right after belongs to it
    int m_line = 1;
    int m_recordLine = 0;
    qsizetype m_maxField = 64 * 1024 * 1024;
    qint64 m_bytes = 0;
    QString m_error;
};

} // namespace tbx
