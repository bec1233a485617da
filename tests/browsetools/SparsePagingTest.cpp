// Paging on in a list whose condition is read off the window thread: a move that needs rows a read
// on the window thread cannot find within its budget waits for them from the reader ("Reading..."
// with Cancel and Esc), the window thread stays free meanwhile, and when they come the move is done
// as it would have been at once: the same screens and current rows as a list read synchronously,
// every row once and in order, forwards and backwards. Keys pressed while one waits follow in
// order; Esc leaves the list as it was; a newer condition wins over a page still being read.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "KeyClock.h"
#include "ServerStore.h"
#include "browsetools/BusyNote.h"
#include "browsetools/ColumnSorter.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <sqlcipher/sqlite3.h>
#include <thread>

using namespace tbx;
using namespace tbx::test;

namespace {

constexpr int kPagedRows = 4000;
// One cigar in seven, spread through the table: no key holds the column.
const QString kSparse = QStringLiteral("\"TOTALSINGLES\" % 7 = 3");

struct PagedList : QWidget
{
    PagedList()
    {
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout;
        layout->addLayout(bar);
        query = new QComboBox(this);
        bar->addWidget(query);
        search = new QLineEdit(this); // the search box beside it: the list keeps its height
        bar->addWidget(search);
        view = new BrowseView(this);
        layout->addWidget(view);
        const TableDef& t = Cigar::tableDef();
        model = new BrowseModel(fileOf<Cigar>(), this);
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Total Singles"), t.fieldIndex("TOTALSINGLES"), QStringLiteral("n8"), 52);
        view->setModel(model);
        tools = new ColumnSorter(QStringLiteral("TestPaging"), QStringLiteral("QUERYP.TPS"), model, view, this);
        tools->setControls({nullptr, nullptr, nullptr, nullptr, search, nullptr, query, nullptr});
        tools->addColumn(0, QStringLiteral("BRANDKEY"));
        tools->addColumn(1, QStringLiteral("BRANDKEY"));
        tools->addColumn(2);
        // A small table read as a large one is: its conditions off the window thread.
        tools->setBackgroundIndexRows(100);
        resize(500, 400);
    }
    // What an Esc no tool takes does in a window: here it is counted.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
    int escapes = 0;
    QComboBox* query;
    QLineEdit* search;
    BrowseModel* model;
    BrowseView* view;
    ColumnSorter* tools;
};

class SparsePagingTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        if (onServer()) {
            putOnServerStore(*folder);
            if (HasFatalFailure() || IsSkipped())
                return;
        }
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        FileManager& file = fileOf<Cigar>();
        ASSERT_EQ(file.open(), 0);
        // Brands in runs that the key's levels seek through, names in no order of the key.
        const QString number = QStringLiteral("(i * 7919) % ") + QString::number(kPagedRows);
        const QString name = onServer() ? QStringLiteral("'N' || lpad(CAST(%1 AS text), 7, '0')").arg(number)
                                        : QStringLiteral("printf('N%07d', ") + number + u')';
        QString error;
        ASSERT_TRUE(insertNumberedCigars(kPagedRows, QStringLiteral("BRAND, NAME, TOTALSINGLES"),
                                         QStringLiteral("'Brand' || (i % 13), ") + name + QStringLiteral(", i % 1000"),
                                         &error))
            << error.toStdString();
        list = std::make_unique<PagedList>();
        list->tools->start();
        list->tools->sortBy(0, false); // by brand: a key of two levels to seek through
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    virtual bool onServer() const { return false; }
    void TearDown() override
    {
        if (list)
            list->view->table()->setFocus();
        reference.reset();
        list.reset();
        IniManager::setGlobal(nullptr);
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }

    BrowseModel* model() const { return list->model; }
    // The condition applied as the query bar applies it, read off the window thread; then every
    // read on the window thread that a move would make runs out of time at once.
    void filter(const QString& where, int budgetMs = 0)
    {
        list->tools->setPageBudgetMs(budgetMs);
        list->tools->applyFilter(where, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 20000));
        ASSERT_EQ(model()->filterWhere(), where);
        model()->completePending();
        // The same list read on the window thread as any list without a reader reads it.
        reference = std::make_unique<BrowseModel>(fileOf<Cigar>());
        reference->setOrder(model()->order());
        reference->setVisibleRows(model()->visibleRows());
        reference->setFilter(where);
        reference->reload();
        reference->completePending();
        ASSERT_EQ(shown(*reference), shown(*model()));
    }
    static std::vector<qint64> shown(const BrowseModel& m)
    {
        std::vector<qint64> out;
        for (int r = 0; r < m.rowCount(); ++r)
            out.push_back(m.rowidAt(r));
        return out;
    }
    // Every row through the condition, in the list's order, as one statement lists them.
    std::vector<qint64> wholeList(const QString& where) const
    {
        std::vector<qint64> out;
        Statement st = db().prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3")
                                        .arg(fileOf<Cigar>().qualified(), where, model()->order().orderBy()));
        while (st.step() == SQLITE_ROW)
            out.push_back(st.columnInt(0));
        return out;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        if (key == kWheelDown) {
            // One notch of the wheel down, over the rows.
            QWidget* viewport = list->view->table()->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            return;
        }
        QTest::keyClick(list->view->table(), key, modifiers);
    }
    static constexpr Qt::Key kWheelDown = Qt::Key_unknown;
    void clickHeader(int column)
    {
        QHeaderView* header = list->view->table()->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // The list in that order and condition as a list without a reader reads it.
    std::unique_ptr<BrowseModel> readHere(const KeyOrder& order, const QString& where) const
    {
        auto m = std::make_unique<BrowseModel>(fileOf<Cigar>());
        m->setOrder(order);
        m->setVisibleRows(model()->visibleRows());
        m->setFilter(where);
        m->reload();
        m->completePending();
        return m;
    }
    // The condition listed, then read again (as after a record is saved): the list has no count
    // until one is made, and its place is an estimate, here and in the list read synchronously.
    void filterEstimated(const QString& where, int budgetMs)
    {
        model()->setExactLimit(10);
        filter(where, budgetMs);
        model()->reload();
        ASSERT_TRUE(settled());
        model()->completePending();
        reference->setExactLimit(10);
        reference->reload();
        reference->completePending();
        ASSERT_FALSE(model()->isPositionExact());
        ASSERT_FALSE(reference->isPositionExact());
        ASSERT_EQ(shown(*model()), shown(*reference));
        // Measured between the same ends (read elsewhere when the reading waited).
        ASSERT_DOUBLE_EQ(model()->topFraction(), reference->topFraction());
    }
    // Where the scroll bar's thumb is drawn now.
    QPoint thumbCenter() const
    {
        QScrollBar* bar = list->view->scrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    }
    // What the thumb's place shows in the list read synchronously.
    void thumbOnReference()
    {
        reference->scrollToFraction(double(list->view->scrollBar()->sliderPosition()) / BrowseModel::FractionScale);
    }
    bool busyShown() const { return list->tools->busyNote() && list->tools->busyNote()->isVisible(); }
    bool settled()
    {
        return QTest::qWaitFor([&] { return !list->tools->isPaging(); }, 20000);
    }
    // What the key does to the list read synchronously.
    void onReference(Qt::Key key)
    {
        const int page = reference->visibleRows();
        switch (key) {
        case Qt::Key_PageDown:
            return reference->moveCurrent(page);
        case Qt::Key_PageUp:
            return reference->moveCurrent(-page);
        case Qt::Key_Down:
            return reference->moveCurrent(1);
        case Qt::Key_Up:
            return reference->moveCurrent(-1);
        case Qt::Key_End:
            return reference->moveToLast();
        case Qt::Key_Home:
            return reference->moveToFirst();
        case kWheelDown:
            reference->scrollBy(QApplication::wheelScrollLines());
            return;
        default:
            FAIL() << "no such move";
        }
    }

    std::unique_ptr<IniManager> ini;
    std::unique_ptr<PagedList> list;
    std::unique_ptr<BrowseModel> reference;
};

} // namespace

TEST_F(SparsePagingTest, PagesPastWhatIsReadWaitForTheReaderAndShowWhatASynchronousListShows)
{
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int times;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"Page Down to the end", {{Qt::Key_PageDown, {}, 45}}},
        {"Ctrl+Page Down", {{Qt::Key_PageDown, Qt::ControlModifier, 8}}},
        {"End, Page Up past the kept rows, Home",
         {{Qt::Key_End, {}, 1}, {Qt::Key_PageUp, {}, 12}, {Qt::Key_Home, {}, 1}}},
        {"End, then Up row by row", {{Qt::Key_End, {}, 1}, {Qt::Key_Up, {}, 130}}},
        {"the wheel down", {{kWheelDown, {}, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter(kSparse);
        const std::vector<qint64> all = wholeList(kSparse);
        ASSERT_GT(all.size(), size_t(model()->windowRows() * 3));
        int waited = 0;
        for (const Step& step : c.steps) {
            for (int i = 0; i < step.times; ++i) {
                SCOPED_TRACE(i);
                press(step.key, step.modifiers);
                onReference(step.key);
                if (list->tools->isPaging()) {
                    ++waited;
                    ASSERT_NE(list->tools->busyNote(), nullptr);
                    EXPECT_TRUE(list->tools->busyNote()->isVisible());
                    EXPECT_EQ(list->tools->busyNote()->text(), QStringLiteral("Reading..."));
                }
                ASSERT_TRUE(settled());
                EXPECT_FALSE(list->tools->busyNote() && list->tools->busyNote()->isVisible());
                ASSERT_EQ(shown(*model()), shown(*reference));
                ASSERT_EQ(model()->currentRowid(), reference->currentRowid());
            }
        }
        EXPECT_GT(waited, 0) << "every move found its rows read";
        if (c.steps.front().key == Qt::Key_PageDown && c.steps.front().times > 40) {
            // Through the whole list: the screens followed each other without a gap or a row twice.
            EXPECT_TRUE(model()->atBottom());
            EXPECT_EQ(model()->rowidAt(model()->rowCount() - 1), all.back());
            EXPECT_EQ(model()->currentRowid(), all.back());
        }
    }
}

TEST_F(SparsePagingTest, KeysPressedWhileAPageWaitsFollowInOrderAndEndReplacesThem)
{
    filter(kSparse);
    const int page = model()->visibleRows();
    // Six Page Downs at once, before any answer: one reading at a time, then the moves in order.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_PageDown);
        reference->moveCurrent(page);
    }
    EXPECT_TRUE(list->tools->isPaging());
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(*model()), shown(*reference));
    EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    const std::vector<qint64> all = wholeList(kSparse);
    const auto at = std::find(all.begin(), all.end(), model()->currentRowid());
    ASSERT_NE(at, all.end());
    EXPECT_EQ(at - all.begin(), 6 * page);

    // Page Downs, then End, then Page Up: End goes where it goes, the Page Up follows it.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_PageDown);
    press(Qt::Key_End);
    press(Qt::Key_PageUp);
    reference->moveToLast();
    reference->moveCurrent(-page);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(*model()), shown(*reference));
    EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
}

TEST_F(SparsePagingTest, EscapeLeavesTheListAsItWasAndALateAnswerChangesNothing)
{
    filter(kSparse);
    // Page Down until one waits: the list shows what it showed before that one.
    std::vector<qint64> before;
    qint64 current = 0;
    for (int i = 0; i < 20 && !list->tools->isPaging(); ++i) {
        before = shown(*model());
        current = model()->currentRowid();
        press(Qt::Key_PageDown);
    }
    ASSERT_TRUE(list->tools->isPaging());
    EXPECT_EQ(shown(*model()), before);
    press(Qt::Key_Escape);
    EXPECT_FALSE(list->tools->isPaging());
    EXPECT_FALSE(list->tools->busyNote()->isVisible());
    QTest::qWait(200); // the reading's answer, had it come, lands nowhere
    EXPECT_EQ(shown(*model()), before);
    EXPECT_EQ(model()->currentRowid(), current);

    // The list pages on from there as before.
    reference->selectRowid(current);
    reference->setCurrentRow(model()->currentRow());
    ASSERT_EQ(shown(*reference), before);
    press(Qt::Key_PageDown);
    reference->moveCurrent(reference->visibleRows());
    ASSERT_TRUE(settled());
    EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
}

TEST_F(SparsePagingTest, ANewConditionTypedWhileAPageWaitsShowsOnlyItsRows)
{
    filter(kSparse);
    press(Qt::Key_End);
    ASSERT_TRUE(list->tools->isPaging());
    // Names holding 0042, typed into the query box while the end of the list is being read.
    list->query->setFocus();
    QTest::keyClicks(list->query->lineEdit(), QStringLiteral("Name * 0042"));
    QTest::keyClick(list->query->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(list->tools->isPaging());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isFiltering(); }, 20000));
    const auto onlyNew = [&] {
        if (model()->rowCount() == 0)
            return false;
        for (int r = 0; r < model()->rowCount(); ++r)
            if (!model()->index(r, 1).data().toString().contains(QLatin1String("0042")))
                return false;
        return true;
    };
    EXPECT_TRUE(onlyNew());
    QTest::qWait(200);
    EXPECT_TRUE(onlyNew());
    EXPECT_FALSE(list->tools->isPaging());
}

TEST_F(SparsePagingTest, OtherWindowsTakeKeysWhileAPageIsReadAndAShortBudgetListsTheSame)
{
    // A condition that costs a while for each row it tests: the reader's pages take long enough to
    // type into another window meanwhile, and a budget of a few milliseconds lets some reads on the
    // window thread end and cuts others short.
    const QString slow = QStringLiteral("length(hex(randomblob(20000))) > 0 AND ") + kSparse;
    filter(slow, 3);
    KeyClock other;
    other.busy = [this] { return list->tools->isPaging(); };
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.clock.start();
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown,
                              Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown}) {
        list->view->table()->setFocus();
        press(key);
        onReference(key);
        other.startTyping();
        ASSERT_TRUE(settled());
        other.stopTyping();
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    }
    other.expectEveryKeyInTime();
}

TEST_F(SparsePagingTest, AConditionReadOnTheWindowThreadPagesAtOnceAsBefore)
{
    // A table taken for a small one: its condition is read at once, and so are its pages, whatever
    // the budget; no move waits and no note shows.
    list->tools->setBackgroundIndexRows(kPagedRows * 10);
    filter(kSparse);
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp,
                              Qt::Key_PageUp, Qt::Key_Home, kWheelDown, kWheelDown}) {
        press(key);
        onReference(key);
        EXPECT_FALSE(list->tools->isPaging());
        EXPECT_FALSE(list->tools->busyNote() && list->tools->busyNote()->isVisible());
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    }
}

TEST_F(SparsePagingTest, TheThumbDraggedWaitsForTheRowsAtItsPlaceAndTheLastPlaceWins)
{
    filter(kSparse);
    ASSERT_TRUE(model()->isPositionExact());
    QScrollBar* bar = list->view->scrollBar();
    ASSERT_GT(bar->maximum(), 200);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_FALSE(thumb.isEmpty());
    QPoint at = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    int waited = 0;
    // A drag down in steps, each awaited: the rows at the thumb's place, as a synchronous list has them.
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        at += QPoint(0, 12);
        QTest::mouseMove(bar, at);
        ASSERT_GT(bar->sliderPosition(), 0);
        waited += list->tools->isPaging() ? 1 : 0;
        ASSERT_TRUE(settled());
        reference->scrollToIndex(bar->sliderPosition());
        ASSERT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->topIndex(), reference->topIndex());
    }
    EXPECT_GT(waited, 0);
    // Then quickly on: the places passed are dropped, the last one is shown.
    for (int step = 0; step < 5; ++step) {
        at += QPoint(0, 9);
        QTest::mouseMove(bar, at);
    }
    EXPECT_TRUE(list->tools->isPaging());
    const int last = bar->sliderPosition();
    ASSERT_TRUE(settled());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    reference->scrollToIndex(last);
    EXPECT_EQ(shown(*model()), shown(*reference));
    EXPECT_EQ(model()->topIndex(), last);
}

TEST_F(SparsePagingTest, TheThumbDraggedOnAnEstimatedPlaceWaitsForTheRowsThereAndTheLastPlaceWins)
{
    const struct
    {
        const char* name;
        int column; // the sort column, -1 for the record position
        int budgetMs;
        bool waits;
    } cases[] = {
        {"by brand, every read here cut short", 0, 0, true},
        {"by brand, a budget the seeks fit in: at once, as before", 0, 5000, false},
        // The place stands for a record position: near the end, less than a screen is past it.
        {"by record position, every read here cut short", -1, 0, true},
        {"by record position, at once", -1, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->tools->sortBy(c.column, false);
        filterEstimated(kSparse, c.budgetMs);
        const qint64 current = model()->currentRowid();
        QScrollBar* bar = list->view->scrollBar();
        ASSERT_GT(bar->maximum(), 1000);
        QPoint at = thumbCenter();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        int waited = 0;
        // Down in steps, each awaited: the rows at the value the thumb's place stands for.
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            at += QPoint(0, 25);
            QTest::mouseMove(bar, at);
            ASSERT_GT(bar->sliderPosition(), 0);
            waited += list->tools->isPaging() ? 1 : 0;
            ASSERT_TRUE(settled());
            thumbOnReference();
            ASSERT_EQ(shown(*model()), shown(*reference));
            // Scrolling leaves the current record as it is.
            EXPECT_EQ(model()->currentRowid(), current);
        }
        EXPECT_EQ(waited > 0, c.waits);
        // Then quickly on, each place before the last dropped; the last one shows.
        for (int step = 0; step < 4; ++step) {
            at += QPoint(0, 15);
            QTest::mouseMove(bar, at);
        }
        EXPECT_EQ(list->tools->isPaging(), c.waits);
        ASSERT_TRUE(settled());
        thumbOnReference();
        EXPECT_EQ(shown(*model()), shown(*reference));
        // Near the end, then at the very end (the last screen, which the window holds by then).
        for (const int place : {bar->maximum() - 2, bar->maximum()}) {
            SCOPED_TRACE(place);
            bar->setSliderPosition(place);
            EXPECT_EQ(list->tools->isPaging(), c.waits && place < bar->maximum());
            ASSERT_TRUE(settled());
            thumbOnReference();
            EXPECT_EQ(shown(*model()), shown(*reference));
            if (c.column < 0 || place == bar->maximum()) {
                EXPECT_TRUE(model()->atBottom());
            }
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        EXPECT_FALSE(busyShown());
        EXPECT_EQ(model()->currentRowid(), current);
    }
}

TEST_F(SparsePagingTest, AKeyAfterTheThumbLeftTheCurrentRecordBehindWaitsForTheRowsAroundIt)
{
    const struct
    {
        const char* name;
        bool counted;
        Qt::Key key;
    } cases[] = {
        {"a counted list, Down", true, Qt::Key_Down},
        {"a counted list, Page Up", true, Qt::Key_PageUp},
        {"an estimated place, Down", false, Qt::Key_Down},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.counted)
            filter(kSparse);
        else
            filterEstimated(kSparse, 0);
        ASSERT_EQ(model()->isPositionExact(), c.counted);
        press(Qt::Key_PageDown);
        onReference(Qt::Key_PageDown);
        ASSERT_TRUE(settled());
        // The thumb far down: the current record stays where it was, out of the rows held.
        QScrollBar* bar = list->view->scrollBar();
        QPoint at = thumbCenter();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        at += QPoint(0, 150);
        QTest::mouseMove(bar, at);
        ASSERT_TRUE(settled());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        if (c.counted)
            reference->scrollToIndex(bar->sliderPosition());
        else
            thumbOnReference();
        ASSERT_EQ(shown(*model()), shown(*reference));
        ASSERT_EQ(model()->currentRow(), -1);
        press(c.key);
        EXPECT_TRUE(list->tools->isPaging()) << "read on the window thread";
        onReference(c.key);
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
        if (c.counted) {
            EXPECT_EQ(model()->topIndex(), reference->topIndex());
        }
    }
}

TEST_F(SparsePagingTest, AnotherWindowTakesKeysWhileTheListIsReadAgainOrItsThumbWaitsAndEscapeKeepsTheList)
{
    const QString slow = QStringLiteral("length(hex(randomblob(20000))) > 0 AND ") + kSparse;
    filterEstimated(slow, 3);
    KeyClock other;
    other.busy = [this] { return list->tools->isPaging(); };
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.clock.start();
    // The list read again where it is, as after a record is saved.
    press(Qt::Key_PageDown);
    onReference(Qt::Key_PageDown);
    ASSERT_TRUE(settled());
    model()->reload();
    EXPECT_TRUE(list->tools->isPaging());
    other.startTyping();
    ASSERT_TRUE(settled());
    other.stopTyping();
    reference->reload();
    EXPECT_EQ(shown(*model()), shown(*reference));
    EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    QScrollBar* bar = list->view->scrollBar();
    QPoint at = thumbCenter();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    for (int step = 0; step < 4; ++step) {
        at += QPoint(0, 40);
        QTest::mouseMove(bar, at);
        other.startTyping();
        ASSERT_TRUE(settled());
        other.stopTyping();
        thumbOnReference();
        EXPECT_EQ(shown(*model()), shown(*reference));
    }
    other.expectEveryKeyInTime();

    // Esc while the thumb's rows are read: the list stays where it was.
    const std::vector<qint64> before = shown(*model());
    at += QPoint(0, 40);
    QTest::mouseMove(bar, at);
    ASSERT_TRUE(list->tools->isPaging());
    EXPECT_EQ(shown(*model()), before);
    QTest::keyClick(list->view->table(), Qt::Key_Escape);
    EXPECT_FALSE(list->tools->isPaging());
    QTest::qWait(100); // a late answer changes nothing
    EXPECT_EQ(shown(*model()), before);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
}

namespace {

// A change made to the cigars elsewhere (a form, another window) while the list shows them.
bool changeCigars(const QString& set, qint64 rowid)
{
    Statement st = db().prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(fileOf<Cigar>().qualified(), set));
    st.bindAll({rowid});
    return st.step() == SQLITE_DONE;
}

QString nameOf(qint64 rowid)
{
    Statement st = db().prepare(QStringLiteral("SELECT NAME FROM %1 WHERE rowid = ?").arg(fileOf<Cigar>().qualified()));
    st.bindAll({rowid});
    return st.step() == SQLITE_ROW ? st.columnText(0) : QString();
}

} // namespace

TEST_F(SparsePagingTest, AListReadAgainWhereItIsShowsTheRowsItHoldsAsTheyAreNowAndReadsTheRestOffTheWindowThread)
{
    enum class Change { Singles, Deleted, NowListed, KeyMovedAway };
    const struct
    {
        const char* name;
        Change change;
        bool currentChanged; // the change is to the current record
    } cases[] = {
        {"the current record's singles changed", Change::Singles, true},
        {"the current record no longer listed", Change::Deleted, true},
        {"a record now listed between two on the screen", Change::NowListed, false},
        {"a record on the screen moved far away in the order", Change::KeyMovedAway, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter(kSparse);
        const int page = model()->visibleRows();
        for (int i = 0; i < 3; ++i) {
            press(Qt::Key_PageDown);
            reference->moveCurrent(page);
            ASSERT_TRUE(settled());
        }
        press(Qt::Key_Down);
        reference->moveCurrent(1);
        ASSERT_TRUE(settled());
        ASSERT_EQ(shown(*model()), shown(*reference));
        const qint64 current = model()->currentRowid();
        const int screenRow = model()->currentRow();
        ASSERT_GT(screenRow, 0);
        qint64 changed = current;
        const int singles = model()->index(screenRow, 2).data(BrowseModel::ValueRole).toInt();
        switch (c.change) {
        case Change::Singles:
            ASSERT_TRUE(changeCigars(QStringLiteral("TOTALSINGLES = TOTALSINGLES + 7"), current));
            break;
        case Change::Deleted:
            ASSERT_TRUE(changeCigars(QStringLiteral("TOTALSINGLES = TOTALSINGLES + 1"), current));
            break;
        case Change::NowListed: {
            // A cigar of the same brand between the current row and the one after it, not listed yet.
            const Record* at = model()->recordAt(screenRow);
            const Record* next = model()->recordAt(screenRow + 1);
            ASSERT_TRUE(at && next);
            const TableDef& t = Cigar::tableDef();
            const QVariant brand = t.fields[t.fieldIndex("BRAND")].get(*at);
            ASSERT_EQ(brand, t.fields[t.fieldIndex("BRAND")].get(*next));
            Statement st = db().prepare(QStringLiteral("SELECT rowid FROM %1 WHERE BRAND = ? AND NAME > ? AND NAME < ? "
                                                       "AND NOT (%2) LIMIT 1")
                                            .arg(fileOf<Cigar>().qualified(), kSparse));
            st.bindAll({brand, t.fields[t.fieldIndex("NAME")].get(*at), t.fields[t.fieldIndex("NAME")].get(*next)});
            ASSERT_EQ(st.step(), SQLITE_ROW);
            changed = st.columnInt(0);
            st = Statement();
            ASSERT_TRUE(changeCigars(QStringLiteral("TOTALSINGLES = 3"), changed));
            break;
        }
        case Change::KeyMovedAway:
            changed = model()->rowidAt(0);
            ASSERT_TRUE(changeCigars(QStringLiteral("BRAND = 'Zz'"), changed));
            break;
        }
        model()->reload();
        // At once: the rows held as they are now, none of them gone, and a current record listed.
        EXPECT_TRUE(list->tools->isPaging()) << "the list was read on the window thread";
        EXPECT_TRUE(busyShown());
        const std::vector<qint64> listed = wholeList(kSparse);
        for (int r = 0; r < model()->rowCount(); ++r) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), model()->rowidAt(r)), listed.end()) << r;
            EXPECT_EQ(model()->index(r, 1).data().toString(), nameOf(model()->rowidAt(r)).trimmed()) << r;
        }
        if (c.change == Change::KeyMovedAway) {
            EXPECT_EQ(model()->rowOfRowid(changed), -1) << "shown where it no longer is";
        }
        ASSERT_NE(model()->currentRecord(), nullptr);
        EXPECT_NE(std::find(listed.begin(), listed.end(), model()->currentRowid()), listed.end());
        if (c.change == Change::Singles) {
            EXPECT_EQ(model()->currentRowid(), current);
            EXPECT_EQ(model()->currentRow(), screenRow);
            EXPECT_EQ(model()->index(screenRow, 2).data().toString(), QString::number(singles + 7));
        }
        // Then the list as a reading here has it.
        ASSERT_TRUE(settled());
        EXPECT_FALSE(busyShown());
        reference->reload();
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
        if (!c.currentChanged) {
            EXPECT_EQ(model()->currentRowid(), current);
        }
        if (c.change == Change::NowListed) {
            EXPECT_EQ(model()->rowOfRowid(changed), screenRow + 1);
        }
        model()->completePending();
        reference->completePending();
        // Paging on from there as the list read here does.
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_PageUp}) {
            press(key);
            onReference(key);
            ASSERT_TRUE(settled());
            EXPECT_EQ(shown(*model()), shown(*reference));
            EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
        }
    }
}

TEST_F(SparsePagingTest, ARecordSavedIsMadeCurrentAfterTheListIsReadAgainAndKeysPressedMeanwhileFollow)
{
    enum class Then { Nothing, PageDown, DirectDown };
    const struct
    {
        const char* name;
        QString set; // the change saved
        Then then; // done while the reading waits
    } cases[] = {
        {"renamed: still on the screen", QStringLiteral("NAME = NAME || 'x'"), Then::Nothing},
        {"moved far away in the order: shown at the top", QStringLiteral("BRAND = 'Zz'"), Then::Nothing},
        {"a Page Down pressed meanwhile follows", QStringLiteral("NAME = NAME || 'y'"), Then::PageDown},
        // As the list's edit in place goes on to the next row: the readings are done at once first.
        {"a move called directly meanwhile", QStringLiteral("NAME = NAME || 'z'"), Then::DirectDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter(kSparse);
        const int page = model()->visibleRows();
        for (int i = 0; i < 2; ++i) {
            press(Qt::Key_PageDown);
            reference->moveCurrent(page);
            ASSERT_TRUE(settled());
        }
        press(Qt::Key_Down);
        reference->moveCurrent(1);
        ASSERT_TRUE(settled());
        const qint64 saved = model()->currentRowid();
        ASSERT_TRUE(changeCigars(c.set, saved));
        // As the dossier's list does once its form has saved the record.
        model()->reload();
        EXPECT_TRUE(model()->selectRowid(saved));
        EXPECT_TRUE(list->tools->isPaging());
        if (c.then == Then::PageDown)
            press(Qt::Key_PageDown);
        if (c.then == Then::DirectDown) {
            model()->moveCurrent(1);
            EXPECT_FALSE(list->tools->isPaging());
            EXPECT_FALSE(busyShown());
        }
        ASSERT_TRUE(settled());
        reference->reload();
        ASSERT_TRUE(reference->selectRowid(saved));
        if (c.then == Then::PageDown)
            reference->moveCurrent(page);
        if (c.then == Then::DirectDown)
            reference->moveCurrent(1);
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
        if (c.then == Then::Nothing) {
            EXPECT_EQ(model()->currentRowid(), saved);
        }
        ASSERT_NE(model()->currentRecord(), nullptr);
        EXPECT_EQ(Cigar::tableDef().fields[Cigar::tableDef().fieldIndex("NAME")].get(*model()->currentRecord()),
                  Cigar::tableDef().fields[Cigar::tableDef().fieldIndex("NAME")].get(*reference->currentRecord()));
    }
}

TEST_F(SparsePagingTest, EscapeWhileAListIsReadAgainKeepsTheRowsAsTheyAreNowAndPagingGoesOn)
{
    filter(kSparse);
    const int page = model()->visibleRows();
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_PageDown);
        reference->moveCurrent(page);
        ASSERT_TRUE(settled());
    }
    const qint64 current = model()->currentRowid();
    ASSERT_TRUE(model()->isPositionExact());
    const qint64 topIndex = model()->topIndex();
    const qint64 count = model()->exactCount();
    ASSERT_TRUE(changeCigars(QStringLiteral("NAME = NAME || 'x'"), current));
    model()->reload();
    ASSERT_TRUE(list->tools->isPaging());
    const std::vector<qint64> atOnce = shown(*model());
    press(Qt::Key_Escape);
    EXPECT_FALSE(list->tools->isPaging());
    EXPECT_FALSE(busyShown());
    // Placed as the list was before, without measuring it anew.
    EXPECT_TRUE(model()->isMeasured());
    EXPECT_TRUE(model()->isPositionExact());
    EXPECT_EQ(model()->exactCount(), count);
    EXPECT_NEAR(double(model()->topIndex()), double(topIndex), 1.0);
    QTest::qWait(100); // a late answer changes nothing
    EXPECT_EQ(shown(*model()), atOnce);
    EXPECT_EQ(model()->currentRowid(), current);
    ASSERT_NE(model()->currentRecord(), nullptr);
    EXPECT_TRUE(Cigar::tableDef()
                    .fields[Cigar::tableDef().fieldIndex("NAME")]
                    .get(*model()->currentRecord())
                    .toString()
                    .trimmed()
                    .endsWith(u'x'));
    // Paging on reads on from the rows held.
    reference->reload();
    press(Qt::Key_PageDown);
    reference->moveCurrent(page);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
}

// A condition that costs a while for each row it tests: a reading through it is still under way
// when the next event comes.
const QString kSlowSparse = QStringLiteral("length(hex(randomblob(20000))) > 0 AND ") + kSparse;

TEST_F(SparsePagingTest, AHeaderClickedWhileAConditionIsReadListsItInTheNewOrderOffTheWindowThread)
{
    const struct
    {
        const char* name;
        int column;
        bool descending;
        bool clickedTwice;
    } cases[] = {
        {"the sort column again: reversed through its key", 0, true, false},
        {"a column without a key: its index built first", 2, false, false},
        {"clicked twice while read: the second click's order", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->tools->setPageBudgetMs(0);
        list->tools->applyFilter(kSlowSparse, {});
        ASSERT_TRUE(list->tools->isFiltering());
        const std::vector<qint64> before = shown(*model());
        const QString whereBefore = model()->filterWhere();
        const int columnBefore = list->tools->sortColumn();
        clickHeader(c.column);
        if (c.clickedTwice)
            clickHeader(c.column);
        // The click is back at once: the list shows what it showed until the new order's rows come.
        EXPECT_EQ(model()->filterWhere(), whereBefore);
        EXPECT_EQ(shown(*model()), before);
        EXPECT_EQ(list->tools->sortColumn(), columnBefore);
        EXPECT_TRUE(list->tools->isSorting());
        ASSERT_TRUE(busyShown());
        EXPECT_EQ(list->tools->busyNote()->text(),
                  QStringLiteral("Sorting by %1...").arg(model()->columnAt(c.column).header));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isSorting() && !list->tools->isFiltering(); }, 30000));
        EXPECT_FALSE(busyShown());
        EXPECT_EQ(list->tools->sortColumn(), c.column);
        EXPECT_EQ(list->tools->isDescending(), c.descending);
        ASSERT_EQ(model()->filterWhere(), kSlowSparse);
        model()->completePending();
        const std::unique_ptr<BrowseModel> here = readHere(list->tools->orderFor(c.column, c.descending), kSlowSparse);
        EXPECT_EQ(shown(*model()), shown(*here));
        EXPECT_EQ(model()->currentRowid(), here->currentRowid());
    }
    // Sorted again once the condition is listed: read off the window thread the same way.
    clickHeader(1);
    EXPECT_TRUE(list->tools->isSorting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->tools->isSorting(); }, 30000));
    model()->completePending();
    EXPECT_EQ(shown(*model()), shown(*readHere(list->tools->orderFor(1, false), kSlowSparse)));
}

TEST_F(SparsePagingTest, EscapeAnywhereInTheWindowStopsTheReadingAndTheNextEscapeGoesOnAsBefore)
{
    enum class Reading { Condition, Sort, Page };
    const struct
    {
        const char* name;
        Reading reading;
    } cases[] = {
        {"a condition being read", Reading::Condition},
        {"a header click's order being read", Reading::Sort},
        {"a page being read", Reading::Page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->tools->applyFilter({}, {});
        list->tools->sortBy(0, false);
        if (c.reading == Reading::Page)
            filter(kSlowSparse);
        const std::vector<qint64> before = shown(*model());
        const QString whereBefore = model()->filterWhere();
        if (c.reading == Reading::Page) {
            press(Qt::Key_End);
            ASSERT_TRUE(list->tools->isPaging());
        } else {
            list->tools->setPageBudgetMs(0);
            list->tools->applyFilter(kSlowSparse, {});
            if (c.reading == Reading::Sort)
                clickHeader(1);
            ASSERT_TRUE(list->tools->isFiltering() || list->tools->isSorting());
        }
        ASSERT_TRUE(busyShown());
        list->escapes = 0;
        QTest::keyClick(list->query->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(list->tools->isFiltering());
        EXPECT_FALSE(list->tools->isSorting());
        EXPECT_FALSE(list->tools->isPaging());
        EXPECT_FALSE(busyShown());
        EXPECT_EQ(list->escapes, 0) << "the Esc that stopped the reading went on to the window";
        QTest::qWait(100); // a late answer changes nothing
        EXPECT_EQ(shown(*model()), before);
        EXPECT_EQ(model()->filterWhere(), whereBefore);
        EXPECT_EQ(list->tools->sortColumn(), 0);
        // With nothing read, Esc is the window's again.
        QTest::keyClick(list->query->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(list->escapes, 1);
    }
}

TEST_F(SparsePagingTest, TabInTheSearchBoxWaitsForTheRowsOffTheWindowThreadAndLandsWhereALocateHereDoes)
{
    const struct
    {
        const char* name;
        bool descending;
        QString typed;
        int budgetMs;
    } cases[] = {
        {"a brand within the list", false, QStringLiteral("Brand5"), 0},
        {"going down", true, QStringLiteral("brand12"), 0},
        {"before the first row", false, QStringLiteral("A"), 0},
        {"past the last row: the list's end", false, QStringLiteral("Z"), 0},
        // The rows would be found here in time; the count of those before them would scan.
        {"a budget the rows fit in", false, QStringLiteral("Brand7"), 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->tools->applyFilter({}, {});
        list->tools->sortBy(0, c.descending);
        filter(kSparse, c.budgetMs);
        ASSERT_TRUE(model()->isPositionExact()); // the row's place is counted too
        list->search->clear();
        QTest::keyClicks(list->search, c.typed);
        QTest::keyClick(list->search, Qt::Key_Tab);
        EXPECT_TRUE(list->tools->isPaging()) << "the rows were looked for on the window thread";
        ASSERT_TRUE(settled());
        reference->locate(c.typed);
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
        EXPECT_EQ(model()->topIndex(), reference->topIndex());
        // Paging on from there goes on as in the list read here.
        press(Qt::Key_PageUp);
        onReference(Qt::Key_PageUp);
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    }
}

TEST_F(SparsePagingTest, EscapeStopsTheReadingBeforeAnEscapeShortcutOfTheWindowAndTheNextOneTriggersIt)
{
    QAction close(list.get());
    close.setShortcut(Qt::Key_Escape);
    list->addAction(&close);
    int closed = 0;
    QObject::connect(&close, &QAction::triggered, [&] { ++closed; });
    list->activateWindow();
    list->query->setFocus();
    list->tools->setPageBudgetMs(0);
    list->tools->applyFilter(kSlowSparse, {});
    ASSERT_TRUE(list->tools->isFiltering());
    QTest::keyClick(list->query->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(list->tools->isFiltering());
    EXPECT_EQ(closed, 0);
    QTest::keyClick(list->query->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST_F(SparsePagingTest, AListMadeTallerShowsTheRowsItHoldsAtOnceAndReadsTheRestOffTheWindowThread)
{
    filter(kSparse);
    const QSize normal = list->size();
    const int rowHeight = list->view->table()->verticalHeader()->defaultSectionSize();
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "at the list's end" : "at its start");
        if (atEnd) {
            press(Qt::Key_End);
            ASSERT_TRUE(settled());
            reference->moveToLast();
            ASSERT_EQ(shown(*reference), shown(*model()));
        }
        const int before = model()->visibleRows();
        // Every statement through the condition on the window's connection while it grows: each
        // would scan for the rows the taller screen lacks.
        QStringList ran;
        sqlite3_trace_v2(
            db().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* out, void* statement, void*) {
                static_cast<QStringList*>(out)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
                return 0;
            },
            &ran);
        list->resize(normal.width(), normal.height() + 40 * rowHeight);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->visibleRows() > before; }, 5000));
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        for (const QString& sql : std::as_const(ran))
            EXPECT_FALSE(sql.contains(kSparse)) << sql.toStdString();
        // Then the screen fills up with what the list read synchronously shows.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model()->rowCount() == model()->visibleRows() && !list->tools->isPaging(); }, 20000));
        reference->setVisibleRows(model()->visibleRows());
        EXPECT_EQ(shown(*reference), shown(*model()));
        list->resize(normal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->visibleRows() == before; }, 5000));
        reference->setVisibleRows(before);
        EXPECT_EQ(shown(*reference), shown(*model()));
    }
}

// -- On the server store -----------------------------------------------------------------------

namespace {

// The same lists on the server store, where a read on the window thread is cancelled at its
// deadline.
class ServerPagingTest : public SparsePagingTest
{
protected:
    bool onServer() const override { return true; }
};

// Another session that holds a table for itself (as a station's schema change does): every read of
// it, planned or run, waits until it lets go. It lets go when told, or by itself after a while, so
// that a read on the window thread that was not cut short shows as a failure and not as a hang.
class TableHolder
{
public:
    explicit TableHolder(const QString& table)
    {
        const QByteArray lock =
            ServerSql::translate(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table)).toUtf8();
        const ServerSettings settings = PgCluster::shared()->settings(QStringLiteral("store"));
        m_thread = std::thread([this, lock, settings] {
            ServerConnection conn;
            const bool held = conn.open(settings) && conn.exec(QStringLiteral("BEGIN")) &&
                              conn.exec(QString::fromUtf8(lock));
            std::unique_lock guard(m_mutex);
            m_holds = held;
            m_answered = true;
            m_changed.notify_all();
            if (held && !m_changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_release; }))
                m_gaveUp = true;
            guard.unlock();
            conn.exec(QStringLiteral("ROLLBACK"));
        });
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_answered; });
    }
    ~TableHolder() { release(); }
    bool holds() const { return m_holds; }
    // Whether it let go by itself: something waited for the table all that while.
    bool gaveUp()
    {
        std::lock_guard guard(m_mutex);
        return m_gaveUp;
    }
    void release()
    {
        {
            std::lock_guard guard(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false, m_holds = false, m_release = false, m_gaveUp = false;
    std::thread m_thread;
};

} // namespace

TEST_F(ServerPagingTest, AReadTheServerHoldsUpIsCutShortAtTheBudgetAndTheMoveLandsWhenItsRowsCome)
{
    filter(kSparse, 25);
    const struct
    {
        Qt::Key key;
        int upTo; // presses, until one of them waits
    } moves[] = {{Qt::Key_PageDown, 8}, {Qt::Key_End, 1}, {Qt::Key_PageUp, 8}, {Qt::Key_Home, 1}};
    for (const auto& m : moves) {
        SCOPED_TRACE(QTest::toString(QKeySequence(m.key)));
        int pressed = 0;
        {
            TableHolder holder(fileOf<Cigar>().qualified());
            ASSERT_TRUE(holder.holds());
            while (pressed < m.upTo && !list->tools->isPaging()) {
                press(m.key);
                ++pressed;
            }
            // Back on the window thread while the table is still held: the read waiting for it was
            // cut short, and the move waits for the reader, which waits for the table.
            EXPECT_FALSE(holder.gaveUp());
            ASSERT_TRUE(list->tools->isPaging());
            EXPECT_TRUE(busyShown());
            EXPECT_TRUE(QTest::qWaitFor([] { return aSessionWaitsForALock(); }, 10000));
        }
        // The session whose read was cancelled reads on: the move is done again from the reader's
        // rows, on the screens a list read synchronously shows.
        for (int i = 0; i < pressed; ++i)
            onReference(m.key);
        ASSERT_TRUE(settled());
        EXPECT_FALSE(busyShown());
        ASSERT_EQ(shown(*model()), shown(*reference));
        EXPECT_EQ(model()->currentRowid(), reference->currentRowid());
    }
}

TEST_F(ServerPagingTest, AMoveInsideTheProgramsTransactionIsReadThereAtOnceAndTheTransactionGoesOn)
{
    filter(kSparse, 0);
    // A cigar added in a transaction not yet committed, last in the list's order: only the program's
    // own session sees it.
    ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
    Cigar inside;
    inside.BRAND = QStringLiteral("Zz Inside");
    inside.TOTALSINGLES = 3;
    inside.RANKING = 80;
    inside.GAUGE = 50;
    inside.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(inside), 0);
    press(Qt::Key_End);
    EXPECT_FALSE(list->tools->isPaging());
    EXPECT_EQ(model()->currentRowid(), inside.rowid);
    EXPECT_EQ(PQtransactionStatus(db().server()->handle()), PQTRANS_INTRANS);
    ASSERT_EQ(db().commit(), 0);
    EXPECT_EQ(fileOf<Cigar>().countRecords(), kPagedRows + 1);

    // Outside it, the same budget sends the move to the reader.
    press(Qt::Key_Home);
    EXPECT_TRUE(list->tools->isPaging());
    ASSERT_TRUE(settled());
    reference->moveToFirst();
    EXPECT_EQ(shown(*model()), shown(*reference));
}
