// Select over many marked cigars (Select all, then Select): the lines go in set-wise off the window
// thread with a progress note and Cancel; cancelled half way nothing is added, done every marked
// cigar is added once, in the list's order, and a line the store refuses undoes the whole batch.
// On either store; on the server the batch holds the lines' table against the other writers.
#include "../humidors/HumidorFixture.h"
#include "ServerStore.h"

#include "browsetools/BusyNote.h"
#include "dossier/CigarMultSelect.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <future>

using namespace tbx;
using namespace tbx::test;

namespace {

const QString kHumidor = QStringLiteral("Cabinet");
constexpr int kMany = 1200; // more than the direct path takes

// Holds the inserter's thread at its first batch until opened (at the latest when it goes).
class Gate
{
public:
    Gate() : m_open(m_promise.get_future().share()) {}
    ~Gate() { open(); }
    void open()
    {
        if (!m_opened.exchange(true))
            m_promise.set_value();
    }
    std::function<void(qint64)> hook()
    {
        return [this](qint64 written) {
            if (m_reached.fetch_add(1) == 0) {
                m_written = written;
                m_open.wait();
            }
        };
    }
    bool reached() const { return m_reached.load() > 0; }
    qint64 written() const { return m_written.load(); }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_open;
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_reached{0};
    std::atomic<qint64> m_written{0};
};

class CigarMultSelectManyTest : public HumidorTest
{
protected:
    explicit CigarMultSelectManyTest(Store store = Store::File) : m_store(store) {}

    void SetUp() override
    {
        HumidorTest::SetUp();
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
            c.RANKING = 80 + i % 20;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
            ucis.push_back(c.UCI);
        }
        ASSERT_EQ(db().commit(), 0);
        addHumidor(kHumidor);
        ASSERT_EQ(count(HumidorLine::tableDef()), 0); // the contents' table is there
        presenter().clear();
    }

    CigarMultSelect* openSelect()
    {
        auto* w = open(new CigarMultSelect(kHumidor), SelectRecord);
        QObject::connect(w, &ProcedureWindow::finished, [this](Response r) { responses << r; });
        QHeaderView* header = w->list()->table()->horizontalHeader();
        const int x = header->sectionViewportPosition(CigarMultSelect::ColBrand) + 10;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        settleEvents();
        return w;
    }

    void selectAllThenSelect(CigarMultSelect* w)
    {
        QTest::mouseClick(w->selectAllBox(), Qt::LeftButton, {}, QPoint(4, w->selectAllBox()->height() / 2));
        ASSERT_TRUE(w->model()->isAllMarked());
        QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    }

    // The humidor's cigars in the order their lines were written, straight from the store.
    QList<qint32> linesInWrittenOrder()
    {
        QList<qint32> out;
        Statement st = db().prepare(QStringLiteral("SELECT UCI FROM %1 WHERE HUMIDORREF = ? ORDER BY rowid")
                                        .arg(fileOf<HumidorLine>().qualified()));
        st.bind(1, kHumidor);
        while (st.step() == SQLITE_ROW)
            out << qint32(st.columnInt(0));
        return out;
    }

    bool onServer() const { return m_store == Store::Server; }

    QList<Response> responses;

private:
    Store m_store;
};

class CigarMultSelectManyStoresTest : public ::testing::WithParamInterface<Store>, public CigarMultSelectManyTest
{
protected:
    CigarMultSelectManyStoresTest() : CigarMultSelectManyTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Stores, CigarMultSelectManyStoresTest, ::testing::Values(Store::File, Store::Server),
                         storeName);

class CigarMultSelectManyServerTest : public CigarMultSelectManyTest
{
protected:
    CigarMultSelectManyServerTest() : CigarMultSelectManyTest(Store::Server) {}
};

TEST_P(CigarMultSelectManyStoresTest, CancelledHalfWayAddsNothingAndKeepsTheWindowAndItsMarks)
{
    CigarMultSelect* w = openSelect();
    Gate gate;
    w->setSelectBatching(kMany / 4, gate.hook());
    selectAllThenSelect(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 10000)) << presenter().lastText().toStdString();
    EXPECT_EQ(gate.written(), kMany / 4);
    ASSERT_NE(w->selecting(), nullptr);
    EXPECT_TRUE(w->busyNote()->isVisible());
    EXPECT_FALSE(w->selectButton()->isEnabled());
    // The window's own connection reads only what is committed: none of the lines written so far.
    EXPECT_TRUE(linesInWrittenOrder().isEmpty());
    if (onServer()) {
        // Another writer of the lines waits for the batch's lock (and is told busy after its wait).
        EXPECT_TRUE(Database::isBusy(db().begin({&HumidorLine::tableDef()}, 100)));
    }

    // Esc in the list reaches Cancel, and the window stays open.
    QTest::keyClick(w->list()->table(), Qt::Key_Escape);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->selecting(); }, 10000));
    settleEvents();
    EXPECT_TRUE(linesInWrittenOrder().isEmpty());
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->busyNote()->isVisible());
    EXPECT_TRUE(w->model()->isAllMarked());
    EXPECT_TRUE(w->selectButton()->isEnabled());
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
}

// The batch waits for the lines' table as any writer does; Cancel interrupts the wait on the server
// (long before the wait would end) and the batch adds nothing.
TEST_F(CigarMultSelectManyServerTest, CancelInterruptsTheWaitForAnotherWritersLock)
{
    db().settings().recoverSeconds = 600;
    CigarMultSelect* w = openSelect();
    ASSERT_EQ(db().begin({&HumidorLine::tableDef()}), 0); // another writer holds the lines
    selectAllThenSelect(w);
    ASSERT_TRUE(QTest::qWaitFor(aSessionWaitsForALock, 10000));
    QTest::keyClick(w->list()->table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->selecting(); }, 60000));
    db().rollback();
    settleEvents();
    EXPECT_TRUE(linesInWrittenOrder().isEmpty());
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->selectButton()->isEnabled());
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
}

TEST_P(CigarMultSelectManyStoresTest, DoneItAddsEveryMarkedCigarOnceInTheListsOrder)
{
    // A cigar already in the humidor keeps its line and its quantities.
    const qint32 held = ucis[kMany / 2];
    addLine(kHumidor, held, 4, 1);
    CigarMultSelect* w = openSelect();
    QTest::mouseClick(w->selectAllBox(), Qt::LeftButton, {}, QPoint(4, w->selectAllBox()->height() / 2));
    // Two rows unmarked after Select all stay out.
    const qint64 out1 = w->model()->rowidAt(1), out2 = w->model()->rowidAt(3);
    w->model()->setMarked(out1, false);
    w->model()->setMarked(out2, false);
    const QList<qint32> marked = w->markedCigars();
    ASSERT_EQ(marked.size(), kMany - 2);
    ASSERT_EQ(marked.front(), ucis.back()); // by brand: the last added comes first
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    EXPECT_NE(w->selecting(), nullptr); // under way off the window thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.isEmpty(); }, 20000));
    EXPECT_EQ(responses, QList<Response>{RequestCompleted});

    QList<qint32> expected = {held};
    for (qint32 uci : marked)
        if (uci != held)
            expected << uci;
    EXPECT_EQ(linesInWrittenOrder(), expected);
    EXPECT_EQ(lines(kHumidor)[held], (StoredLine{4, 1}));
    EXPECT_EQ(count(HumidorLine::tableDef()), kMany - 2);
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
}

TEST_F(CigarMultSelectManyTest, ALineTheStoreRefusesUndoesTheWholeBatchAndIsToldOnce)
{
    ASSERT_TRUE(db().exec(QStringLiteral("CREATE TRIGGER \"Humidors\".refuse BEFORE INSERT ON HumDtl WHEN NEW.UCI = %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(ucis[10])));
    CigarMultSelect* w = openSelect();
    selectAllThenSelect(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses.isEmpty(); }, 20000));
    EXPECT_EQ(presenter().titles(), QStringList{"Transaction cancelled"});
    EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("refused"))) << presenter().lastText().toStdString();
    EXPECT_TRUE(linesInWrittenOrder().isEmpty());
    ASSERT_TRUE(db().exec("DROP TRIGGER \"Humidors\".refuse"));
}

} // namespace
