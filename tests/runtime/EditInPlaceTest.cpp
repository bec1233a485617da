// Editing a list's rows in place, driven through the real list with keys and clicks: which keys end
// a row and what follows, the entries of several columns, a new row, and stores that fail.
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/EditInPlace.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// A window with a list of purchase lines (four editable columns) and another control to leave to.
class EditInPlaceTest : public DataTest
{
public:
    // These are the column positions in the order open() adds them to the model, and clickCell(),
    // the configs and the currentColumn() checks all use them. Moving an addColumn() call means
    // moving its name here too.
    enum Col { Uci, Singles, Boxes, Single, Box };

    // Stores four lines of purchase 7 with UCI 101 to 104 and QTYSINGLES 1 to 4, so a test can
    // name a line by its UCI and know its first quantity. SEQUENCE is left unset here, since the
    // store numbers the lines.
    void SetUp() override
    {
        DataTest::SetUp();
        fileOf<PurchaseLine>().open();
        for (int i = 1; i <= 4; ++i) {
            PurchaseLine l;
            l.UPI = 7;
            l.UCI = 100 + i;
            l.QTYSINGLES = i;
            ASSERT_EQ(fileOf<PurchaseLine>().insert(l), 0);
        }
        PurchaseLine other; // another purchase: outside the list's range
        other.UPI = 8;
        ASSERT_EQ(fileOf<PurchaseLine>().insert(other), 0);
    }
    void TearDown() override
    {
        // The window goes first because its list and model work on the file that is closed next.
        window.reset();
        fileOf<PurchaseLine>().close();
        DataTest::TearDown();
    }

    // Builds a fresh window around the list and leaves the list focused, ready for keys. A test
    // may call it more than once, with its own config each time. A failed assertion in here ends
    // only this method, not the test that called it.
    void open(EditInPlaceConfig cfg = {})
    {
        const TableDef& t = PurchaseLine::tableDef();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new BrowseView(window.get());
        model = new BrowseModel(fileOf<PurchaseLine>(), view);
        model->addColumn(QStringLiteral("Cigar"), t.fieldIndex("UCI"), QStringLiteral("n6"), 30);
        model->addColumn(QStringLiteral("Singles"), t.fieldIndex("QTYSINGLES"), QStringLiteral("n_4"), 28);
        model->addColumn(QStringLiteral("Boxes"), t.fieldIndex("QTYBOXES"), QStringLiteral("n_4"), 31);
        model->addColumn(QStringLiteral("Single"), t.fieldIndex("PRICESINGLE"), QStringLiteral("n$8.2"), 42);
        model->addColumn(QStringLiteral("Box"), t.fieldIndex("PRICEBOX"), QStringLiteral("n$8.2"), 50);
        model->setOrder(KeyOrder::forKey(t, t.keyIndex("PRIMEKEY")));
        // The range value 7 is the UPI that SetUp() gave its four lines, so row 0 is UCI 101 and
        // row 1 is UCI 102, and the line with UPI 8 stays out of the list.
        model->setRangeValues({7});
        model->reload();
        view->setModel(model);
        other = new QLineEdit(window.get());
        layout->addWidget(view);
        layout->addWidget(other);
        // A config without columns gets these four entries, and its other settings stay as the
        // test gave them. Uci is left out, which makes it the column that is shown but not edited.
        if (cfg.columns.empty())
            cfg.columns = {EditInPlaceColumn::fromPicture(Singles, QStringLiteral("n_4")),
                           EditInPlaceColumn::fromPicture(Boxes, QStringLiteral("n_4")),
                           EditInPlaceColumn::fromPicture(Single, QStringLiteral("n$8.2")),
                           EditInPlaceColumn::fromPicture(Box, QStringLiteral("n$8.2"))};
        edit = new EditInPlace(view, cfg, window.get());
        window->resize(420, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // key() and type() send to the application's focus widget, which exists only while a
        // window of the application is active. So the window is shown, activated and the list
        // focused before a test presses anything.
        QApplication::setActiveWindow(window.get());
        view->table()->setFocus();
        QApplication::processEvents();
    }

    QTableView* table() const { return view->table(); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Presses a key in whatever holds the focus at that moment: the list before a row is opened,
    // an entry while it is edited. Events are then processed, so that a focus move caused by one
    // key is done before the next key looks for its target.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(focused(), Qt::Key(k), m);
        QApplication::processEvents();
    }
    // Replaces what the focused entry holds.
    void type(const QString& text)
    {
        // Selecting first makes the typed keys replace the old value instead of adding to it. For
        // a spin box selectAll() leaves out the prefix, so typing 7.25 into a price entry keeps
        // its dollar sign.
        QWidget* w = focused();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            s->selectAll();
        else if (auto* l = qobject_cast<QLineEdit*>(w))
            l->selectAll();
        QTest::keyClicks(w, text);
    }
    // Reads the line back from the table, so a check sees what is stored and not what the list or
    // an entry shows. UCI alone picks the row, which works because the fixture's lines have
    // different UCIs; an unknown UCI gives a default record.
    PurchaseLine line(int uci)
    {
        Statement st = db().prepare(
            QStringLiteral("SELECT rowid FROM %1 WHERE UCI = ?").arg(fileOf<PurchaseLine>().qualified()));
        st.bind(1, uci);
        PurchaseLine l;
        if (st.step() == SQLITE_ROW)
            fileOf<PurchaseLine>().fetchPosition(st.columnInt(0), l);
        return l;
    }
    qint64 count() { return fileOf<PurchaseLine>().countRecords(); }
    void clickCell(int row, int column, bool twice = false)
    {
        // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
        // table around it.
        const QRect r = table()->visualRect(model->index(row, column));
        // A widget's double click arrives as a press and release, then the double-click event.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, r.center());
        if (twice)
            QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }

    // Owns the widgets below through Qt parenting. The plain pointers are set by open() and must
    // not be used once the window is reset, until the next open().
    std::unique_ptr<QWidget> window;
    BrowseView* view = nullptr;
    BrowseModel* model = nullptr;
    EditInPlace* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(EditInPlaceTest, TabWalksTheEditableColumnsAndPastTheLastStores)
{
    open();
    // Ctrl+Enter opens the highlighted row. No row has been clicked, so that is the first one, UCI
    // 101, and editing begins in the first configured column.
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->currentColumn(), Singles);
    EXPECT_TRUE(qobject_cast<QSpinBox*>(focused()));
    type(QStringLiteral("12"));
    key(Qt::Key_Tab);
    EXPECT_EQ(edit->currentColumn(), Boxes);
    type(QStringLiteral("3"));
    key(Qt::Key_Tab);
    EXPECT_EQ(edit->currentColumn(), Single);
    EXPECT_TRUE(qobject_cast<QDoubleSpinBox*>(focused()));
    EXPECT_EQ(qobject_cast<QDoubleSpinBox*>(focused())->prefix(), QStringLiteral("$"));
    type(QStringLiteral("7.25"));
    // Going back to Boxes and forward again leaves the price entry without storing the row, so the
    // 7.25 checked at the end must outlast these moves.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(edit->currentColumn(), Boxes);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    type(QStringLiteral("150.5"));
    EXPECT_EQ(line(101).QTYSINGLES, 1) << "nothing is written before the row is stored";
    // Box is the last configured column, so this Tab ends the row. With the default tab code that
    // stores it and opens no other row.
    key(Qt::Key_Tab);
    EXPECT_FALSE(edit->isEditing());
    const PurchaseLine l = line(101);
    EXPECT_EQ(l.QTYSINGLES, 12);
    EXPECT_EQ(l.QTYBOXES, 3);
    EXPECT_DOUBLE_EQ(l.PRICESINGLE, 7.25);
    EXPECT_DOUBLE_EQ(l.PRICEBOX, 150.5);
    // The focus has to return to the list, or the user's next key would have nowhere useful to go.
    EXPECT_EQ(focused(), table());
    EXPECT_EQ(model->currentRecord()->rowid, l.rowid);
    // The list must show the new value without a reload by the test. The text is trimmed so that
    // padding from the column's picture does not matter.
    EXPECT_EQ(model->data(model->index(0, Singles)).toString().trimmed(), QStringLiteral("12"));
}

TEST_F(EditInPlaceTest, DoubleClickStartsInTheClickedColumnAndArrowsGoOnInIt)
{
    open();
    // Row 1 is UCI 102. Single is the third editable column, so starting there shows that the
    // clicked column counts and not the first one.
    clickCell(1, Single, true);
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->currentColumn(), Single);
    EXPECT_EQ(edit->record()->rowid, line(102).rowid);
    type(QStringLiteral("4.5"));
    // With the default arrow code, Down stores UCI 102 and opens 103 in the same column. Up below
    // does the same in the other direction, storing 9 in 103 and coming back to 102.
    key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(line(102).PRICESINGLE, 4.5);
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->record()->rowid, line(103).rowid);
    EXPECT_EQ(edit->currentColumn(), Single);
    type(QStringLiteral("9"));
    key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(line(103).PRICESINGLE, 9.0);
    EXPECT_EQ(edit->record()->rowid, line(102).rowid);
    // A click on a column that is not edited does not leave the row.
    QTest::mouseClick(edit->editor(Single)->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(edit->isEditing());
    key(Qt::Key_Escape);
    EXPECT_FALSE(edit->isEditing());
}

TEST_F(EditInPlaceTest, EachWayOfEndingFollowsItsCode)
{
    struct Case
    {
        const char* name;
        std::function<void(EditInPlaceTest&)> end;
        // A pointer to member, so a case can name the one setting its code goes into while the
        // others keep their defaults.
        int EditInPlaceConfig::*setting;
        int code;
        bool stored;
        // True where the code includes Next: the row below, UCI 102, must then be open.
        bool editingAfter;
    };
    const std::vector<Case> cases = {
        {"enter stores", [](EditInPlaceTest& t) { t.key(Qt::Key_Return); }, &EditInPlaceConfig::enterAction,
         EditAction::Save, true, false},
        {"enter discards", [](EditInPlaceTest& t) { t.key(Qt::Key_Return); }, &EditInPlaceConfig::enterAction,
         EditAction::Discard, false, false},
        {"tab past the last discards", [](EditInPlaceTest& t) { t.key(Qt::Key_Tab); }, &EditInPlaceConfig::tabAction,
         EditAction::Discard, false, false},
        {"tab stores and goes on down", [](EditInPlaceTest& t) { t.key(Qt::Key_Tab); }, &EditInPlaceConfig::tabAction,
         EditAction::Save | EditAction::Next, true, true},
        {"down discards and goes on", [](EditInPlaceTest& t) { t.key(Qt::Key_Down); }, &EditInPlaceConfig::arrowAction,
         EditAction::Discard | EditAction::Next, false, true},
        {"down stores and stops", [](EditInPlaceTest& t) { t.key(Qt::Key_Down); }, &EditInPlaceConfig::arrowAction,
         EditAction::Save, true, false},
        {"leaving stores", [](EditInPlaceTest& t) { QTest::mouseClick(t.other, Qt::LeftButton); },
         &EditInPlaceConfig::focusLossAction, EditAction::Save, true, false},
        {"leaving discards", [](EditInPlaceTest& t) { QTest::mouseClick(t.other, Qt::LeftButton); },
         &EditInPlaceConfig::focusLossAction, EditAction::Discard, false, false},
        {"esc discards whatever the codes", [](EditInPlaceTest& t) { t.key(Qt::Key_Escape); },
         &EditInPlaceConfig::enterAction, EditAction::Save, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurchaseLine first = line(101);
        first.QTYSINGLES = 1;
        ASSERT_EQ(fileOf<PurchaseLine>().update(first), 0);
        EditInPlaceConfig cfg;
        // With a single column, one Tab is already past the last entry. integer() also accepts the
        // -40 typed below, which an entry made from the picture n_4 would not, as its minimum is
        // 0.
        cfg.columns = {EditInPlaceColumn::integer(Singles)};
        cfg.*(c.setting) = c.code;
        open(cfg);
        key(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(edit->isEditing());
        type(QStringLiteral("-40"));
        c.end(*this);
        // The cases that click the other control do not go through key(), so their events are
        // processed here before the result is read.
        QApplication::processEvents();
        EXPECT_EQ(line(101).QTYSINGLES, c.stored ? -40 : 1);
        EXPECT_EQ(edit->isEditing(), c.editingAfter);
        if (c.editingAfter) {
            EXPECT_EQ(edit->record()->rowid, line(102).rowid);
        }
        window.reset();
    }
}

TEST_F(EditInPlaceTest, ANewRowStandsAtTheTopAndIsWrittenOnlyWhenSaved)
{
    EditInPlaceConfig cfg;
    cfg.columns = {EditInPlaceColumn::integer(Singles), EditInPlaceColumn::integer(Boxes)};
    // Gives the new line the purchase the list is limited to. Without it the stored line would
    // fall outside the range and could not be highlighted in the list. The cast holds because the
    // list's records are purchase lines.
    cfg.primeNew = [](Record& r) { static_cast<PurchaseLine&>(r).UPI = 7; };
    open(cfg);
    // Row count, header position and record count are taken before Insert, since the new row takes
    // space from the list.
    const int rows = model->rowCount();
    const int headerBottom = table()->horizontalHeader()->geometry().bottom();
    const qint64 before = count();
    key(Qt::Key_Insert);
    ASSERT_TRUE(edit->isInserting());
    QWidget* row = edit->editor(Singles)->parentWidget();
    // The entry's geometry is relative to the row that holds it, while the header and viewport are
    // placed relative to the table. Mapping brings them into the same coordinates.
    const QPoint at = row->mapTo(table(), edit->editor(Singles)->geometry().topLeft());
    // bottom() is the last pixel inside the header, so the next one down is one more; three pixels
    // either way are allowed for frames.
    EXPECT_NEAR(at.y(), headerBottom + 1, 3) << "just below the column headers";
    EXPECT_LE(table()->viewport()->geometry().top(), at.y() + edit->editor(Singles)->height() + 2)
        << "the list's rows start below the new row";
    // The new row leaves less height, so the list shows either all its earlier rows or as many as
    // still fit.
    EXPECT_EQ(model->rowCount(), qMin(rows, model->visibleRows()));
    key(Qt::Key_Escape);
    EXPECT_EQ(count(), before);
    EXPECT_EQ(model->rowCount(), rows);

    // Highlights the first row, so that finding the new line current at the end shows the
    // highlight has moved to it.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(model->index(0, 0)).center());
    key(Qt::Key_Insert);
    type(QStringLiteral("6"));
    key(Qt::Key_Tab);
    type(QStringLiteral("2"));
    key(Qt::Key_Tab);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(count(), before + 1);
    // Numbered within its purchase when stored, and highlighted at its place.
    const PurchaseLine* current = static_cast<const PurchaseLine*>(model->currentRecord());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->UPI, 7);
    // The lines from SetUp() take 1 to 4 and primeNew sets only UPI, so the store has to supply 5.
    EXPECT_EQ(current->SEQUENCE, 5);
    EXPECT_EQ(current->QTYSINGLES, 6);
    EXPECT_EQ(current->QTYBOXES, 2);
}

TEST_F(EditInPlaceTest, InsertIsRefusedWhereTheListOffersNone)
{
    EditInPlaceConfig cfg;
    cfg.columns = {EditInPlaceColumn::integer(Singles)};
    cfg.allowInsert = false;
    open(cfg);
    key(Qt::Key_Insert);
    EXPECT_FALSE(edit->isEditing());
    // The setting blocks a direct call as well as the key, and the call reports it by returning
    // false.
    EXPECT_FALSE(edit->insertRow());
}

TEST_F(EditInPlaceTest, ARefusedStoreKeepsTheRowInEditWithTheTypedValues)
{
    EditInPlaceConfig cfg;
    cfg.columns = {EditInPlaceColumn::integer(Singles)};
    // Counts the refusals still to come: the first store sees 1 and fails, and the following ones
    // see 0 or less and write.
    int refusals = 1;
    // Stands in for the normal write and follows the return rule of insert() and update(), where 0
    // means stored and anything else is a refusal.
    cfg.store = [&](Record& r, bool isNew) {
        if (refusals-- > 0)
            return int(errors().throwMessage(Msg::InsertError));
        return isNew ? fileOf<PurchaseLine>().insert(r) : fileOf<PurchaseLine>().update(r);
    };
    open(cfg);
    key(Qt::Key_Return, Qt::ControlModifier);
    type(QStringLiteral("33"));
    key(Qt::Key_Down);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Record Insert Error"));
    ASSERT_TRUE(edit->isEditing()) << "nothing goes on after a refusal";
    EXPECT_EQ(edit->record()->rowid, line(101).rowid);
    EXPECT_EQ(qobject_cast<QSpinBox*>(edit->editor(Singles))->value(), 33);
    EXPECT_EQ(focused(), edit->editor(Singles));
    EXPECT_EQ(line(101).QTYSINGLES, 1);
    // Nothing is typed again, so 33 can only come from the entry that was kept.
    key(Qt::Key_Return);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(line(101).QTYSINGLES, 33);
}

TEST_F(EditInPlaceTest, AnotherStationsChangeIsRefusedAndTheTypedValuesCanBeStoredAfter)
{
    open();
    key(Qt::Key_Return, Qt::ControlModifier);
    type(QStringLiteral("21"));
    // Meanwhile the line is rewritten elsewhere.
    PurchaseLine elsewhere = line(101);
    // Changes a field other than the one being edited, so the refusal shows that the whole record
    // is compared and not just the typed column.
    elsewhere.QTYBOXES = 9;
    ASSERT_EQ(fileOf<PurchaseLine>().update(elsewhere), 0);
    key(Qt::Key_Return);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Record Was Not Updated"));
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(qobject_cast<QSpinBox*>(edit->editor(Singles))->value(), 21);
    EXPECT_EQ(line(101).QTYSINGLES, 1);
    // Stored again: the typed values over what is stored now.
    key(Qt::Key_Return);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(line(101).QTYSINGLES, 21);
}

TEST_F(EditInPlaceTest, PicturesGiveTheirEntries)
{
    // The column number 0 plays no part here; only what is derived from the picture is checked.
    // For s25 that is a text entry of at most 25 characters.
    const EditInPlaceColumn text = EditInPlaceColumn::fromPicture(0, QStringLiteral("s25"));
    EXPECT_EQ(text.kind, EditInPlaceColumn::Text);
    EXPECT_EQ(text.maxLength, 25);
    const EditInPlaceColumn minus = EditInPlaceColumn::fromPicture(0, QStringLiteral("n-14"));
    EXPECT_EQ(minus.kind, EditInPlaceColumn::Integer);
    EXPECT_LT(minus.minimum, 0);
    // Four digits and no minus sign give the range 0 to 9999, whereas n-14 above allows values
    // below zero.
    const EditInPlaceColumn plain = EditInPlaceColumn::fromPicture(0, QStringLiteral("n_4"));
    EXPECT_EQ(plain.minimum, 0);
    EXPECT_EQ(plain.maximum, 9999);
    // The dollar sign becomes the entry's prefix, and the 2 after the point its number of
    // decimals.
    const EditInPlaceColumn money = EditInPlaceColumn::fromPicture(0, QStringLiteral("n$7.2"));
    EXPECT_EQ(money.kind, EditInPlaceColumn::Decimal);
    EXPECT_EQ(money.decimals, 2);
    EXPECT_EQ(money.prefix, QStringLiteral("$"));
}

} // namespace
