// Numbering of the purchase lines within their purchase, in one station and in two at once.
#include "PurchaseFixture.h"

#include "purchases/PurchaseLines.h"

#include <QDir>
#include <QProcess>
#include <QSet>

using namespace tbx;
using namespace tbx::test;

namespace {

// Two purchases at one shop, both without lines at the start, so numbers in one can be checked
// against lines in the other.
class PurchaseLinesTest : public PurchaseTest
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        addStandardCigars();
        addLocation(QStringLiteral("CASA"), QStringLiteral("Casa de Montecristo"));
        first = addPurchase(QStringLiteral("CASA"), day(2026, 3, 14));
        second = addPurchase(QStringLiteral("CASA"), day(2026, 4, 2));
    }
    // Purchase and line number together identify the line. It is fetched first so that the delete
    // works on the complete stored record, and it goes through the relations, not straight to the
    // file.
    void deleteLine(qint32 upi, qint32 sequence)
    {
        PurchaseLine l;
        l.UPI = upi;
        l.SEQUENCE = sequence;
        ASSERT_EQ(fileOf<PurchaseLine>().fetch(0, l), 0);
        ASSERT_EQ(relationsOf<PurchaseLine>().deleteRecord(l, false), 0);
    }
    qint32 first = 0, second = 0;
};

TEST_F(PurchaseLinesTest, LinesAreNumberedWithinTheirPurchase)
{
    // The other purchase's lines do not count: the first line of a purchase is 1.
    for (int i = 0; i < 3; ++i)
        addPurchaseLine(second, ucis[i]);
    const PurchaseLines::Added a = PurchaseLines::addLines(first, QStringLiteral("casa"), {ucis[0], ucis[1]});
    EXPECT_EQ(a.added, 2);
    EXPECT_EQ(a.sequences, (QList<qint32>{1, 2}));
    const PurchaseLines::Added b = PurchaseLines::addLines(first, QStringLiteral("casa"), {ucis[2], ucis[2]});
    EXPECT_EQ(b.sequences, (QList<qint32>{3, 4})); // the same cigar twice: two lines
    EXPECT_EQ(sequences(first), (std::vector<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(sequences(second), (std::vector<qint32>{1, 2, 3}));
    for (const StoredPurchaseLine& l : storedLines(first)) {
        // The location is stored as it was passed, in small letters, although the shop's code is
        // CASA.
        EXPECT_EQ(l.location, QStringLiteral("casa"));
        // Added lines start with no quantities and no prices. The values cannot be negative here,
        // so a sum of 0 means both are 0.
        EXPECT_EQ(l.singles + l.boxes, 0);
        EXPECT_EQ(l.priceSingle + l.priceBox, 0.0);
    }
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(PurchaseLinesTest, OnlyADeletedTopNumberIsGivenAgain)
{
    const struct
    {
        qint32 deleted;
        qint32 next;
    } cases[] = {{2, 4}, {3, 3}};
    for (const auto& c : cases) {
        // A new purchase for each case, so one deletion does not affect the numbers of the next.
        const qint32 upi = addPurchase(QStringLiteral("CASA"), day(2026, 5, 1));
        PurchaseLines::addLines(upi, QStringLiteral("CASA"), {ucis[0], ucis[1], ucis[2]});
        deleteLine(upi, c.deleted);
        EXPECT_EQ(PurchaseLines::addLines(upi, QStringLiteral("CASA"), {ucis[3]}).sequences, QList<qint32>{c.next})
            << "after deleting " << c.deleted;
    }
}

TEST_F(PurchaseLinesTest, TwoStationsAddingToOnePurchaseTakeDistinctNumbers)
{
    // This process lets go of the store before the two stations work in the same folder.
    db().shutdown();
    // The station program is looked for in the folder named by the environment variable, or beside
    // the test program if that is not set.
    const QString program = QDir(qEnvironmentVariableIsSet("TABACORA_TEST_BIN")
                                     ? qEnvironmentVariable("TABACORA_TEST_BIN")
                                     : QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("tbx_station"));
    const int each = 150;
    std::vector<std::unique_ptr<QProcess>> stations;
    // Both stations are started before either is waited for; waiting inside this loop would run
    // them one after the other and test nothing shared.
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(program, {QStringLiteral("lines"), folder->path(), QString::number(first), QString::number(each)});
        ASSERT_TRUE(p->waitForStarted()) << program.toStdString();
        stations.push_back(std::move(p));
    }
    QList<qint32> taken;
    for (auto& p : stations) {
        // The limit is four minutes for each station, in milliseconds.
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // Each station prints the numbers it took, one per line. The empty piece after the last
        // line break is skipped, since it would be read as number 0.
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                taken << line.toInt();
    }
    ASSERT_EQ(taken.size(), 2 * each);
    EXPECT_EQ(QSet<qint32>(taken.begin(), taken.end()).size(), 2 * each); // none taken twice
    const std::vector<qint32> stored = sequences(first);
    // The store must hold exactly 300 lines numbered 1 to 300. Reading them in order of number
    // makes a gap or a duplicate show at its index.
    ASSERT_EQ(int(stored.size()), 2 * each);
    for (int i = 0; i < 2 * each; ++i)
        EXPECT_EQ(stored[i], i + 1);
    // Both stations wrote: their process numbers are in the lines.
    QSet<qint32> writers;
    for (qint32 uci : lineCigars(first))
        writers.insert(uci);
    // Without this, one station doing all the work could still satisfy the checks on the stored
    // numbers.
    EXPECT_EQ(writers.size(), 2);
}

} // namespace
