/*
 * Runs the CSV importer and exporter against real tables in a temporary data folder and compares
 * the tables before and after. Cigars go out through exportCigars and come back through import,
 * which opens the file, scans it, then imports it, calling step until it returns false. dumpTables
 * turns the cigars and four pick-lists into text lines, and sameLines compares two such dumps, so
 * a refused, cancelled or killed import can be shown to have changed nothing. The tests share the
 * fixture's folder, and some replace it part way to start from fresh tables. The last test needs
 * no data and checks how header names are matched to fields.
 */
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/CsvExporter.h"
#include "dictionary/CsvFieldText.h"
#include "dictionary/CsvImporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

using namespace tbx;
using namespace tbx::test;

namespace {
// Each pair is a field's index in the cigar table and the table whose entries that field must
// match. Three fields share the Countries table, so one new country can serve several of them.
const std::vector<CsvImporter::Lookup> kCigarLookups{{1, T_Brands}, {3, T_Wrappers},   {4, T_Countries},
                                                     {5, T_Shape},  {16, T_Countries}, {19, T_Countries}};

// Returns void because ASSERT_TRUE can be used only in a void function. A failed assertion leaves
// this function but not the test that called it. Truncate makes a second write to the same path
// replace the earlier bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened reads as an empty array.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cigars in brand order, every field but the number, and the pick-lists the import fills.
std::vector<std::string> dumpTables()
{
    // The result holds one line per cigar, followed by one line per pick-list entry, so a change
    // in either part shows up in a comparison.
    std::vector<std::string> out;
    FileManager& fm = fileOf<Cigar>();
    const TableDef& t = fm.def();
    const KeyOrder order = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("BRANDKEY")));
    // An empty list of key values starts the first page at the beginning of the order.
    QVariantList after;
    for (;;) {
        std::vector<std::unique_ptr<Record>> page;
        EXPECT_EQ(fm.readPageFrom(order, after, false, 1000, {}, {}, page), 0);
        for (const auto& r : page) {
            QStringList row;
            // Starts at 1 because field 0 is the number, which an import gives out anew.
            for (int f = 1; f < int(t.fields.size()); ++f)
                row << csvFieldText(t.fields[f], t.fields[f].get(*r));
            out.push_back(row.join(u'|').toStdString());
        }
        // A short page is the last one. With 10,000 cigars ten full pages are followed by an empty
        // eleventh, and the loop leaves here before page.back() would be called on an empty page.
        if (page.size() < 1000)
            break;
        // The key values of the last record read tell the next call where to carry on.
        after = order.termValues(*page.back());
    }
    for (int id : {T_Brands, T_Wrappers, T_Countries, T_Shape}) {
        FileManager& list = DataManagers::file(id);
        list.open();
        auto r = list.def().create();
        // first and next return 0 while they find a record; another result ends the list.
        for (int l = list.first(0, *r); l == 0; l = list.next(0, *r))
            out.push_back((list.def().label + u':' + list.def().fields[0].get(*r).toString()).toStdString());
        list.close();
    }
    return out;
}

// The file's records with the first column (the number) left out.
std::vector<QStringList> records(const QString& path)
{
    // The rows come back with every column and with the header as row 0; withoutNumbers below is
    // what drops the first column.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    CsvReader reader(&f);
    std::vector<QStringList> out;
    QStringList fields;
    // Stops at the end of the file and at an error alike, so a file broken part way gives just the
    // rows before the break.
    while (reader.next(fields) == CsvReader::Status::Record)
        out.push_back(fields);
    return out;
}
std::vector<std::string> withoutNumbers(const QString& path)
{
    std::vector<std::string> out;
    // Takes a copy of the row, because removeFirst changes it.
    for (QStringList r : records(path)) {
        r.removeFirst();
        out.push_back(r.join(u'|').toStdString());
    }
    return out;
}

// Equal lists, reported by their first difference.
::testing::AssertionResult sameLines(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Compares the common part before the lengths, so when a row is missing in the middle the
    // report shows where the lists part and not just that their sizes differ.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "line " << i << ":\n  " << a[i] << "\n  " << b[i];
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " lines against " << b.size();
    return ::testing::AssertionSuccess();
}

// Adds export, import and round-trip helpers to DataTest. They work on the current folder, which a
// test may replace, so paths taken from folder->file() hold only until then.
class CsvImportTest : public DataTest
{
public:
    // Writes the whole cigar table in brand order, the order dumpTables uses too. The empty lists
    // passed to the exporter set no condition, and allFields puts every field in the file, the
    // number included.
    void exportCigars(const QString& path)
    {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        const KeyOrder order = KeyOrder::forKey(fm.def(), fm.def().keyIndex(QStringLiteral("BRANDKEY")));
        CsvExporter e(fm, order, {}, {}, CsvExporter::allFields(fm.def()));
        EXPECT_TRUE(e.run(path)) << e.errorText().toStdString();
    }

    // What is left to check once the importer is gone: import copies these values out because its
    // CsvImporter lives only as long as the call.
    struct Outcome
    {
        CsvImporter::Phase phase = CsvImporter::Phase::Idle;
        QString message; // the failure, or the first refusal
        qint64 stored = 0;
        qint64 rejected = 0;
    };
    // Runs an import from start to end without the user's choices in between. With addAll false, a
    // value missing from a pick-list makes its row a refused one; with true it is added to the
    // list.
    Outcome import(const QString& path, CsvImporter::Mode mode, int tableId = T_CIGARS, bool addAll = false)
    {
        FileManager& fm = DataManagers::file(tableId);
        fm.open();
        CsvImporter imp(fm);
        // The lookups hold field indexes of the cigar table, so they mean nothing for another
        // table.
        if (tableId == T_CIGARS)
            imp.setLookups(kCigarLookups);
        Outcome o;
        // A file refused on opening, such as an empty one, never reaches the scan, so the result
        // is filled in here from the error text.
        if (!imp.open(path)) {
            o.phase = CsvImporter::Phase::Failed;
            o.message = imp.errorText();
            return o;
        }
        imp.startScan();
        // The work is done in slices: step handles up to the given number of rows and returns true
        // while more remain. The scan has to be run out before the import starts.
        while (imp.step(250)) {}
        imp.startImport(mode, {}, addAll);
        while (imp.step(250)) {}
        o.phase = imp.phase();
        // An error that stopped the run comes first, then the reason of the first refused row.
        // After a run with neither, the message is empty.
        o.message = imp.errorText().isEmpty() && !imp.rejects().empty() ? imp.rejects().front().reason
                                                                        : imp.errorText();
        o.stored = imp.stored();
        o.rejected = imp.rejectedCount();
        fm.close();
        return o;
    }
    // Each call writes the same in.csv in the data folder, so a rejects file left beside it by one
    // run is still there when the next begins.
    Outcome importBytes(const QByteArray& bytes, CsvImporter::Mode mode, int tableId = T_CIGARS)
    {
        writeFile(folder->file(QStringLiteral("in.csv")), bytes);
        return import(folder->file(QStringLiteral("in.csv")), mode, tableId);
    }
    // Opens and closes the table itself, so it can be called after import has closed it.
    qint64 cigarCount()
    {
        fileOf<Cigar>().open();
        const qint64 n = fileOf<Cigar>().countRecords();
        fileOf<Cigar>().close();
        return n;
    }

    // Export, import into an empty folder, export again, and once more from that export.
    void roundTrip(int cigars)
    {
        // The CSV files need a directory of their own, because the data folder is thrown away
        // twice below.
        QTemporaryDir files;
        const QString a = files.filePath(QStringLiteral("a.csv")), b = files.filePath(QStringLiteral("b.csv")),
                      c = files.filePath(QStringLiteral("c.csv"));
        addSampleCigars(cigars);
        exportCigars(a);
        const auto tablesA = dumpTables();
        // The four pick-lists hold 22 entries between them, so 40 cigars give 62 lines. The check
        // keeps a dump that came back empty from passing as equal later on.
        ASSERT_EQ(tablesA.size(), cigars + 22);

        // The old folder is taken down before the new one is built. With the assignment alone,
        // make_unique would run first and both would exist for a moment.
        folder.reset();
        folder = std::make_unique<DataFolder>();
        const Outcome o = import(a, CsvImporter::Mode::AllOrNothing, T_CIGARS, true);
        ASSERT_EQ(o.phase, CsvImporter::Phase::Done) << o.message.toStdString();
        EXPECT_EQ(o.stored, cigars);
        EXPECT_EQ(o.rejected, 0);
        exportCigars(b);
        EXPECT_TRUE(sameLines(dumpTables(), tablesA));
        // The numbers in the first export are those the samples were given and the ones in the
        // second were given out by the import, so they are left out here.
        EXPECT_TRUE(sameLines(withoutNumbers(b), withoutNumbers(a)));

        folder.reset();
        folder = std::make_unique<DataFolder>();
        ASSERT_EQ(import(b, CsvImporter::Mode::AllOrNothing, T_CIGARS, true).phase, CsvImporter::Phase::Done);
        exportCigars(c);
        EXPECT_EQ(readFile(c), readFile(b)); // numbered in the file's order, so the numbers agree too
    }
};

// Six columns, so a row without notes still needs its last comma: "Cohiba,A,80,50,6.0," has an
// empty sixth field, and without the comma it would be refused for having five.
const QByteArray kHeader = "BRAND,NAME,RANKING,GAUGE,LENGTH,NOTES\r\n";
} // namespace

// A small set: 40 cigars fit in one page of dumpTables and in one step of 250 rows.
TEST_F(CsvImportTest, TheFortyCigarsComeBackTheSame)
{
    roundTrip(40);
}

// Large enough that the import needs many steps and the dump many pages, so a row lost or repeated
// where two slices meet would show up.
TEST_F(CsvImportTest, TenThousandCigarsComeBackTheSame)
{
    roundTrip(10000);
}

// Each case goes through the same table state: the import is run with AllOrNothing, must report
// the expected reason, and must leave the dump equal to the one taken before the first case.
TEST_F(CsvImportTest, HostileFilesAreRefusedWithTheLineAndChangeNothing)
{
    addSampleCigars(40);
    QByteArray tenMb = kHeader + "Cohiba,Big,80,50,6.0,\"";
    // 10 * 1024 * 1024 is 10,485,760, the length the expected message quotes.
    tenMb += QByteArray(10 * 1024 * 1024, 'n');
    tenMb += "\"\r\n";
    QByteArray binary = "BRAND,NAME\r\n";
    for (int i = 0; i < 4096; ++i)
        binary += char(QRandomGenerator::global()->bounded(256));
    // The random bytes need not contain a zero, so one is put in by hand. The header takes 12
    // bytes, which makes index 20 the ninth byte after it.
    binary[20] = '\0';
    // One input and the start of the message it must give; table says which table it is imported
    // into.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int table;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {"quotes inside fields", kHeader + "\"Cohiba \"\"Siglo\"\"\",Robusto,80,50,6.0,\"a \"\"b\"\" c\"\r\n", T_CIGARS,
         "Line 2: BRAND: \"Cohiba \"Siglo\"\" is not in the Brands list"},
        {"embedded newlines count their lines",
         kHeader + "Cohiba,A,80,50,6.0,\"one\ntwo\nthree\"\r\nCohiba,B,150,50,6.0,\r\n", T_CIGARS, "Line 5: "},
        {"text after a closing quote", kHeader + "Cohiba,\"A\"x,80,50,6.0,\r\n", T_CIGARS,
         "Line 2: text follows the closing quote"},
        {"missing closing quote", kHeader + "Cohiba,A,80,50,6.0,\r\nCohiba,\"B,80,50,6.0,\r\nCohiba,C,80,50,6.0,\r\n",
         T_CIGARS, "Line 3: a quoted field opened on this line is never closed"},
        {"more fields than the header", kHeader + "Cohiba,A,80,50,6.0,,extra\r\n", T_CIGARS,
         "Line 2: the row has 7 fields where the header has 6"},
        {"fewer fields than the header", kHeader + "Cohiba,A,80\r\n", T_CIGARS,
         "Line 2: the row has 3 fields where the header has 6"},
        {"empty file", "", T_CIGARS, "Line 1: the file is empty"},
        {"header only", kHeader, T_CIGARS, "Line 1: the file holds the header and no rows"},
        {"a 10 MB field", tenMb, T_CIGARS, "Line 2: NOTES: 10485760 characters, more than the field's 2000"},
        {"binary file", binary, T_CIGARS, "the file holds binary data"},
        {"a value out of range", kHeader + "Cohiba,A,80,50,6.0,\r\nCohiba,B,150,50,6.0,\r\n", T_CIGARS, "Line 3: "},
        {"not a number", kHeader + "Cohiba,A,80,fifty,6.0,\r\n", T_CIGARS,
         "Line 2: GAUGE: \"fifty\" is not a whole number"},
        {"too many places", kHeader + "Cohiba,A,80,50,6.2505,\r\n", T_CIGARS,
         "Line 2: LENGTH: 6.2505 has more than 3 decimal places"},
        {"a bad date", "BRAND,RANKING,GAUGE,LENGTH,LASTSMOKED\r\nCohiba,80,50,6.0,12/03/2020\r\n", T_CIGARS,
         "Line 2: LASTSMOKED: \"12/03/2020\" is not a date written yyyy-mm-dd"},
        {"no column names a field", "colour,size\r\nred,big\r\n", T_CIGARS,
         "Line 1: no column of the header names a field"},
        {"a duplicate key in the table", "description\r\nNew wrapper\r\nMaduro\r\n", T_Wrappers, "Line 3: "},
        {"a duplicate key in the file", "Description\r\nNew wrapper\r\nnew WRAPPER\r\n", T_Wrappers, "Line 3: "},
    };
    // Taken once for all the cases, so anything a case left behind would also fail the ones after
    // it.
    const auto before = dumpTables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = importBytes(c.bytes, CsvImporter::Mode::AllOrNothing, c.table);
        // The binary case is matched anywhere in the message, because random bytes may include
        // line breaks and the line number then varies.
        EXPECT_TRUE(o.message.startsWith(QString::fromUtf8(c.message)) ||
                    (QByteArray(c.name) == "binary file" && o.message.contains(QString::fromUtf8(c.message))))
            << o.message.toStdString();
        // A refusal may show as a phase other than Done or as a refused row; what must not happen
        // is Done with nothing refused.
        EXPECT_NE(o.phase == CsvImporter::Phase::Done && o.rejected == 0, true) << o.message.toStdString();
        EXPECT_EQ(o.stored, 0);
        EXPECT_TRUE(sameLines(dumpTables(), before));
    }
    // The reasons the data layer gives a typed record.
    EXPECT_TRUE(importBytes(kHeader + "Cohiba,B,150,50,6.0,\r\n", CsvImporter::Mode::AllOrNothing)
                    .message.contains(QStringLiteral("1 and 100")));
    EXPECT_EQ(
        importBytes("DESCRIPTION\r\nMaduro\r\n", CsvImporter::Mode::AllOrNothing, T_Wrappers).message.toStdString(),
        "Line 2: Adding this record creates a duplicate entry for the key: Wrapper Type");
}

// Two of four rows are good. The first run must store those two and write the others to the
// rejects file; the second run is without refusals and must leave no such file.
TEST_F(CsvImportTest, OnlyTheAcceptedRowsAreStoredAndTheRefusedOnesWrittenBeside)
{
    addSampleCigars(40);
    // A BOM, a header in any case and by list header, a Windows-1252 accent.
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "brand,Name,ranking,GAUGE,length,notes\r\n"
                             "Cohiba,Uno,80,50,6.0,\"first\nsecond\"\r\n"
                             "Cohiba,Dos,0,50,6.0,\r\n"
                             "Unknown,Tres,80,50,6.0,\r\n"
                             "Cohiba,Cuatro,90,52,5.5,\r\n";
    const Outcome o = importBytes(bytes, CsvImporter::Mode::AcceptedOnly);
    EXPECT_EQ(o.phase, CsvImporter::Phase::Done) << o.message.toStdString();
    EXPECT_EQ(o.stored, 2);
    EXPECT_EQ(o.rejected, 2);
    EXPECT_EQ(cigarCount(), 42);
    fileOf<Cigar>().open();
    // Finds the row by its two-line note, which proves that the line break inside the quotes was
    // stored.
    EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("NOTES = ?"), {QStringLiteral("first\nsecond")}), 1);
    EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("UCI > 40")), 2); // numbered by the data layer
    fileOf<Cigar>().close();
    // The name comes from the imported file: in.csv gives in.rejects.csv in the same folder.
    const QString rejects = folder->file(QStringLiteral("in.rejects.csv"));
    const std::vector<QStringList> rows = records(rejects);
    // The header and the two refused rows.
    ASSERT_EQ(rows.size(), 3u);
    // Columns 0 to 5 are those of the imported file, column 6 is the line number and column 7 the
    // reason.
    EXPECT_EQ(rows[1].at(1), QStringLiteral("Dos"));
    EXPECT_EQ(rows[1].at(6), QStringLiteral("4")); // the row after a two-line note
    EXPECT_EQ(rows[1].at(7).toStdString(), "Line 4: The value of Cigar Ranking (Overall) must be between 1 and 100.");
    EXPECT_EQ(rows[2].at(7).toStdString(), "Line 5: BRAND: \"Unknown\" is not in the Brands list");

    // Windows-1252 text is stored as the letters it means; a clean run leaves no rejects file.
    const Outcome accented = importBytes("BRAND,NAME,RANKING,GAUGE,LENGTH\r\nPartag\xE1s,Se\xF1or,80,50,6.0\r\n",
                                         CsvImporter::Mode::AllOrNothing);
    // No missing values are added in this run, so the row is stored only if the decoded brand is
    // found in the Brands list.
    EXPECT_EQ(accented.stored, 1) << accented.message.toStdString();
    // The first run wrote this file, so the second has to remove it and not just refrain from
    // writing one.
    EXPECT_FALSE(QFile::exists(rejects));
    fileOf<Cigar>().open();
    EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("NAME = ?"), {QStringLiteral(u"Señor")}), 1);
    fileOf<Cigar>().close();
}

// Scans first to learn which values are missing, then imports with a chosen few of them. Rows that
// need a value the user did not take are refused.
TEST_F(CsvImportTest, MissingPickListValuesAreAddedAllAtOnceOrOneByOne)
{
    addSampleCigars(4);
    writeFile(folder->file(QStringLiteral("in.csv")), "BRAND,NAME,ORIGIN,RANKING,GAUGE,LENGTH\r\n"
                                                      "Newbrand,A,Cuba,80,50,6.0\r\n"
                                                      "Otherbrand,B,Laos,80,50,6.0\r\n"
                                                      "Newbrand,C,Laos,80,50,6.0\r\n");
    fileOf<Cigar>().open();
    CsvImporter imp(fileOf<Cigar>());
    imp.setLookups(kCigarLookups);
    ASSERT_TRUE(imp.open(folder->file(QStringLiteral("in.csv"))));
    imp.startScan();
    // One row per step, so the list of missing values has to build up correctly across calls.
    while (imp.step(1)) {}
    // Newbrand, Otherbrand and Laos. Newbrand and Laos occur in two rows but are listed once, and
    // Cuba is already in the Countries list.
    ASSERT_EQ(imp.missingValues().size(), 3u);
    EXPECT_EQ(imp.missingValues()[0].value, QStringLiteral("Newbrand"));
    EXPECT_EQ(imp.missingValues()[1].firstLine, 3);
    // One by one: the user takes Newbrand and Laos, not Otherbrand.
    imp.startImport(CsvImporter::Mode::AcceptedOnly, {CsvImporter::missingKey(0, QStringLiteral("Newbrand")),
                                                      CsvImporter::missingKey(2, QStringLiteral("Laos"))});
    while (imp.step(1)) {}
    EXPECT_EQ(imp.stored(), 2);
    ASSERT_EQ(imp.rejects().size(), 1u);
    EXPECT_EQ(imp.rejects()[0].line, 3);
    Brand b;
    b.NAME = QStringLiteral("Newbrand");
    // tryFetch looks the brand up by the NAME set in the record and returns 0 when it is found.
    EXPECT_EQ(fileOf<Brand>().tryFetch(0, b), 0);
    b.NAME = QStringLiteral("Otherbrand");
    EXPECT_NE(fileOf<Brand>().tryFetch(0, b), 0);
}

// Cancels between two steps, when rows have already been stored, and expects those rows to be gone
// again.
TEST_F(CsvImportTest, ACancelLeavesTheTablesAsTheyWere)
{
    addSampleCigars(40);
    QTemporaryDir files;
    exportCigars(files.filePath(QStringLiteral("a.csv")));
    const auto before = dumpTables();
    fileOf<Cigar>().open();
    CsvImporter imp(fileOf<Cigar>());
    ASSERT_TRUE(imp.open(files.filePath(QStringLiteral("a.csv"))));
    // Starts without a scan, which works because the exported file uses values that are already in
    // the pick-lists.
    imp.startImport(CsvImporter::Mode::AcceptedOnly);
    // The file has 40 rows, so 20 remain after this step and it must return true. The rows repeat
    // cigars already in the table and are stored as further records.
    ASSERT_TRUE(imp.step(20));
    EXPECT_EQ(imp.stored(), 20);
    imp.cancel();
    EXPECT_EQ(imp.phase(), CsvImporter::Phase::Cancelled);
    EXPECT_TRUE(sameLines(dumpTables(), before));
}

namespace {
// The environment variable names the directory when the helper program is not beside the test
// program.
QString stationProgram()
{
    const QString dir = qEnvironmentVariableIsSet("TABACORA_TEST_BIN") ? qEnvironmentVariable("TABACORA_TEST_BIN")
                                                                       : QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(QStringLiteral("tbx_station"));
}
} // namespace

// Uses a second process, because a kill gives the importer no chance to clean up: the tables can
// be unchanged only if the unfinished transaction is dropped when they are next read.
TEST_F(CsvImportTest, AnImportKilledHalfWayLeavesTheTablesAsTheyWere)
{
    addSampleCigars(40);
    {
        // 4,000 more cigars to import, from another folder's export.
        QTemporaryDir other;
        folder.reset();
        folder = std::make_unique<DataFolder>();
        addSampleCigars(4000);
        exportCigars(folder->file(QStringLiteral("x.csv")));
        // Resetting the folder takes its files with it, so the export waits in another directory
        // until the final folder exists.
        QFile::copy(folder->file(QStringLiteral("x.csv")), other.filePath(QStringLiteral("x.csv")));
        folder.reset();
        folder = std::make_unique<DataFolder>();
        addSampleCigars(40);
        QFile::copy(other.filePath(QStringLiteral("x.csv")), folder->file(QStringLiteral("big.csv")));
    }
    const auto before = dumpTables();
    // Lets go of the database in this process before the station works on the same folder.
    db().shutdown();
    QProcess station;
    station.start(stationProgram(),
                  {QStringLiteral("import"), folder->path(), folder->file(QStringLiteral("big.csv"))});
    ASSERT_TRUE(station.waitForStarted());
    // The station says when it has stored half the rows in its transaction, then waits.
    QByteArray said;
    // Output may arrive in pieces, so it is collected until the word is complete. The loop also
    // ends when nothing arrives for 60 seconds or the station exits, and the check after it then
    // fails with the station's error output.
    while (!said.contains("half") && station.waitForReadyRead(60000))
        said += station.readAllStandardOutput();
    ASSERT_TRUE(said.contains("half")) << station.readAllStandardError().toStdString();
    station.kill();
    // The process must be gone before the tables are read, or the check could run while it still
    // holds them.
    ASSERT_TRUE(station.waitForFinished(60000));
    EXPECT_TRUE(sameLines(dumpTables(), before));
    EXPECT_EQ(cigarCount(), 40);
}

// Needs no data folder, since matchHeader works on the table definition and the given list
// headers.
TEST(CsvHeaderTest, ColumnsMatchByFieldNameOrListHeaderInAnyCase)
{
    const TableDef& t = Cigar::tableDef();
    // Two fields share the list header "Wrapper", so a column of that name could belong to either.
    const QHash<int, QString> headers{{t.fieldIndex("WRAPPERTYPE"), QStringLiteral("Wrapper")},
                                      {t.fieldIndex("WRAPPER"), QStringLiteral("Wrapper")},
                                      {t.fieldIndex("LASTSMOKED"), QStringLiteral("Last Smoked")}};
    const std::vector<int> m = CsvImporter::matchHeader(
        t, {"brand", " Wrapper", "last smoked", "CIG:Name", "Wrapper", "brand", "colour"}, headers);
    // Surrounding blanks, case and the "CIG:" prefix don't matter. The first "Wrapper" column
    // takes WRAPPERTYPE and the second takes WRAPPER. A field is given to one column at most, so
    // the second "brand" gets -1, as does "colour", which names no field.
    const std::vector<int> expected{t.fieldIndex("BRAND"),
                                    t.fieldIndex("WRAPPERTYPE"),
                                    t.fieldIndex("LASTSMOKED"),
                                    t.fieldIndex("NAME"),
                                    t.fieldIndex("WRAPPER"),
                                    -1,
                                    -1};
    EXPECT_EQ(m, expected);
    // A field's name as written is that field, whatever the list's headers say.
    EXPECT_EQ(CsvImporter::matchHeader(t, {"WRAPPER"}, headers), std::vector<int>{t.fieldIndex("WRAPPER")});
}
