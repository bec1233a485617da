// The cigar multi-select driven through its real widgets: marking with the keys, Select and Close,
// what reaches the humidor's contents, re-sorting, the empty list, the saved-query file shared with
// the purchase selection, and the setup by which the purchase selection reuses the window.
#include "../humidors/HumidorFixture.h"

#include "browsetools/ColumnSorter.h"
#include "browsetools/QueryBar.h"
#include "dictionary/RelationManager.h"
#include "dossier/CigarMultSelect.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace tbx;
using namespace tbx::test;

namespace {

// The one humidor the fixture creates. openSelect builds its window for it and the tests read its
// stored lines back by this name.
const QString kHumidor = QStringLiteral("Cabinet");

// Each test starts with the standard cigars in the list and a humidor without lines. The tests
// drive the window's real widgets, then judge the outcome twice: by the answers collected in
// responses and by the lines stored for the humidor.
class CigarMultSelectTest : public HumidorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the cigars and the humidor are stored through what
        // it prepares.
        HumidorTest::SetUp();
        addStandardCigars();
        addHumidor(kHumidor);
    }

    // Opens the window for kHumidor and collects its answers from then on. The connection is made
    // after open returns, so an answer given during opening would not be recorded. The lambda
    // writes into the fixture's own list, which closedWith compares later.
    CigarMultSelect* openSelect(Request request = SelectRecord)
    {
        auto* w = open(new CigarMultSelect(kHumidor), request);
        QObject::connect(w, &ProcedureWindow::finished, [this](Response r) { responses << r; });
        return w;
    }

    // Keys go straight to the list's table, whichever widget has the focus. Each one is a full
    // press and release, so three Downs from row 0 highlight rows 1, 2 and 3 one after the other.
    void key(CigarMultSelect* w, int k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w->list()->table(), Qt::Key(k));
    }

    // The cigar number of a shown row.
    qint32 uciAt(CigarMultSelect* w, int row)
    {
        // A row without a record gives 0 instead of being dereferenced. The cast relies on this
        // window's model holding Cigar records.
        const Record* r = w->model()->recordAt(row);
        return r ? static_cast<const Cigar*>(r)->UCI : 0;
    }

    // Compares the whole history, not just the last answer: no answer, a second one or a different
    // one all fail. Events are settled first, so that an answer still on its way is counted.
    bool closedWith(Response r)
    {
        settleEvents();
        return responses == QList<Response>{r};
    }

    QList<Response> responses;
};

TEST_F(CigarMultSelectTest, OpensAsTheHumidorSelectionWithItsSixColumns)
{
    CigarMultSelect* w = openSelect();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Select Cigars to ADD to your Humidor..."));
    EXPECT_EQ(w->procedure(), QStringLiteral("CigarMultSelect"));
    EXPECT_EQ(w->helpContext(), QStringLiteral("CigarMultSelect"));
    const QStringList headers = {"Brand", "Name", "Size Shape", "Wrapper Type", "Origin", "Ranking"};
    // A fatal check, since the loop below asks the model for as many headers as are expected here.
    ASSERT_EQ(w->model()->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(w->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_TRUE(w->selectButton()->isVisible());
    EXPECT_TRUE(w->selectButton()->isEnabled());
    // Opening shows all the standard cigars, and the row highlighted at the start does not count
    // as marked.
    EXPECT_EQ(w->model()->rowCount(), int(ucis.size()));
    EXPECT_FALSE(w->model()->hasMarks());
}

TEST_F(CigarMultSelectTest, ThreeMarkedCigarsGiveThreeLinesWithZeroQuantitiesAndClose)
{
    CigarMultSelect* w = openSelect();
    key(w, Qt::Key_Down, 3); // rows 1, 2 and 3 become highlighted in turn
    // Read while the window is still open: after Select it closes, and its model can no longer be
    // asked.
    const QList<qint32> expected = {uciAt(w, 1), uciAt(w, 2), uciAt(w, 3)};
    EXPECT_EQ(w->markedCigars(), expected);
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(RequestCompleted));
    const auto stored = lines(kHumidor);
    // Three lines in total, together with one for each expected number below, leave no room for a
    // stray line.
    ASSERT_EQ(stored.size(), 3u);
    for (qint32 uci : expected) {
        // Fatal, because at() on the next line would throw for a number that is missing.
        ASSERT_EQ(stored.count(uci), 1u) << uci;
        EXPECT_EQ(stored.at(uci), (StoredLine{0, 0}));
    }
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(CigarMultSelectTest, ACigarAlreadyInTheHumidorKeepsItsLineAndNothingIsShown)
{
    CigarMultSelect* w = openSelect();
    const qint32 present = uciAt(w, 1), fresh = uciAt(w, 2);
    // The line is stored after the window has opened, so Select has to find it in the humidor at
    // the time of the click.
    addLine(kHumidor, present, 7, 2);
    key(w, Qt::Key_Down, 2);
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(RequestCompleted));
    const auto stored = lines(kHumidor);
    // Two marked cigars give two lines: the fresh one starts at 0 and 0, while the other keeps 7
    // and 2, neither reset nor doubled.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(present), (StoredLine{7, 2}));
    EXPECT_EQ(stored.at(fresh), (StoredLine{0, 0}));
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(CigarMultSelectTest, SelectWithNothingMarkedAddsNothingAndCloses)
{
    CigarMultSelect* w = openSelect();
    ASSERT_FALSE(w->model()->hasMarks());
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    // Choosing nothing still counts as completed, which differs from the cancelled answer Close
    // gives.
    EXPECT_TRUE(closedWith(RequestCompleted));
    EXPECT_TRUE(lines(kHumidor).empty());
}

TEST_F(CigarMultSelectTest, CloseAddsNothing)
{
    CigarMultSelect* w = openSelect();
    key(w, Qt::Key_Down, 2);
    // Without marks the humidor would stay empty anyway and the test would prove nothing about
    // Close.
    ASSERT_TRUE(w->model()->hasMarks());
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(RequestCancelled));
    EXPECT_TRUE(lines(kHumidor).empty());
}

// Esc in the query box while the typed query is read off the window thread stops the reading;
// the window stays, and closes on the next Esc.
TEST_F(CigarMultSelectTest, EscInTheQueryBoxWhileAQueryIsReadStopsItAndKeepsTheWindow)
{
    CigarMultSelect* w = openSelect();
    w->tools()->setBackgroundIndexRows(0); // these few rows are read as a big collection's are
    const int rows = w->model()->rowCount();
    // The query matches no cigar, so an applied query would empty the list. Having rows to begin
    // with is what makes the unchanged count below mean something.
    ASSERT_GT(rows, 1);
    QLineEdit* query = w->queryBox()->lineEdit();
    query->setFocus();
    QTest::keyClicks(query, QStringLiteral("Brand = Nowhere"));
    QTest::keyClick(query, Qt::Key_Return);
    // Asked right after Return, before events are settled, while the reading is still under way.
    // Otherwise the Esc that follows would meet an idle query box and close the window.
    ASSERT_TRUE(w->tools()->isFiltering());
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_FALSE(w->tools()->isFiltering());
    // Becomes null if the window is deleted while events settle, so the checks below do not touch
    // a destroyed window.
    const QPointer<CigarMultSelect> guard(w);
    settleEvents();
    EXPECT_TRUE(responses.isEmpty());
    ASSERT_TRUE(guard);
    ASSERT_TRUE(w->isOpen());
    // The stopped query leaves the list as it was, with no part of its result applied.
    EXPECT_EQ(w->model()->rowCount(), rows);
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_TRUE(closedWith(RequestCancelled));
}

TEST_F(CigarMultSelectTest, ArrowKeysMarkEveryRowTheyPass)
{
    CigarMultSelect* w = openSelect();
    key(w, Qt::Key_Down, 3);
    key(w, Qt::Key_Up);
    key(w, Qt::Key_Up);
    // Rows 1 to 3 passed going down, row 1 reached again going up; the first row was never highlighted since.
    EXPECT_EQ(w->markedCigars(), (QList<qint32>{uciAt(w, 1), uciAt(w, 2), uciAt(w, 3)}));
    // The third Up reaches row 0, which gets its mark only now, making four.
    key(w, Qt::Key_Up);
    EXPECT_EQ(w->markedCigars().size(), 4);
    // Row 2 was passed once going down and once going up and is still marked: passing a row again
    // does not toggle its mark.
    EXPECT_TRUE(w->model()->data(w->model()->index(2, 0), BrowseModel::MarkedRole).toBool());
}

TEST_F(CigarMultSelectTest, ReSortingClearsTheMarks)
{
    CigarMultSelect* w = openSelect();
    key(w, Qt::Key_Down, 2);
    ASSERT_TRUE(w->model()->hasMarks());
    QHeaderView* header = w->list()->table()->horizontalHeader();
    // The middle of the section, in the header viewport's coordinates, keeps the click clear of
    // the section's edges, where a press would start resizing the column.
    const int x = header->sectionViewportPosition(CigarMultSelect::ColName) +
                  header->sectionSize(CigarMultSelect::ColName) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    settleEvents();
    EXPECT_EQ(w->tools()->sortColumn(), int(CigarMultSelect::ColName));
    EXPECT_FALSE(w->model()->hasMarks());
    // Select after the sort shows that the marks are gone from what is handed over too, not merely
    // from the display.
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(RequestCompleted));
    EXPECT_TRUE(lines(kHumidor).empty());
}

// Marked cigars are handed over as the list shows them, not in the order they were entered: sorted
// by brand the five cigars show as 3 5 2 1 4, and that is the order the humidor receives.
TEST_F(CigarMultSelectTest, MarkedCigarsComeInTheListsOrder)
{
    CigarMultSelect* w = openSelect();
    QHeaderView* header = w->list()->table()->horizontalHeader();
    const int x = header->sectionViewportPosition(CigarMultSelect::ColBrand) +
                  header->sectionSize(CigarMultSelect::ColBrand) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    settleEvents();
    ASSERT_EQ(w->tools()->sortColumn(), int(CigarMultSelect::ColBrand));
    QList<qint32> shown;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        shown << uciAt(w, r);
    // Arturo Fuente, Bolivar, Cohiba, Padron, Partagas.
    ASSERT_EQ(shown, (QList<qint32>{ucis[2], ucis[4], ucis[1], ucis[0], ucis[3]}));
    // Rows 1 to 4 marked going down, row 0 last going up: neither the marking order nor the
    // records' positions give the list's order.
    key(w, Qt::Key_Down, 4);
    // Going up from row 4 passes rows 3, 2 and 1, already marked, and ends on row 0.
    key(w, Qt::Key_Up, 4);
    EXPECT_EQ(w->markedCigars(), shown);
    // Unmarking row 1 takes the fifth cigar out of 3 5 2 1 4. The remaining 3 2 1 4 keep their
    // order.
    w->model()->setMarked(w->model()->rowidAt(1), false);
    EXPECT_EQ(w->markedCigars(), (QList<qint32>{shown[0], shown[2], shown[3], shown[4]}));
}

TEST_F(CigarMultSelectTest, SelectAllMarksEveryRowOfTheList)
{
    CigarMultSelect* w = openSelect();
    // The click lands near the left end, on the box itself, because the middle of a wide check box
    // can lie beyond its text, where a click does nothing.
    QTest::mouseClick(w->selectAllBox(), Qt::LeftButton, {}, QPoint(4, w->selectAllBox()->height() / 2));
    ASSERT_TRUE(w->selectAllBox()->isChecked());
    EXPECT_EQ(w->markedCigars().size(), int(ucis.size()));
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(closedWith(RequestCompleted));
    EXPECT_EQ(lines(kHumidor).size(), ucis.size());
}

TEST_F(CigarMultSelectTest, SelectIsDisabledWhileTheListIsEmpty)
{
    CigarMultSelect* w = openSelect();
    QLineEdit* query = w->queryBox()->lineEdit();
    query->setFocus();
    QTest::keyClicks(query, QStringLiteral("Brand = Nowhere"));
    QTest::keyClick(query, Qt::Key_Return);
    settleEvents();
    // The button follows the list both ways: disabled once the query leaves no rows, enabled again
    // when clearing the query brings them back.
    EXPECT_TRUE(w->model()->isEmpty());
    EXPECT_FALSE(w->selectButton()->isEnabled());
    QTest::mouseClick(w->clearQueryButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(w->model()->isEmpty());
    EXPECT_TRUE(w->selectButton()->isEnabled());
}

TEST_F(CigarMultSelectTest, SelectIsHiddenWhenTheWindowIsNotSelecting)
{
    CigarMultSelect* w = openSelect(NoRequest);
    EXPECT_FALSE(w->selectButton()->isVisible());
    QTest::keyClick(w->list()->table(), Qt::Key_Down);
    w->selectButton()->click(); // a hidden button does nothing even when clicked from code
    settleEvents();
    // Neither the key nor the click produces an answer, so the window is not closed by Select, and
    // no line reaches the humidor.
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(lines(kHumidor).empty());
}

TEST_F(CigarMultSelectTest, AQuerySavedHereIsInQuery6AndOfferedToThePurchaseSelection)
{
    const QString text = QStringLiteral("Ranking > 91");
    {
        CigarMultSelect* w = openSelect();
        // Ticked before Return, so that the query is stored when it is run.
        w->storeQueryBox()->setChecked(true);
        QLineEdit* query = w->queryBox()->lineEdit();
        query->setFocus();
        QTest::keyClicks(query, text);
        QTest::keyClick(query, Qt::Key_Return);
        settleEvents();
        EXPECT_EQ(w->model()->rowCount(), 3); // 94, 96 and 92
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
        settleEvents();
    }
    EXPECT_TRUE(QFile::exists(db().pathOf(QStringLiteral("QUERY6.TPS"))));
    // The file is read through a separate manager, which proves the query is on disk and not just
    // in the window's drop-down. It is closed again before the second window opens.
    FileManager saved(savedQueryDef(QStringLiteral("QUERY6.TPS")));
    ASSERT_EQ(saved.open(), 0);
    SavedQuery q;
    ASSERT_EQ(saved.first(0, q), 0);
    EXPECT_EQ(q.QUERY, text);
    saved.close();

    // This setup has neither an action nor tables, which is enough here: only the query box of the
    // second window is looked at.
    CigarMultSelectSetup purchase;
    purchase.procedure = QStringLiteral("SelectCigarsForPurchase");
    purchase.title = QStringLiteral("Cigars Purchased from SHOP");
    auto* other = open(new CigarMultSelect(purchase), SelectRecord);
    // findText gives -1 for a text that is not listed. The second window has another procedure
    // name, yet offers the query the first one saved.
    EXPECT_NE(other->queryBox()->findText(text), -1);
}

// The purchase selection's way of using the window: its own names, its own action, staying open.
TEST_F(CigarMultSelectTest, ASetupGivesItsOwnNamesAndActionAndMayStayOpen)
{
    // Declared before the window because the action below holds a reference to it and fills it on
    // each Select.
    QList<QList<qint32>> calls;
    CigarMultSelectSetup s;
    s.procedure = QStringLiteral("SelectCigarsForPurchase");
    s.title = QStringLiteral("Cigars Purchased from CASA on 03/14/2024");
    s.tables = {&PurchaseLine::tableDef()};
    // Returning false keeps the window open after Select.
    s.select = [&calls](const QList<qint32>& cigars, QWidget*) {
        calls << cigars;
        return false;
    };
    // The number of users of the purchase lines' file shows whether the window opens the setup's
    // tables: it must rise on opening and return to this value after closing.
    const int usersBefore = fileOf<PurchaseLine>().users();
    // Opened directly, since openSelect always builds the window for the humidor. The answers
    // therefore go into a local list.
    auto* w = open(new CigarMultSelect(s), SelectRecord);
    QList<Response> finished;
    QObject::connect(w, &ProcedureWindow::finished, [&finished](Response r) { finished << r; });
    EXPECT_EQ(w->windowTitle(), s.title);
    EXPECT_EQ(w->procedure(), s.procedure);
    EXPECT_EQ(w->helpContext(), QStringLiteral("CigarMultSelect"));
    EXPECT_EQ(w->tools()->filter()->queryFile(), QStringLiteral("QUERY6.TPS"));
    EXPECT_GT(fileOf<PurchaseLine>().users(), usersBefore);
    QTest::keyClick(w->list()->table(), Qt::Key_Down);
    QTest::keyClick(w->list()->table(), Qt::Key_Down);
    const QList<qint32> marked = {static_cast<const Cigar*>(w->model()->recordAt(1))->UCI,
                                  static_cast<const Cigar*>(w->model()->recordAt(2))->UCI};
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    // A second click on the window that stayed open hands over the same two cigars again.
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(calls, (QList<QList<qint32>>{marked, marked})); // the marks stay
    // The setup's action takes the place of adding to the humidor.
    EXPECT_TRUE(lines(kHumidor).empty());
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(fileOf<PurchaseLine>().users(), usersBefore);
}

// Calls addToHumidor without a window. Its result counts the lines really added, so cigars already
// present and repeats in the batch are left out of it.
TEST_F(CigarMultSelectTest, AddingToAHumidorSkipsWhatIsThereAndKeepsTheRest)
{
    // Cigars are given as indexes into ucis, which are turned into cigar numbers below. In the
    // second case cigar 1 is there with 4 singles and 1 box. Adding 0 and 1 then returns 1, gives
    // cigar 0 a line of zeros and leaves 4 and 1 as they were.
    const struct
    {
        const char* what;
        std::vector<std::tuple<int, qint32, qint32>> before; // cigar index, singles, boxes
        QList<int> add; // cigar indexes
        int added;
        std::map<int, StoredLine> after;
    } cases[] = {
        {"into an empty humidor", {}, {0, 1, 2}, 3, {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}}},
        {"one already there", {{1, 4, 1}}, {0, 1}, 1, {{0, {0, 0}}, {1, {4, 1}}}},
        {"the same cigar twice", {}, {3, 3}, 1, {{3, {0, 0}}}},
        {"nothing", {{2, -3, 5}}, {}, 0, {{2, {-3, 5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so the lines of the case before are deleted first. Without
        // this they would count as already there.
        Statement clear = db().prepare(QStringLiteral("DELETE FROM %1").arg(fileOf<HumidorLine>().qualified()));
        clear.step();
        for (const auto& [i, singles, boxes] : c.before)
            addLine(kHumidor, ucis[i], singles, boxes);
        QList<qint32> add;
        for (int i : c.add)
            add << ucis[i];
        EXPECT_EQ(CigarMultSelect::addToHumidor(kHumidor, add), c.added);
        std::map<qint32, StoredLine> expected;
        for (const auto& [i, line] : c.after)
            expected[ucis[i]] = line;
        // Comparing whole maps catches a surplus line as well as a missing or changed one.
        EXPECT_EQ(lines(kHumidor), expected);
        EXPECT_TRUE(lines(QStringLiteral("Other")).empty());
    }
    EXPECT_TRUE(presenter().shown.empty());
}

// Its buttons sit above the list, flush with its right end: enlarged, they keep to the right edge.
TEST_F(CigarMultSelectTest, EnlargedTheButtonsKeepToTheRightEdgeAndTheListGrows)
{
    CigarMultSelect* w = openSelect();
    const QSize design = w->size();
    const QRect list = w->list()->geometry();
    const QRect buttons[] = {w->selectButton()->geometry(), w->closeButton()->geometry(), w->helpButton()->geometry()};
    // The host, the frame around the window, is what gets resized. The fatal check below makes
    // sure the window itself received the full 300 by 150 before positions are compared.
    w->host()->resize(w->host()->size() + QSize(300, 150));
    settleEvents();
    const QSize grown = w->size() - design;
    ASSERT_EQ(grown, QSize(300, 150));
    // The list's top left corner stays put and its right and bottom edges move. The buttons keep
    // their size and height above the list and shift by 300 to the right.
    EXPECT_EQ(w->list()->geometry(), list.adjusted(0, 0, 300, 150));
    EXPECT_EQ(w->selectButton()->geometry(), buttons[0].translated(300, 0));
    EXPECT_EQ(w->closeButton()->geometry(), buttons[1].translated(300, 0));
    EXPECT_EQ(w->helpButton()->geometry(), buttons[2].translated(300, 0));
}

} // namespace
