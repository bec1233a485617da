/*
 * Checks CSV reading and writing on bytes held in memory, without tables or files on disk. Most
 * reader tests go through readAll, which calls next until the end or the first error and collects
 * the records, their line numbers and the error text. The tests cover record shapes, broken input,
 * text encodings and the limit on field size. The writer test compares exact bytes and then feeds
 * them back to the reader.
 */
#include "dictionary/CsvReader.h"
#include "dictionary/CsvWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace tbx;

namespace {
// The outcome of one complete read. records and lines run in parallel: lines[i] is where
// records[i] starts. An empty error means that the end was reached.
struct Read
{
    std::vector<QStringList> records;
    QString error;
    std::vector<int> lines;
};

// Stops at the first error but keeps the records read before it, so a test can look at both.
Read readAll(const QByteArray& bytes, CsvReader::Encoding enc = CsvReader::Encoding::Automatic)
{
    QBuffer buf;
    // The data has to be set before the buffer is opened; QBuffer ignores setData while it is
    // open.
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    CsvReader reader(&buf, enc);
    Read out;
    QStringList fields;
    for (;;) {
        const CsvReader::Status s = reader.next(fields);
        if (s == CsvReader::Status::End)
            break;
        if (s == CsvReader::Status::Error) {
            out.error = reader.errorText();
            break;
        }
        out.records.push_back(fields);
        // Asked for right after next, while the reader still stands on this record.
        out.lines.push_back(reader.recordLine());
    }
    return out;
}
} // namespace

// Compares both the fields and the starting line of each record, since messages about later rows
// depend on the line count staying right.
TEST(CsvReaderTest, ReadsTheShapesOfRfc4180)
{
    struct Case
    {
        const char* name;
        QByteArray input;
        std::vector<QStringList> records;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"plain", "a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}, {1, 2}},
        {"no final line end, LF and CR ends", "a,b\n1,2\r3,4", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, {1, 2, 3}},
        {"quoted comma and doubled quote", "\"x, y\",\"say \"\"hi\"\"\"\r\n", {{"x, y", "say \"hi\""}}, {1}},
        {"quote inside an unquoted field is text", "5\" long,b\r\n", {{"5\" long", "b"}}, {1}},
        {"embedded line breaks keep the line count",
         "\"one\ntwo\r\nthree\",x\r\nnext,y\r\n",
         {{"one\ntwo\r\nthree", "x"}, {"next", "y"}},
         {1, 4}},
        {"empty fields", ",,\r\n\"\",\r\n", {{"", "", ""}, {"", ""}}, {1, 2}},
        {"blank lines are skipped", "a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}, {1, 4}},
        {"byte-order mark", "\xEF\xBB\xBFname,x\r\n", {{"name", "x"}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readAll(c.input);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.lines, c.lines);
    }
}

TEST(CsvReaderTest, BrokenFilesNameTheLine)
{
    struct Case
    {
        const char* name;
        QByteArray input;
        const char* error;
    };
    // The zero byte is appended separately, because a QByteArray made from a plain literal would
    // end at it.
    const Case cases[] = {
        {"missing closing quote", "a,b\r\n1,2\r\n\"open,3\r\n4,5\r\n", "Line 3: a quoted field opened on this line"},
        {"text after a closing quote", "a\r\n\"x\"y\r\n", "Line 2: text follows the closing quote"},
        {"binary", QByteArray("a,b\r\nc", 6) + QByteArray(1, '\0') + "d\r\n", "Line 2: the file holds binary data"},
        {"forced UTF-8 on Windows-1252", "name\r\nPartag\xE1s\r\n", "Line 1: the text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding is chosen by the case's name: one starting with "forced" is read as UTF-8,
        // the others are detected. Renaming that case would change what it tests.
        const Read r = readAll(c.input, QByteArray(c.name).startsWith("forced") ? CsvReader::Encoding::Utf8
                                                                                : CsvReader::Encoding::Automatic);
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error))) << r.error.toStdString();
    }
}

// The byte E1 followed by "s" is not valid UTF-8, which is what rules that encoding out for the
// first text.
TEST(CsvReaderTest, OtherEncodingsAreRecognisedOrChosen)
{
    // Windows-1252: á, the euro sign and curly quotes; Latin-1 reads á the same.
    const QByteArray cp1252 = "name\r\nPartag\xE1s \x80 \x93x\x94\r\n";
    QBuffer buf;
    buf.setData(cp1252);
    buf.open(QIODevice::ReadOnly);
    // Detection is checked on a buffer of its own; readAll below opens another over the same
    // bytes.
    EXPECT_EQ(CsvReader::detect(&buf), CsvReader::Encoding::Windows1252);
    const Read r = readAll(cp1252);
    ASSERT_EQ(r.records.size(), 2u);
    // 80, 93 and 94 are the euro sign and the curly quotes in Windows-1252 but control characters
    // in Latin-1, so this line tells the two apart.
    EXPECT_EQ(r.records[1].at(0), QStringLiteral(u"Partagás € “x”"));
    const Read latin1 = readAll("n\r\nPartag\xE1s\r\n", CsvReader::Encoding::Latin1);
    EXPECT_EQ(latin1.records.at(1).at(0), QStringLiteral(u"Partagás"));
    // C3 A1 is á in UTF-8, so here detection must not fall back to a one-byte encoding, which
    // would give two characters.
    const Read utf8 = readAll("n\r\nPartag\xC3\xA1s\r\n");
    EXPECT_EQ(utf8.records.at(1).at(0), QStringLiteral(u"Partagás"));
}

// The field holds 3 MiB against a limit of 1 MiB, so the reader has to give up on it.
TEST(CsvReaderTest, AFieldLargerThanTheLimitIsRefusedNotRead)
{
    QByteArray big = "a\r\n\"";
    big += QByteArray(3 * 1024 * 1024, 'x');
    big += "\"\r\n";
    QBuffer buf;
    buf.setData(big);
    buf.open(QIODevice::ReadOnly);
    CsvReader reader(&buf);
    // Set before the first call of next, so the limit holds for the whole file.
    reader.setMaxFieldChars(1024 * 1024);
    QStringList f;
    // The short header row is still delivered; the error comes with the record that breaks the
    // limit.
    ASSERT_EQ(reader.next(f), CsvReader::Status::Record);
    EXPECT_EQ(reader.next(f), CsvReader::Status::Error);
    EXPECT_TRUE(reader.errorText().startsWith(QStringLiteral("Line 2: a field is longer than")));
}

// Checks the exact bytes first, since reading back alone would also pass if the writer quoted more
// than it must.
TEST(CsvWriterTest, QuotesOnlyWhatNeedsItAndReadsBackTheSame)
{
    const QStringList fields{"plain", "with, comma", "say \"hi\"", "two\nlines", " lead", "trail ", "", "é€"};
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so the bytes are compared only after it is gone.
        CsvWriter w(&buf);
        w.writeRecord(fields);
        w.writeRecord({"x"});
    }
    // Commas, quotes, line breaks and blanks at either end call for quotes. The empty field stays
    // bare, hence the two commas in a row, and é€ is written unquoted as two and three bytes of
    // UTF-8.
    EXPECT_EQ(buf.data(), QByteArray("plain,\"with, comma\",\"say \"\"hi\"\"\",\"two\nlines\",\" lead\",\"trail \",,"
                                     "\xC3\xA9\xE2\x82\xAC\r\nx\r\n"));
    const Read r = readAll(buf.data());
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0], fields);
}
