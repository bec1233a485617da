// Changes and deletions carried along the relations, all or nothing.
#include "StoreFixture.h"
#include "dictionary/ServerConnection.h"

#include <QFile>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Checks on a file store and on a server store alike that an update or delete of a parent record
// is carried to its dependents, or not done at all. Rows are put in through the tables' file
// managers, the change under test goes through a relation manager, and count() then reads what the
// store holds. The delete tests queue their answers on the presenter before the call, in the order
// the dialogs will ask. Failures are provoked with triggers that refuse a row, or with a second
// connection holding a lock.
class RelationTest : public StoreTest
{
protected:
    // A failure or skip in the base SetUp ends only that function, so it is asked for here.
    // Without the check the loop would go on to open tables on a store that may not be there.
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (int id = 0; id < TableCount; ++id)
            DataManagers::relations(id).open();
    }
    // The values in p fill the ? marks of the condition in order; with no condition the whole
    // table is counted.
    qint64 count(int table, const QString& where = {}, const QVariantList& p = {})
    {
        return DataManagers::file(table).countRecords(where, p);
    }
    Cigar addCigar(const QString& brand, const QString& origin = {}, const QString& wrapperType = {})
    {
        Cigar c;
        c.BRAND = brand;
        c.ORIGIN = origin;
        c.WRAPPERTYPE = wrapperType;
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6;
        // EXPECT, since ASSERT cannot be used in a function that returns a value. The record is
        // returned after the insert because callers go on to use its UCI.
        EXPECT_EQ(fileOf<Cigar>().insert(c), 0);
        return c;
    }
    // A location with purchases of lines each.
    Location addLocation(const QString& code, int purchases, int lines)
    {
        Location loc;
        loc.CODE = code;
        loc.NAME = QStringLiteral("Shop ") + code;
        EXPECT_EQ(fileOf<Location>().insert(loc), 0);
        for (int p = 0; p < purchases; ++p) {
            PurchaseHeader pur;
            pur.LOCATION = code;
            pur.PURCHASDATE = 80000 + p;
            EXPECT_EQ(fileOf<PurchaseHeader>().insert(pur), 0);
            for (int l = 0; l < lines; ++l) {
                PurchaseLine line;
                // The header has to be inserted before its lines, as they take their UPI from it.
                // The location code is copied into the line as well, and the rename test looks at
                // that copy.
                line.UPI = pur.UPI;
                line.LOCATION = code;
                line.UCI = l + 1;
                EXPECT_EQ(fileOf<PurchaseLine>().insert(line), 0);
            }
        }
        return loc;
    }
};

// Each TEST_P below runs once per store, so its expectations must hold for both.
INSTANTIATE_TEST_SUITE_P(Stores, RelationTest, ::testing::Values(Store::File, Store::Server), storeName);

TEST_P(RelationTest, DeletingALocationTakesItsPurchasesAndTheirLines)
{
    // CASA brings 2 headers and 2 x 3 = 6 lines, OTHER 1 header and 2 lines: 3 and 8 together.
    // Once CASA is gone, 1 and 2 must be left.
    Location shop = addLocation("CASA", 2, 3);
    addLocation("OTHER", 1, 2);
    ASSERT_EQ(count(T_PURHdr), 3);
    ASSERT_EQ(count(T_PURDTL), 8);

    presenter().answer(Answer::Yes);
    ASSERT_EQ(relationsOf<Location>().deleteRecord(shop), 0);
    // One question covers the whole cascade; the purchases and lines are not asked about
    // separately.
    EXPECT_EQ(presenter().titles(), QStringList{"Confirm Delete"});
    EXPECT_EQ(count(T_Locations), 1);
    EXPECT_EQ(count(T_PURHdr), 1);
    EXPECT_EQ(count(T_PURDTL), 2);
    EXPECT_EQ(count(T_PURDTL, "LOCATION = ?", {"CASA"}), 0);
}

TEST_P(RelationTest, NoToConfirmDeleteKeepsEverything)
{
    Location shop = addLocation("CASA", 1, 1);
    presenter().answer(Answer::No);
    // Declining counts as not deleted: the result is nonzero, so a caller cannot take it for
    // success.
    EXPECT_NE(relationsOf<Location>().deleteRecord(shop), 0);
    EXPECT_EQ(count(T_Locations), 1);
    EXPECT_EQ(count(T_PURDTL), 1);
}

TEST_P(RelationTest, RenamingAndDeletingReferenceValuesReachTheCigars)
{
    struct Case
    {
        int table;
        const char* field;
    } cases[] = {{T_Brands, "BRAND"}, {T_Countries, "ORIGIN"}, {T_Wrappers, "WRAPPERTYPE"}};
    for (const Case& c : cases) {
        RelationManager& rm = DataManagers::relations(c.table);
        const TableDef& t = rm.def();
        auto ref = t.create();
        // Field 0 of each of these tables holds the text that cigars repeat. Setting it through
        // the table definition lets one loop serve three record types.
        t.fields[0].set(*ref, QStringLiteral("Old"));
        ASSERT_EQ(rm.file().insert(*ref), 0);
        Cigar a, b, other;
        for (Cigar* cig : {&a, &b, &other}) {
            cig->RANKING = 80;
            cig->GAUGE = 50;
            cig->LENGTH = 6;
            Cigar::tableDef().fields[Cigar::tableDef().fieldIndex(c.field)].set(
                *cig, cig == &other ? QStringLiteral("Else") : QStringLiteral("Old"));
            ASSERT_EQ(fileOf<Cigar>().insert(*cig), 0);
        }
        const QString col = QString::fromLatin1(c.field) + QStringLiteral(" = ?");

        t.fields[0].set(*ref, QStringLiteral("New"));
        // Only the new text is handed over; the cigars still holding "Old" have to be found
        // without the caller naming it.
        ASSERT_EQ(rm.update(*ref), 0) << t.label.toStdString();
        EXPECT_EQ(count(T_CIGARS, col, {"New"}), 2) << t.label.toStdString();
        EXPECT_EQ(count(T_CIGARS, col, {"Else"}), 1);

        // Cigars of earlier passes never had this field set, so blanks are compared with the count
        // before the delete: exactly a and b may be added.
        const qint64 blankBefore = count(T_CIGARS, col, {""});
        presenter().answer(Answer::Yes);
        ASSERT_EQ(rm.deleteRecord(*ref), 0);
        EXPECT_EQ(count(T_CIGARS, col, {"New"}), 0);
        EXPECT_EQ(count(T_CIGARS, col, {""}), blankBefore + 2) << t.label.toStdString();
        EXPECT_EQ(count(T_CIGARS, col, {"Else"}), 1);
        // The pointer difference is the pass number from 0, giving 3, 6 and 9 cigars. It relies on
        // c being a reference into the array, not a copy.
        EXPECT_EQ(count(T_CIGARS), 3 * (&c - cases + 1)); // the cigars remain
    }
}

TEST_P(RelationTest, DeletingOneOfTwoEqualEntriesKeepsTheCigarsThatUseThem)
{
    // Brands and countries allow the same text twice, and cigars match them without regard to case.
    struct Case
    {
        int table;
        const char* field;
        const char* kept;
        const char* deleted;
    } cases[] = {{T_Countries, "ORIGIN", "Cuba", "cuba"}, {T_Brands, "BRAND", "Cohiba", "Cohiba"}};
    for (const Case& c : cases) {
        RelationManager& rm = DataManagers::relations(c.table);
        const TableDef& t = rm.def();
        auto kept = t.create();
        auto deleted = t.create();
        t.fields[0].set(*kept, QString::fromLatin1(c.kept));
        t.fields[0].set(*deleted, QString::fromLatin1(c.deleted));
        ASSERT_EQ(rm.file().insert(*kept), 0);
        ASSERT_EQ(rm.file().insert(*deleted), 0);
        const int field = Cigar::tableDef().fieldIndex(c.field);
        // One cigar per spelling and one that must stay untouched. For countries that is "Cuba",
        // "cuba" and "Else"; for brands the first two are the same text.
        for (const char* value : {c.kept, c.deleted, "Else"}) {
            Cigar cig;
            cig.RANKING = 80;
            cig.GAUGE = 50;
            cig.LENGTH = 6;
            Cigar::tableDef().fields[field].set(cig, QString::fromLatin1(value));
            ASSERT_EQ(fileOf<Cigar>().insert(cig), 0);
        }
        const QString col = QString::fromLatin1(c.field) + QStringLiteral(" = ?");
        const qint64 blankBefore = count(T_CIGARS, col, {""});

        presenter().answer(Answer::Yes);
        ASSERT_EQ(rm.deleteRecord(*deleted), 0) << c.field;
        // Both cigars still count under the kept entry, the one written "cuba" included, since the
        // comparison ignores case.
        EXPECT_EQ(count(T_CIGARS, col, {QString::fromLatin1(c.kept)}), 2) << c.field;
        EXPECT_EQ(count(T_CIGARS, col, {""}), blankBefore) << c.field;

        // The last entry of that text goes: now its cigars are blanked, the others are not.
        presenter().answer(Answer::Yes);
        ASSERT_EQ(rm.deleteRecord(*kept), 0) << c.field;
        EXPECT_EQ(count(T_CIGARS, col, {QString::fromLatin1(c.kept)}), 0) << c.field;
        EXPECT_EQ(count(T_CIGARS, col, {""}), blankBefore + 2) << c.field;
        EXPECT_EQ(count(T_CIGARS, col, {"Else"}), 1) << c.field;
    }
}

TEST_P(RelationTest, HumidorRenameAndDeleteCarryItsContents)
{
    Humidor hum;
    hum.REFERENCE = QStringLiteral("Cabinet");
    ASSERT_EQ(fileOf<Humidor>().insert(hum), 0);
    Cigar cig = addCigar("Padron");
    // The second line carries a number that no cigar added here was given. Lines belong to a
    // humidor by HUMIDORREF alone, so both must follow the rename and the delete.
    for (int uci : {cig.UCI, 42}) {
        HumidorLine line;
        line.HUMIDORREF = hum.REFERENCE;
        line.UCI = uci;
        line.QTYBOXES = 2;
        ASSERT_EQ(fileOf<HumidorLine>().insert(line), 0);
    }
    hum.REFERENCE = QStringLiteral("Walk-in");
    ASSERT_EQ(relationsOf<Humidor>().update(hum), 0);
    EXPECT_EQ(count(T_HumDtl, "HUMIDORREF = ?", {"Walk-in"}), 2);

    // Deleting a cigar leaves its humidor line, still carrying its number.
    presenter().answer(Answer::Yes);
    ASSERT_EQ(relationsOf<Cigar>().deleteRecord(cig), 0);
    EXPECT_EQ(count(T_HumDtl, "UCI = ?", {cig.UCI}), 1);

    presenter().answer(Answer::Yes);
    ASSERT_EQ(relationsOf<Humidor>().deleteRecord(hum), 0);
    EXPECT_EQ(count(T_HumDtl), 0);
}

TEST_P(RelationTest, LocationCodeChangeReachesHeadersButNotLineCopies)
{
    Location shop = addLocation("OLD", 2, 2);
    shop.CODE = QStringLiteral("NEW");
    ASSERT_EQ(relationsOf<Location>().update(shop), 0);
    EXPECT_EQ(count(T_PURHdr, "LOCATION = ?", {"NEW"}), 2);
    // All 2 x 2 lines keep the old code: a rename stops at the headers, although a delete goes on
    // to the lines.
    EXPECT_EQ(count(T_PURDTL, "LOCATION = ?", {"OLD"}), 4);
}

TEST_P(RelationTest, AFailingStepRollsTheWholeCascadeBack)
{
    Location shop = addLocation("CASA", 2, 3);
    // A line that cannot be deleted, as a damaged or locked file would refuse it.
    if (onServer()) {
        // The function comes first because the triggers call it; the humidor trigger further down
        // uses it again.
        ASSERT_TRUE(db().exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        ASSERT_TRUE(db().exec("CREATE TRIGGER refuse BEFORE DELETE ON \"Purchase\".PURDTL FOR EACH ROW "
                              "WHEN (old.SEQUENCE = 3) EXECUTE FUNCTION refuse()"));
    } else {
        // The trigger is created in the attached Purchase file, where its table lives. ABORT
        // undoes only the refused statement and leaves the transaction open, so restoring the rows
        // deleted earlier is up to the relation manager. Only SEQUENCE 3 is refused, so other rows
        // can already be gone by then.
        ASSERT_TRUE(db().exec("CREATE TRIGGER \"Purchase\".refuse BEFORE DELETE ON PURDTL WHEN old.SEQUENCE = 3 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    presenter().answer(Answer::Yes); // confirm
    presenter().answer(Answer::No); // do not try again
    EXPECT_NE(relationsOf<Location>().deleteRecord(shop), 0);
    EXPECT_EQ(presenter().titles(), (QStringList{"Confirm Delete", "Record was not deleted", "Record Delete Error"}));
    // Entry 1 is the second dialog, "Record was not deleted"; the store's own reason must reach
    // the user in it.
    EXPECT_TRUE(presenter().shown[1].text.contains("refused")) << presenter().shown[1].text.toStdString();
    EXPECT_EQ(count(T_Locations), 1);
    EXPECT_EQ(count(T_PURHdr), 2);
    EXPECT_EQ(count(T_PURDTL), 6);

    // A rename that fails half-way leaves the parent as it was.
    Humidor hum;
    hum.REFERENCE = QStringLiteral("Cabinet");
    ASSERT_EQ(fileOf<Humidor>().insert(hum), 0);
    HumidorLine line;
    line.HUMIDORREF = hum.REFERENCE;
    ASSERT_EQ(fileOf<HumidorLine>().insert(line), 0);
    if (onServer()) {
        ASSERT_TRUE(db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON \"Humidors\".HumDtl FOR EACH ROW "
                              "EXECUTE FUNCTION refuse()"));
    } else {
        ASSERT_TRUE(db().exec("CREATE TRIGGER \"Humidors\".refuse BEFORE UPDATE ON HumDtl "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    hum.REFERENCE = QStringLiteral("Renamed");
    EXPECT_NE(relationsOf<Humidor>().update(hum), 0);
    EXPECT_EQ(presenter().lastTitle(), "Record was not updated");
    // The caller's record is set back too, not just the stored row, so it does not go on showing a
    // name that was never saved.
    EXPECT_EQ(hum.REFERENCE, "Cabinet");
    EXPECT_EQ(count(T_Humidor, "REFERENCE = ?", {"Cabinet"}), 1);
    EXPECT_EQ(count(T_HumDtl, "HUMIDORREF = ?", {"Cabinet"}), 1);
}

TEST_P(RelationTest, ParentOfAChildRecord)
{
    Cigar cig = addCigar("Padron");
    HumidorLine line;
    line.HUMIDORREF = QStringLiteral("Cabinet");
    line.UCI = cig.UCI;
    Cigar parent;
    // The line was never inserted: the parent is looked up from the UCI in the record passed in.
    ASSERT_EQ(relationsOf<HumidorLine>().fetchParent(T_CIGARS, line, parent), 0);
    EXPECT_EQ(parent.BRAND, "Padron");
    line.UCI = 999;
    // A number without a cigar gives a nonzero result.
    EXPECT_NE(relationsOf<HumidorLine>().fetchParent(T_CIGARS, line, parent), 0);
}

TEST_P(RelationTest, TransactionThatCannotStartIsCancelled)
{
    Location shop = addLocation("CASA", 1, 1);
    if (onServer()) {
        // Another station holds the purchase lines for writing.
        ServerConnection other;
        ASSERT_TRUE(other.open(PgCluster::shared()->settings(QStringLiteral("store"))));
        ASSERT_TRUE(other.exec(QStringLiteral("BEGIN")));
        // This mode conflicts with the lock that writers take but lets plain reads through. It
        // lasts until the transaction ends, hence the BEGIN before it and the ROLLBACK after the
        // checks.
        ASSERT_TRUE(other.exec(QStringLiteral("LOCK TABLE purchase.purdtl IN SHARE ROW EXCLUSIVE MODE")));
        // A short wait, so that the delete gives up after a tenth of a second while the lock is
        // still held.
        db().settings().transactionWaitMs = 100;
        presenter().answer(Answer::Yes);
        presenter().answer(Answer::No);
        EXPECT_NE(relationsOf<Location>().deleteRecord(shop), 0);
        EXPECT_EQ(presenter().titles(),
                  (QStringList{"Confirm Delete", "Transaction cancelled", "Record Delete Error"}));
        // The number 5 is SQLite's code for a busy database; the server store reports its lock
        // timeout under the same number.
        EXPECT_TRUE(presenter().shown[1].text.startsWith("Error: (canceling statement due to lock timeout (5)) "
                                                         "attempting to frame the transaction on Locations."))
            << presenter().shown[1].text.toStdString();
        ASSERT_TRUE(other.exec(QStringLiteral("ROLLBACK")));
        EXPECT_EQ(count(T_PURDTL), 1);
        return;
    }
    // Another connection holds the purchase file's write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder->file("Purchase.TPS")).constData(), &other), SQLITE_OK);
    const QByteArray key = db().settings().dataPassword.toUtf8();
    // The key must be set before anything reads the file, and the page size after the key but
    // still before the first read.
    sqlite3_key(other, key.constData(), int(key.size()));
    sqlite3_exec(other, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write
    // and block nobody. It also has to read the file, so a wrong key would show up here.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    db().settings().transactionWaitMs = 100;
    presenter().answer(Answer::Yes);
    presenter().answer(Answer::No);
    EXPECT_NE(relationsOf<Location>().deleteRecord(shop), 0);
    // "Transaction cancelled" stands where a refused row gives "Record was not deleted": the
    // cascade failed at its start.
    EXPECT_EQ(presenter().titles(), (QStringList{"Confirm Delete", "Transaction cancelled", "Record Delete Error"}));
    EXPECT_TRUE(presenter().shown[1].text.startsWith(
        "Error: (database is locked (5)) attempting to frame the transaction on Locations."))
        << presenter().shown[1].text.toStdString();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(count(T_PURDTL), 1);
}

} // namespace
