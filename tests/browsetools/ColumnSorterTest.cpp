// The browse tools on a real list, driven by mouse and key events: header clicks sort without
// regard to case and reverse, a dragged header swaps columns and the settings come back from the
// INI file, the search entry locates on Tab, typed queries filter and are kept in the saved-query
// file, marks follow the highlight and the select-all box, and the query form filters and clears.
#include "DataFixture.h"
#include "browsetools/ColumnSorter.h"
#include "browsetools/RowMarker.h"
#include "browsetools/ResizeKeeper.h"
#include "browsetools/QueryByExample.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// A browse window in miniature: the list, the query and search controls, and the three tools.
struct MiniBrowse : QWidget
{
    // The procedure name is also the INI section the tools save under, which is how the drag test
    // finds its SortColumn entry in "TestBrowse". The order of steps matters: the controls and the
    // filled model come first because the tools and the marker are handed pointers to them.
    explicit MiniBrowse(const QString& procedure)
    {
        auto* layout = new QVBoxLayout(this);
        query = new QComboBox(this);
        store = new QCheckBox(this);
        clearQuery = new QToolButton(this);
        removeQuery = new QToolButton(this);
        search = new QLineEdit(this);
        clearSearch = new QToolButton(this);
        selectAll = new QCheckBox(QStringLiteral(" Select &all"), this);
        view = new BrowseView(this);
        // The list's type is spelled out because the braces mix several widget classes, and no
        // common element type could be deduced from them.
        for (QWidget* w : std::initializer_list<QWidget*>{query, store, clearQuery, removeQuery, search, clearSearch,
                                                          selectAll, view})
            layout->addWidget(w);
        const TableDef& t = Cigar::tableDef();
        model = new BrowseModel(fileOf<Cigar>(), this);
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Ranking"), t.fieldIndex("RANKING"), QStringLiteral("N3"), 28,
                         Qt::AlignHCenter);
        model->addColumn(QStringLiteral("Last Smoked"), t.fieldIndex("LASTSMOKED"), QStringLiteral("D2"), 47);
        model->addColumn(QStringLiteral("Total Singles"), t.fieldIndex("TOTALSINGLES"), QStringLiteral("n8"), 52);
        // The tester is attached once all five columns are in place, so it watches the finished
        // model. In Warning mode a broken model rule is logged and does not by itself fail the
        // test.
        tester = std::make_unique<QAbstractItemModelTester>(model,
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        view->setModel(model);
        tools = new ColumnSorter(procedure, QStringLiteral("QUERYT.TPS"), model, view, this);
        // The controls are matched by position, and a nullptr marks a slot this window has no
        // control for. Two buttons of the same class swapped here would still compile, but would
        // trade their jobs.
        tools->setControls({clearQuery, removeQuery, store, nullptr, search, nullptr, query, clearSearch});
        // Brand and Name are given the same key although only Brand leads it, and Total Singles is
        // given none. This covers the three situations a sort has to cope with: leading the key,
        // sharing it, and having no key.
        tools->addColumn(0, QStringLiteral("BRANDKEY"));
        tools->addColumn(1, QStringLiteral("BRANDKEY"));
        tools->addColumn(2, QStringLiteral("RANKKEY"));
        tools->addColumn(3, QStringLiteral("SMOKEDKEY"));
        tools->addColumn(4);
        marks = new RowMarker(model, view, selectAll, this);
        resize(600, 420);
    }
    // The tools watch the controls: they go first, as in the windows.
    ~MiniBrowse() override
    {
        // Both are also children of this window, so without these lines they would go later,
        // together with the controls they watch. Deleting a child takes it off its parent's list,
        // so it is not deleted a second time.
        delete marks;
        delete tools;
    }
    BrowseModel* model;
    BrowseView* view;
    ColumnSorter* tools;
    RowMarker* marks;
    // Owned by pointer and not by the window, so it is destroyed after the destructor body but
    // before the QWidget base deletes the model it observes.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QComboBox* query;
    QCheckBox* store;
    QToolButton* clearQuery;
    QToolButton* removeQuery;
    QLineEdit* search;
    QToolButton* clearSearch;
    QCheckBox* selectAll;
};

// Gives every test the same 40 cigars, a fresh INI file and an open window. The row counts in the
// tests follow from the loop in SetUp, so changing its numbers means working those counts out
// again.
class HndBrowseTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        // The global manager has to be set before open() builds the window and starts the tools,
        // since the settings are kept there.
        IniManager::setGlobal(ini.get());
        fileOf<Cigar>().open();
        // Eight spellings of five brands, used in turn over 40 rows, give five rows per spelling.
        // Cohiba, Bolivar and Padron each come in two spellings and so have 10 rows, while
        // Partagas and Arturo Fuente have 5.
        const QStringList brands = {QStringLiteral("cohiba"), QStringLiteral("Partagas"),
                                    QStringLiteral("Cohiba"), QStringLiteral("bolivar"),
                                    QStringLiteral("Padron"), QStringLiteral("BOLIVAR"),
                                    QStringLiteral("padron"), QStringLiteral("Arturo Fuente")};
        // All the inserts share one transaction. A failed ASSERT here ends SetUp, and the test
        // body is then not run.
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (int i = 0; i < 40; ++i) {
            Cigar c;
            c.BRAND = brands[i % brands.size()];
            // Steps of 7 through 26 letters reach every letter before repeating, so rows 0 to 25
            // get different names and rows 26 to 39 use 14 of them again. Row 1, for example, is
            // Line H.
            c.NAME = QStringLiteral("Line %1").arg(char('A' + (i * 7) % 26));
            // 13 and 50 share no factor, so the 40 rankings are all different and lie between 50
            // and 99. Row 4 gets 50 + 52 % 50 = 52.
            c.RANKING = 50 + (i * 13) % 50;
            c.LASTSMOKED = 80000 + i;
            // Values run from 0 to 10 and repeat, so sorting on this column has to deal with ties.
            c.TOTALSINGLES = (i * 3) % 11;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);
        open();
    }
    void TearDown() override
    {
        // The window goes first, while the INI manager and the open file it was built on still
        // exist. The global pointer is cleared next, because the fixture's own manager is
        // destroyed later and would leave it dangling.
        w.reset();
        IniManager::setGlobal(nullptr);
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }
    void open()
    {
        // On a second call the new window is built before the assignment deletes the old one, and
        // start() runs after that. A test wanting its settings back calls saveState() before
        // reopening. A failed ASSERT below returns from this helper only, not from the calling
        // test.
        w = std::make_unique<MiniBrowse>(QStringLiteral("TestBrowse"));
        w->tools->start();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QApplication::processEvents();
    }
    void clickHeader(int column)
    {
        QHeaderView* h = w->view->table()->horizontalHeader();
        // The column is a logical number, so this still hits the right header after columns have
        // been moved. Aiming at the middle keeps clear of the section edges, where a press would
        // start a resize.
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
        QApplication::processEvents();
    }
    // Every listed value of a column, walking the whole list through the model.
    QStringList column(int c)
    {
        BrowseModel* m = w->model;
        m->moveToFirst();
        QStringList out;
        // The end is recognised by the current rowid no longer changing after a step down, and the
        // guard stops a walk that would not end. The current row is asked for afresh each time, as
        // its number need not go up by one per step. The first value is added before any check, so
        // even an empty list yields one entry.
        for (int guard = 0; guard < 1000; ++guard) {
            out << m->data(m->index(m->currentRow(), c)).toString();
            const qint64 before = m->currentRowid();
            m->moveCurrent(1);
            if (m->currentRowid() == before)
                break;
        }
        return out;
    }
    QList<qint64> rowids()
    {
        BrowseModel* m = w->model;
        m->moveToFirst();
        QList<qint64> out;
        // Unlike column(), this checks for a current row first: a rowid of 0 means there is none,
        // so an empty list gives an empty result. Both helpers leave the highlight on the last
        // row.
        for (int guard = 0; guard < 1000 && m->currentRowid(); ++guard) {
            out << m->currentRowid();
            m->moveCurrent(1);
            if (m->currentRowid() == out.last())
                break;
        }
        return out;
    }
    // On the box itself, where a click toggles it.
    static void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    void typeQuery(const QString& text)
    {
        w->query->setFocus();
        // Select and Backspace empty the entry first, as the last query may still stand in it and
        // the new text would be mixed with it. Return is what applies the query.
        w->query->lineEdit()->selectAll();
        QTest::keyClick(w->query->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(w->query->lineEdit(), text);
        QTest::keyClick(w->query->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    qint64 savedCount()
    {
        // A FileManager of its own counts what is really in the file, whatever the window's list
        // of queries is showing.
        FileManager fm(savedQueryDef(QStringLiteral("QUERYT.TPS")));
        fm.open();
        const qint64 n = fm.countRecords();
        fm.close();
        return n;
    }
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<MiniBrowse> w;
};

TEST_F(HndBrowseTest, HeaderClickSortsTextIgnoringCaseAndASecondClickReverses)
{
    clickHeader(0);
    EXPECT_EQ(w->tools->sortColumn(), 0);
    QStringList brands = column(0);
    ASSERT_EQ(brands.size(), 40);
    QStringList lower;
    for (const QString& b : brands)
        lower << b.toLower();
    // Brands differing only in case become identical once lowered, so their order among themselves
    // cannot affect the comparison. The test therefore asks for grouping and not for a fixed order
    // of "cohiba" and "Cohiba".
    QStringList sorted = lower;
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_EQ(lower, sorted) << "brands differing only in case sort together";

    clickHeader(0);
    EXPECT_TRUE(w->tools->isDescending());
    QStringList back = column(0);
    for (QString& b : back)
        b = b.toLower();
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(back, sorted);
    EXPECT_EQ(w->view->table()->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(w->view->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(HndBrowseTest, EveryColumnSortsByItselfIncludingOnesWithoutALeadingKey)
{
    // Name shares the brand key without leading it; Total Singles has no key at all; Ranking's key
    // lists the highest first.
    const struct
    {
        int column;
        bool numeric;
        // The direction expected after one click. No column appears twice in the table, so a
        // second click never reverses one here.
        bool firstDescending;
    } cases[] = {{1, false, false}, {2, true, true}, {4, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        clickHeader(c.column);
        EXPECT_EQ(w->tools->isDescending(), c.firstDescending);
        const QStringList values = column(c.column);
        ASSERT_EQ(values.size(), 40);
        for (int i = 1; i < values.size(); ++i) {
            // Numbers are trimmed and compared as integers, since as text 10 would come before 9.
            // Checking neighbours is enough to prove the whole order, and equal neighbours pass in
            // both directions.
            const int cmp = c.numeric ? (values[i - 1].trimmed().toInt() < values[i].trimmed().toInt()   ? -1
                                         : values[i - 1].trimmed().toInt() > values[i].trimmed().toInt() ? 1
                                                                                                         : 0)
                                      : values[i - 1].compare(values[i], Qt::CaseInsensitive);
            EXPECT_TRUE(c.firstDescending ? cmp >= 0 : cmp <= 0)
                << values[i - 1].toStdString() << " / " << values[i].toStdString();
        }
    }
}

TEST_F(HndBrowseTest, TheSortColumnIsPaintedInTheToolsColour)
{
    clickHeader(2);
    const QModelIndex at = w->model->index(0, 2);
    // Marks are removed first so that the colour read is that of an unmarked row. The last check
    // makes sure the red belongs to the sort column alone and not to the whole row.
    w->model->clearMarks();
    EXPECT_EQ(w->model->data(at, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_FALSE(w->model->data(w->model->index(0, 0), Qt::ForegroundRole).isValid());
}

TEST_F(HndBrowseTest, DraggingAHeaderSwapsColumnsAndTheSettingsComeBack)
{
    QHeaderView* h = w->view->table()->horizontalHeader();
    // Brand dragged onto Ranking: the two change places, Name stays in between.
    const int from = h->sectionViewportPosition(0) + 10;
    // The drop point lies just past the middle of Ranking, because a header accepts a move only
    // once the pointer has crossed the middle of the target section.
    const int to = h->sectionViewportPosition(2) + h->sectionSize(2) / 2 + 2;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(from, y));
    // The pointer travels in steps of 8 pixels, as a single jump might not be taken for a drag.
    // The extra move after the loop reaches the exact end point, which the steps can miss.
    for (int x = from; x <= to; x += 8)
        QTest::mouseMove(h->viewport(), QPoint(x, y));
    QTest::mouseMove(h->viewport(), QPoint(to, y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(to, y));
    QApplication::processEvents();
    if (h->logicalIndex(0) == 0) // the offscreen platform sometimes drops drag moves
        h->moveSection(0, 2);
    // An ordinary header move of the first section to the third place would give the order 1, 2,
    // 0. Getting 2, 1, 0 shows that the tool turned the move into a swap, and this holds for the
    // moveSection() fallback as well.
    EXPECT_EQ(h->logicalIndex(0), 2);
    EXPECT_EQ(h->logicalIndex(1), 1);
    EXPECT_EQ(h->logicalIndex(2), 0);

    // The first click sorts Name upwards and the second reverses it, so the reopened window has
    // both a column and a direction to bring back.
    clickHeader(1);
    clickHeader(1);
    h->resizeSection(4, 150);
    w->tools->saveState();
    EXPECT_EQ(ini->fetch(QStringLiteral("TestBrowse"), QStringLiteral("SortColumn")), QStringLiteral("1"));

    open();
    QHeaderView* h2 = w->view->table()->horizontalHeader();
    EXPECT_EQ(h2->logicalIndex(0), 2);
    EXPECT_EQ(h2->logicalIndex(2), 0);
    // The width may come back up to 8 pixels off and still pass; the column order and the sort
    // must match exactly.
    EXPECT_NEAR(h2->sectionSize(4), 150, 8);
    EXPECT_EQ(w->tools->sortColumn(), 1);
    EXPECT_TRUE(w->tools->isDescending());
    const QStringList names = column(1);
    EXPECT_GE(names.first().compare(names.last(), Qt::CaseInsensitive), 0);
}

TEST_F(HndBrowseTest, TheSearchEntryLocatesInTheSortColumnOnTab)
{
    clickHeader(0);
    w->search->setFocus();
    QTest::keyClicks(w->search, QStringLiteral("PAD"));
    QTest::keyClick(w->search, Qt::Key_Tab);
    QApplication::processEvents();
    // The model was built on the Cigar file, which is what makes this cast valid. The pointer is
    // fetched again after each search and not kept across a move.
    const Cigar* c = static_cast<const Cigar*>(w->model->currentRecord());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BRAND.toLower(), QStringLiteral("padron"));

    // A number column takes a number; Ranking lists the highest first, so "at or after" 70 is 70 or below.
    clickHeader(2);
    w->search->clear();
    w->search->setFocus();
    QTest::keyClicks(w->search, QStringLiteral("70"));
    QTest::keyClick(w->search, Qt::Key_Tab);
    c = static_cast<const Cigar*>(w->model->currentRecord());
    ASSERT_NE(c, nullptr);
    // No row has a ranking of exactly 70, so the search should stop at the next one down, which is
    // 69 (row 13). The lower bound catches a search that runs on too far.
    EXPECT_LE(c->RANKING, 70);
    EXPECT_GE(c->RANKING, 60);

    QTest::mouseClick(w->clearSearch, Qt::LeftButton);
    EXPECT_TRUE(w->search->text().isEmpty());
}

// Sorted either way, the search lands on the first row at or after the typed text in the list's own
// direction; a row beginning with the text is at it.
TEST_F(HndBrowseTest, TheSearchEntryLocatesInTheListsOwnDirection)
{
    // Upwards, "Pb" and "zz" sort after every brand, so the last one, partagas, is expected.
    // Downwards, "C" shows why a matching beginning counts: "cohiba" is greater than "c", so a
    // plain comparison would pass it and stop at bolivar.
    const struct
    {
        bool descending;
        const char* typed;
        const char* found;
    } cases[] = {
        {false, "pad", "padron"}, {false, "Pb", "partagas"}, {false, "zz", "partagas"},
        {true, "pad", "padron"},  {true, "Pb", "partagas"},  {true, "co", "cohiba"},
        {true, "C", "cohiba"},    {true, "Z", "partagas"},   {true, "b", "bolivar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.descending ? "descending " : "ascending ") + c.typed);
        w->tools->sortBy(0, c.descending);
        QApplication::processEvents();
        w->search->clear();
        w->search->setFocus();
        QTest::keyClicks(w->search, QString::fromLatin1(c.typed));
        QTest::keyClick(w->search, Qt::Key_Tab);
        // No events are processed between the Tab and this line, so the search has to be finished
        // by the time the key press returns.
        const Cigar* found = static_cast<const Cigar*>(w->model->currentRecord());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->BRAND.toLower(), QLatin1String(c.found));
    }
}

TEST_F(HndBrowseTest, TheSymbolAndTheKeywordGiveTheSameList)
{
    typeQuery(QStringLiteral("Brand * pad"));
    const QList<qint64> bySymbol = rowids();
    typeQuery(QStringLiteral("Brand CONTAINS pad"));
    const QList<qint64> byKeyword = rowids();
    // Ten rows are the five "Padron" and the five "padron". The check on the count also keeps two
    // equally empty lists from passing the comparison below.
    EXPECT_EQ(bySymbol.size(), 10);
    EXPECT_EQ(bySymbol, byKeyword);
    EXPECT_EQ(w->tools->filter()->appliedQuery(), QStringLiteral("Brand CONTAINS pad"));
}

TEST_F(HndBrowseTest, StoredQueriesAreKeptOnceAndOnlyWithTheToggleOn)
{
    typeQuery(QStringLiteral("Ranking > 90"));
    EXPECT_EQ(savedCount(), 0) << "the toggle is off";
    EXPECT_EQ(w->query->count(), 0);

    clickBox(w->store);
    ASSERT_TRUE(w->store->isChecked());
    typeQuery(QStringLiteral("Brand ^ co"));
    typeQuery(QStringLiteral("Brand ^ co"));
    typeQuery(QStringLiteral("Ranking ! 60,70"));
    // Three queries were entered with the toggle on, but the repeated one is stored once, and the
    // one typed before the toggle was on is not added afterwards.
    EXPECT_EQ(savedCount(), 2);
    {
        // Another reader of the file sees the texts as typed, in their order.
        FileManager other(savedQueryDef(QStringLiteral("QUERYT.TPS")));
        ASSERT_EQ(other.open(), 0);
        SavedQuery q;
        ASSERT_EQ(other.first(0, q), 0);
        EXPECT_EQ(q.QUERY, QStringLiteral("Brand ^ co"));
        other.close();
    }
    ASSERT_EQ(w->query->count(), 2);
    EXPECT_EQ(w->query->itemData(0, Qt::UserRole).toString(), QStringLiteral("Brand ^ co"));
    EXPECT_EQ(w->query->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Filter"));

    // Picking a saved query applies it; removing deletes the chosen one from the file.
    w->query->setCurrentIndex(0);
    // Setting the index from code does not emit activated(), which Qt sends only for a choice made
    // by the user, so the test emits it itself.
    emit w->query->activated(0);
    EXPECT_EQ(w->tools->filter()->appliedQuery(), QStringLiteral("Brand ^ co"));
    EXPECT_EQ(rowids().size(), 10);
    QTest::mouseClick(w->removeQuery, Qt::LeftButton);
    EXPECT_EQ(savedCount(), 1);
    EXPECT_EQ(w->tools->filter()->savedQueries(), QStringList{QStringLiteral("Ranking ! 60,70")});

    QTest::mouseClick(w->clearQuery, Qt::LeftButton);
    EXPECT_TRUE(w->query->currentText().isEmpty());
    EXPECT_TRUE(w->model->filterWhere().isEmpty());
    // Clearing must lift the filter from the list as well as empty the entry, so all 40 rows are
    // back.
    EXPECT_EQ(rowids().size(), 40);
}

TEST_F(HndBrowseTest, ABadQueryIsReportedAndThePreviousFilterKept)
{
    typeQuery(QStringLiteral("Ranking > 90"));
    const QList<qint64> before = rowids();
    ASSERT_FALSE(before.isEmpty());
    // The starting filter leaves 7 rows, with rankings from 91 to 99. It has to be neither empty
    // nor the full list, or a filter that was lost could look like one that was kept.
    ASSERT_LT(before.size(), 40);
    presenter().clear();
    const char* const bad[] = {"Brand", "Ranking > ninety", "(Brand * pad", "Colour = red",
                               "\"Last Smoked\" > @13/45/2026"};
    for (const char* q : bad) {
        SCOPED_TRACE(q);
        // Cleared on every round so that the count of one below refers to this query alone.
        presenter().clear();
        typeQuery(QString::fromLatin1(q));
        ASSERT_EQ(presenter().shown.size(), 1u);
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Query Error"));
        EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("Expected")))
            << presenter().lastText().toStdString();
        EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("position")))
            << presenter().lastText().toStdString();
        EXPECT_EQ(rowids(), before);
        EXPECT_EQ(w->query->currentText(), QString::fromLatin1(q)) << "kept for correcting";
    }
    QApplication::processEvents();
    // Focus may be reported by the combo box or by the line edit inside it, and either one lets
    // the user go on typing.
    EXPECT_TRUE(w->query->hasFocus() || w->query->lineEdit()->hasFocus());
}

TEST_F(HndBrowseTest, MarksFollowTheHighlightTheSelectAllBoxAndClearOnReload)
{
    QTableView* table = w->view->table();
    // The position is worked out at each call, so it follows the list if an earlier click has
    // scrolled it.
    auto rowCenter = [&](int row) { return table->visualRect(w->model->index(row, 0)).center(); };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCenter(2));
    EXPECT_TRUE(w->model->isMarked(w->model->rowidAt(2)));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCenter(4));
    EXPECT_FALSE(w->model->isMarked(w->model->rowidAt(2))) << "a plain click marks the row alone";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCenter(3));
    EXPECT_EQ(w->model->markedRowids().size(), 4) << "row 4, row 1 by Ctrl, rows 1 to 3 by Shift";

    clickBox(w->selectAll);
    EXPECT_TRUE(w->model->isAllMarked());
    // This walks only the rows the model reports at present, while isAllMarked() above speaks for
    // the list as a whole.
    for (int r = 0; r < w->model->rowCount(); ++r)
        EXPECT_TRUE(w->model->data(w->model->index(r, 0), BrowseModel::MarkedRole).toBool());
    clickBox(w->selectAll);
    EXPECT_FALSE(w->model->hasMarks());

    clickBox(w->selectAll);
    clickHeader(1);
    EXPECT_FALSE(w->model->hasMarks()) << "a re-sort reads the rows anew";
    EXPECT_FALSE(w->selectAll->isChecked());

    // The multi-select way: every row the arrow keys pass stays marked.
    w->marks->setMarkPassedRows(true);
    table->setFocus();
    w->model->moveToFirst();
    // Comes after the move to the first row, so that a mark the move itself might set is not
    // counted. The three Down keys touch four rows but leave three marks.
    w->model->clearMarks();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(w->model->markedRowids().size(), 3);
}

TEST_F(HndBrowseTest, TheQueryFormFiltersSavesNamedQueriesAndClears)
{
    auto* form = new QueryByExample(w->tools->filter(), QStringLiteral("TestBrowse"));
    form->show();
    form->fieldBox(0)->setCurrentIndex(form->fieldBox(0)->findText(QStringLiteral("Brand")));
    form->operatorBox(0)->setCurrentIndex(form->operatorBox(0)->findText(QStringLiteral("CONTAINS")));
    QTest::keyClicks(form->valueEdit(0), QStringLiteral("pad"));
    form->fieldBox(1)->setCurrentIndex(form->fieldBox(1)->findText(QStringLiteral("Ranking")));
    form->operatorBox(1)->setCurrentIndex(form->operatorBox(1)->findText(QStringLiteral("RANGE")));
    QTest::keyClicks(form->valueEdit(1), QStringLiteral("60,80"));
    // Each filled row becomes one condition, joined by AND. Names and values are quoted, and the
    // two bounds of a range are quoted separately, so 60,80 turns into "60","80".
    EXPECT_EQ(form->queryText(), QStringLiteral("\"Brand\" CONTAINS \"pad\" AND \"Ranking\" RANGE \"60\",\"80\""));

    form->nameBox()->setEditText(QStringLiteral("Padrons"));
    EXPECT_TRUE(form->saveNamed(QStringLiteral("Padrons")));
    EXPECT_TRUE(ini->has(QStringLiteral("TestBrowse"), QStringLiteral("QBE_Padrons")));
    const QList<QueryByExample::Condition> saved = form->conditions();
    // The form is emptied before loading; otherwise the comparison would succeed even if
    // loadNamed() did nothing.
    form->setConditions({});
    EXPECT_TRUE(form->loadNamed(QStringLiteral("Padrons")));
    EXPECT_EQ(form->conditions(), saved);

    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    const QList<qint64> filtered = rowids();
    EXPECT_FALSE(filtered.isEmpty());
    // Ten rows match "pad" alone, so fewer than ten proves that the ranking condition took part
    // too. The data has four such rows, with rankings 78, 60, 64 and 68.
    EXPECT_LT(filtered.size(), 10);
    for (qint64 id : filtered) {
        Cigar c;
        ASSERT_EQ(fileOf<Cigar>().fetchPosition(id, c), 0);
        EXPECT_TRUE(c.BRAND.contains(QStringLiteral("pad"), Qt::CaseInsensitive));
        EXPECT_TRUE(c.RANKING >= 60 && c.RANKING <= 80);
    }

    // A second form on the same filter shows that Clear acts on the list itself and not just on
    // the form where the query was entered.
    auto* again = new QueryByExample(w->tools->filter(), QStringLiteral("TestBrowse"));
    again->show();
    QTest::mouseClick(again->clearButton(), Qt::LeftButton);
    EXPECT_EQ(rowids().size(), 40);
    // Pending events are handled while both forms still exist. They are then deleted here, ahead
    // of TearDown, because they were given the filter of a window that goes away there.
    QApplication::processEvents();
    delete form;
    delete again;
}

TEST_F(HndBrowseTest, TheListsMenuCarriesTheButtons)
{
    auto* insert = new QPushButton(QStringLiteral("&Insert"), w.get());
    auto* hidden = new QPushButton(QStringLiteral("&Toolbox"), w.get());
    insert->show();
    hidden->hide();
    int clicks = 0;
    QObject::connect(insert, &QPushButton::clicked, [&] { ++clicks; });
    w->tools->setContextButtons({insert, hidden, w->clearQuery});
    // Set after the button was handed over but still expected in the menu, so the entry's text has
    // to be read when the menu is shown.
    w->clearQuery->setToolTip(QStringLiteral("Clear filter"));
    // The call has to return with the menu still open, or the checks below could not look at it.
    w->tools->showContextMenu(w->view->mapToGlobal(QPoint(20, 40)));
    QApplication::processEvents();
    QMenu* menu = w->view->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // The buttons, then the entries every list shares.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Clear filter"));
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("Export..."));
    // Triggering the entry must press the real button, so whatever is connected to its clicked
    // signal runs just once.
    menu->actions()[0]->trigger();
    EXPECT_EQ(clicks, 1);
    menu->close();
}

// A browse in miniature at its design size: prompts and a box above the list, a group of buttons
// flush with the list's right end above it, a title spanning the list, a button row under the list
// with a group flush right, and a button right of the list.
TEST(HndSizesTest, TheListGrowsAndEveryControlFollowsItsEdge)
{
    QWidget window;
    window.resize(500, 400);
    QWidget list(&window);
    list.setGeometry(10, 60, 380, 280);
    const struct
    {
        const char* name;
        QRect design;
        // Factors of 0 or 1 applied to the window's growth. Control heights have no factor because
        // they are expected to stay as designed.
        int dx, dy, dw; // how far it moves across and down, and grows across, per pixel of growth
    } cases[] = {
        {"prompt above", QRect(10, 10, 40, 16), 0, 0, 0},
        {"box above", QRect(56, 10, 180, 16), 0, 0, 0},
        {"button above, flush right", QRect(330, 8, 60, 20), 1, 0, 0},
        {"its neighbour above", QRect(264, 8, 62, 20), 1, 0, 0},
        {"title over the list", QRect(10, 40, 380, 18), 0, 0, 1},
        {"button below, left", QRect(10, 350, 60, 22), 0, 1, 0},
        {"next button below", QRect(74, 350, 60, 22), 0, 1, 0},
        {"button below, flush right", QRect(330, 350, 60, 22), 1, 1, 0},
        {"button right of the list", QRect(400, 60, 80, 22), 1, 0, 0},
        {"button right, at the list's foot", QRect(400, 318, 80, 22), 1, 1, 0},
    };
    // Declared after the window and so destroyed before it; each control leaves its parent when
    // deleted, and the window does not delete it again.
    std::vector<std::unique_ptr<QWidget>> controls;
    for (const auto& c : cases) {
        controls.push_back(std::make_unique<QWidget>(&window));
        controls.back()->setGeometry(c.design);
    }
    ResizeKeeper sizes(&window);
    sizes.setGrowing(&list);
    // Records the design positions, so it has to follow the placing of every control and come
    // before the first resize.
    sizes.capture();
    window.show();
    // Growth is counted from the design size and not from the previous step. Returning to zero in
    // the middle shows that nothing drifts, and the uneven last step shows that width and height
    // are handled separately.
    for (const QSize grow : {QSize(200, 100), QSize(0, 0), QSize(37, 250)}) {
        window.resize(QSize(500, 400) + grow);
        QApplication::processEvents();
        EXPECT_EQ(list.geometry(), QRect(10, 60, 380 + grow.width(), 280 + grow.height())) << grow.width();
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            // For a growth of 37 by 250, the flush right button below the list goes from (330,
            // 350) to (367, 600) and keeps its size.
            const QRect want(c.design.topLeft() + QPoint(c.dx * grow.width(), c.dy * grow.height()),
                             c.design.size() + QSize(c.dw * grow.width(), 0));
            EXPECT_EQ(controls[i]->geometry(), want) << c.name << " grown by " << grow.width() << "x" << grow.height();
        }
    }
    // Smaller than the design: nothing shrinks below it.
    window.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(list.geometry(), QRect(10, 60, 380, 280));
}

// A list that grows only down (the humidors beside their contents) moves what is under it down and
// nothing across.
TEST(HndSizesTest, AListGrowingDownOnlyMovesOnlyWhatIsUnderIt)
{
    QWidget window;
    window.resize(400, 300);
    QWidget left(&window), right(&window), under(&window), underRight(&window);
    left.setGeometry(10, 10, 120, 240);
    right.setGeometry(140, 10, 250, 240);
    under.setGeometry(70, 260, 60, 22);
    underRight.setGeometry(330, 260, 60, 22);
    ResizeKeeper sizes(&window);
    // This list takes up height only, while the next one, given no direction, grows both ways.
    sizes.setGrowing(&left, Qt::Vertical);
    sizes.setGrowing(&right);
    sizes.capture();
    window.show();
    window.resize(500, 350);
    QApplication::processEvents();
    EXPECT_EQ(left.geometry(), QRect(10, 10, 120, 290));
    EXPECT_EQ(right.geometry(), QRect(140, 10, 350, 290));
    // The window grows by 100 by 50. This button sits under the narrow list and only drops, from
    // 260 to 310. The other one ends flush with the wide list at 390, so it drops as well and also
    // moves 100 across with that edge.
    EXPECT_EQ(under.geometry(), QRect(70, 310, 60, 22));
    EXPECT_EQ(underRight.geometry(), QRect(430, 310, 60, 22));
}

} // namespace
