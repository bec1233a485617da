// The purchase form through its real widgets: a new purchase and its date, "Add to Purchase" and
// the lines it brings back, the lines typed in place, Cancel of a new and of an existing purchase,
// the caption and status texts, OK.
#include "PurchaseFixture.h"

#include "purchases/PurchaseLineList.h"
#include "purchases/SelectCigarsForPurchase.h"
#include "purchases/UpdatePurHeader.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/EditInPlace.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureSpinBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace tbx;
using namespace tbx::test;

namespace {

// Drives the purchase form with clicks and keys for insert, change and delete requests, and checks
// the stored headers and lines, the messages and the responses. PUR is the caller's buffer: it is
// filled first, handed to the form, and written back to by OK, so it has to outlive the form. A
// new purchase already has a stored header once its form is open, which is why Cancel has
// something to remove. Lines come from the child selection window, and they are stored before the
// form itself is saved. The cigar file's bytes, taken at the end of SetUp, show whether any of
// this touched the cigars.
class UpdatePurHeaderTest : public PurchaseTest
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        addStandardCigars();
        // The trailing blanks matter: the caption of an existing purchase is expected to show the
        // name without them, as in "Casa de Montecristo / 03/14/2024".
        addLocation(QStringLiteral("CASA"), QStringLiteral("Casa de Montecristo   "), QStringLiteral("Miami"));
        existing = addPurchase(QStringLiteral("CASA"), day(2024, 3, 14), QStringLiteral("Birthday box"));
        addPurchaseLine(existing, ucis[0], 5, 1);
        cigarsBefore = cigarBytes();
    }
    UpdatePurHeader* openNew()
    {
        // The buffer is emptied first because a test may already have used it for another
        // purchase. The shop is set before priming, and the form then shows that shop's city and
        // phone.
        PUR = PurchaseHeader();
        PUR.LOCATION = QStringLiteral("CASA");
        EXPECT_EQ(fileOf<PurchaseHeader>().primeRecord(PUR, true), 0);
        return openForm(InsertRecord);
    }
    UpdatePurHeader* openExisting()
    {
        PUR = PurchaseHeader();
        // Only UPI is set; the fetch looks the purchase up by it and fills in the rest of the
        // buffer.
        PUR.UPI = existing;
        EXPECT_EQ(fileOf<PurchaseHeader>().fetch(0, PUR), 0);
        return openForm(ChangeRecord);
    }
    UpdatePurHeader* openForm(Request request)
    {
        auto* w = open(new UpdatePurHeader(PUR), request);
        // Forms opened one after another in a test report to the same list, so a check sees the
        // responses of both.
        QObject::connect(w, &ProcedureWindow::finished, [this](Response r) { responses << r; });
        return w;
    }
    // Runs "Add to Purchase", marks `count` rows of the selection below the first and presses Select, then Close.
    void addCigars(UpdatePurHeader* w, int count)
    {
        QTest::mouseClick(w->addButton(), Qt::LeftButton);
        settleEvents();
        // A failed ASSERT leaves only this helper and the calling test goes on, so callers check
        // the number of lines themselves.
        ASSERT_EQ(w->openChildren().size(), 1);
        auto* select = qobject_cast<SelectCigarsForPurchase*>(w->openChildren().front());
        ASSERT_TRUE(select);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(select));
        for (int i = 0; i < count; ++i)
            QTest::keyClick(select->list()->table(), Qt::Key_Down);
        QTest::mouseClick(select->selectButton(), Qt::LeftButton);
        // Select leaves the selection open, so it takes Close to get back to the form.
        QTest::mouseClick(select->closeButton(), Qt::LeftButton);
        settleEvents();
    }
    void typeInto(QWidget* editor, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(e);
        e->setFocus();
        // Selecting the old text makes the typed keys replace it instead of being added to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // Counts the headers of all purchases, so it is useful only as a comparison before and after a
    // step.
    qint64 headers() { return count(PurchaseHeader::tableDef()); }

    PurchaseHeader PUR;
    qint32 existing = 0;
    QByteArray cigarsBefore;
    QList<Response> responses;
};

TEST_F(UpdatePurHeaderTest, ANewPurchaseOpensWithTodaysDateAndAClearedDateRefusesAdding)
{
    UpdatePurHeader* w = openNew();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Purchase History  (New)"));
    EXPECT_EQ(w->statusZone()->text(), QStringLiteral("Record Will Be Added"));
    EXPECT_EQ(w->dateEntry()->editor()->text(), QStringLiteral("12/18/2026"));
    EXPECT_EQ(w->shownDetail(QStringLiteral("LOC:CITY")), QStringLiteral("Miami"));
    EXPECT_EQ(w->shownDetail(QStringLiteral("LOC:PHONE")), QStringLiteral("(305) 555-0100"));
    // A new purchase has no line yet that could be changed or deleted.
    EXPECT_FALSE(w->changeButton()->isEnabled());
    EXPECT_FALSE(w->deleteButton()->isEnabled());

    w->dateEntry()->setFocus();
    // With the whole text selected, one Delete empties the date.
    w->dateEntry()->editor()->selectAll();
    QTest::keyClick(w->dateEntry()->editor(), Qt::Key_Delete);
    QTest::mouseClick(w->addButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Data Input Error!"));
    EXPECT_EQ(presenter().lastText(), QStringLiteral("You MUST ENTER a Purchase DATE PRIOR\n to Selecting Cigars!"));
    // The refusal comes before the selection opens; the focus goes back to the date so that it can
    // be typed at once.
    EXPECT_TRUE(w->openChildren().isEmpty());
    EXPECT_TRUE(w->dateEntry()->hasFocus());
    EXPECT_TRUE(storedLines(w->record().UPI).empty());
}

TEST_F(UpdatePurHeaderTest, CancelOfANewPurchaseWithLinesAsksAndYesRemovesEverything)
{
    // No has to come first, because the form must survive it to be cancelled again. After No the 2
    // lines and the header remain and there is no response; after Yes there are 0 lines, no header
    // and one response.
    const struct
    {
        Answer answer;
        bool kept;
    } cases[] = {{Answer::No, true}, {Answer::Yes, false}};
    UpdatePurHeader* w = openNew();
    const qint32 upi = w->record().UPI;
    addCigars(w, 2);
    ASSERT_EQ(storedLines(upi).size(), 2u);
    EXPECT_EQ(w->lines()->model()->rowCount(), 2); // shown on return, without any other action
    for (const auto& c : cases) {
        // Cleared in each round so that the titles checked below are only those of this round's
        // question.
        presenter().clear();
        presenter().answer(c.answer);
        QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
        settleEvents();
        EXPECT_EQ(presenter().titles(), QStringList{QStringLiteral("Changes will be lost!")});
        EXPECT_EQ(storedLines(upi).size(), c.kept ? 2u : 0u);
        EXPECT_EQ(count(PurchaseHeader::tableDef(), QStringLiteral("UPI = ?"), {upi}), c.kept ? 1 : 0);
        EXPECT_EQ(responses.isEmpty(), c.kept);
    }
    EXPECT_EQ(responses, QList<Response>{RequestCancelled});
    // Removing the new purchase must not reach the lines of another one.
    EXPECT_EQ(storedLines(existing).size(), 1u);
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

TEST_F(UpdatePurHeaderTest, CancelOfAnUnchangedNewPurchaseWithoutLinesAsksNothing)
{
    // Counted before the form opens, since opening it adds a header.
    const qint64 before = headers();
    UpdatePurHeader* w = openNew();
    EXPECT_EQ(headers(), before + 1); // reserved with its shop
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(presenter().shown.empty());
    // The reserved header goes even without a question: the count rises by 1 on opening and falls
    // back on Cancel.
    EXPECT_EQ(headers(), before);
}

TEST_F(UpdatePurHeaderTest, AChangedPurchaseShowsItsShopAndDateAndCancelKeepsAddedLines)
{
    UpdatePurHeader* w = openExisting();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Purchase History  (Casa de Montecristo / 03/14/2024)"));
    EXPECT_EQ(w->statusZone()->text(), QStringLiteral("Record Will Be Changed"));
    EXPECT_EQ(w->lines()->model()->rowCount(), 1);
    EXPECT_TRUE(w->changeButton()->isEnabled());
    addCigars(w, 1);
    EXPECT_EQ(w->lines()->model()->rowCount(), 2);
    EXPECT_EQ(sequences(existing), (std::vector<qint32>{1, 2}));
    // The notes typed are dropped on Cancel (after the question); the added line stays.
    w->sheet()->setCurrentIndex(1);
    w->notesBox()->setFocus();
    QTest::keyClicks(w->notesBox(), QStringLiteral(" and more"));
    // The answer is set before the click because the question comes up while Cancel is being
    // handled.
    presenter().answer(Answer::Yes);
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(presenter().titles(), QStringList{QStringLiteral("Changes will be lost!")});
    EXPECT_EQ(responses, QList<Response>{RequestCancelled});
    // A fresh buffer with only the key set, so the notes compared are those in the file and not
    // what the form or PUR still holds.
    PurchaseHeader stored;
    stored.UPI = existing;
    ASSERT_EQ(fileOf<PurchaseHeader>().fetch(0, stored), 0);
    EXPECT_EQ(stored.NOTES, QStringLiteral("Birthday box"));
    EXPECT_EQ(sequences(existing), (std::vector<qint32>{1, 2}));
}

TEST_F(UpdatePurHeaderTest, QuantitiesAndPricesAreTypedInPlaceWithoutCapsAndOkStoresTheHeader)
{
    UpdatePurHeader* w = openExisting();
    PurchaseLineList* lines = w->lines();
    QTest::mouseClick(w->changeButton(), Qt::LeftButton);
    ASSERT_TRUE(lines->edit()->isEditing());
    // The editor is looked up by column, while Tab goes to whichever widget has the focus; each
    // Tab moves on to the next column, so the columns must be filled in this order.
    typeInto(lines->edit()->editor(PurchaseLineList::ColSingles), QStringLiteral("25"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeInto(lines->edit()->editor(PurchaseLineList::ColBoxes), QStringLiteral("2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Prices may be typed with a thousands comma and a dollar sign: "1,200.00" is stored as 1200.0
    // and "$25,000.50" as 25000.5.
    typeInto(lines->edit()->editor(PurchaseLineList::ColPriceSingle), QStringLiteral("1,200.00"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeInto(lines->edit()->editor(PurchaseLineList::ColPriceBox), QStringLiteral("$25,000.50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // past "Box": stored
    settleEvents();
    EXPECT_FALSE(lines->edit()->isEditing());
    // Asserted because front() on an empty list is undefined.
    ASSERT_EQ(storedLines(existing).size(), 1u);
    const StoredPurchaseLine l = storedLines(existing).front();
    EXPECT_EQ(l.singles, 25);
    EXPECT_EQ(l.boxes, 2);
    EXPECT_DOUBLE_EQ(l.priceSingle, 1200.0);
    EXPECT_DOUBLE_EQ(l.priceBox, 25000.5);
    // The list shows the dollar sign and two decimals but no thousands comma, whatever was typed.
    EXPECT_EQ(lines->model()->index(0, PurchaseLineList::ColPriceSingle).data().toString(), QStringLiteral("$1200.00"));

    // What cannot be stored is refused with a message and stays typed.
    const struct
    {
        int column;
        const char* text;
    } refused[] = {{PurchaseLineList::ColSingles, "3000000000"}, {PurchaseLineList::ColBoxes, "two"}};
    // 3000000000 is above 2147483647, the largest signed 32-bit number, and "two" is not a number
    // at all.
    for (const auto& r : refused) {
        presenter().clear();
        QTest::mouseClick(w->changeButton(), Qt::LeftButton);
        ASSERT_TRUE(lines->edit()->isEditing());
        typeInto(lines->edit()->editor(r.column), QString::fromLatin1(r.text));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleEvents();
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Data Input Error!")) << r.text;
        EXPECT_TRUE(lines->edit()->isEditing());
        EXPECT_EQ(qobject_cast<QLineEdit*>(lines->edit()->editor(r.column))->text(), QString::fromLatin1(r.text));
        // Escape drops the refused text and ends the edit, so the next round can start a new one;
        // the singles stored earlier, 25, must still be there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(storedLines(existing).front().singles, 25);
    }

    // The notes are on the sheet's second page, which must be the current one before the box can
    // take the focus.
    w->sheet()->setCurrentIndex(1);
    w->notesBox()->setFocus();
    // Ctrl+End puts the cursor after the existing text, so the typed keys turn "Birthday box" into
    // "Birthday box, kept".
    QTest::keyClick(w->notesBox(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->notesBox(), QStringLiteral(", kept"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(responses, QList<Response>{RequestCompleted});
    PurchaseHeader stored;
    stored.UPI = existing;
    ASSERT_EQ(fileOf<PurchaseHeader>().fetch(0, stored), 0);
    EXPECT_EQ(stored.NOTES, QStringLiteral("Birthday box, kept"));
    EXPECT_EQ(stored.LOCATION, QStringLiteral("CASA"));
    EXPECT_EQ(PUR.NOTES, stored.NOTES); // the caller's buffer
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

// Ctrl+' in the date entry brings back the date of the purchase last saved with OK.
TEST_F(UpdatePurHeaderTest, TheDittoKeyBringsBackTheDateLastSaved)
{
    // The history is static and outlives a single form, so it is emptied to make sure that the
    // date found later comes from this test's own OK.
    UpdatePurHeader::history() = PurchaseHeader();
    UpdatePurHeader* w = openExisting();
    // OK with nothing changed still counts as a save for the ditto key.
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_EQ(responses, QList<Response>{RequestCompleted});
    UpdatePurHeader* fresh = openNew();
    // The new form starts with a different date, so 03/14/2024 below can only have come from the
    // key.
    ASSERT_EQ(fresh->dateEntry()->editor()->text(), QStringLiteral("12/18/2026"));
    fresh->dateEntry()->setFocus();
    QTest::keyClick(fresh->dateEntry()->editor(), Qt::Key_Apostrophe, Qt::ControlModifier);
    settleEvents();
    EXPECT_EQ(fresh->dateEntry()->editor()->text(), QStringLiteral("03/14/2024"));
}

TEST_F(UpdatePurHeaderTest, ADeleteRequestAsksAndNeverShowsTheForm)
{
    // No comes first because the purchase must still exist for the Yes round, which fetches it
    // again.
    for (Answer a : {Answer::No, Answer::Yes}) {
        PUR = PurchaseHeader();
        PUR.UPI = existing;
        ASSERT_EQ(fileOf<PurchaseHeader>().fetch(0, PUR), 0);
        presenter().clear();
        presenter().answer(a);
        auto* w = new UpdatePurHeader(PUR);
        // This form does not go through openForm, so it is added to the fixture's windows here;
        // the QPointer becomes null if the window is deleted earlier.
        windows << QPointer<ProcedureWindow>(w);
        QList<Response> got;
        // Connected before opening, unlike in openForm, because the question is asked and answered
        // within openTopLevel.
        QObject::connect(w, &ProcedureWindow::finished, [&got](Response r) { got << r; });
        // False for both answers, since the form is not shown even when the delete goes through;
        // the outcome is in the response.
        EXPECT_FALSE(w->openTopLevel(nullptr, Qt::NonModal, DeleteRecord));
        settleEvents();
        EXPECT_EQ(presenter().titles(), QStringList{QStringLiteral("Confirm Delete")});
        EXPECT_EQ(got, QList<Response>{a == Answer::Yes ? RequestCompleted : RequestCancelled});
        // Yes removes the purchase's line along with it, No leaves the one line in place.
        EXPECT_EQ(storedLines(existing).size(), a == Answer::Yes ? 0u : 1u);
    }
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

} // namespace
