// Long readings of a large table off the window thread. A header click that needs an index the
// file lacks has the index built on a thread of its own, and a typed query has its first page read
// on a connection of its own, while the windows stay live; Esc cancels and leaves the list as it
// was; a second click or query while the first runs wins; after a query read there, the list's
// margin and ends need no reading through the query on the window thread, and its whole count
// follows from the reader, the newest query's only, without keeping a writer waiting.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "KeyClock.h"
#include "browsetools/BusyNote.h"
#include "browsetools/ColumnSorter.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <functional>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

constexpr int kRows = 200000;

struct List : QWidget
{
    List()
    {
        auto* layout = new QVBoxLayout(this);
        query = new QComboBox(this);
        layout->addWidget(query);
        view = new BrowseView(this);
        layout->addWidget(view);
        const TableDef& t = Cigar::tableDef();
        model = new BrowseModel(fileOf<Cigar>(), this);
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Total Singles"), t.fieldIndex("TOTALSINGLES"), QStringLiteral("n8"), 52);
        view->setModel(model);
        tools = new ColumnSorter(QStringLiteral("TestBrowse"), QStringLiteral("QUERYT.TPS"), model, view, this);
        tools->setControls({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, query, nullptr});
        tools->addColumn(0, QStringLiteral("BRANDKEY"));
        tools->addColumn(1, QStringLiteral("BRANDKEY"));
        tools->addColumn(2);
        resize(500, 400);
    }
    QComboBox* query;
    BrowseModel* model;
    BrowseView* view;
    ColumnSorter* tools;
};

class BackgroundSortTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        FileManager& file = fileOf<Cigar>();
        ASSERT_EQ(file.open(), 0);
        // Many rows at once, as a big collection has them, with names in no order of the key.
        QString error;
        ASSERT_TRUE(insertNumberedCigars(kRows, QStringLiteral("BRAND, NAME, TOTALSINGLES"),
                                         QStringLiteral("'Brand' || (i % 97), printf('N%07d', (i * 7919) % ") +
                                             QString::number(kRows) + QStringLiteral("), i % 1000"),
                                         &error))
            << error.toStdString();
        list = std::make_unique<List>();
        list->tools->start();
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    void TearDown() override
    {
        list->view->table()->setFocus(); // the query box goes unfocused, as a window closing leaves it
        list.reset();
        IniManager::setGlobal(nullptr);
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }
    void clickHeader(int column)
    {
        QHeaderView* header = list->view->table()->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    QString shownText(int row, int column) const { return list->model->index(row, column).data().toString().trimmed(); }
    void typeQuery(const QString& text)
    {
        list->query->setFocus();
        list->query->lineEdit()->selectAll();
        QTest::keyClick(list->query->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(list->query->lineEdit(), text);
        QTest::keyClick(list->query->lineEdit(), Qt::Key_Return);
    }
    QStringList shownColumn(int column) const
    {
        QStringList out;
        for (int r = 0; r < list->model->rowCount(); ++r)
            out << shownText(r, column);
        return out;
    }
    bool hasIndexFor(int field) const { return fileOf<Cigar>().dynamicIndex({{field, false}}).exists; }

    std::unique_ptr<IniManager> ini;
    std::unique_ptr<List> list;
};

} // namespace

TEST_F(BackgroundSortTest, IndexIsBuiltOffTheWindowThreadWhileOtherWindowsTakeKeys)
{
    const QString firstBrand = shownText(0, 0);
    QSignalSpy ended(list->tools, &ColumnSorter::sortingEnded);
    KeyClock other;
    other.busy = [this] { return list->tools->isSorting(); };
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    clickHeader(2); // Total Singles: no key of its own
    ASSERT_TRUE(list->tools->isSorting());
    ASSERT_NE(list->tools->busyNote(), nullptr);
    EXPECT_TRUE(list->tools->busyNote()->isVisible());
    EXPECT_EQ(list->tools->busyNote()->text(), QStringLiteral("Sorting by Total Singles..."));
    // Until the index is there the list stays as it was.
    EXPECT_EQ(shownText(0, 0), firstBrand);

    // Keys typed into another window while the index is built, each sent through the event queue.
    other.clock.start();
    other.startTyping(15, 20, true);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    other.expectEveryKeyInTime(true);

    EXPECT_FALSE(list->tools->busyNote()->isVisible());
    EXPECT_EQ(list->tools->sortColumn(), 2);
    EXPECT_TRUE(hasIndexFor(Cigar::tableDef().fieldIndex("TOTALSINGLES")));
    EXPECT_EQ(shownText(0, 2), QStringLiteral("0"));
    EXPECT_EQ(shownText(1, 2), QStringLiteral("0"));
}

TEST_F(BackgroundSortTest, EscapeCancelsAndLeavesThePreviousList)
{
    clickHeader(1); // Name, sharing the brand key it does not lead
    ASSERT_TRUE(list->tools->isSorting());
    const QString before = shownText(0, 0);
    const int sortedBy = list->tools->sortColumn();
    QSignalSpy ended(list->tools, &ColumnSorter::sortingEnded);
    QSignalSpy sorted(list->tools, &ColumnSorter::sorted);
    list->view->setFocus();
    QTest::keyClick(list->view->table(), Qt::Key_Escape);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_FALSE(list->tools->isSorting());
    EXPECT_FALSE(list->tools->busyNote()->isVisible());
    // The late end of the interrupted build changes nothing.
    QTest::qWait(200);
    EXPECT_TRUE(sorted.isEmpty());
    EXPECT_EQ(list->tools->sortColumn(), sortedBy);
    EXPECT_EQ(shownText(0, 0), before);
}

TEST_F(BackgroundSortTest, TheSecondOfTwoQuickClicksIsTheOneShown)
{
    QSignalSpy sorted(list->tools, &ColumnSorter::sorted);
    QSignalSpy ended(list->tools, &ColumnSorter::sortingEnded);
    clickHeader(1);
    ASSERT_TRUE(list->tools->isSorting());
    clickHeader(2);
    ASSERT_TRUE(list->tools->isSorting());
    EXPECT_EQ(list->tools->busyNote()->text(), QStringLiteral("Sorting by Total Singles..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isSorting(); }, 60000));
    ASSERT_EQ(sorted.count(), 1);
    EXPECT_EQ(sorted.at(0).at(0).toInt(), 2);
    EXPECT_EQ(list->tools->sortColumn(), 2);
    EXPECT_EQ(shownText(0, 2), QStringLiteral("0"));
    // The first click's answer never came: cancelled, then the second's, done.
    ASSERT_EQ(ended.count(), 2);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_TRUE(ended.at(1).at(0).toBool());
}

TEST_F(BackgroundSortTest, AQueryThatScansIsReadOffTheWindowThreadWhileOtherWindowsTakeKeys)
{
    const QString firstBrand = shownText(0, 0);
    QSignalSpy ended(list->tools, &ColumnSorter::filteringEnded);
    KeyClock other;
    other.busy = [this] { return list->tools->isFiltering(); };
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // No key serves a name contained anywhere: the whole table is read for it.
    typeQuery(QStringLiteral("Name * 012345"));
    ASSERT_TRUE(list->tools->isFiltering());
    EXPECT_TRUE(list->tools->busyNote()->isVisible());
    EXPECT_EQ(list->tools->busyNote()->text(), QStringLiteral("Filtering..."));
    EXPECT_EQ(shownText(0, 0), firstBrand); // the list as it was until the answer comes

    other.clock.start();
    other.startTyping(10, 20, true);
    ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    other.expectEveryKeyInTime(true);

    // N0012345 and N0123450..N0123459, each once: counted by the one reading that found them.
    list->model->completePending();
    EXPECT_FALSE(list->tools->busyNote()->isVisible());
    EXPECT_TRUE(list->model->isPositionExact());
    EXPECT_EQ(list->model->exactCount(), 11);
    const QStringList names = shownColumn(1);
    for (const QString& n : names)
        EXPECT_TRUE(n.contains(QLatin1String("012345"))) << n.toStdString();
    EXPECT_EQ(names.size(), 11);
}

TEST_F(BackgroundSortTest, EscapeCancelsAQueryAndTheNewerOfTwoQueriesIsShown)
{
    const QStringList before = shownColumn(1);
    QSignalSpy ended(list->tools, &ColumnSorter::filteringEnded);
    typeQuery(QStringLiteral("Name * 0199"));
    ASSERT_TRUE(list->tools->isFiltering());
    QTest::keyClick(list->view->table(), Qt::Key_Escape);
    EXPECT_FALSE(list->tools->isFiltering());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    QTest::qWait(200); // the interrupted reading's late end changes nothing
    EXPECT_EQ(shownColumn(1), before);
    EXPECT_TRUE(list->model->filterWhere().isEmpty());

    // Two queries typed quickly: the first is still being read when the second comes.
    ended.clear();
    typeQuery(QStringLiteral("Name * 0199"));
    ASSERT_TRUE(list->tools->isFiltering());
    typeQuery(QStringLiteral("Name * 0042"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
    list->model->completePending();
    const QStringList names = shownColumn(1);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& n : names)
        EXPECT_TRUE(n.contains(QLatin1String("0042"))) << n.toStdString();
    QTest::qWait(200);
    for (const QString& n : shownColumn(1))
        EXPECT_TRUE(n.contains(QLatin1String("0042"))) << n.toStdString();
}

TEST_F(BackgroundSortTest, AfterAQueryReadOffTheWindowThreadItsMarginAndEndsNeedNoScanThere)
{
    // Many names hold "99", spread through the table: the list goes on past the first reading.
    typeQuery(QStringLiteral("Name * 99"));
    ASSERT_TRUE(list->tools->isFiltering());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
    const QString condition = list->model->filterWhere();
    ASSERT_FALSE(condition.isEmpty());

    // What the list leaves for the event loop (its margin, the position's estimate from both ends)
    // runs no statement through the condition on the window's connection: each would scan.
    QStringList ran;
    const auto traced = [&ran](const std::function<void()>& work) {
        ran.clear();
        sqlite3_trace_v2(
            db().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* out, void* statement, void*) {
                static_cast<QStringList*>(out)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
                return 0;
            },
            &ran);
        work();
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
    };
    traced([&] { list->model->completePending(); });
    for (const QString& sql : std::as_const(ran))
        EXPECT_FALSE(sql.contains(condition)) << sql.toStdString();
    // The rest of the first page follows its first screen from the reader.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->model->windowRows() >= list->model->visibleRows() + list->model->firstPageSize(); }, 20000));
    EXPECT_EQ(list->model->topFraction(), 0.0);

    // Paged down a screen at a time, the rows that follow are read ahead off the window thread:
    // each screen is there when its key comes.
    BrowseModel* model = list->model;
    for (int screen = 0; screen < 4; ++screen) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowsAfterScreen() >= model->rowsKeptAfterScreen(); }, 20000))
            << "screen " << screen;
        traced([&] { QTest::keyClick(list->view->table(), Qt::Key_PageDown); });
        for (const QString& sql : std::as_const(ran))
            EXPECT_FALSE(sql.contains(condition)) << "screen " << screen << ": " << sql.toStdString();
        for (const QString& n : shownColumn(1))
            EXPECT_TRUE(n.contains(QLatin1String("99"))) << n.toStdString();
    }
    EXPECT_GT(list->model->topFraction(), 0.0);

    // The last screen holds the last matching names, as a reading of its own finds them.
    list->model->moveToLast();
    ASSERT_TRUE(list->model->atBottom());
    const QStringList names = shownColumn(1);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& n : names)
        EXPECT_TRUE(n.contains(QLatin1String("99"))) << n.toStdString();
}

namespace {

// Statements run on the window's connection while the work runs.
QStringList statementsOnWindowConnection(const std::function<void()>& work)
{
    QStringList ran;
    sqlite3_trace_v2(
        db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* out, void* statement, void*) {
            static_cast<QStringList*>(out)->append(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        &ran);
    work();
    sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
    return ran;
}

qint64 namesHolding(const QString& part)
{
    return fileOf<Cigar>().countRecords(QStringLiteral("NAME LIKE ?"), {QString(u'%' + part + u'%')});
}

} // namespace

TEST_F(BackgroundSortTest, AQueryGetsItsWholeCountFromTheReaderAndTheNewestQueryCountWins)
{
    BrowseModel* model = list->model;
    list->tools->setCountChunk(1000); // the count runs long enough to be replaced
    struct Case
    {
        const char* first; // typed, then replaced while its count runs (empty: left to finish)
        const char* shown;
    };
    const Case cases[] = {{"", "99"}, {"1", "42"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        QString condition;
        const QStringList ran = statementsOnWindowConnection([&] {
            if (*c.first) {
                // Replaced as its first rows show: its count is under way then, or its answer on
                // its way at the latest.
                bool replaced = false;
                const QMetaObject::Connection once = QObject::connect(
                    list->tools, &ColumnSorter::filteringEnded, list->tools, [&] {
                        if (std::exchange(replaced, true))
                            return;
                        EXPECT_TRUE(list->tools->isCounting());
                        typeQuery(QStringLiteral("Name * ") + QLatin1String(c.shown));
                    });
                typeQuery(QStringLiteral("Name * ") + QLatin1String(c.first));
                ASSERT_TRUE(QTest::qWaitFor([&] { return replaced; }, 60000));
                QObject::disconnect(once);
            } else {
                typeQuery(QStringLiteral("Name * ") + QLatin1String(c.shown));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
            condition = model->filterWhere();
            const qint64 top = model->rowidAt(0);
            const qint64 current = model->currentRowid();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isCounting(); }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->isPositionExact(); }, 5000));
            // Taking the count moves nothing.
            EXPECT_EQ(model->rowidAt(0), top);
            EXPECT_EQ(model->currentRowid(), current);
        });
        ASSERT_FALSE(condition.isEmpty());
        for (const QString& sql : ran)
            EXPECT_FALSE(sql.contains(condition)) << sql.toStdString();
        const qint64 expected = namesHolding(QLatin1String(c.shown));
        ASSERT_GT(expected, model->windowRows());
        EXPECT_EQ(model->exactCount(), expected);
        QTest::qWait(200); // a late count of the replaced query changes nothing
        EXPECT_EQ(model->exactCount(), expected);
        EXPECT_EQ(list->view->scrollBar()->maximum(), int(expected - model->visibleRows()));
    }
}

TEST_F(BackgroundSortTest, TheWholeCountIsRightThroughAKeysIndexAndThroughTheTable)
{
    // Conditions on the brand and name are counted through the brand key's index, range by range;
    // one that reads a column no key holds goes through the table's rows.
    list->tools->setCountChunk(997); // ranges that end inside a run of equal brands
    const struct
    {
        const char* query;
        const char* where;
        QVariantList params;
    } cases[] = {
        {"Brand * 1", "BRAND LIKE ?", {QStringLiteral("%1%")}},
        {"Brand = brand5", "BRAND = ?", {QStringLiteral("Brand5")}},
        {"Brand * 1 & Name * 5", "BRAND LIKE ? AND NAME LIKE ?", {QStringLiteral("%1%"), QStringLiteral("%5%")}},
        {"Brand * 1 & \"Total Singles\" > 500", "BRAND LIKE ? AND TOTALSINGLES > ?", {QStringLiteral("%1%"), 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        typeQuery(QString::fromLatin1(c.query));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isCounting(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model->isPositionExact(); }, 5000));
        const qint64 expected = fileOf<Cigar>().countRecords(QString::fromLatin1(c.where), c.params);
        ASSERT_GT(expected, list->model->windowRows());
        EXPECT_EQ(list->model->exactCount(), expected);
    }
}

TEST_F(BackgroundSortTest, FewRowsThroughAKeysIndexAreListedAsTheWalkInTheListsOrderListsThem)
{
    // A query whose first page would take the walk in the list's order through much of the table
    // has its rows found in a key's index and read by position: the same rows in the same order,
    // with the same last row and count, as the walk gives. A budget of nothing takes that way at
    // once; one of a minute never does.
    const auto listed = [&](int budgetMs, const char* query) {
        list->tools->setWalkBudgetMs(budgetMs);
        typeQuery(QString::fromLatin1(query));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->tools->isCounting(); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->model->isPositionExact(); }, 5000));
        QStringList rows = shownColumn(1);
        rows << QString::number(list->model->exactCount());
        list->model->moveToLast();
        rows << shownText(list->model->currentRow(), 1);
        return rows;
    };
    // Conditions on the cigar's number, which the list's order by brand does not hold: few rows,
    // few in two runs, and many (then the walk runs again).
    for (const char* query : {"UCI > 199990", "UCI < 3000 | UCI > 199000", "UCI > 100000"}) {
        SCOPED_TRACE(query);
        const QStringList walked = listed(60000, query);
        EXPECT_EQ(listed(0, query), walked);
    }
}

TEST_F(BackgroundSortTest, AWriterIsNotKeptWaitingForTheWholeCount)
{
    list->tools->setCountChunk(500); // many short statements, each its own read transaction
    const qint64 before = namesHolding(QStringLiteral("7"));
    typeQuery(QStringLiteral("Name * 7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 60000));
    ASSERT_TRUE(list->tools->isCounting());
    // Rows added at the table's end while the count runs: the write gets its lock between two
    // ranges, so the count, reaching the end later, finds them. A count holding its read lock
    // throughout would keep the write waiting until it had ended, and miss them.
    ASSERT_EQ(db().begin({&Cigar::tableDef()}, 20000), 0);
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO %1 (UCI, BRAND, NAME, TOTALSINGLES) VALUES (%2, 'Late', "
                                         "'N7777777', 1), (%3, 'Late', 'N7777778', 1)")
                              .arg(fileOf<Cigar>().qualified())
                              .arg(kRows + 1)
                              .arg(kRows + 2)));
    ASSERT_EQ(db().commit(), 0);
    const qint64 after = namesHolding(QStringLiteral("7"));
    ASSERT_EQ(after, before + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isCounting(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model->isPositionExact(); }, 5000));
    EXPECT_EQ(list->model->exactCount(), after);
}
