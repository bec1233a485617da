// The purchase browse through its real widgets: the shop chosen in the selector, the purchases
// newest first, the lines of the highlighted one in two-line rows edited in place, Insert and Delete
// through the form, the location form for a name no shop has, and what the store holds afterwards.
#include "PurchaseFixture.h"

#include "contacts/ContactsWindows.h"
#include "contacts/UpdateLocations.h"
#include "purchases/BrowsePurchase.h"
#include "purchases/LocationSelector.h"
#include "purchases/PurchaseLineList.h"
#include "purchases/PurchasesWindows.h"
#include "purchases/SelectCigarsForPurchase.h"
#include "purchases/UpdatePurHeader.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/EditInPlace.h"
#include "runtime/WindowRegistry.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

using namespace tbx;
using namespace tbx::test;

namespace {

// Stands in for the contacts' location form: stores the location under a code of its own.
class FakeLocationForm : public ProcedureWindow
{
public:
    // The buffer is held by reference and belongs to the caller, which is how the stored code gets
    // back to the window that asked for the form.
    explicit FakeLocationForm(Location& buffer) : ProcedureWindow(QStringLiteral("UpdateLocations")), m_buffer(buffer)
    {}
    // Static, because the registry's factory creates the form and the test has no pointer to it.
    // The values outlive a form, so a test sets `complete` before each use.
    static inline QString primedName;
    static inline bool complete = true;

protected:
    // The whole form runs inside init: it notes the name it was given, stores or cancels, and ends
    // without being shown, so no clicks are needed.
    bool init() override
    {
        primedName = m_buffer.NAME;
        if (complete) {
            // The code is set before the insert so that the stored row and the caller's buffer
            // agree. On the cancelled path neither the buffer nor the store is touched.
            m_buffer.CODE = QStringLiteral("NEW");
            fileOf<Location>().insert(m_buffer);
        }
        endWithoutShowing(complete ? RequestCompleted : RequestCancelled);
        return false;
    }

private:
    Location& m_buffer;
};

// The shared data has three purchases at BLEND, two of them on one day, and one at CASA. Only
// sameA (two lines) and casa (one line) have lines, so a test can tell a list that followed the
// highlight from one that did not.
class BrowsePurchaseTest : public PurchaseTest
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        addStandardCigars();
        addLocation(QStringLiteral("CASA"), QStringLiteral("Casa de Montecristo"));
        addLocation(QStringLiteral("BLEND"), QStringLiteral("Blend Bar"));
        // Inserted oldest first, so a list showing the newest first must have been sorted and
        // cannot merely reflect insertion order.
        older = addPurchase(QStringLiteral("BLEND"), day(2024, 1, 5));
        sameA = addPurchase(QStringLiteral("BLEND"), day(2024, 6, 1));
        sameB = addPurchase(QStringLiteral("BLEND"), day(2024, 6, 1));
        casa = addPurchase(QStringLiteral("CASA"), day(2025, 2, 2));
        addPurchaseLine(sameA, ucis[0], 2, 0);
        addPurchaseLine(sameA, ucis[1], 0, 1);
        addPurchaseLine(casa, ucis[2], 10, 0);
        // Taken after all the sample data is in. Tests compare it with a later reading to prove
        // that working on purchases leaves the cigar table, including its stock totals, unchanged.
        cigarsBefore = cigarBytes();
    }
    void TearDown() override
    {
        // Done here and not only at the end of a test, because a failed ASSERT leaves the test
        // body early and the registered form would reach the next test.
        WindowRegistry::removeForm(QStringLiteral("UpdateLocations"));
        PurchaseTest::TearDown();
    }
    BrowsePurchase* openWindow() { return open(new BrowsePurchase); }
    // The first column as displayed, from top to bottom, so both the date format and the sort
    // order are checked.
    QStringList dates(BrowsePurchase* w)
    {
        QStringList out;
        for (int r = 0; r < w->purchaseModel()->rowCount(); ++r)
            out << w->purchaseModel()->index(r, 0).data().toString().trimmed();
        return out;
    }
    qint32 upiAt(BrowsePurchase* w, int row)
    {
        return static_cast<const PurchaseHeader*>(w->purchaseModel()->recordAt(row))->UPI;
    }
    // The existing text is selected first so that typing replaces it. Return goes to the selector
    // itself, and the events are settled because callers look at the lists straight afterwards.
    void typeShop(BrowsePurchase* w, const QString& name)
    {
        QLineEdit* e = w->selector()->lineEdit();
        w->selector()->setFocus();
        e->selectAll();
        QTest::keyClicks(e, name);
        QTest::keyClick(w->selector(), Qt::Key_Return);
        settleEvents();
    }
    qint32 older = 0, sameA = 0, sameB = 0, casa = 0;
    QByteArray cigarsBefore;
};

TEST_F(BrowsePurchaseTest, OpensOnTheFirstShopWithItsPurchasesNewestFirstAndTheirLines)
{
    BrowsePurchase* w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Cigar Purchase Tracking"));
    // BLEND comes before CASA in code order: the name shown and the purchases listed agree.
    EXPECT_EQ(w->selector()->currentText(), QStringLiteral("Blend Bar"));
    EXPECT_EQ(w->currentLocation().CODE, QStringLiteral("BLEND"));
    EXPECT_EQ(dates(w), (QStringList{"06/01/2024", "06/01/2024", "01/05/2024"})); // both of one day
    EXPECT_FALSE(w->selectButton()->isVisible());
    // Two purchases share the top date and their order is not fixed, so the row is found by
    // purchase number: row 0 if sameA is there, otherwise row 1.
    w->purchaseModel()->setCurrentRow(upiAt(w, 0) == sameA ? 0 : 1);
    settleEvents();
    PurchaseLineList* lines = w->lines();
    // These are the two lines given to sameA in SetUp: ucis[0] is the Padron, ucis[1] the Cohiba
    // Siglo VI.
    EXPECT_EQ(lines->model()->rowCount(), 2);
    EXPECT_EQ(lines->brandAt(0), QStringLiteral("Padron"));
    EXPECT_EQ(lines->nameAt(1), QStringLiteral("Siglo VI"));
    EXPECT_TRUE(lines->list()->twoLineLayout());
    EXPECT_TRUE(lines->list()->twoLineLayout()->isOnSecondLine(PurchaseLineList::ColSingles));
}

TEST_F(BrowsePurchaseTest, ATypedShopNameInAnyCaseReplacesBothLists)
{
    BrowsePurchase* w = openWindow();
    typeShop(w, QStringLiteral("casa de MONTECRISTO"));
    EXPECT_EQ(w->currentLocation().CODE, QStringLiteral("CASA"));
    // The typed capitals are gone: the selector shows the name as it is stored.
    EXPECT_EQ(w->selector()->currentText(), QStringLiteral("Casa de Montecristo"));
    EXPECT_EQ(dates(w), QStringList{"02/02/2025"});
    EXPECT_EQ(w->lines()->model()->rowCount(), 1);
    EXPECT_TRUE(w->purchaseList()->table()->hasFocus());
    // Choosing in the drop list does the same.
    w->selector()->setCurrentIndex(w->selector()->rowOfCode(QStringLiteral("BLEND")));
    // Setting the index from code does not send `activated`, which a combo box keeps for a choice
    // made by the user, so the test sends it itself.
    emit w->selector()->activated(w->selector()->currentIndex());
    settleEvents();
    EXPECT_EQ(dates(w).size(), 3);
}

// The shops read again are what the store holds now, row for row as a selector reading them
// afresh lists them, and the shown shop stays chosen while it exists.
TEST_F(BrowsePurchaseTest, TheShopsReadAgainFollowTheStoreAndKeepTheChosenShop)
{
    BrowsePurchase* w = openWindow();
    LocationSelector* selector = w->selector();
    // Name and code are joined into one string per row, so a single comparison covers content,
    // order and number of shops.
    auto rows = [](const LocationSelector* s) {
        QStringList out;
        for (int r = 0; r < s->locationCount(); ++r)
            out << s->nameAt(r) + u'|' + s->codeAt(r);
        return out;
    };
    // Reads the current row by its code key before it is changed or deleted. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    auto stored = [](const QString& code) {
        Location l;
        l.CODE = code;
        EXPECT_EQ(fileOf<Location>().tryFetch(Location::tableDef().keyIndex(QStringLiteral("CODEKEY")), l), 0);
        return l;
    };
    // One change to the store and what the selector should show after it. Each case starts from
    // the store the previous one left, so their order matters: the name set by the first is still
    // expected in the second and third.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        QString shownCode, shownText;
    };
    const QString blend = QStringLiteral("BLEND"), lounge = QStringLiteral("Blend Lounge");
    const std::vector<Case> cases = {
        {"the chosen shop renamed",
         [&] {
             Location l = stored(blend);
             l.NAME = lounge;
             ASSERT_EQ(fileOf<Location>().update(l), 0);
         },
         blend, lounge},
        {"a shop added before the others",
         [&] { addLocation(QStringLiteral("AAA"), QStringLiteral("Aardvark Cigars")); }, blend, lounge},
        {"another shop removed",
         [&] {
             // This shop is not the chosen one, so the list gets shorter while the shown code and
             // name must stay.
             Location l = stored(QStringLiteral("CASA"));
             ASSERT_EQ(fileOf<Location>().deleteRecord(l), 0);
         },
         blend, lounge},
        {"the chosen shop removed",
         [&] {
             // With the chosen shop gone there is nothing to keep, so both the shown code and the
             // text are expected to be empty and no other shop may take its place.
             Location l = stored(blend);
             ASSERT_EQ(fileOf<Location>().deleteRecord(l), 0);
         },
         QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The store was changed behind the selector's back, so it has to be told to read again.
        selector->reload();
        // A second selector with no earlier choice gives the expected rows, which saves writing
        // out the list for each case.
        LocationSelector fresh;
        fresh.reload();
        EXPECT_EQ(rows(selector), rows(&fresh));
        EXPECT_EQ(selector->shownCode(), c.shownCode);
        EXPECT_EQ(selector->currentText(), c.shownText);
    }
}

TEST_F(BrowsePurchaseTest, AMissingShopNameOpensTheLocationFormWithThatName)
{
    // Registered before a name is typed, since the form is looked up by name at that moment. The
    // factory receives a plain Record and may cast it because this form is asked for with a
    // Location.
    WindowRegistry::addForm(QStringLiteral("UpdateLocations"),
                            [](Record& r) { return new FakeLocationForm(static_cast<Location&>(r)); });
    BrowsePurchase* w = openWindow();
    FakeLocationForm::complete = false;
    typeShop(w, QStringLiteral("Smoke Shop"));
    EXPECT_EQ(FakeLocationForm::primedName, QStringLiteral("Smoke Shop"));
    EXPECT_EQ(w->currentLocation().CODE, QStringLiteral("BLEND")); // cancelled: nothing changes
    // The typed name is not kept after a cancel, although BLEND is still the current shop.
    EXPECT_TRUE(w->selector()->currentText().isEmpty());
    FakeLocationForm::complete = true;
    // The same name is still unknown because the cancelled form stored nothing, so the form runs a
    // second time.
    typeShop(w, QStringLiteral("Smoke Shop"));
    EXPECT_EQ(w->currentLocation().CODE, QStringLiteral("NEW"));
    EXPECT_EQ(w->selector()->currentText(), QStringLiteral("Smoke Shop"));
    // A shop just created has no purchases. Change needs a highlighted row and is disabled, while
    // Insert must stay available for the first purchase.
    EXPECT_TRUE(w->purchaseModel()->isEmpty());
    EXPECT_FALSE(w->changeButton()->isEnabled());
    EXPECT_TRUE(w->insertButton()->isEnabled());
}

// The contacts' own location form, found by name: the typed name is filled in, the stored location
// becomes the current shop.
TEST_F(BrowsePurchaseTest, AMissingShopNameOpensTheRealLocationFormAndChoosesTheStoredShop)
{
    registerContactsWindows();
    BrowsePurchase* w = openWindow();
    typeShop(w, QStringLiteral("Smoke Den"));
    ASSERT_EQ(w->openChildren().size(), 1);
    auto* form = qobject_cast<UpdateLocations*>(w->openChildren().front());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->record().NAME, QStringLiteral("Smoke Den"));
    QWidget* code = form->control(QStringLiteral("CODE"));
    ASSERT_TRUE(code);
    // Only the code is typed, because the name was already filled in from the selector.
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("DEN"));
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(w->openChildren().isEmpty());
    EXPECT_EQ(w->currentLocation().CODE, QStringLiteral("DEN"));
    EXPECT_EQ(w->selector()->currentText(), QStringLiteral("Smoke Den"));
    // Code and name are looked for together, so the row must hold both the typed code and the name
    // handed over.
    EXPECT_EQ(count(Location::tableDef(), QStringLiteral("CODE = ? AND NAME = ?"),
                    {QStringLiteral("DEN"), QStringLiteral("Smoke Den")}),
              1);
    // Registrations outlive the window. TearDown removes only the UpdateLocations form, so the
    // rest of what this test looked up by name is taken back here.
    WindowRegistry::removeForm(QStringLiteral("UpdateLocations"));
    for (const QString& name :
         {QStringLiteral("BrowseLocations"), QStringLiteral("UpdateLocations"), QStringLiteral("ContactTree")})
        WindowRegistry::remove(name);
}

TEST_F(BrowsePurchaseTest, APurchaseAddedThroughTheFormShowsWithItsLinesOnReturn)
{
    BrowsePurchase* w = openWindow();
    QTest::keyClick(w->purchaseList()->table(), Qt::Key_Insert);
    settleEvents();
    ASSERT_EQ(w->openChildren().size(), 1);
    auto* form = qobject_cast<UpdatePurHeader*>(w->openChildren().front());
    ASSERT_TRUE(form);
    // The new purchase starts with the shop chosen in the browse, not with an empty one.
    EXPECT_EQ(form->record().LOCATION, QStringLiteral("BLEND"));
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_EQ(form->openChildren().size(), 1);
    auto* select = qobject_cast<SelectCigarsForPurchase*>(form->openChildren().front());
    // Two presses of Down lead to the two lines expected below; the line-list Insert test presses
    // once and gets one.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(select->list()->table(), Qt::Key_Down);
    // Select adds the cigars and Close ends the selection; the purchase form underneath is still
    // open and needs its own OK.
    QTest::mouseClick(select->selectButton(), Qt::LeftButton);
    QTest::mouseClick(select->closeButton(), Qt::LeftButton);
    settleEvents();
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(w->isBlocked());
    // The date comes from the fixture's fixed clock. It is later than the other BLEND dates, so
    // the new purchase is in the first row.
    EXPECT_EQ(dates(w).front(), QStringLiteral("12/18/2026"));
    EXPECT_EQ(w->lines()->model()->rowCount(), 2); // without any other action
    const qint32 upi = upiAt(w, 0);
    // Numbering starts at 1 for the new purchase, whatever numbers the lines of other purchases
    // have.
    EXPECT_EQ(sequences(upi), (std::vector<qint32>{1, 2}));
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

TEST_F(BrowsePurchaseTest, DeleteRemovesThePurchaseWithItsLinesAfterAsking)
{
    BrowsePurchase* w = openWindow();
    w->purchaseModel()->setCurrentRow(upiAt(w, 0) == sameA ? 0 : 1);
    settleEvents();
    // The answer is prepared before the key press, because the question is asked while the key is
    // being handled.
    presenter().answer(Answer::Yes);
    QTest::keyClick(w->purchaseList()->table(), Qt::Key_Delete);
    settleEvents();
    EXPECT_EQ(presenter().titles(), QStringList{QStringLiteral("Confirm Delete")});
    // sameA had two lines; none may stay behind without their purchase.
    EXPECT_TRUE(storedLines(sameA).empty());
    EXPECT_EQ(count(PurchaseHeader::tableDef(), QStringLiteral("UPI = ?"), {sameA}), 0);
    // Three BLEND purchases less one: older and sameB remain. The line of casa, checked next,
    // shows that the delete did not reach beyond the chosen purchase.
    EXPECT_EQ(dates(w).size(), 2);
    EXPECT_EQ(storedLines(casa).size(), 1u);
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

TEST_F(BrowsePurchaseTest, LinesAreTypedOnTheirSecondLineAndDownGoesOnInTheSameColumn)
{
    BrowsePurchase* w = openWindow();
    w->purchaseModel()->setCurrentRow(upiAt(w, 0) == sameA ? 0 : 1);
    settleEvents();
    PurchaseLineList* lines = w->lines();
    ASSERT_TRUE(lines->changeLine(PurchaseLineList::ColPriceSingle));
    auto* e = qobject_cast<QLineEdit*>(lines->edit()->editor(PurchaseLineList::ColPriceSingle));
    ASSERT_TRUE(e);
    // The brand cell is used only for the position and height of the first row, as the reference
    // for where the entry stands.
    const QRect row = lines->list()->table()->visualRect(lines->model()->index(0, PurchaseLineList::ColBrand));
    // The entry stands on the second line of its row.
    QTableView* table = lines->list()->table();
    // visualRect counts from the viewport, but mapTo gives a position in the whole table including
    // its header, so the viewport's offset is subtracted before the two are compared.
    const int top = e->mapTo(table, QPoint(0, 0)).y() - table->viewport()->geometry().top();
    // A third of the row is enough to rule out the first line. In a row 40 pixels high starting at
    // 0, the entry has to begin below 13.
    EXPECT_GT(top, row.top() + row.height() / 3);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("12.50"));
    // Down does two things checked below: it stores the typed price in the first line and opens
    // the same column of the second.
    QTest::keyClick(e, Qt::Key_Down);
    settleEvents();
    ASSERT_TRUE(lines->edit()->isEditing());
    EXPECT_EQ(lines->edit()->currentColumn(), int(PurchaseLineList::ColPriceSingle));
    // Compared by rowid, so the entry is shown to hold the second line's record and not merely to
    // have moved on screen.
    EXPECT_EQ(lines->edit()->record()->rowid, lines->model()->rowidAt(1));
    // The first line is already stored while the second is still being edited.
    EXPECT_DOUBLE_EQ(storedLines(sameA).front().priceSingle, 12.5);
    // Sent to the widget with the focus, since the entry now open need not be the one in `e`.
    // Escape ends the editing before the window is torn down.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

// The line list's Insert runs the cigar selection for the highlighted purchase (an empty line would
// have no cigar), and refuses a purchase without a date as "Add to Purchase" does.
TEST_F(BrowsePurchaseTest, InsertInTheLinesRunsTheCigarSelectionAndRefusesAPurchaseWithoutDate)
{
    // Date 0 means no date. The purchase is added before the window opens, so it is in the list
    // when the shop is chosen.
    const qint32 undated = addPurchase(QStringLiteral("CASA"), 0);
    BrowsePurchase* w = openWindow();
    typeShop(w, QStringLiteral("Casa de Montecristo"));
    ASSERT_EQ(dates(w).size(), 2);
    // The refused purchase comes first because it opens nothing; the selection opened for the
    // second is left open and used after the loop.
    const struct
    {
        qint32 upi;
        bool opens;
    } cases[] = {{undated, false}, {casa, true}};
    for (const auto& c : cases) {
        // Titles from the previous round would otherwise count in this one.
        presenter().clear();
        w->purchaseModel()->setCurrentRow(upiAt(w, 0) == c.upi ? 0 : 1);
        settleEvents();
        QTest::keyClick(w->lines()->list()->table(), Qt::Key_Insert);
        settleEvents();
        EXPECT_EQ(w->openChildren().size(), c.opens ? 1 : 0);
        EXPECT_EQ(presenter().titles(), c.opens ? QStringList() : QStringList{QStringLiteral("Data Input Error!")});
    }
    // value(0) gives null for an empty list, so a selection that did not open fails the ASSERT
    // below and does not crash on front().
    auto* select = qobject_cast<SelectCigarsForPurchase*>(w->openChildren().value(0));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->purchase(), casa);
    QTest::keyClick(select->list()->table(), Qt::Key_Down);
    QTest::mouseClick(select->selectButton(), Qt::LeftButton);
    QTest::mouseClick(select->closeButton(), Qt::LeftButton);
    settleEvents();
    // The line from SetUp had number 1, so the added one gets 2.
    EXPECT_EQ(sequences(casa), (std::vector<qint32>{1, 2}));
    EXPECT_EQ(w->lines()->model()->rowCount(), 2);
    // The refusal must not have left an empty line behind.
    EXPECT_TRUE(storedLines(undated).empty());
}

TEST_F(BrowsePurchaseTest, TheFramesItemFindsTheWindowByName)
{
    registerPurchasesWindows();
    EXPECT_TRUE(WindowRegistry::has(QStringLiteral("BrowsePurchase")));
    // This window is created but not opened through open(), so TearDown does not know it and the
    // test deletes it itself.
    ProcedureWindow* w = WindowRegistry::create(QStringLiteral("BrowsePurchase"));
    EXPECT_TRUE(qobject_cast<BrowsePurchase*>(w));
    delete w;
}

} // namespace
