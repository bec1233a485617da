#include "DataFixture.h"
#include "StoreFixture.h"
#include "ViewData.h"

#include "dictionary/Dates.h"
#include "reportengine/JoinedReportSource.h"

#include <QStringList>

using namespace tbx;
using namespace tbx::test;

namespace {

// The year is fixed, so the order of dates is the order of month and day, and the "MMdd" text in a
// row is enough to tell the purchases apart.
qint32 day(int month, int d)
{
    return dayNumber(QDate(2025, month, d));
}

// The views' files open, on the file store (DataTest) or on either store (StoreTest).
template<class Base> class ViewTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        for (FileManager* f : files())
            f->open();
    }
    void TearDown() override
    {
        for (FileManager* f : files())
            f->close();
        Base::TearDown();
    }
    static std::vector<FileManager*> files()
    {
        return {&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>(),
                &fileOf<Cigar>(),    &fileOf<Humidor>(),        &fileOf<HumidorLine>()};
    }

    // location -> purchases -> lines -> cigar.
    struct PurchaseView
    {
        Location loc;
        PurchaseHeader pur;
        PurchaseLine dtl;
        Cigar cig;
        JoinedReportSource view{fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY"))};
        const int purchases = view.addChildren(fileOf<PurchaseHeader>(), pur,
                                               PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
                                               [this] { return QVariantList{loc.CODE}; });
        const int lines = view.addChildren(fileOf<PurchaseLine>(), dtl,
                                           PurchaseLine::tableDef().keyIndex(QStringLiteral("PRIMEKEY")),
                                           [this] { return QVariantList{pur.UPI}; });
        const int cigars = view.addLookup(
            fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
            [](const Record& line) { return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });

        // The current row as "code date seq brand", with "-" for a level the outer join left blank.
        QString row() const
        {
            QStringList row{loc.CODE};
            row << (view.has(purchases) ? dateFromDayNumber(pur.PURCHASDATE).toString(QStringLiteral("MMdd"))
                                        : QStringLiteral("-"));
            row << (view.has(lines) ? QString::number(dtl.SEQUENCE) : QStringLiteral("-"));
            row << (view.has(cigars) ? cig.BRAND : QStringLiteral("-"));
            return row.join(u' ');
        }
    };

    // Every row of the purchase view.
    // Read through the view's own connections when ownConnections is set.
    static QStringList purchaseRows(int pageSize, qint64* positions = nullptr, bool ownConnections = false)
    {
        PurchaseView v;
        v.view.setPageSize(pageSize);
        if (ownConnections) {
            EXPECT_TRUE(v.view.readAhead());
            EXPECT_TRUE(v.view.readsOffThread());
        }
        QStringList rows;
        while (v.view.next()) {
            // A blank level holds nothing of an earlier row.
            if (!v.view.has(v.purchases)) {
                EXPECT_EQ(v.pur.UPI, 0);
            }
            if (!v.view.has(v.cigars)) {
                EXPECT_TRUE(v.cig.BRAND.isEmpty());
            }
            rows << v.row();
        }
        EXPECT_EQ(v.view.lastLevel(), 0);
        EXPECT_TRUE(v.view.errorText().isEmpty()) << v.view.errorText().toStdString();
        EXPECT_FALSE(v.view.next()); // stays at the end
        if (positions)
            *positions = v.view.position();
        return rows;
    }

    // Purchases at three locations, stored out of key order, and the rows the view makes of them.
    static QStringList storePurchases()
    {
        const qint32 alpha = storedCigar(QStringLiteral("Alpha"), QStringLiteral("One"));
        const qint32 beta = storedCigar(QStringLiteral("Beta"), QStringLiteral("Two"));
        const qint32 gone = storedCigar(QStringLiteral("Gone"), QStringLiteral("Three"));
        // Stored out of key order, so that only the keys can put them in order.
        location(QStringLiteral("ZED"), QStringLiteral("Last shop"));
        location(QStringLiteral("BAR"), QStringLiteral("No purchases"));
        location(QStringLiteral("ACE"), QStringLiteral("First shop"));
        const qint32 older = purchase(QStringLiteral("ACE"), day(1, 5));
        const qint32 newer = purchase(QStringLiteral("ACE"), day(3, 9));
        purchase(QStringLiteral("ACE"), day(2, 1)); // no lines
        const qint32 zed = purchase(QStringLiteral("ZED"), day(4, 4));
        purchaseLine(older, beta);
        purchaseLine(newer, alpha);
        purchaseLine(older, alpha);
        purchaseLine(newer, gone);
        purchaseLine(newer, beta);
        purchaseLine(zed, gone);
        removeCigar(gone);
        return {
            "ACE 0309 1 Alpha", "ACE 0309 2 -",     "ACE 0309 3 Beta", // newest first, lines in sequence
            "ACE 0201 - -", // a purchase without lines
            "ACE 0105 1 Beta",  "ACE 0105 2 Alpha", "BAR - - -", // a location without purchases
            "ZED 0404 1 -", // the line of a deleted cigar
        };
    }
};

class JoinedReportSourceTest : public ViewTest<DataTest>
{};

class JoinedReportSourceStoreTest : public ViewTest<StoreTest>
{};

} // namespace

// On the server one session of the view's own reads every level.
TEST_P(JoinedReportSourceStoreTest, PurchaseViewStreamsInKeyOrderWithOuterJoinsAndStopsWhenInterrupted)
{
    const QStringList expected = storePurchases();
    // Pages of one and two rows cross page ends at every level; through the data layer's
    // connection and through the view's own the rows are the same.
    for (bool own : {false, true})
        for (int pageSize : {1, 2, 200}) {
            qint64 positions = 0;
            EXPECT_EQ(purchaseRows(pageSize, &positions, own), expected) << "page size " << pageSize << " own " << own;
            EXPECT_EQ(positions, expected.size());
        }

    // A stop while the connections open, and one past the end of a page.
    for (int rows : {0, 3}) {
        PurchaseView v;
        v.view.setPageSize(2);
        ASSERT_TRUE(v.view.readAhead());
        for (int i = 0; i < rows; ++i) {
            ASSERT_TRUE(v.view.next());
            EXPECT_EQ(v.row(), expected.at(i));
        }
        v.view.interrupt();
        EXPECT_FALSE(v.view.next()) << rows; // not even the rest of the page in hand
        EXPECT_EQ(v.view.position(), rows);
        EXPECT_TRUE(v.view.errorText().isEmpty()) << v.view.errorText().toStdString(); // a stop, not a failure
    }

    // A read that fails ends the view with the store's own words (here a table gone under it).
    const TableDef& lines = PurchaseLine::tableDef();
    ASSERT_TRUE(db().exec(QStringLiteral("DROP TABLE ") + db().qualified(lines))) << qPrintable(db().lastMessage());
    PurchaseView broken;
    ASSERT_TRUE(broken.view.readAhead());
    EXPECT_FALSE(broken.view.next());
    EXPECT_NE(broken.view.lastLevel(), 0);
    EXPECT_TRUE(broken.view.errorText().contains(lines.label, Qt::CaseInsensitive))
        << broken.view.errorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, JoinedReportSourceStoreTest, ::testing::Values(Store::File, Store::Server), storeName);

TEST_F(JoinedReportSourceTest, ReadingThroughItsOwnConnectionsStopsWhenInterrupted)
{
    const qint32 uci = storedCigar(QStringLiteral("Alpha"), QStringLiteral("One"));
    location(QStringLiteral("ACE"), QStringLiteral("Ace"));
    const qint32 upi = purchase(QStringLiteral("ACE"), day(1, 5));
    // Five lines against pages of two: after the first row there is still a row in the page in
    // hand and more to be fetched, so the interruption falls in the middle of the data.
    for (int i = 0; i < 5; ++i)
        purchaseLine(upi, uci, i);
    Location loc;
    PurchaseHeader pur;
    PurchaseLine dtl;
    Cigar cig;
    JoinedReportSource view(fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
    view.addChildren(fileOf<PurchaseHeader>(), pur, PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
                     [&] { return QVariantList{loc.CODE}; });
    view.addChildren(fileOf<PurchaseLine>(), dtl, PurchaseLine::tableDef().keyIndex(QStringLiteral("PRIMEKEY")),
                     [&] { return QVariantList{pur.UPI}; });
    view.addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                   [](const Record& line) { return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });
    view.setPageSize(2);
    ASSERT_TRUE(view.readAhead());
    ASSERT_TRUE(view.next());
    EXPECT_EQ(cig.BRAND, QStringLiteral("Alpha"));
    view.interrupt();
    EXPECT_FALSE(view.next()); // not even the rest of the page in hand
    // Only the row that was delivered counts; the refused next() leaves the position alone.
    EXPECT_EQ(view.position(), 1);
    EXPECT_TRUE(view.errorText().isEmpty()); // a stop, not a failure

    // Inside a write transaction the other connections would not see its records: no reading ahead.
    JoinedReportSource inside(fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
    // The view is made before the transaction begins, so it is the state at the time of
    // readAhead() that decides.
    ASSERT_EQ(db().begin({&Location::tableDef()}), 0);
    // EXPECT and not ASSERT: an ASSERT that failed here would leave the test before commit() and
    // hand an open transaction to TearDown.
    EXPECT_FALSE(inside.readAhead());
    EXPECT_FALSE(inside.readsOffThread());
    ASSERT_EQ(db().commit(), 0);
}

TEST_F(JoinedReportSourceTest, HumidorViewAndAnEmptyPrimary)
{
    Humidor hum;
    HumidorLine hdtl;
    Cigar cig;
    JoinedReportSource view(fileOf<Humidor>(), hum, Humidor::tableDef().keyIndex(QStringLiteral("HUMKEY")));
    view.addChildren(fileOf<HumidorLine>(), hdtl, HumidorLine::tableDef().keyIndex(QStringLiteral("HXREFKEY")),
                     [&] { return QVariantList{hum.REFERENCE}; });
    view.addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                   [](const Record& line) { return QVariantList{static_cast<const HumidorLine&>(line).UCI}; });
    EXPECT_FALSE(view.next()); // nothing at all: no row, not one blank row
    EXPECT_EQ(view.position(), 0);

    // Cigar B goes into Office before A, and Office is stored before Cabinet. The rows expected
    // below have both pairs the other way round, so the keys must have ordered them.
    const qint32 a = storedCigar(QStringLiteral("A"), QStringLiteral("a"));
    const qint32 b = storedCigar(QStringLiteral("B"), QStringLiteral("b"));
    humidor(QStringLiteral("Office"));
    humidor(QStringLiteral("Cabinet"));
    humidorContent(QStringLiteral("Office"), b, 1, 0);
    humidorContent(QStringLiteral("Office"), a, 2, 0);

    // A new view is needed because the first one has reached its end and stays there, whatever is
    // stored later. It fills the same buffers, so its levels have to be added afresh.
    JoinedReportSource again(fileOf<Humidor>(), hum, Humidor::tableDef().keyIndex(QStringLiteral("HUMKEY")));
    const int held = again.addChildren(fileOf<HumidorLine>(), hdtl,
                                       HumidorLine::tableDef().keyIndex(QStringLiteral("HXREFKEY")),
                                       [&] { return QVariantList{hum.REFERENCE}; });
    again.addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                    [](const Record& line) { return QVariantList{static_cast<const HumidorLine&>(line).UCI}; });
    QStringList rows;
    // The test is on the line level, not on the cigar: both stored lines have their cigar, so a
    // line found means a brand to show.
    while (again.next())
        rows << hum.REFERENCE + u' ' + (again.has(held) ? cig.BRAND : QStringLiteral("-"));
    EXPECT_EQ(rows, QStringList({"Cabinet -", "Office A", "Office B"}));
}

// Lookups by a text key (read a page at a time, without regard to case) and by a key of several
// fields (read row by row: the first record in the key's order).
TEST_F(JoinedReportSourceTest, LookupsByTextKeyAndByLeadingComponents)
{
    humidor(QStringLiteral("Office"));
    const qint32 a = storedCigar(QStringLiteral("A"), QStringLiteral("a"));
    const qint32 b = storedCigar(QStringLiteral("B"), QStringLiteral("b"));
    // Differs from the stored humidor "Office" only in case, so this line finds its owner only if
    // the lookup ignores case. The text after '>' is then the humidor's own spelling.
    humidorContent(QStringLiteral("OFFICE"), a, 1, 0);
    humidorContent(QStringLiteral("Office"), b, 1, 0);
    humidorContent(QStringLiteral("Attic"), a, 1, 0); // no such humidor

    HumidorLine hdtl;
    Humidor hum;
    // The join of the humidor test turned round: the lines are the primary here, and each one
    // looks up the humidor it belongs to.
    JoinedReportSource contents(fileOf<HumidorLine>(), hdtl,
                                HumidorLine::tableDef().keyIndex(QStringLiteral("HXREFKEY")));
    const int owner = contents.addLookup(
        fileOf<Humidor>(), hum, Humidor::tableDef().keyIndex(QStringLiteral("REFERKEY")),
        [](const Record& line) { return QVariantList{static_cast<const HumidorLine&>(line).HUMIDORREF}; });
    QStringList rows;
    while (contents.next())
        rows << hdtl.HUMIDORREF + u'>' + (contents.has(owner) ? hum.REFERENCE : QStringLiteral("-"));
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.count(QStringLiteral("Attic>-")), 1);
    // The sum accepts either spelling before the '>', so the check depends neither on the order of
    // the two lines nor on how the stored line spells its reference. What counts is that both
    // found "Office".
    EXPECT_EQ(rows.count(QStringLiteral("OFFICE>Office")) + rows.count(QStringLiteral("Office>Office")), 2);

    location(QStringLiteral("ACE"), QStringLiteral("Ace"));
    location(QStringLiteral("BAR"), QStringLiteral("Bar"));
    purchase(QStringLiteral("ACE"), day(1, 1));
    purchase(QStringLiteral("ACE"), day(5, 5));
    purchase(QStringLiteral("ACE"), day(3, 3));
    Location loc;
    PurchaseHeader newest;
    JoinedReportSource shops(fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
    // Only the location code is given, the leading part of LOCKEY, so three purchases match for
    // ACE. A lookup takes one of them and adds no rows, where addChildren would give three. That
    // key runs newest first, so the one taken is 0505.
    const int latest = shops.addLookup(
        fileOf<PurchaseHeader>(), newest, PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
        [](const Record& shop) { return QVariantList{static_cast<const Location&>(shop).CODE}; });
    rows.clear();
    while (shops.next())
        rows << loc.CODE + u' ' +
                    (shops.has(latest) ? dateFromDayNumber(newest.PURCHASDATE).toString(QStringLiteral("MMdd"))
                                       : QStringLiteral("-"));
    EXPECT_EQ(rows, QStringList({"ACE 0505", "BAR -"}));
}
