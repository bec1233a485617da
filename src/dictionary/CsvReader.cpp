/*
 * Splits text into records with a small state machine fed by decoded blocks. next() walks the
 * characters in m_text and calls fill() when they run out; its state and partial field outlive the
 * block, so a record may span several. m_pos, m_line and m_skipLf carry the position from one call
 * to the next. An error is final: fail() stores the text, and each later next() returns Error.
 */
#include "CsvReader.h"

#include <QCoreApplication>
#include <QIODevice>

namespace tbx {

namespace {
constexpr qint64 kBlock = 256 * 1024;

QStringDecoder decoderFor(CsvReader::Encoding e)
{
    switch (e) {
    case CsvReader::Encoding::Latin1:
        return QStringDecoder(QStringConverter::Latin1);
    case CsvReader::Encoding::Windows1252: {
        QStringDecoder d("windows-1252");
        // Qt may be built without this codec; Latin-1 then stands in, which differs for bytes 0x80
        // to 0x9F.
        if (d.isValid())
            return d;
        return QStringDecoder(QStringConverter::Latin1);
    }
    default:
        return QStringDecoder(QStringConverter::Utf8);
    }
}
} // namespace

CsvReader::Encoding CsvReader::detect(QIODevice* in)
{
    // Detection reads ahead and has to seek back, which a sequential device cannot do.
    if (in->isSequential())
        return Encoding::Utf8;
    const qint64 start = in->pos();
    // One decoder serves all blocks because it remembers an unfinished character, so a two-byte
    // letter split across a block boundary is not taken for an error.
    QStringDecoder utf8(QStringConverter::Utf8);
    bool valid = true;
    while (valid) {
        const QByteArray block = in->read(kBlock);
        if (block.isEmpty())
            break;
        const QString text = utf8.decode(block);
        valid = !utf8.hasError();
    }
    // The caller's position is restored, so reading starts where it would have without detection.
    in->seek(start);
    return valid ? Encoding::Utf8 : Encoding::Windows1252;
}

QString CsvReader::encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Automatic:
        return QStringLiteral("Automatic");
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Latin1:
        return QStringLiteral("Latin-1 (ISO 8859-1)");
    }
    return {};
}

// The order of the members matters: m_encoding is declared before m_decoder, so Automatic is
// already resolved when the decoder is chosen.
CsvReader::CsvReader(QIODevice* in, Encoding encoding)
    : m_in(in), m_encoding(encoding == Encoding::Automatic ? detect(in) : encoding), m_decoder(decoderFor(m_encoding))
{}

// Replaces m_text with the next block, so it may be called once the old text is used up. False
// means the end or an error, and next() tells them apart by m_error.
bool CsvReader::fill()
{
    if (m_eof)
        return false;
    const QByteArray block = m_in->read(kBlock);
    if (block.isEmpty()) {
        m_eof = true;
        m_text.clear();
        m_pos = 0;
        return false;
    }
    m_bytes += block.size();
    m_text = m_decoder.decode(block);
    m_pos = 0;
    if (m_encoding == Encoding::Utf8 && m_decoder.hasError()) {
        // Stored text must be what the file means: no replacement characters for another encoding.
        fail(m_line, QCoreApplication::translate("CsvReader", "the text is not valid UTF-8 (choose the file's "
                                                              "encoding)"));
        return false;
    }
    return true;
}

CsvReader::Status CsvReader::fail(int line, const QString& text)
{
    m_recordLine = line;
    m_error = QStringLiteral("Line %1: %2").arg(line).arg(text);
    m_eof = true;
    return Status::Error;
}

// Returns one record per call. For the text a,"b ""c""",d it gives three fields: a, then b "c",
// then d.
CsvReader::Status CsvReader::next(QStringList& fields)
{
    fields.clear();
    if (!m_error.isEmpty())
        return Status::Error;
    enum State { FieldStart, Unquoted, Quoted, QuoteInQuoted } state = FieldStart;
    QString field;
    bool any = false; // the record has begun (a character other than a line end was read)
    int quoteLine = 0;
    m_recordLine = m_line;
    for (;;) {
        if (m_pos >= m_text.size() && !fill()) {
            if (!m_error.isEmpty())
                return Status::Error;
            break;
        }
        const QChar* p = m_text.constData() + m_pos;
        const QChar* end = m_text.constData() + m_text.size();
        while (p < end) {
            const char16_t c = p->unicode();
            ++p;
            // The flag is a member because the CR and LF of one line end can fall in different
            // blocks or calls; without it the LF would count as a blank line.
            if (m_skipLf) {
                m_skipLf = false;
                if (c == u'\n')
                    continue;
            }
            if (c == 0) {
                m_pos = p - m_text.constData();
                return fail(m_line,
                            QCoreApplication::translate(
                                "CsvReader", "the file holds binary data (a zero byte); it is not a CSV text file"));
            }
            if (!any) {
                if (c == u'\n' || c == u'\r') { // a blank line
                    m_skipLf = c == u'\r';
                    ++m_line;
                    m_recordLine = m_line;
                    continue;
                }
                any = true;
            }
            switch (state) {
            case FieldStart:
                if (c == u'"') {
                    state = Quoted;
                    quoteLine = m_line;
                    continue;
                }
                // The character is handled as unquoted text at once, so a comma here closes an
                // empty field: a,,b gives three fields.
                state = Unquoted;
                [[fallthrough]];
            case Unquoted:
                if (c == u',') {
                    fields << field;
                    field.clear();
                    state = FieldStart;
                } else if (c == u'\n' || c == u'\r') {
                    m_skipLf = c == u'\r';
                    ++m_line;
                    fields << field;
                    m_pos = p - m_text.constData();
                    return Status::Record;
                } else {
                    field += QChar(c);
                }
                break;
            case Quoted:
                if (c == u'"') {
                    state = QuoteInQuoted;
                } else {
                    if (c == u'\n' || (c == u'\r' && !(p < end && p->unicode() == u'\n')))
                        ++m_line;
                    // Line breaks and commas inside quotes become part of the field as they stand.
                    field += QChar(c);
                }
                break;
            case QuoteInQuoted:
                // The quote just read is either the first of a doubled pair, which puts one quote
                // in the field, or the closing one, which a comma, a line end or the end of the
                // file must follow.
                if (c == u'"') {
                    field += QChar(u'"');
                    state = Quoted;
                } else if (c == u',') {
                    fields << field;
                    field.clear();
                    state = FieldStart;
                } else if (c == u'\n' || c == u'\r') {
                    m_skipLf = c == u'\r';
                    ++m_line;
                    fields << field;
                    m_pos = p - m_text.constData();
                    return Status::Record;
                } else {
                    m_pos = p - m_text.constData();
                    return fail(m_line, QCoreApplication::translate(
                                            "CsvReader", "text follows the closing quote of a field (a quote inside a "
                                                         "quoted field must be doubled)"));
                }
                break;
            }
            // Bounds memory when an unclosed quote would otherwise draw the rest of a large file
            // into one field.
            if (field.size() > m_maxField) {
                m_pos = p - m_text.constData();
                return fail(
                    m_recordLine,
                    QCoreApplication::translate("CsvReader", "a field is longer than %1 characters").arg(m_maxField));
            }
        }
        m_pos = m_text.size();
    }
    // The line of the opening quote is reported, since the end of the file would say little about
    // where the mistake is.
    if (state == Quoted)
        return fail(quoteLine, QCoreApplication::translate("CsvReader", "a quoted field opened on this line is never "
                                                                        "closed"));
    if (!any)
        return Status::End;
    // A last line without a line end is still a record, and a closing comma gives a last empty
    // field: "a," yields a and an empty text.
    fields << field;
    return Status::Record;
}

} // namespace tbx
