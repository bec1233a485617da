// A data folder copied into a server database and back, checked by counts and checksums.
#include "StoreFixture.h"
#include "dictionary/StoreTransfer.h"

#include <QTemporaryDir>

using namespace tbx;
using namespace tbx::test;

namespace {

class StoreTransferTest : public DataTest
{
protected:
    void SetUp() override
    {
        TBX_REQUIRE_SERVER();
        DataTest::SetUp();
        cluster = PgCluster::shared();
        QString error;
        if (!cluster->isRunning()) {
            ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
        }
        ASSERT_TRUE(cluster->createStoreDatabase(QStringLiteral("transfer"), &error)) << qPrintable(error);
        for (int id = 0; id < TableCount; ++id)
            DataManagers::relations(id).open();
    }
    PgCluster* cluster = nullptr;
};

TEST_F(StoreTransferTest, AFolderGoesToTheServerAndBackWhole)
{
    // Cigars with accents and quotes, a purchase with its lines, a humidor: several files.
    const char* brands[] = {"Padrón", "O'Neil \"Reserva\"", "Zürich\tTab", "Cohiba", "日本"};
    qint64 firstPosition = 0;
    for (const char* b : brands) {
        Cigar c;
        c.BRAND = QString::fromUtf8(b);
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6.5;
        c.NOTES = QStringLiteral("line one\nline two \\ backslash");
        ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
        if (!firstPosition)
            firstPosition = c.rowid;
    }
    PurchaseHeader pur;
    ASSERT_EQ(fileOf<PurchaseHeader>().insert(pur), 0);
    for (int i = 0; i < 3; ++i) {
        PurchaseLine line;
        line.UPI = pur.UPI;
        line.QTYBOXES = i + 1;
        ASSERT_EQ(fileOf<PurchaseLine>().insert(line), 0);
    }
    // A record rewritten twice keeps its row version through the copy.
    Cigar changed;
    ASSERT_EQ(fileOf<Cigar>().fetchPosition(firstPosition, changed), 0);
    ASSERT_EQ(fileOf<Cigar>().update(changed), 0);
    ASSERT_EQ(fileOf<Cigar>().update(changed), 0);
    db().shutdown();

    const ServerSettings server = cluster->settings(QStringLiteral("transfer"));
    std::vector<StoreTransfer::Table> there, back;
    QString error;
    ASSERT_TRUE(StoreTransfer::toServer(folder->path(), server, {}, &there, &error)) << qPrintable(error);
    QHash<QString, StoreTransfer::Table> sent;
    for (const auto& t : there) {
        EXPECT_TRUE(t.verified) << qPrintable(t.name);
        sent.insert(t.name, t);
    }
    EXPECT_EQ(sent.value("CIGARS.CIGARS").rows, 5);
    EXPECT_EQ(sent.value("Purchase.PURDTL").rows, 3);
    EXPECT_EQ(sent.value("main.Config").rows, 1);
    // Copying again into the same database is refused and leaves it as it was.
    std::vector<StoreTransfer::Table> again;
    EXPECT_FALSE(StoreTransfer::toServer(folder->path(), server, {}, &again, &error));
    EXPECT_TRUE(error.contains("already holds records")) << qPrintable(error);
    EXPECT_EQ(cluster->value("SELECT count(*) FROM cigars.cigars", "transfer"), "5");

    // Back into a fresh folder: the same rows, checked the same way.
    QTemporaryDir fresh;
    ASSERT_TRUE(StoreTransfer::toFolder(server, {}, fresh.path(), &back, &error)) << qPrintable(error);
    for (const auto& t : back) {
        EXPECT_TRUE(t.verified) << qPrintable(t.name);
        EXPECT_EQ(t.rows, sent.value(t.name).rows) << qPrintable(t.name);
        EXPECT_EQ(t.checksum, sent.value(t.name).checksum) << qPrintable(t.name);
    }
    EXPECT_EQ(back.size(), there.size());
    EXPECT_GE(back.size(), 4u); // the configuration, the cigars, the purchases and their lines

    // The folder pointed at the server works through the managers, numbering after the copy.
    ASSERT_TRUE(server.write(folder->path(), &error)) << qPrintable(error);
    db().shutdown();
    Cigar read;
    ASSERT_EQ(fileOf<Cigar>().fetchPosition(changed.rowid, read), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(read.BRAND, changed.BRAND);
    EXPECT_EQ(read.NOTES, changed.NOTES);
    EXPECT_EQ(read.rowVersion, 2);
    Cigar added;
    added.BRAND = QStringLiteral("Added");
    added.RANKING = 80;
    added.GAUGE = 50;
    added.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(added), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(added.UCI, 6);
    EXPECT_GT(added.rowid, changed.rowid);
}

} // namespace
