// Numbering, field rules, keys, reserved records and rewrites through the file managers.
#include "StoreFixture.h"

#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Runs each test body on the file store and again on the server store, against a fresh data folder
// each time. The tests write through the file managers and then judge three things: the returned
// level, where 0 is success, what can be read back or counted, and the messages the scripted
// presenter kept. Every table is open before a body starts, so a test only closes what it wants
// closed. The presenter's list grows through a test, so checks on its size or emptiness depend on
// what was shown since the last clear.
class FileManagerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skip or a failed assertion in the base SetUp only returns from the function it stands
        // in, so control still arrives here. Without this check the loop would open tables on a
        // store that was never set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        for (int id = 0; id < TableCount; ++id)
            DataManagers::file(id).open();
    }
    // The defaults lie inside the ranges that FieldRulesAtTheirBounds checks, so a test that
    // changes one value meets only that field's rule. The record is not stored, and its UCI is
    // left for the insert to fill in.
    Cigar cigar(const QString& brand, int ranking = 80, int gauge = 50, double length = 6)
    {
        Cigar c;
        c.BRAND = brand;
        c.RANKING = ranking;
        c.GAUGE = qint16(gauge);
        c.LENGTH = length;
        return c;
    }
    qint64 count(int table) { return DataManagers::file(table).countRecords(); }
};

// The instantiation covers every TEST_P of this fixture, also those further down. storeName gives
// the two runs the endings FileStore and ServerStore.
INSTANTIATE_TEST_SUITE_P(Stores, FileManagerTest, ::testing::Values(Store::File, Store::Server), storeName);

TEST_P(FileManagerTest, NumberingStartsAtOneAndTakesTheHighestPlusOne)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar("A"), b = cigar("B"), c = cigar("C");
    ASSERT_EQ(fm.insert(a), 0);
    ASSERT_EQ(fm.insert(b), 0);
    ASSERT_EQ(fm.insert(c), 0);
    // The insert writes the number it gave back into the caller's record, so nothing has to be
    // read again.
    EXPECT_EQ(a.UCI, 1);
    EXPECT_EQ(b.UCI, 2);
    EXPECT_EQ(c.UCI, 3);

    // A number freed at the top is used again; one freed below is not.
    ASSERT_EQ(fm.deleteRecord(c), 0);
    Cigar d = cigar("D");
    ASSERT_EQ(fm.insert(d), 0);
    // With 3 deleted the highest number left is 2, so the next one is 3 again.
    EXPECT_EQ(d.UCI, 3);
    ASSERT_EQ(fm.deleteRecord(a), 0);
    Cigar e = cigar("E");
    ASSERT_EQ(fm.insert(e), 0);
    // Numbers 2 and 3 remain after 1 is deleted; the highest plus one is 4, and the gap at 1
    // stays.
    EXPECT_EQ(e.UCI, 4);
}

TEST_P(FileManagerTest, PurchaseLinesAreNumberedWithinTheirPurchase)
{
    FileManager& fm = fileOf<PurchaseLine>();
    struct Case
    {
        qint32 upi;
        // The purchases are interleaved on purpose: 7 gets its third line after a line of 3 was
        // added and still continues with 3, so the sequence depends on the purchase and not on the
        // line added last.
        qint32 expected;
    } cases[] = {{7, 1}, {7, 2}, {3, 1}, {7, 3}, {3, 2}, {9, 1}};
    for (const Case& c : cases) {
        PurchaseLine line;
        line.UPI = c.upi;
        // The purchase number must be in the record before this call, because the sequence is
        // counted within it.
        ASSERT_EQ(fm.primeRecord(line, true), 0);
        EXPECT_EQ(line.SEQUENCE, c.expected) << "purchase " << c.upi;
        ASSERT_EQ(fm.insert(line), 0);
    }
    // Six cases leave six lines: priming a line and then inserting it makes one record, not two.
    EXPECT_EQ(count(T_PURDTL), 6);
}

TEST_P(FileManagerTest, FieldRulesAtTheirBounds)
{
    FileManager& fm = fileOf<Cigar>();
    struct Case
    {
        int ranking;
        int gauge;
        double length;
        bool accepted;
        // The first two rows sit exactly on the lower and upper bounds and must pass. Each other
        // row puts one value just outside its range and keeps the rest valid, so the message can
        // only name that field.
        const char* field;
    } cases[] = {
        {1, 1, 2, true, ""},
        {100, 200, 30, true, ""},
        {0, 50, 6, false, "Cigar Ranking (Overall)"},
        {101, 50, 6, false, "Cigar Ranking (Overall)"},
        {50, 0, 6, false, "Gauge of Cigar"},
        {50, 201, 6, false, "Gauge of Cigar"},
        {50, 50, 1.9, false, "Length of Cigar"},
        {50, 50, 30.1, false, "Length of Cigar"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the size check below counts this insert's messages alone.
        presenter().clear();
        Cigar rec = cigar("Rule", c.ranking, c.gauge, c.length);
        const int level = fm.insert(rec);
        EXPECT_EQ(level == 0, c.accepted) << c.ranking << " " << c.gauge << " " << c.length;
        if (!c.accepted) {
            ASSERT_EQ(presenter().shown.size(), 1u);
            EXPECT_EQ(presenter().lastTitle(), "Range Error");
            EXPECT_TRUE(
                presenter().lastText().startsWith(QStringLiteral("The value of %1 must be between ").arg(c.field)))
                << presenter().lastText().toStdString();
        }
    }
    // Only the two rows on the bounds were stored; a refused insert leaves no reserved record
    // behind.
    EXPECT_EQ(count(T_CIGARS), 2);
    // The form learns which field to put the focus on.
    Cigar bad = cigar("X", 50, 300, 6);
    int failed = 0;
    // A gauge of 300 is above the limit of 200. The position of the refused field comes back
    // through the pointer, apart from the returned level.
    EXPECT_NE(fm.validateRecord(bad, &failed), 0);
    EXPECT_EQ(failed, 15);
}

TEST_P(FileManagerTest, ConfigurationMaximumGauge)
{
    FileManager& fm = fileOf<ConfigRecord>();
    ConfigRecord cfg;
    cfg.MAXCIGARGAUGE = 100;
    // Checks a single field, given by its position, on a record that is never stored. 100 itself
    // still passes and 101 is the first value refused.
    EXPECT_EQ(fm.validateField(1, cfg), 0);
    cfg.MAXCIGARGAUGE = 101;
    EXPECT_NE(fm.validateField(1, cfg), 0);
    EXPECT_EQ(presenter().lastText(), "The value of Max Cigar Gauge must be lower than 100.");
}

TEST_P(FileManagerTest, UniqueAndDuplicateKeys)
{
    struct Case
    {
        int table;
        bool duplicatesAllowed;
        const char* description;
    } cases[] = {
        {T_Brands, true, ""},
        {T_Countries, true, ""},
        {T_Shape, true, ""},
        {T_BrandName, false, "Cigar Brand Name"},
        {T_Wrappers, false, "Wrapper Type"},
        {T_Flavors, false, "Flavor"},
        {T_Humidor, false, "Reference"},
        {T_Locations, false, "Location Code"},
    };
    for (const Case& c : cases) {
        presenter().clear();
        FileManager& fm = DataManagers::file(c.table);
        // The table definition makes a record of its own type, so one loop serves all eight tables
        // through the base class. The text goes into the first field, so a table added to the
        // cases must have its key on that field.
        auto first = fm.def().create();
        auto second = fm.def().create();
        fm.def().fields[0].set(*first, QStringLiteral("Maduro"));
        fm.def().fields[0].set(*second, QStringLiteral("Maduro"));
        ASSERT_EQ(fm.insert(*first), 0) << fm.def().label.toStdString();
        const int level = fm.insert(*second);
        EXPECT_EQ(level == 0, c.duplicatesAllowed) << fm.def().label.toStdString();
        if (!c.duplicatesAllowed) {
            EXPECT_EQ(presenter().lastTitle(), "Duplicate Key Error");
            EXPECT_EQ(presenter().lastText().toStdString(),
                      QStringLiteral("Adding this record creates a duplicate entry for the key: %1")
                          .arg(c.description)
                          .toStdString());
            // The refused record is gone completely, including any number reserved for it.
            EXPECT_EQ(fm.countRecords(), 1);
        }
    }
    // A cigar appears once per humidor, in any number of humidors.
    FileManager& lines = fileOf<HumidorLine>();
    HumidorLine l1, l2, l3;
    l1.HUMIDORREF = l2.HUMIDORREF = QStringLiteral("Cabinet");
    l3.HUMIDORREF = QStringLiteral("Travel");
    // The first two lines share both humidor and cigar 5 and collide; the third differs only in
    // the humidor and is accepted.
    l1.UCI = l2.UCI = l3.UCI = 5;
    EXPECT_EQ(lines.insert(l1), 0);
    EXPECT_NE(lines.insert(l2), 0);
    EXPECT_EQ(lines.insert(l3), 0);
}

TEST_P(FileManagerTest, StringsAreCutToTheirWidthAndTrimmed)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar c = cigar("Padron   ");
    c.NAME = QStringLiteral("Family Reserve No. 85 Maduro"); // a 28-character brand-line name
    ASSERT_EQ(fm.insert(c), 0);
    Cigar read;
    // Reads into a second record, so the checks see what the store holds and not what is left in
    // the caller's copy.
    ASSERT_EQ(fm.fetchPosition(c.rowid, read), 0);
    // The width is 20 characters, so the cut falls between the two digits of 85.
    EXPECT_EQ(read.NAME, QStringLiteral("Family Reserve No. 8"));
    EXPECT_EQ(read.NAME.size(), 20);
    EXPECT_EQ(read.BRAND, QStringLiteral("Padron"));
    EXPECT_DOUBLE_EQ(read.LENGTH, 6.0);
}

TEST_P(FileManagerTest, TextWrittenLongerByAnotherToolIsReadAtTheFieldsWidth)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar c = cigar("Padron");
    ASSERT_EQ(fm.insert(c), 0);
    // Another tool writes a megabyte into the brand and the memo, with padding and wide characters.
    const QString huge = QStringLiteral("\u00c9\U0001F6AC ") + QString(1 << 20, u'x');
    // Plain SQL goes round the file manager, which would have cut the texts before storing them.
    Statement st = db().prepare(
        QStringLiteral("UPDATE %1 SET \"BRAND\" = ?, \"NOTES\" = ? WHERE rowid = ?").arg(fm.qualified()));
    // The server itself refuses a key column value longer than its index rows (about 2,700 bytes).
    st.bind(1, onServer() ? huge.left(1000) : huge);
    st.bind(2, huge);
    st.bind(3, c.rowid);
    ASSERT_EQ(st.step(), SQLITE_DONE);
    st = Statement();

    Cigar read;
    ASSERT_EQ(fm.fetchPosition(c.rowid, read), 0);
    // Widths count QString units: the accented letter is 1, the symbol outside the basic plane 2,
    // the blank 1, and 26 letters x make up the 30.
    EXPECT_EQ(read.BRAND, huge.left(30));
    EXPECT_EQ(read.NOTES.size(), 2000);
    std::vector<std::unique_ptr<Record>> page;
    // Reading a page is a second way to load records and must cut the texts just as fetching by
    // position does. The null record means the page starts at the beginning of the order.
    ASSERT_EQ(fm.readPage(KeyOrder::forKey(fm.def(), 1), nullptr, 10, {}, {}, page), 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(static_cast<Cigar&>(*page.front()).BRAND.size(), 30);
    // Rewritten through the form's path, the record keeps the cut value.
    ASSERT_EQ(fm.update(read), 0);
    // SQL counts the symbol as one character, so the brand of 30 QString units has length 29 here;
    // the condition is therefore an upper limit and not an equality.
    EXPECT_EQ(fm.countRecords(QStringLiteral("length(\"BRAND\") <= 30 AND length(\"NOTES\") <= 2000")), 1);
}

TEST_P(FileManagerTest, ReservedInsertIsRewrittenOrCancelled)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar c;
    ASSERT_EQ(fm.primeRecord(c), 0);
    EXPECT_EQ(c.UCI, 1);
    EXPECT_EQ(count(T_CIGARS), 1); // the reserved record holds the number
    c.BRAND = QStringLiteral("Arturo Fuente");
    c.RANKING = 90;
    c.GAUGE = 50;
    c.LENGTH = 5.5;
    // The record already has its reserved place, so this insert fills that place in; the count
    // stays at 1 and the rowid still finds it.
    ASSERT_EQ(fm.insert(c), 0);
    EXPECT_EQ(count(T_CIGARS), 1);
    Cigar read;
    ASSERT_EQ(fm.fetchPosition(c.rowid, read), 0);
    EXPECT_EQ(read.BRAND, "Arturo Fuente");
    EXPECT_EQ(read.UCI, 1);

    Cigar cancelled;
    ASSERT_EQ(fm.primeRecord(cancelled), 0);
    EXPECT_EQ(cancelled.UCI, 2);
    // Takes the reserved record out again, which brings the count back to 1, and does so without
    // any question or message.
    ASSERT_EQ(fm.cancelAutoInc(cancelled), 0);
    EXPECT_EQ(count(T_CIGARS), 1);
    EXPECT_TRUE(presenter().shown.empty());

    // A cancelled purchase takes the lines already added to it.
    PurchaseHeader pur;
    ASSERT_EQ(fileOf<PurchaseHeader>().primeRecord(pur), 0);
    for (int i = 0; i < 2; ++i) {
        PurchaseLine line;
        line.UPI = pur.UPI;
        // The lines hang on the number of a purchase that is itself only reserved so far.
        ASSERT_EQ(fileOf<PurchaseLine>().insert(line), 0);
    }
    ASSERT_EQ(fileOf<PurchaseHeader>().cancelAutoInc(pur), 0);
    EXPECT_EQ(count(T_PURHdr), 0);
    EXPECT_EQ(count(T_PURDTL), 0);
}

TEST_P(FileManagerTest, RewriteAfterAnotherChangeIsRefused)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar c = cigar("Cohiba");
    ASSERT_EQ(fm.insert(c), 0);
    Cigar mine;
    ASSERT_EQ(fm.fetchPosition(c.rowid, mine), 0);
    // Both copies must come from the same reading: whichever is written first makes the other out
    // of date.
    Cigar theirs = mine;
    theirs.BRAND = QStringLiteral("Montecristo");
    ASSERT_EQ(fm.update(theirs), 0);

    mine.BRAND = QStringLiteral("Partagas");
    EXPECT_NE(fm.update(mine), 0);
    EXPECT_EQ(presenter().lastTitle(), "Record Was Not Updated");
    EXPECT_EQ(presenter().lastText(), "This record was changed by another station.");
    EXPECT_EQ(mine.BRAND, "Montecristo"); // the other station's values are shown
    // Now up to date, the rewrite goes through; the long form of the message is there too.
    mine.BRAND = QStringLiteral("Partagas");
    // The refused update has loaded the stored values into this record, so setting the brand again
    // is enough for it to pass.
    EXPECT_EQ(fm.update(mine), 0);
    theirs.BRAND = QStringLiteral("Stale");
    // This copy went out of date with the update just above. The second argument asks for the
    // longer message.
    EXPECT_NE(fm.update(theirs, true), 0);
    EXPECT_TRUE(presenter().lastText().contains("Use the Ditto Button or Ctrl+' to recall your changes."));
}

TEST_P(FileManagerTest, UseBeforeOpenIsAProgramError)
{
    FileManager& fm = fileOf<Shape>();
    // The fixture opened every table, so this one has to be closed first to provoke the error.
    fm.close();
    Shape s;
    s.DESCRIPTION = QStringLiteral("Torpedo");
    // The misuse is reported as a returned level and a message; a fatal message would throw
    // FatalError out of the test instead.
    EXPECT_NE(fm.insert(s), 0);
    EXPECT_EQ(presenter().lastTitle(), "File Usage Error");
    EXPECT_EQ(presenter().lastText(), "Attempt to use file (Reference\\!Shape) before it was opened");
}

TEST_P(FileManagerTest, KeyOrderReadsForwardAndBack)
{
    FileManager& fm = fileOf<Cigar>();
    // Puts the five inserts into one transaction, which names the table it will write.
    ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
    for (const char* b : {"padron", "Arturo", "Padron", "cohiba", "Zino"}) {
        Cigar c = cigar(QString::fromLatin1(b));
        ASSERT_EQ(fm.insert(c), 0);
    }
    ASSERT_EQ(db().commit(), 0);
    const int brandKey = Cigar::tableDef().keyIndex("CIG:BRANDKEY");
    QStringList forward, back;
    Cigar c;
    // A level other than 0 ends the walk, normally because no record follows.
    for (int l = fm.first(brandKey, c); l == 0; l = fm.next(brandKey, c))
        forward << c.BRAND;
    for (int l = fm.last(brandKey, c); l == 0; l = fm.previous(brandKey, c))
        back.prepend(c.BRAND);
    // The key ignores case, so both spellings of Padron are equal in it and the one added first
    // comes first. Reading backwards must turn that pair round too, or the two lists would differ.
    EXPECT_EQ(forward, (QStringList{"Arturo", "cohiba", "padron", "Padron", "Zino"}));
    EXPECT_EQ(back, forward);
}

} // namespace

namespace {

TEST_P(FileManagerTest, DynamicIndexServesAnOrderWithoutAKey)
{
    FileManager& fm = fileOf<Cigar>();
    for (int singles : {5, 30, 0, 12, 30}) {
        Cigar c = cigar("Any");
        c.TOTALSINGLES = singles;
        ASSERT_EQ(fm.insert(c), 0);
    }
    const int field = Cigar::tableDef().fieldIndex("TOTALSINGLES");
    // The flag asks for descending order, which also shows in the D that ends the index name.
    const KeyOrder order = fm.dynamicOrder({{field, true}});
    EXPECT_EQ(order.indexedBy(), " INDEXED BY \"CIG_DYNAMICIDX_TOTALSINGLES_D\"");
    std::vector<std::unique_ptr<Record>> rows;
    ASSERT_EQ(fm.readPage(order, nullptr, 3, {}, {}, rows), 0);
    std::vector<std::unique_ptr<Record>> rest;
    // Continues after the last record of the first page. That page holds 30, 30 and 12, so 5 and 0
    // are left for this one.
    ASSERT_EQ(fm.readPage(order, rows.back().get(), 10, {}, {}, rest), 0);
    QList<int> seen;
    for (auto* page : {&rows, &rest})
        for (const auto& r : *page)
            seen << static_cast<const Cigar&>(*r).TOTALSINGLES;
    EXPECT_EQ(seen, (QList<int>{30, 30, 12, 5, 0}));
    // A second station opening the file finds the index as a valid file.
    db().shutdown();
    // The count after the shutdown has to open the store again; a message about the index would
    // show in the next check.
    EXPECT_EQ(fm.countRecords(), 5);
    EXPECT_TRUE(presenter().shown.empty());
}

} // namespace

namespace {

TEST_P(FileManagerTest, FilteredPagesFollowTheOrderAcrossDuplicatesAndPages)
{
    // Pages of a filter in a key's order, read on after a record whose key value has duplicates:
    // each matching record once, in the key's order (the record position breaks the ties).
    FileManager& fm = fileOf<Cigar>();
    for (const char* brand : {"Padron", "Arturo", "padron", "Zino", "Pad", "Cohiba", "Padron", "Tatuaje", "Padilla"}) {
        Cigar c = cigar(QString::fromLatin1(brand));
        ASSERT_EQ(fm.insert(c), 0);
    }
    const KeyOrder order = KeyOrder::forKey(fm.def(), fm.def().keyIndex("CIG:BRANDKEY"));
    // The pattern is bound as a parameter and a backslash escapes its wildcards. Both stores must
    // match without regard to case, as %pad% has to find Padron and padron alike.
    const QString where = QStringLiteral("\"BRAND\" LIKE ? ESCAPE '\\'");
    QStringList seen;
    std::vector<std::unique_ptr<Record>> page;
    // Five of the nine brands match. Pages of two give Pad and Padilla, then two of the Padrons,
    // then the third, so a page ends between records with equal keys; an empty page stops the
    // loop.
    ASSERT_EQ(fm.readPage(order, nullptr, 2, where, {QStringLiteral("%pad%")}, page), 0);
    while (!page.empty()) {
        for (const auto& r : page)
            seen << static_cast<const Cigar&>(*r).BRAND;
        std::vector<std::unique_ptr<Record>> next;
        // The next page needs a vector of its own, because the record to continue from still
        // belongs to the current one.
        ASSERT_EQ(fm.readPage(order, page.back().get(), 2, where, {QStringLiteral("%pad%")}, next), 0);
        page = std::move(next);
    }
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen.mid(0, 2), (QStringList{"Pad", "Padilla"}));
    // Compared in lower case, so the test leaves open which spelling comes first among the equal
    // keys.
    EXPECT_EQ(seen.mid(2).join(u',').toLower(), QStringLiteral("padron,padron,padron"));
}

TEST_P(FileManagerTest, NumberingGivesUpOrTriesAgainAfterThreeFailures)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar first = cigar("First");
    ASSERT_EQ(fm.insert(first), 0);
    // Every add of a numbered record fails, as when other stations keep taking the number.
    if (onServer()) {
        // SQLSTATE 23000 is the class of integrity violations. It must reach the caller as the
        // same error 19, SQLite's constraint error, that the file store's trigger raises, since
        // one expected message serves both stores.
        ASSERT_TRUE(db().exec("CREATE FUNCTION \"CIGARS\".busy() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION 'number taken' USING ERRCODE = '23000'; END$$"));
        ASSERT_TRUE(db().exec("CREATE TRIGGER busy BEFORE INSERT ON \"CIGARS\".\"CIGARS\" "
                              "FOR EACH ROW EXECUTE FUNCTION \"CIGARS\".busy()"));
    } else {
        ASSERT_TRUE(db().exec("CREATE TRIGGER \"CIGARS\".busy BEFORE INSERT ON CIGARS "
                              "BEGIN SELECT RAISE(ABORT, 'number taken'); END"));
    }
    presenter().answer(Answer::Yes); // three more attempts
    // The presenter falls back to Yes when its script is empty, so without this answer the insert
    // would go on asking without end.
    presenter().answer(Answer::No); // then give up
    Cigar c = cigar("Second");
    EXPECT_NE(fm.insert(c), 0);
    // Two questions stand for two rounds of three attempts.
    EXPECT_EQ(presenter().titles(), (QStringList{"Auto Increment Error", "Auto Increment Error"}));
    EXPECT_EQ(presenter().lastText(),
              "Attempts to automatically number this record have failed.  Error: number taken (19). Try Again?");
    EXPECT_EQ(fm.countRecords(), 1);
    // The trigger has to go before the last insert; PostgreSQL names the table in the statement,
    // SQLite does not.
    ASSERT_TRUE(db().exec(onServer() ? "DROP TRIGGER busy ON \"CIGARS\".\"CIGARS\"" : "DROP TRIGGER \"CIGARS\".busy"));
    EXPECT_EQ(fm.insert(c), 0);
    // The failed attempts used up no number: the highest stored is still 1, so the same record now
    // gets 2.
    EXPECT_EQ(c.UCI, 2);
}

} // namespace
