#include "CigarSamples.h"
#include "DataFixture.h"
#include "StoreFixture.h"

#include "reportengine/TableReportSource.h"

#include <QStringList>

using namespace tbx;
using namespace tbx::test;

namespace {

// The sample cigars on the file store (DataTest) or on either store (StoreTest).
template<class Base> class CigarSourceTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        addSampleCigars(1203); // more than two of the reader's pages, the last one short
        fileOf<Cigar>().open();
        ASSERT_EQ(fileOf<Cigar>().useFile(), 0);
    }
    void TearDown() override
    {
        fileOf<Cigar>().close();
        Base::TearDown();
    }

    // Every record the source makes current, as "brand/name/uci", read ahead or not.
    static QStringList read(int keyIndex, const QVariantList& range, bool ahead, bool* wasAhead = nullptr)
    {
        Cigar cig;
        // The source fills cig in place: next() overwrites it, so the loop below turns its fields
        // into text before asking for the next record.
        TableReportSource source(fileOf<Cigar>(), cig, keyIndex);
        source.setPageSize(50);
        // The 1203 sample records lie above this threshold, so readAhead() is expected to start
        // when asked.
        source.setReadAheadFrom(1000);
        if (!range.isEmpty())
            source.setRange(range);
        const bool started = ahead && source.readAhead();
        if (wasAhead)
            *wasAhead = started;
        EXPECT_EQ(source.readsOffThread(), started);
        QStringList rows;
        while (source.next())
            rows << QStringLiteral("%1/%2/%3").arg(cig.BRAND, cig.NAME).arg(cig.UCI);
        EXPECT_FALSE(source.next()); // stays at the end
        EXPECT_TRUE(source.errorText().isEmpty()) << source.errorText().toStdString();
        EXPECT_EQ(source.position(), rows.size());
        return rows;
    }
};

class TableReportSourceTest : public CigarSourceTest<DataTest>
{};

class TableReportSourceStoreTest : public CigarSourceTest<StoreTest>
{};

} // namespace

// On the server the reader thread reads through a session of its own.
TEST_P(TableReportSourceStoreTest, ReadAheadGivesTheDataLayersRecordsInTheSameOrderAndStopsWhenInterrupted)
{
    const int brandKey = Cigar::tableDef().keyIndex(QStringLiteral("BRANDKEY"));
    Cigar first;
    ASSERT_EQ(fileOf<Cigar>().first(brandKey, first), 0);
    const struct
    {
        const char* what;
        int key;
        QVariantList range;
    } cases[] = {
        {"by brand", brandKey, {}},
        {"by number", Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")), {}},
        {"in file order", -1, {}},
        {"one brand", brandKey, {first.BRAND}},
        {"one brand, not in its case", brandKey, {first.BRAND.toUpper()}},
        {"a brand no cigar has", brandKey, {QStringLiteral("No Such Brand")}},
    };
    for (const auto& c : cases) {
        bool ahead = false;
        const QStringList direct = read(c.key, c.range, false);
        const QStringList readAhead = read(c.key, c.range, true, &ahead);
        EXPECT_TRUE(ahead) << c.what;
        EXPECT_EQ(readAhead, direct) << c.what;
        if (c.range.isEmpty()) {
            EXPECT_EQ(direct.size(), 1203) << c.what;
        }
    }
    EXPECT_EQ(read(brandKey, {first.BRAND.toUpper()}, true), read(brandKey, {first.BRAND}, true));
    EXPECT_GT(read(brandKey, {first.BRAND}, true).size(), 1);

    // A stop ends the reading at once and is no error: while the connection opens, and later.
    for (int rows : {0, 10}) {
        Cigar cig;
        TableReportSource source(fileOf<Cigar>(), cig, brandKey);
        source.setReadAheadFrom(1000);
        ASSERT_TRUE(source.readAhead());
        for (int i = 0; i < rows; ++i)
            ASSERT_TRUE(source.next());
        source.interrupt();
        EXPECT_FALSE(source.next()) << rows;
        EXPECT_TRUE(source.errorText().isEmpty()) << source.errorText().toStdString();
        EXPECT_EQ(source.position(), rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, TableReportSourceStoreTest, ::testing::Values(Store::File, Store::Server), storeName);

TEST_F(TableReportSourceTest, NoReadAheadForASmallTableNorInsideAWriteTransaction)
{
    // A table of a thousand records is read sooner than a connection of its own opens.
    Cigar cig;
    // No threshold is set on this source, so its own default applies, and 1203 records stay below
    // it.
    TableReportSource few(fileOf<Cigar>(), cig, -1);
    EXPECT_FALSE(few.readAhead());
    EXPECT_FALSE(few.readsOffThread());
    EXPECT_TRUE(few.next());

    // The other connection would not see what the transaction has written.
    ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
    Cigar added = sampleCigar(5000);
    ASSERT_EQ(fileOf<Cigar>().tryInsert(added), 0);
    bool ahead = true;
    const QStringList rows = read(Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")), {}, true, &ahead);
    EXPECT_FALSE(ahead);
    // The 1203 samples and the one record not yet committed.
    EXPECT_EQ(rows.size(), 1204);
    db().rollback();
}
