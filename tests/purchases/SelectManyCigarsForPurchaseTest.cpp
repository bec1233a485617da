// Select all, then Select, in the purchase's cigar selection: the lines go in set-wise off the
// window thread, numbered in the list's order after the purchase's lines, while another station
// adding a line to the same purchase waits its turn and takes the next number; on either store.
#include "PurchaseFixture.h"
#include "ServerStore.h"

#include "browsetools/ColumnSorter.h"
#include "purchases/SelectCigarsForPurchase.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <future>

using namespace tbx;
using namespace tbx::test;

namespace {

constexpr int kMany = 800; // more than the direct path takes

// Whether a process waits for a file lock (a blocked request in the kernel's lock table).
bool waitsForALock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return true; // no lock table to look at: go on
    const QByteArray needle = ' ' + QByteArray::number(pid) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("->") && line.contains(needle))
            return true;
    return false;
}

class SelectManyCigarsForPurchaseTest : public PurchaseTest, public ::testing::WithParamInterface<Store>
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        if (onServer()) {
            putOnServerStore(*folder);
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        // Brands run against the numbers: the list by brand is not the order the cigars were added.
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (int i = 0; i < kMany; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Brand %1").arg(kMany - i, 4, 10, QChar(u'0'));
            c.NAME = QStringLiteral("Name %1").arg(i);
            c.RANKING = 90;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
            ucis.push_back(c.UCI);
        }
        ASSERT_EQ(db().commit(), 0);
        addLocation(QStringLiteral("casa"), QStringLiteral("Casa de Montecristo"));
        upi = addPurchase(QStringLiteral("casa"), day(2024, 3, 14));
        addPurchaseLine(upi, ucis[0]); // number 1
        presenter().clear();
    }
    bool onServer() const { return GetParam() == Store::Server; }
    qint32 upi = 0;
};

INSTANTIATE_TEST_SUITE_P(Stores, SelectManyCigarsForPurchaseTest, ::testing::Values(Store::File, Store::Server),
                         storeName);

TEST_P(SelectManyCigarsForPurchaseTest, LinesAreNumberedInTheListsOrderAndAnotherStationTakesTheNextNumber)
{
    auto* w = open(new SelectCigarsForPurchase(upi, day(2024, 3, 14), QStringLiteral("casa")), SelectRecord);
    w->tools()->sortBy(CigarMultSelect::ColBrand, false);
    settleEvents();
    QTest::mouseClick(w->selectAllBox(), Qt::LeftButton, {}, QPoint(4, w->selectAllBox()->height() / 2));
    const QList<qint32> marked = w->markedCigars();
    ASSERT_EQ(marked.size(), kMany);
    ASSERT_EQ(marked.front(), ucis.back());

    // The inserter holds at its first batch, inside its transaction, until the station waits.
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::atomic<bool> held{false};
    struct Opener
    {
        std::promise<void>& p;
        bool done = false;
        void open()
        {
            if (!done)
                p.set_value();
            done = true;
        }
        ~Opener() { open(); }
    } opener{go};
    w->setSelectBatching(kMany / 4, [&, goSignal](qint64) {
        if (!held.exchange(true))
            goSignal.wait();
    });
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10000));
    if (onServer()) {
        // The lock every writer of the lines takes, held from before the numbers were looked at: a
        // station's line can come neither before the batch's first nor between its numbers.
        EXPECT_EQ(PgCluster::shared()
                      ->value(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON "
                                             "c.oid = l.relation WHERE c.relname = 'purdtl' AND "
                                             "l.mode = 'ShareRowExclusiveLock' AND l.granted"),
                              QStringLiteral("store"))
                      .toStdString(),
                  "1");
    }

    const QString program = QDir(qEnvironmentVariableIsSet("TABACORA_TEST_BIN")
                                     ? qEnvironmentVariable("TABACORA_TEST_BIN")
                                     : QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("tbx_station"));
    QProcess station;
    station.start(program, {QStringLiteral("lines"), folder->path(), QString::number(upi), QStringLiteral("1")});
    ASSERT_TRUE(station.waitForStarted()) << program.toStdString();
    const qint64 pid = station.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onServer() ? aSessionWaitsForALock() : waitsForALock(pid); }, 20000));
    opener.open();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->selecting(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
    EXPECT_EQ(station.readAllStandardOutput().trimmed(), QByteArray::number(kMany + 2));

    std::vector<qint32> numbers(size_t(kMany + 2));
    for (int i = 0; i < kMany + 2; ++i)
        numbers[size_t(i)] = i + 1;
    EXPECT_EQ(sequences(upi), numbers);
    std::vector<qint32> cigars = {ucis[0]};
    cigars.insert(cigars.end(), marked.begin(), marked.end());
    cigars.push_back(qint32(pid));
    EXPECT_EQ(lineCigars(upi), cigars);
    EXPECT_EQ(w->confirmation()->text(), QStringLiteral("%1 lines added to the purchase").arg(kMany));
    EXPECT_TRUE(w->isVisible()); // stays open with its marks
    EXPECT_TRUE(w->model()->isAllMarked());
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
}

} // namespace
