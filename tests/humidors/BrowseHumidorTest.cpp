// The humidor window driven through its real widgets: humidors inserted, renamed and deleted in
// place, the contents of the highlighted humidor in two-line rows, quantities typed in place, the
// Select button running the multi-select, and what the store holds afterwards.
#include "HumidorFixture.h"

#include "dictionary/RelationManager.h"
#include "dossier/CigarMultSelect.h"
#include "humidors/BrowseHumidor.h"
#include "runtime/HeaderGroup.h"
#include "humidors/HumidorsWindows.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/EditInPlace.h"
#include "runtime/WindowRegistry.h"

#include <QMenu>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

using namespace tbx;
using namespace tbx::test;

namespace {

// The names sort as Cabinet, Travel, Walk-in, the order the humidor list is expected to show.
// Tests lean on it: row 0 is Cabinet, and one Down from there reaches Travel.
const QString kCabinet = QStringLiteral("Cabinet");
const QString kTravel = QStringLiteral("Travel");
const QString kWalkIn = QStringLiteral("Walk-in");

// Each test starts from the same small store. The helpers read what the window shows through its
// models, and send keys and clicks to its widgets; what the store holds is checked separately
// through the base fixture.
class BrowseHumidorTest : public HumidorTest
{
protected:
    // Cabinet ends with two lines, Travel with one and Walk-in with none, so moving the highlight
    // gives a different row count for each humidor: 2, 1 or 0.
    void SetUp() override
    {
        HumidorTest::SetUp();
        addStandardCigars();
        // Inserted out of alphabetical order on purpose: a list that merely kept the order of
        // insertion would fail the order checks.
        for (const QString& h : {kWalkIn, kCabinet, kTravel})
            addHumidor(h);
        // The last two arguments are singles, then boxes: this line reads back as StoredLine{3,
        // 1}.
        addLine(kCabinet, ucis[0], 3, 1);
        addLine(kCabinet, ucis[1], 5, 0);
        addLine(kTravel, ucis[2], 1, 1);
        // Taken once the lines are in place, so a later comparison with totals() shows whether
        // work in the window disturbed the cigars' own totals.
        before = totals();
    }

    BrowseHumidor* openWindow() { return open(new BrowseHumidor); }

    QTableView* humidors(BrowseHumidor* w) const { return w->humidorList()->table(); }
    QTableView* contents(BrowseHumidor* w) const { return w->contentsList()->table(); }

    QStringList shownHumidors(BrowseHumidor* w) const
    {
        QStringList out;
        for (int r = 0; r < w->humidorModel()->rowCount(); ++r)
            out << w->humidorModel()->index(r, 0).data().toString();
        return out;
    }
    QString cell(BrowseHumidor* w, int row, int column) const
    {
        return w->contentsModel()->index(row, column).data().toString();
    }
    // The contents row of a cigar, -1 when not shown.
    int rowOf(BrowseHumidor* w, qint32 uci) const
    {
        // recordAt gives no HumidorLine by itself, and the static_cast does no check at run time.
        // It holds only because this model lists humidor lines; don't reuse it on the humidor
        // model.
        for (int r = 0; r < w->contentsModel()->rowCount(); ++r)
            if (static_cast<const HumidorLine*>(w->contentsModel()->recordAt(r))->UCI == uci)
                return r;
        return -1;
    }

    void doubleClickContents(BrowseHumidor* w, int row, int column)
    {
        // visualRect answers in viewport coordinates, which is why the clicks go to the viewport
        // and not to the table itself.
        const QPoint at = contents(w)->visualRect(w->contentsModel()->index(row, column)).center();
        // A widget's double click arrives as a press and release, then the double-click event.
        QTest::mouseClick(contents(w)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(contents(w)->viewport(), Qt::LeftButton, {}, at);
        settleEvents();
    }
    // Replaces the text of the entry with the focus, as the user types it.
    void typeOver(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        // A failed ASSERT returns from this helper only, and the calling test carries on. ASSERT
        // also requires the function to return void.
        ASSERT_TRUE(focus);
        // Selecting everything first makes the typed text replace the old value; without it, "-4"
        // would be typed into the existing 3. A spin box is not a QLineEdit, so it needs its own
        // branch. Any other focused widget just gets the keys.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
            spin->selectAll();
        else if (auto* line = qobject_cast<QLineEdit*>(focus))
            line->selectAll();
        QTest::keyClicks(focus, text);
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The focus is looked up again on each call, so after a Tab the next key goes to the
        // editor that Tab moved to.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, Qt::Key(key), mods);
        settleEvents();
    }

    // The totals as SetUp left them, keyed by number and compared as a whole map, so an added,
    // missing or changed entry fails the test.
    std::map<qint32, std::pair<qint32, qint32>> before;
};

TEST_F(BrowseHumidorTest, IsRegisteredForTheFrame)
{
    registerHumidorsWindows();
    ASSERT_TRUE(WindowRegistry::has(QStringLiteral("BrowseHumidor")));
    // The test owns the created window and deletes it through the unique_ptr; it is never opened.
    std::unique_ptr<ProcedureWindow> w(WindowRegistry::create(QStringLiteral("BrowseHumidor")));
    EXPECT_NE(dynamic_cast<BrowseHumidor*>(w.get()), nullptr);
}

TEST_F(BrowseHumidorTest, OpensOnTheFirstHumidorWithItsContentsInTwoLineRows)
{
    BrowseHumidor* w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Humidors and their Content"));
    EXPECT_EQ(shownHumidors(w), (QStringList{kCabinet, kTravel, kWalkIn}));
    // An ASSERT, as the cells and rankings of rows 0 and 1 are read next.
    ASSERT_EQ(w->contentsModel()->rowCount(), 2);
    // In cigar number order, brand, name and ranking read from the cigar.
    EXPECT_EQ(cell(w, 0, BrowseHumidor::ColBrand), QStringLiteral("Padron"));
    EXPECT_EQ(cell(w, 0, BrowseHumidor::ColName), QStringLiteral("1964 Anniversary"));
    EXPECT_EQ(cell(w, 0, BrowseHumidor::ColSingles), QStringLiteral("3"));
    EXPECT_EQ(cell(w, 0, BrowseHumidor::ColBoxes), QStringLiteral("1"));
    EXPECT_EQ(w->rankingText(0), QStringLiteral("94"));
    EXPECT_EQ(w->rankingText(1), QStringLiteral("96"));
    const QFontMetrics fm(contents(w)->font());
    // Two lines of text need at least twice the font's height; the check is a lower bound, so
    // padding may be added freely.
    EXPECT_GE(contents(w)->verticalHeader()->defaultSectionSize(), 2 * fm.height());
    EXPECT_EQ(w->contentsHeader()->text(), QStringLiteral("Contents"));
    EXPECT_FALSE(w->contentsHeader()->groupRect().isEmpty());
    // The contents have an insert button that stays hidden; the visible way in is Select, and the
    // Insert key works as well.
    EXPECT_FALSE(w->contentsInsertButton()->isVisible());
}

TEST_F(BrowseHumidorTest, MovingTheHighlightShowsThatHumidorsContents)
{
    BrowseHumidor* w = openWindow();
    // From Cabinet to Travel: the contents fall from two rows to one.
    QTest::keyClick(humidors(w), Qt::Key_Down);
    settleEvents();
    ASSERT_EQ(w->contentsModel()->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, BrowseHumidor::ColBrand), QStringLiteral("Arturo Fuente"));
    // A letter moves to the first humidor at or after it.
    QTest::keyClick(humidors(w), Qt::Key_W);
    settleEvents();
    QString ref;
    // The reference comes back through the pointer and the result tells whether there is one, so
    // the result is asserted before ref is read.
    ASSERT_TRUE(w->currentReference(&ref));
    EXPECT_EQ(ref, kWalkIn);
    EXPECT_TRUE(w->contentsModel()->isEmpty());
    // From Walk-in, the last humidor, C has to find Cabinet above it, so the letter search can't
    // just run forward from the highlight.
    QTest::keyClick(humidors(w), Qt::Key_C);
    settleEvents();
    EXPECT_EQ(w->contentsModel()->rowCount(), 2);
}

TEST_F(BrowseHumidorTest, AHumidorInsertedInPlaceIsStoredWithItsReferenceOnly)
{
    BrowseHumidor* w = openWindow();
    QTest::mouseClick(w->insertButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(w->humidorEdit()->isInserting());
    typeOver(QStringLiteral("Desk Humidor"));
    press(Qt::Key_Return);
    EXPECT_FALSE(w->humidorEdit()->isEditing());
    Humidor h;
    // The key field is filled before the fetch, which looks the record up by the REFERKEY index
    // and fills in the rest. A result of 0 means it was found.
    h.REFERENCE = QStringLiteral("Desk Humidor");
    ASSERT_EQ(fileOf<Humidor>().tryFetch(Humidor::tableDef().keyIndex(QStringLiteral("REFERKEY")), h), 0);
    EXPECT_EQ(h.UCI, 0);
    EXPECT_EQ(h.STARTEDON, 0);
    EXPECT_TRUE(h.NOTES.isEmpty());
    QString ref;
    ASSERT_TRUE(w->currentReference(&ref));
    EXPECT_EQ(ref, QStringLiteral("Desk Humidor"));
    // The new humidor takes the highlight, so Cabinet's two rows must have given way to an empty
    // contents list.
    EXPECT_TRUE(w->contentsModel()->isEmpty());
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(BrowseHumidorTest, ABlankReferenceIsRefusedAndEscAbandonsTheNewRow)
{
    BrowseHumidor* w = openWindow();
    QTest::mouseClick(w->insertButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(w->humidorEdit()->isInserting());
    // Spaces rather than no text at all: a check for an empty string alone would let this through.
    typeOver(QStringLiteral("   "));
    press(Qt::Key_Return);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Humidor Reference"));
    EXPECT_TRUE(w->humidorEdit()->isInserting());
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->humidorEdit()->isEditing());
    // Still the three humidors from SetUp: neither the refused Return nor the Esc left a record
    // behind.
    EXPECT_EQ(count(Humidor::tableDef()), 3);
    EXPECT_EQ(shownHumidors(w), (QStringList{kCabinet, kTravel, kWalkIn}));
}

TEST_F(BrowseHumidorTest, ADuplicateReferenceIsRefusedAndTheEntryStaysOpen)
{
    BrowseHumidor* w = openWindow();
    QTest::keyClick(humidors(w), Qt::Key_Insert);
    settleEvents();
    ASSERT_TRUE(w->humidorEdit()->isInserting());
    typeOver(kTravel);
    press(Qt::Key_Return);
    ASSERT_FALSE(presenter().shown.empty());
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Duplicate Key Error"));
    EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("Reference")));
    ASSERT_TRUE(w->humidorEdit()->isInserting());
    // The refused text must still be in the editor, so that the user can correct it and not have
    // to type it again.
    auto* entry = qobject_cast<QLineEdit*>(w->humidorEdit()->editor(0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), kTravel);
    EXPECT_EQ(count(Humidor::tableDef()), 3);
    // A rename onto another humidor's reference is refused the same way.
    press(Qt::Key_Escape);
    QTest::mouseClick(w->changeButton(), Qt::LeftButton);
    settleEvents();
    typeOver(kWalkIn);
    // Tab out of the only entry tries to store just as Return does, so the duplicate check has to
    // cover this path too.
    press(Qt::Key_Tab);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Duplicate Key Error"));
    EXPECT_TRUE(w->humidorEdit()->isEditing());
    EXPECT_EQ(lines(kCabinet).size(), 2u);
}

TEST_F(BrowseHumidorTest, ARenamedHumidorKeepsItsContents)
{
    BrowseHumidor* w = openWindow();
    // Keyed by cigar number, with the reference left out, so the same map can be compared directly
    // with the lines found under the new name.
    const auto held = lines(kCabinet);
    // Ctrl+Enter on the list starts the change from the keyboard; the duplicate test goes through
    // the Change button.
    QTest::keyClick(humidors(w), Qt::Key_Return, Qt::ControlModifier);
    settleEvents();
    ASSERT_TRUE(w->humidorEdit()->isEditing());
    typeOver(QStringLiteral("Cabinet Two"));
    press(Qt::Key_Return);
    EXPECT_FALSE(w->humidorEdit()->isEditing());
    EXPECT_TRUE(lines(kCabinet).empty());
    EXPECT_EQ(lines(QStringLiteral("Cabinet Two")), held);
    QString ref;
    ASSERT_TRUE(w->currentReference(&ref));
    EXPECT_EQ(ref, QStringLiteral("Cabinet Two"));
    EXPECT_EQ(w->contentsModel()->rowCount(), 2);
}

TEST_F(BrowseHumidorTest, DeletingAHumidorRemovesItsLinesAndLeavesTheCigarsAndTheirTotals)
{
    BrowseHumidor* w = openWindow();
    // The answer has to be set before the click, because the question is asked while the click is
    // being handled.
    presenter().answer(Answer::No);
    QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Confirm Delete"));
    EXPECT_EQ(count(Humidor::tableDef()), 3);
    EXPECT_EQ(lines(kCabinet).size(), 2u);

    presenter().answer(Answer::Yes);
    // The second attempt uses the Delete key, so the button and the key are both shown to ask
    // first.
    QTest::keyClick(humidors(w), Qt::Key_Delete);
    settleEvents();
    EXPECT_EQ(presenter().lastText(), QStringLiteral("Are you sure you want to delete the highlighted record?"));
    EXPECT_EQ(count(Humidor::tableDef()), 2);
    EXPECT_TRUE(lines(kCabinet).empty());
    EXPECT_EQ(lines(kTravel).size(), 1u);
    EXPECT_EQ(totals(), before);
    EXPECT_EQ(shownHumidors(w), (QStringList{kTravel, kWalkIn}));
    // The highlight moves on to Travel, whose single line replaces Cabinet's two.
    EXPECT_EQ(w->contentsModel()->rowCount(), 1);
    EXPECT_TRUE(humidors(w)->hasFocus());
}

TEST_F(BrowseHumidorTest, QuantitiesAreEditedInPlaceWithTheirKeys)
{
    const struct
    {
        const char* what;
        int startColumn;
        QStringList typed; // one entry per editor visited, Tab between them
        // Zero means no closing key: the case ends with a click on the humidor list instead.
        int endKey;
        // A case that stores expects its typed numbers, and one that abandons expects the
        // fixture's {3, 1}. With Esc, 8 is typed in both columns and neither is kept, so the Tab
        // between the two quantities must not store anything yet.
        StoredLine expected; // the first line's quantities afterwards
    } cases[] = {
        {"Enter stores a negative number", BrowseHumidor::ColSingles, {"-4"}, Qt::Key_Return, {-4, 1}},
        {"Tab past Qty Boxes stores", BrowseHumidor::ColSingles, {"6", "2"}, Qt::Key_Tab, {6, 2}},
        {"starting in Qty Boxes", BrowseHumidor::ColBoxes, {"9"}, Qt::Key_Return, {3, 9}},
        {"Esc abandons", BrowseHumidor::ColSingles, {"8", "8"}, Qt::Key_Escape, {3, 1}},
        {"a click on the humidor list abandons", BrowseHumidor::ColSingles, {"8"}, 0, {3, 1}},
    };
    for (const auto& c : cases) {
        // Puts the case's description into any failure message, since all the cases share the same
        // checks.
        SCOPED_TRACE(c.what);
        BrowseHumidor* w = openWindow();
        const int row = rowOf(w, ucis[0]);
        ASSERT_GE(row, 0);
        doubleClickContents(w, row, c.startColumn);
        ASSERT_TRUE(w->contentsEdit()->isEditing());
        EXPECT_EQ(w->contentsEdit()->currentColumn(), c.startColumn);
        // Tab is pressed only between entries. For {"6", "2"} this gives 6, Tab, 2, and the
        // closing Tab then leaves Qty Boxes and stores {6, 2}.
        for (int i = 0; i < c.typed.size(); ++i) {
            if (i > 0)
                press(Qt::Key_Tab);
            typeOver(c.typed[i]);
        }
        if (c.endKey) {
            press(c.endKey);
        } else {
            // Row 0 is Cabinet, already highlighted, so the contents still show the same humidor
            // and the cigar's row can be found again below.
            const QPoint at = humidors(w)->visualRect(w->humidorModel()->index(0, 0)).center();
            QTest::mouseClick(humidors(w)->viewport(), Qt::LeftButton, {}, at);
            settleEvents();
        }
        EXPECT_FALSE(w->contentsEdit()->isEditing());
        EXPECT_EQ(lines(kCabinet).at(ucis[0]), c.expected);
        EXPECT_EQ(lines(kCabinet).at(ucis[1]), (StoredLine{5, 0}));
        // Looked up afresh, as ending the edit may reload the rows.
        const int shown = rowOf(w, ucis[0]);
        ASSERT_GE(shown, 0);
        EXPECT_EQ(cell(w, shown, BrowseHumidor::ColSingles), QString::number(c.expected.singles));
        EXPECT_EQ(cell(w, shown, BrowseHumidor::ColBoxes), QString::number(c.expected.boxes));
        EXPECT_EQ(totals(), before);
        w->closeWindow();
        settleEvents();
        // Back to the fixture's quantities for the next case.
        Statement st = db().prepare(QStringLiteral("UPDATE %1 SET QTYSINGLES = 3, QTYBOXES = 1 WHERE UCI = ?")
                                        .arg(fileOf<HumidorLine>().qualified()));
        st.bind(1, ucis[0]);
        st.step();
    }
}

TEST_F(BrowseHumidorTest, AnArrowStoresAndGoesOnInTheSameColumnOnTheNextLine)
{
    BrowseHumidor* w = openWindow();
    doubleClickContents(w, rowOf(w, ucis[0]), BrowseHumidor::ColBoxes);
    ASSERT_TRUE(w->contentsEdit()->isEditing());
    typeOver(QStringLiteral("-2"));
    press(Qt::Key_Down);
    // The value is -2 and not -3: Down moves to the next line and is not taken as a spin box step.
    EXPECT_EQ(lines(kCabinet).at(ucis[0]), (StoredLine{3, -2}));
    ASSERT_TRUE(w->contentsEdit()->isEditing());
    // The open editor has moved to the other cigar's record, and stays in the boxes column.
    EXPECT_EQ(static_cast<const HumidorLine*>(w->contentsEdit()->record())->UCI, ucis[1]);
    EXPECT_EQ(w->contentsEdit()->currentColumn(), int(BrowseHumidor::ColBoxes));
    typeOver(QStringLiteral("4"));
    press(Qt::Key_Return);
    EXPECT_EQ(lines(kCabinet).at(ucis[1]), (StoredLine{5, 4}));
    EXPECT_EQ(cell(w, rowOf(w, ucis[0]), BrowseHumidor::ColBoxes), QStringLiteral("-2"));
    EXPECT_EQ(totals(), before);
}

TEST_F(BrowseHumidorTest, DeletingALineTakesTheCigarOutOfTheHumidorOnly)
{
    BrowseHumidor* w = openWindow();
    contents(w)->setFocus();
    // The highlight is set through the model, and the focus separately, because Delete acts on the
    // list that receives the key.
    w->contentsModel()->setCurrentRow(rowOf(w, ucis[1]));
    presenter().answer(Answer::Yes);
    QTest::keyClick(contents(w), Qt::Key_Delete);
    settleEvents();
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Confirm Delete"));
    const auto left = lines(kCabinet);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.count(ucis[0]), 1u);
    EXPECT_EQ(count(Cigar::tableDef()), qint64(ucis.size()));
    EXPECT_EQ(totals(), before);
    EXPECT_EQ(w->contentsModel()->rowCount(), 1);
}

TEST_F(BrowseHumidorTest, SelectRunsTheMultiSelectAndTheNewLinesShowZeroQuantities)
{
    BrowseHumidor* w = openWindow();
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_EQ(w->openChildren().size(), 1);
    auto* select = qobject_cast<CigarMultSelect*>(w->openChildren().first());
    ASSERT_TRUE(select);
    // The parent window takes no input while the multi-select is open, and is released when it
    // closes, as checked further down.
    EXPECT_TRUE(w->isBlocked());
    // Mark the second and third cigars of the list: one already in the humidor, one new.
    QTest::keyClick(select->list()->table(), Qt::Key_Down);
    QTest::keyClick(select->list()->table(), Qt::Key_Down);
    // Copied now, since pressing Select closes the child window.
    const QList<qint32> marked = select->markedCigars();
    ASSERT_EQ(marked.size(), 2);
    QTest::mouseClick(select->selectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(w->openChildren().isEmpty());
    EXPECT_FALSE(w->isBlocked());

    const auto stored = lines(kCabinet);
    for (qint32 uci : marked)
        EXPECT_EQ(stored.count(uci), 1u);
    // Marking a cigar that is already in the humidor must neither add a second line nor reset its
    // quantities to zero.
    EXPECT_EQ(stored.at(ucis[0]), (StoredLine{3, 1}));
    EXPECT_EQ(stored.at(ucis[1]), (StoredLine{5, 0}));
    // Two lines were there already, and only marked cigars not yet held add to them: with one held
    // and one new, 2 + 1 = 3.
    EXPECT_EQ(int(stored.size()), 2 + int(std::count_if(marked.begin(), marked.end(),
                                                        [this](qint32 u) { return u != ucis[0] && u != ucis[1]; })));
    EXPECT_EQ(w->contentsModel()->rowCount(), int(stored.size()));
    for (qint32 uci : marked) {
        if (uci == ucis[0] || uci == ucis[1])
            continue;
        const int row = rowOf(w, uci);
        ASSERT_GE(row, 0);
        EXPECT_EQ(cell(w, row, BrowseHumidor::ColSingles), QStringLiteral("0"));
        EXPECT_EQ(cell(w, row, BrowseHumidor::ColBoxes), QStringLiteral("0"));
    }
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_EQ(totals(), before);
}

TEST_F(BrowseHumidorTest, InsertInTheContentsRunsTheMultiSelectForTheHighlightedHumidor)
{
    QStringList asked;
    // The factory wraps the usual window and notes which humidor it was asked for, so the test can
    // see the reference that is passed on.
    BrowseHumidor::setSelectFactory([&asked](const QString& reference) -> ProcedureWindow* {
        asked << reference;
        return new CigarMultSelect(reference);
    });
    BrowseHumidor* w = openWindow();
    QTest::keyClick(humidors(w), Qt::Key_Down); // Travel
    contents(w)->setFocus();
    QTest::keyClick(contents(w), Qt::Key_Insert);
    settleEvents();
    EXPECT_EQ(asked, QStringList{kTravel});
    ASSERT_EQ(w->openChildren().size(), 1);
    // Insert in the contents must not open an empty row in place, as it does in the humidor list.
    EXPECT_FALSE(w->contentsEdit()->isEditing());
    // Closed with nothing marked, so Travel keeps its one line.
    QTest::mouseClick(qobject_cast<CigarMultSelect*>(w->openChildren().first())->closeButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(lines(kTravel).size(), 1u);
    // The factory is a static setting that outlasts the window and this test, and the one above
    // refers to the local list asked, so a plain factory is put back.
    BrowseHumidor::setSelectFactory(
        [](const QString& reference) -> ProcedureWindow* { return new CigarMultSelect(reference); });
}

TEST_F(BrowseHumidorTest, WithoutHumidorsSelectAndTheRequestsAreDisabled)
{
    // Only the humidors are deleted, before the window opens; their lines stay in the store.
    Statement st = db().prepare(QStringLiteral("DELETE FROM %1").arg(fileOf<Humidor>().qualified()));
    st.step();
    BrowseHumidor* w = openWindow();
    EXPECT_TRUE(w->humidorModel()->isEmpty());
    // The lines of humidors that are gone are never listed.
    EXPECT_TRUE(w->contentsModel()->isEmpty());
    EXPECT_TRUE(w->insertButton()->isEnabled());
    EXPECT_FALSE(w->changeButton()->isEnabled());
    EXPECT_FALSE(w->deleteButton()->isEnabled());
    EXPECT_FALSE(w->selectButton()->isEnabled());
    EXPECT_FALSE(w->contentsInsertButton()->isEnabled());
    // Called directly, as a disabled button doesn't stop other callers: it has to refuse by
    // itself, and so does the Insert key below.
    EXPECT_FALSE(w->selectContents());
    contents(w)->setFocus();
    QTest::keyClick(contents(w), Qt::Key_Insert);
    settleEvents();
    EXPECT_TRUE(w->openChildren().isEmpty());

    // The first humidor brings them back.
    QTest::mouseClick(w->insertButton(), Qt::LeftButton);
    settleEvents();
    typeOver(QStringLiteral("First"));
    press(Qt::Key_Return);
    EXPECT_TRUE(w->changeButton()->isEnabled());
    EXPECT_TRUE(w->selectButton()->isEnabled());
}

TEST_F(BrowseHumidorTest, ResizingGrowsTheListsAndKeepsTheButtonsSize)
{
    BrowseHumidor* w = openWindow();
    const QSize design = w->size();
    // The geometry is noted before resizing, because the checks compare growth and not fixed
    // positions.
    const QRect humidorList = w->humidorList()->geometry();
    const QRect contentsList = w->contentsList()->geometry();
    const QSize button = w->selectButton()->size();
    w->resize(design + QSize(120, 80));
    settleEvents();
    // The humidor list grows in height only; all of the extra 120 in width goes to the contents
    // list.
    EXPECT_EQ(w->humidorList()->width(), humidorList.width());
    EXPECT_EQ(w->humidorList()->height(), humidorList.height() + 80);
    EXPECT_EQ(w->contentsList()->size(), contentsList.size() + QSize(120, 80));
    EXPECT_EQ(w->selectButton()->size(), button);
    EXPECT_LE(w->selectButton()->geometry().right(), w->width());
    // The button has moved down with the growing list and still sits below it.
    EXPECT_GT(w->selectButton()->y(), w->contentsList()->geometry().bottom());
}

} // namespace

// Both lists' right-click menus carry the buttons and then the export every list has.
TEST_F(BrowseHumidorTest, TheContentsMenuOffersTheExport)
{
    BrowseHumidor* w = openWindow();
    QStringList texts;
    // The menu runs its own loop: read it and close it from the event loop.
    QTimer::singleShot(0, [&texts] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            menu->close();
        }
    });
    // Emitting the signal stands in for a right click, so the test needs no real mouse event.
    emit w->contentsList()->table()->customContextMenuRequested(QPoint(10, 10));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), QStringLiteral("Export..."));
    // Three requests and the export; separators were left out above.
    EXPECT_EQ(texts.size(), 4);
}
