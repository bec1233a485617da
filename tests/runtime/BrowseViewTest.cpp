// The list widget driven by real key, mouse and wheel events: the current record follows the keys
// through the whole list, clicks mark rows, the scroll bar follows the position, the columns' state
// goes to and comes back from the INI file.
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/IniManager.h"
#include "runtime/WindowDesign.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Each test gets a fresh database of 240 cigars and a shown list widget over it, sorted by the
// BRANDKEY key. Input goes in as Qt events or as calls on the model, and the checks compare the
// rowids the model reports with a reference list read straight from SQL. That list, all, is filled
// once at the end of SetUp, so all[i] means the record at position i of the unfiltered order.
// Positions on screen are rows counted from the top of the viewport, so a test often checks both
// the record and its row.
class BrowseViewTest : public DataTest
{
protected:
    // Must stay well above the rows on one screen, since the paging tests cross many page
    // boundaries and the scroll bar test drags to position 150, which has to lie below kCount
    // minus the visible rows.
    static constexpr int kCount = 240;

    // A failed ASSERT leaves SetUp at once and the test body is then skipped, so the steps can
    // rely on one another: records first, then the model with its columns and order, then the
    // view, and the reference list last.
    void SetUp() override
    {
        DataTest::SetUp();
        fileOf<Cigar>().open();
        const QStringList brands = {QStringLiteral("Cohiba"),  QStringLiteral("cohiba"),    QStringLiteral("Partagas"),
                                    QStringLiteral("Bolivar"), QStringLiteral("H. Upmann"), QStringLiteral("padron")};
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (int i = 0; i < kCount; ++i) {
            Cigar c;
            // Stepping by 5 through 6 brands visits them in the order 0, 5, 4, 3, 2, 1, so each
            // brand gets 40 records that are scattered over the insertion order. The list thus has
            // long runs of equal brands, where paging could easily skip or repeat a record.
            c.BRAND = brands[(i * 5) % brands.size()];
            c.NAME = QStringLiteral("Name %1").arg(i % 17);
            // Rankings run from 1 to 100 and start again, so a filter of at most 2 finds six
            // records: i = 0, 1, 100, 101, 200 and 201. The filter tests count on that being less
            // than a screenful.
            c.RANKING = 1 + i % 100;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);

        const TableDef& t = Cigar::tableDef();
        model = new BrowseModel(fileOf<Cigar>());
        // The last number is the column's width in dialog units, not pixels; the column state test
        // converts this 80 before comparing it with the header.
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Ranking"), t.fieldIndex("RANKING"), QStringLiteral("N3"), 28,
                         Qt::AlignHCenter);
        order = KeyOrder::forKey(t, t.keyIndex("BRANDKEY"));
        model->setOrder(order);
        model->reload();

        view = std::make_unique<BrowseView>();
        // Hands the model to the view, which deletes it as its child. The fixture's raw pointer is
        // therefore valid just as long as the view.
        model->setParent(view.get());
        view->setModel(model);
        view->resize(400, 260);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Lets the resize and layout events run, so that the number of visible rows is settled
        // before a test reads it.
        QApplication::processEvents();
        all = expected();
    }
    void TearDown() override
    {
        // The view goes first and takes the model with it, because the model was built on a file
        // that belongs to the data fixture torn down next.
        view.reset();
        DataTest::TearDown();
    }

    // Reads the order with one plain query that bypasses the model, so paging mistakes cannot hide
    // in the reference. It uses the same orderBy() text as the model and therefore needs order to
    // be set beforehand.
    QList<qint64> expected()
    {
        Statement st = db().prepare(
            QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(fileOf<Cigar>().qualified(), order.orderBy()));
        QList<qint64> ids;
        while (st.step() == SQLITE_ROW)
            ids << st.columnInt(0);
        return ids;
    }

    QTableView* table() const { return view->table(); }
    // The point is in viewport coordinates, so clicks at it must be sent to the table's viewport
    // and not to the table. The row counts from the top of the screen, not of the list.
    QPoint rowCentre(int row, int column = 0) const { return table()->visualRect(model->index(row, column)).center(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(table(), Qt::Key(k), mods); }

    std::unique_ptr<BrowseView> view;
    BrowseModel* model = nullptr;
    KeyOrder order;
    QList<qint64> all;
};

TEST_F(BrowseViewTest, ShowsAsManyRowsAsFitAndNeverScrollsItself)
{
    const int rows = model->visibleRows();
    EXPECT_GT(rows, 3);
    EXPECT_EQ(model->rowCount(), rows);
    // Integer division drops a row that would be cut off: 205 pixels at 20 a row count as 10 rows.
    EXPECT_EQ(rows, table()->viewport()->height() / table()->verticalHeader()->defaultSectionSize());
    view->resize(400, 500);
    QApplication::processEvents();
    EXPECT_GT(model->visibleRows(), rows);
    // The table's built-in bar has no range even though 240 records exist, because the model holds
    // just the rows on screen. The bar that spans the whole list is the one from
    // view->scrollBar().
    EXPECT_EQ(table()->verticalScrollBar()->maximum(), 0);
}

TEST_F(BrowseViewTest, KeysMoveTheCurrentRecordThroughTheWholeList)
{
    // With a page of 10 the first keys go as follows: Down to record 1, Page Down to record 11
    // still on row 1, Up to record 10 on row 0, and Page Up back to record 0.
    const int page = model->visibleRows();
    EXPECT_EQ(model->currentRowid(), all[0]);
    key(Qt::Key_Down);
    EXPECT_EQ(model->currentRowid(), all[1]);
    EXPECT_EQ(table()->currentIndex().row(), 1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(model->currentRowid(), all[1 + page]);
    EXPECT_EQ(table()->currentIndex().row(), 1);
    key(Qt::Key_Up);
    EXPECT_EQ(model->currentRowid(), all[page]);
    EXPECT_EQ(table()->currentIndex().row(), 0);
    key(Qt::Key_PageUp);
    EXPECT_EQ(model->currentRowid(), all[0]);

    // Down past every page boundary: each record once, the highlighted row always the current one.
    for (int i = 1; i < kCount; ++i) {
        key(Qt::Key_Down);
        ASSERT_EQ(model->currentRowid(), all[i]) << i;
        // Checks the screen apart from the model's current record: the record shown in the table's
        // current row has to be the same one, also right after the rows have shifted.
        ASSERT_EQ(model->rowidAt(table()->currentIndex().row()), all[i]) << i;
    }
    // At the last record a further Down has nowhere to go and must leave the current record alone.
    key(Qt::Key_Down);
    EXPECT_EQ(model->currentRowid(), all.back());

    key(Qt::Key_Home);
    EXPECT_EQ(model->currentRowid(), all.front());
    EXPECT_EQ(table()->currentIndex().row(), 0);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->currentRowid(), all.back());
    EXPECT_EQ(table()->currentIndex().row(), model->rowCount() - 1);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(model->currentRowid(), all.front());
    key(Qt::Key_End);
    EXPECT_EQ(model->currentRowid(), all.back());
}

// The rows drawn in the highlight colour: the one current row, after keys, clicks, scrolling and a
// re-read alike, and in a two-line list too.
TEST_F(BrowseViewTest, OnlyTheCurrentRowIsDrawnHighlighted)
{
    // Finds highlighted rows by their pixels. It reads one pixel line just below the top edge of
    // the cell in column 1, away from most of the text, and counts a row when the matches exceed
    // half the cell's width. Both the active and the inactive highlight colour match, as the test
    // window may not have the focus.
    auto highlighted = [&] {
        const QImage image = table()->viewport()->grab().toImage();
        const QColor colours[] = {table()->palette().color(QPalette::Active, QPalette::Highlight),
                                  table()->palette().color(QPalette::Inactive, QPalette::Highlight)};
        QList<int> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QRect r = table()->visualRect(model->index(row, 1));
            int n = 0;
            for (int x = r.left(); x <= r.right(); ++x)
                for (const QColor& c : colours)
                    n += QColor(image.pixel(x, r.top() + 1)) == c;
            if (n > r.width() / 2)
                rows << row;
        }
        return rows;
    };
    // The steps build on each other, so their order matters: a click on row 5, then a Ctrl+click
    // on row 3, then a re-read that stays on 3. Scrolling by one keeps the record and moves it up
    // to row 2. The row expected for End is computed when this table is built, before the two-line
    // layout changes the row height.
    const struct
    {
        const char* step;
        std::function<void()> act;
        int row;
    } steps[] = {
        {"at opening", [] {}, 0},
        {"Down twice", [&] { key(Qt::Key_Down), key(Qt::Key_Down); }, 2},
        {"Up", [&] { key(Qt::Key_Up); }, 1},
        {"a click", [&] { QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(5)); }, 5},
        {"a Ctrl+click",
         [&] { QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3)); }, 3},
        {"a re-read", [&] { model->reload(); }, 3},
        {"scrolling a row", [&] { model->scrollBy(1); }, 2},
        {"End", [&] { key(Qt::Key_End); }, model->visibleRows() - 1},
        {"Home", [&] { key(Qt::Key_Home); }, 0},
        {"a two-line layout",
         [&] {
             TwoLineLayout lines;
             lines.addSecondLine(0, 2, 40);
             view->setTwoLineLayout(lines);
             key(Qt::Key_Down);
         },
         1},
    };
    for (const auto& s : steps) {
        s.act();
        // Waits up to five seconds for the row, then stops the test on failure, since later steps
        // start from where this one ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table()->currentIndex().row() == s.row; }, 5000)) << s.step;
        EXPECT_EQ(highlighted(), QList<int>{s.row}) << s.step;
        EXPECT_EQ(model->rowidAt(s.row), model->currentRowid()) << s.step;
    }
    EXPECT_FALSE(table()->selectionModel()->hasSelection()) << "the highlight is drawn, not selected";
}

TEST_F(BrowseViewTest, TheScrollBarFollowsThePosition)
{
    QScrollBar* bar = view->scrollBar();
    EXPECT_EQ(bar->value(), 0);
    // The bar's value is the list position of the top row, so its largest value is the one that
    // puts the last record on the bottom row.
    EXPECT_EQ(bar->maximum(), kCount - model->visibleRows());
    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // From the top, a page step puts position visibleRows() on row 0; the single step back then
    // shows the record before it.
    EXPECT_EQ(model->rowidAt(0), all[model->visibleRows()]);
    EXPECT_EQ(bar->value(), model->visibleRows());
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(model->rowidAt(0), all[model->visibleRows() - 1]);

    // Dragging the thumb moves the list there.
    bar->setSliderDown(true);
    bar->setSliderPosition(150);
    bar->setSliderDown(false);
    EXPECT_EQ(model->rowidAt(0), all[150]);
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(model->currentRowid(), all[0]) << "scrolling does not change the current record";

    // An estimated position on a list too long to count still ends at both ends.
    model->setExactLimit(10);
    model->reload();
    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);

    // A list that fits has nothing to scroll: an empty range, and the bar's actions move nothing;
    // a longer reading gives it its range back.
    model->setFilter(QStringLiteral("\"RANKING\" <= ?"), {2});
    // Guards the checks below: the six matching records must leave room on the screen, or an empty
    // range would prove nothing.
    ASSERT_LT(model->rowCount(), model->visibleRows());
    const qint64 first = model->rowidAt(0);
    EXPECT_EQ(bar->maximum(), 0);
    for (auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderToMaximum}) {
        bar->triggerAction(action);
        EXPECT_EQ(model->rowidAt(0), first) << action;
    }
    model->setFilter({});
    QApplication::processEvents();
    // Compared with zero and not with an exact number, because the limit of 10 set above still
    // applies and the range may be estimated.
    EXPECT_GT(bar->maximum(), 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(model->rowidAt(model->rowCount() - 1), all.back());
}

TEST_F(BrowseViewTest, TheScrollBarShowsOnTheWood)
{
    // The list on a window with the wood wallpaper, which the bar inherits: the bar must paint its
    // own groove and handle over it, long or short, with or without something to scroll.
    QWidget window;
    WindowDesign::setWallpaper(&window, QStringLiteral(":/images/woodback.gif"));
    view->setParent(&window);
    view->move(10, 10);
    window.resize(440, 300);
    window.show();
    // Qt hides a widget when its parent changes, so the view has to be shown again.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Gives the share of brownish pixels, from 0 to 1. A pixel counts when its red exceeds its
    // blue by more than 40: (200, 150, 100) counts, while a grey has equal parts and does not.
    const auto woodShare = [](const QImage& image) {
        int wood = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                wood += c.red() - c.blue() > 40;
            }
        return double(wood) / (image.width() * image.height());
    };
    struct Case
    {
        int height;
        int atMost; // of ranking, 0 for the whole list
        bool fits; // the list fits: nothing to scroll
    };
    // A limit of 0 means no filter, 2 leaves six records, and -1 is a real filter that no ranking
    // meets, so the list is empty. The heights cover a very short bar, where the handle has little
    // room, and a long one.
    for (const Case c :
         {Case{260, 0, false}, Case{260, 2, true}, Case{80, 0, false}, Case{600, 0, false}, Case{80, -1, true}}) {
        window.resize(440, c.height + 40);
        view->resize(400, c.height);
        model->setFilter(c.atMost ? QStringLiteral("\"RANKING\" <= ?") : QString(),
                         c.atMost ? QVariantList{c.atMost} : QVariantList{});
        QScrollBar* bar = view->scrollBar();
        // The new size and range may arrive through events, so the picture is taken only once the
        // range matches the case and the bar has a usable height.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (bar->maximum() == 0) == c.fits && bar->height() > 20; }))
            << c.height << " " << c.fits;
        const QImage image = bar->grab().toImage();
        EXPECT_LT(woodShare(image), 0.05) << c.height << " " << c.fits;
        // A handle to see: down the middle of the bar, its outline against the light groove.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            const int grey = qGray(image.pixel(image.width() / 2, y));
            lightest = qMax(lightest, grey);
            darkest = qMin(darkest, grey);
        }
        if (!c.fits) {
            EXPECT_GT(lightest - darkest, 40) << c.height;
        }
    }
    // Takes the view back from the window, which would otherwise delete it as a child on leaving
    // the test, while the fixture's unique_ptr still owns it.
    view->setParent(nullptr);
}

TEST_F(BrowseViewTest, TheWheelScrollsTheList)
{
    const QPoint at = table()->viewport()->rect().center();
    // A delta of 120 is one notch of a usual wheel, and a negative one scrolls towards the end of
    // the list. One notch must move as many rows as the system's wheel setting says.
    QWheelEvent down(at, table()->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(table()->viewport(), &down);
    EXPECT_EQ(model->rowidAt(0), all[QApplication::wheelScrollLines()]);
    QWheelEvent up(at, table()->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(table()->viewport(), &up);
    // The first notch up already returns to the top; the second checks that the list stops there.
    QApplication::sendEvent(table()->viewport(), &up);
    EXPECT_EQ(model->rowidAt(0), all[0]);
}

TEST_F(BrowseViewTest, ClicksMakeCurrentAndCtrlOrShiftClicksMark)
{
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(model->currentRowid(), all[2]);
    EXPECT_FALSE(model->hasMarks());

    // Created after the plain click above, so the count at the end starts from zero here.
    QSignalSpy marked(view.get(), &BrowseView::marksClicked);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(4));
    EXPECT_TRUE(model->isMarked(all[4]));
    EXPECT_EQ(model->currentRowid(), all[4]);
    EXPECT_TRUE(model->data(model->index(4, 0), BrowseModel::MarkedRole).toBool());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    // A second Ctrl+click on the same record takes its mark away and leaves the mark on record 1.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(4));
    EXPECT_FALSE(model->isMarked(all[4]));
    EXPECT_TRUE(model->isMarked(all[1]));

    // Shift marks from the last clicked row, across the screen's end.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    model->scrollBy(model->visibleRows());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2));
    // After scrolling a full page, row 2 shows position visibleRows() + 2. With 10 rows the marks
    // must run from 3 to 12, and 13 stays unmarked.
    const int last = model->visibleRows() + 2;
    for (int i = 3; i <= last; ++i)
        EXPECT_TRUE(model->isMarked(all[i])) << i;
    EXPECT_FALSE(model->isMarked(all[last + 1]));
    // Three Ctrl+clicks and one Shift+click. The Shift+click reports once however many rows it
    // marks, and the plain click between them adds nothing.
    EXPECT_EQ(marked.count(), 4);

    // Lists without marking take Ctrl+click as a plain click.
    model->clearMarks();
    view->setMarkingByClicks(false);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(0));
    EXPECT_FALSE(model->hasMarks());
}

TEST_F(BrowseViewTest, ReportsHeaderClicksAndDoubleClicks)
{
    QSignalSpy header(view.get(), &BrowseView::headerClicked);
    QHeaderView* h = table()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.front().front().toInt(), 1);
    // The view only reports the column; the model's order must be unchanged after the click.
    EXPECT_EQ(model->order().orderBy(), order.orderBy()) << "sorting is left to the tools";

    QSignalSpy dbl(view.get(), &BrowseView::rowDoubleClicked);
    // A widget's double click arrives as a press and release, then the double-click event.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    ASSERT_EQ(dbl.count(), 1);
    // The signal carries the rowid of the record, not the row on the screen.
    EXPECT_EQ(dbl.front().front().toLongLong(), all[3]);
    EXPECT_EQ(model->currentRowid(), all[3]);
}

// A press on a movable header is held until it turns out a click or a drag: clicks still report
// the section, drags still move it, and a press on a section's edge still resizes.
TEST_F(BrowseViewTest, HeaderPressesStayClicksDragsAndResizes)
{
    QHeaderView* h = table()->horizontalHeader();
    ASSERT_TRUE(h->sectionsMovable());
    QSignalSpy clicked(view.get(), &BrowseView::headerClicked);
    QSignalSpy moved(view.get(), &BrowseView::columnsMoved);
    const int y = h->height() / 2;
    // Keeps to Qt's rule for mouse events: button is the one that caused the event, buttons those
    // held after it. A move therefore has NoButton with the left one held, and a release has the
    // left one with none held.
    auto send = [h](QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        QMouseEvent e(type, at, h->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &e);
    };
    auto centre = [h](int logical) { return h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2; };

    // A small move within the drag distance is still a click.
    send(QEvent::MouseButtonPress, centre(1), y, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, centre(1) + 1, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre(1) + 1, y, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(h->logicalIndex(1), 1);

    // Dragging the first section past the last moves it there, without a click.
    const int from = centre(0), to = centre(2) + h->sectionSize(2) / 4;
    send(QEvent::MouseButtonPress, from, y, Qt::LeftButton, Qt::LeftButton);
    for (int x = from; x <= to; x += 8)
        send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    // The steps of 8 pixels can end up to 7 short of the target, so one more move lands exactly on
    // it.
    send(QEvent::MouseMove, to, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, y, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(h->visualIndex(0), 2);

    // The grip at a section's right edge resizes it.
    const int section = h->logicalIndex(0);
    const int width = h->sectionSize(section);
    // The last pixel inside the section: one starting at 0 and 100 wide is gripped at 99, and
    // letting go at 129 makes it 130 wide.
    const int edge = h->sectionViewportPosition(section) + width - 1;
    send(QEvent::MouseButtonPress, edge, y, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, edge + 15, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, edge + 30, y, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + 30, y, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(h->sectionSize(section), width + 30);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(BrowseViewTest, ColumnStateGoesToTheIniFileAndBack)
{
    const DialogUnits du(view->font());
    QHeaderView* h = table()->horizontalHeader();
    EXPECT_EQ(h->sectionSize(0), du.toPixelsX(80));
    // Turns the order 0, 1, 2 into 2, 0, 1. The resize below goes by logical index, so it still
    // means the Name column.
    h->moveSection(2, 0);
    h->resizeSection(1, du.toPixelsX(100));
    view->setSortIndicator(1, Qt::DescendingOrder);
    view->setFilterText(QStringLiteral("RANKING > 50"));

    // Declared before the IniManager objects, so the directory is removed only after they are
    // gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabacora.Ini"));
    {
        IniManager ini(path);
        view->saveState(ini, QStringLiteral("BrowseCigars"));
        ini.kill();
    }
    BrowseView other;
    auto* second = new BrowseModel(fileOf<Cigar>(), &other);
    // The second view needs the same columns before restoreState, which fits the saved order and
    // widths to them. These are the design widths, so the 100 found later must come from the INI
    // file.
    for (int c = 0; c < model->columnCount(); ++c) {
        const auto& col = model->columnAt(c);
        second->addColumn(col.header, col.field, col.pictureText, col.width, col.alignment);
    }
    other.setModel(second);
    IniManager ini(path);
    const BrowseState s = other.restoreState(ini, QStringLiteral("BrowseCigars"));
    EXPECT_EQ(s, view->state());
    EXPECT_EQ(s.columnOrder, (QList<int>{2, 0, 1}));
    // Widths are kept in dialog units, so the state says 100 while the header shows the converted
    // pixels.
    EXPECT_EQ(s.columnWidths[1], 100);
    EXPECT_EQ(s.sortColumn, 1);
    EXPECT_TRUE(s.sortDescending);
    EXPECT_EQ(s.filter, QStringLiteral("RANKING > 50"));
    EXPECT_EQ(other.table()->horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(other.table()->horizontalHeader()->sectionSize(1), du.toPixelsX(100));

    // A hand-edited section that does not fit the columns leaves the design as it is.
    ini.update(QStringLiteral("Broken"), QStringLiteral("ColumnOrder"), QStringLiteral("0,0,1"));
    ini.update(QStringLiteral("Broken"), QStringLiteral("ColumnWidths"), QStringLiteral("12,abc,5"));
    BrowseView third;
    auto* thirdModel = new BrowseModel(fileOf<Cigar>(), &third);
    thirdModel->addColumn(QStringLiteral("A"), 1, QString(), 40);
    thirdModel->addColumn(QStringLiteral("B"), 2, QString(), 50);
    thirdModel->addColumn(QStringLiteral("C"), 3, QString(), 60);
    third.setModel(thirdModel);
    third.restoreState(ini, QStringLiteral("Broken"));
    EXPECT_EQ(third.state().columnOrder, (QList<int>{0, 1, 2}));
    EXPECT_EQ(third.state().columnWidths, (QList<int>{40, 50, 60}));
}

// Four horizontal units make one base width and eight vertical units one base height. The checks
// compare conversions with each other and not with fixed pixel numbers, so they do not depend on
// the exact size of the font's letters.
TEST(DialogUnitsTest, ConvertsByTheFontsBaseUnits)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const DialogUnits du(font);
    EXPECT_GT(du.baseWidth(), 0);
    EXPECT_EQ(du.toPixelsX(4), du.baseWidth());
    EXPECT_EQ(du.toPixelsY(8), du.baseHeight());
    EXPECT_EQ(du.toPixels(QSize(441, 195)), QSize(du.toPixelsX(441), du.toPixelsY(195)));
    // Multiples of four convert to whole base widths, so no rounding is involved and the way back
    // must be exact: 320 units are 80 base widths and come back as 320.
    for (int v : {0, 1, 7, 80, 441})
        EXPECT_EQ(du.fromPixelsX(du.toPixelsX(v * 4)), v * 4);
    // A larger font gives larger units.
    QFont big = font;
    big.setPixelSize(26);
    EXPECT_GT(DialogUnits(big).toPixelsX(100), du.toPixelsX(100));
}

} // namespace
