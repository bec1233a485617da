// The location form driven headless through its entries and buttons: insert and change, the code
// entry in upper case and at most five characters, required code and name, a duplicate code refused
// with the form kept open, a new code carried into the purchases, delete with what goes with it,
// ditto in every field after a save, the key-in masks, Cancel, and a start by name from another
// window with the stored location handed back. The tables are read back with plain SQL.
#include "LocationsFixture.h"

#include "contacts/ContactsWindows.h"
#include "contacts/UpdateLocations.h"
#include "runtime/FormFields.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureLineEdit.h"
#include "runtime/WindowRegistry.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

using namespace tbx;
using namespace tbx::test;

namespace {

// The twelve entries of the General tab in Tab order. The first test walks the focus chain against
// this order, and the ditto test pairs it by index with a list of typed values, so a new or moved
// field has to change in both places. CODE and NOTES stand outside it, which makes up the fourteen
// fields of the form.
const QStringList kGeneral = {"NAME", "CONTACT", "ADDRESS1", "ADDRESS2", "CITY",  "ST",
                              "ZIP",  "COUNTRY", "PHONE",    "FAX",      "HOURS", "INTERNET"};

// Runs the form as a child of a fake caller window. A test opens it with a request, types into its
// entries, presses a button, and then compares three things: the response the caller got, the
// codes sent by the stored signal, and the rows in the tables.
class UpdateLocationsTest : public LocationsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the MDI area in which the caller opens.
        LocationsTest::SetUp();
        caller = new FakeWindow(QStringLiteral("BrowseLocations"));
        ASSERT_TRUE(caller->openInArea(area));
    }

    // Starts a new form for one request and lets pending events run. A delete is answered and
    // finished inside this call, so the returned pointer can be null by then; tests that expect no
    // form check it before use.
    UpdateLocations* open(Request request, const Location& record = {})
    {
        form = new UpdateLocations;
        form->setRecord(record);
        // Codes and response are reset on each call, so a second form in the same test can't pass
        // on the result of the first.
        storedCodes.clear();
        // Connected before the form runs, since a request may complete before runChild and settle
        // are over. The caller is the context object, so the connection ends with it.
        QObject::connect(form, &UpdateLocations::stored, caller, [this](const Location& l) { storedCodes << l.CODE; });
        response = NoResponse;
        caller->runChild(form, request, [this](Response r) { response = r; });
        settle();
        return form;
    }
    // For the single-line entries only. NOTES is a MemoEdit and is reached through control()
    // instead.
    PictureLineEdit* entry(const char* field) const { return form->entry(QLatin1String(field)); }
    // Replaces the content of a line edit, because the first key overwrites the selection. In any
    // other widget the text goes in at the cursor. An empty text sends no key at all, so whatever
    // the entry held stays there.
    void typeInto(QWidget* w, const QString& text)
    {
        w->setFocus();
        if (auto* l = qobject_cast<QLineEdit*>(w))
            l->selectAll();
        QTest::keyClicks(w, text);
    }
    void pressOk()
    {
        // After a successful save the form may be gone, and after a refusal it is still open, so
        // callers look at the response or at the guarded pointer next.
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
        settle();
    }

    FakeWindow* caller = nullptr;
    // Becomes null by itself when the form is destroyed, which makes checks such as "form &&
    // form->isOpen()" valid after a close.
    QPointer<UpdateLocations> form;
    // Stays NoResponse until the child reports back, so a form still open can be told from one
    // that was cancelled.
    Response response = NoResponse;
    // One code per stored signal since the last open: a single save gives a list of exactly one, a
    // cancel an empty list.
    QStringList storedCodes;
};

TEST_F(UpdateLocationsTest, ShowsTheTwoTabsWithTheCodeAboveAndTheEntriesOfTheDesign)
{
    open(InsertRecord);
    // An assertion that stops the test, because everything after it dereferences the form.
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cigar Contact Information"));
    EXPECT_EQ(form->helpContext(), QStringLiteral("~UpdateLocations"));
    EXPECT_TRUE(form->isResizable());
    ASSERT_EQ(form->sheet()->count(), 2);
    EXPECT_EQ(form->sheet()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(form->sheet()->tabText(1), QStringLiteral("&Notes:"));
    // The code stands above the sheet, beside the tab headers, and has the focus on an insert.
    EXPECT_TRUE(form->sheet()->cornerWidget(Qt::TopRightCorner)->isAncestorOf(entry("CODE")));
    EXPECT_EQ(QApplication::focusWidget(), entry("CODE"));
    EXPECT_EQ(entry("CODE")->toolTip(), QStringLiteral("Location Codes..."));
    EXPECT_EQ(entry("CODE")->statusTip(), QStringLiteral("Enter a 1-5 Character Identification Code"));
    EXPECT_EQ(entry("NAME")->statusTip(), QStringLiteral("Location Name"));
    EXPECT_EQ(entry("CONTACT")->toolTip(), QStringLiteral("Location Contact..."));
    EXPECT_EQ(entry("ADDRESS2")->statusTip(), QStringLiteral("Address Line 2"));
    // Fourteen data fields, each with its prompt.
    EXPECT_EQ(form->fields().fields().size(), 14u);
    // Only labels with a buddy count as prompts, since the buddy is what the shortcut letter moves
    // to. Thirteen are expected here; the fourteenth field, NOTES, has its tab title "&Notes:" in
    // that role.
    QStringList prompts;
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->buddy())
            prompts << l->text();
    for (const char* p : {"CO&DE:", "&Name:", "&Contact:", "&Address1:", "&Address2:", "&City:", "&ST:", "&Zip:",
                          "&Country:", "Phone/", "Fax:", "&Hours:", "&Internet:"})
        EXPECT_TRUE(prompts.contains(QLatin1String(p))) << p;
    // The Tab order: the code, the general entries in their order, then the buttons.
    QWidget* w = entry("CODE");
    // The position carries over from one field to the next, so an extra Tab stop between two
    // entries fails the test just as a swapped pair does.
    for (const QString& f : kGeneral) {
        w = w->nextInFocusChain();
        // Qt's focus chain also holds labels, containers and widgets of the hidden tab page. Those
        // are passed over, leaving the stops a user meets with the Tab key.
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(form))
            w = w->nextInFocusChain();
        EXPECT_EQ(w, form->control(f)) << f.toStdString();
    }
    form->closeWindow(RequestCancelled);
}

TEST_F(UpdateLocationsTest, ANewLocationIsStoredWithItsCodeInUpperCaseAndTheCapitalsOfTheRestAsTyped)
{
    open(InsertRecord);
    typeInto(entry("CODE"), QStringLiteral("hb1"));
    EXPECT_EQ(entry("CODE")->text(), QStringLiteral("HB1"));
    typeInto(entry("NAME"), QStringLiteral("the humidor box"));
    typeInto(entry("CITY"), QStringLiteral("san Jose"));
    // The phone is typed as bare digits and the fax with spaces, and both must end up in the same
    // stored shape: 4085551234 becomes (408) 555-1234.
    typeInto(entry("PHONE"), QStringLiteral("4085551234"));
    typeInto(entry("FAX"), QStringLiteral("408 555 9876"));
    // The memo is on the second page and can't take the focus until that page is the current one.
    form->sheet()->setCurrentIndex(1);
    auto* notes = qobject_cast<MemoEdit*>(form->control(QStringLiteral("NOTES")));
    ASSERT_TRUE(notes);
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("Closed on Mondays"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(storedCodes, QStringList{QStringLiteral("HB1")});
    EXPECT_EQ(countWhere(Location::tableDef()), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT NAME FROM %1 WHERE CODE = 'HB1'").arg(q(Location::tableDef()))),
              QStringLiteral("the humidor box"));
    const Location l = stored(QStringLiteral("HB1"));
    EXPECT_EQ(l.CITY, QStringLiteral("san Jose"));
    EXPECT_EQ(l.PHONE, QStringLiteral("(408) 555-1234"));
    EXPECT_EQ(l.FAX, QStringLiteral("(408) 555-9876"));
    EXPECT_EQ(l.NOTES, QStringLiteral("Closed on Mondays"));
    // A plain insert must save without putting any user-level question.
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(UpdateLocationsTest, TheCodeTakesOneToFiveCharactersTypedOrPasted)
{
    struct Case
    {
        const char* what;
        const char* input;
        bool paste;
        const char* expected;
    } cases[] = {
        {"one character is a code", "x", false, "X"},
        {"a sixth typed character is not taken", "abcdef", false, "ABCDE"},
        {"a pasted text is cut to five", "longcode", true, "LONGC"},
        {"pasted lower case comes out upper", "ab", true, "AB"},
    };
    // Numbers the shops so each saved row can be traced to its case. The rows pile up over the
    // loop, so the expected codes have to differ from one another: X, ABCDE, LONGC and AB. A
    // repeated one would be refused as a duplicate.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(InsertRecord);
        entry("CODE")->setFocus();
        if (c.paste) {
            QApplication::clipboard()->setText(QLatin1String(c.input));
            entry("CODE")->paste();
        } else {
            QTest::keyClicks(entry("CODE"), QLatin1String(c.input));
        }
        EXPECT_EQ(entry("CODE")->text(), QLatin1String(c.expected));
        // QLineEdit::setText clears the modified flag, so an entry that rewrites its text in upper
        // case that way has to set the flag again. This holds for typed and for pasted input.
        EXPECT_TRUE(entry("CODE")->isModified());
        typeInto(entry("NAME"), QStringLiteral("Shop %1").arg(++n));
        pressOk();
        EXPECT_EQ(response, RequestCompleted) << folder->presenter.lastText().toStdString();
        EXPECT_EQ(stored(QLatin1String(c.expected)).NAME, QStringLiteral("Shop %1").arg(n));
    }
    // Asks the table itself over all four saved rows, in case a longer code got past the entry.
    EXPECT_EQ(countWhere(Location::tableDef(), QStringLiteral("length(CODE) > 5")), 0);
}

TEST_F(UpdateLocationsTest, CodeAndNameAreRequiredAndNothingIsWrittenWithoutThem)
{
    struct Case
    {
        const char* code;
        const char* name;
        const char* field; // the entry named and focused
    } cases[] = {{"", "Smoke Shop", "CODE"}, {"  ", "Smoke Shop", "CODE"}, {"SS", "", "NAME"}};
    // The cases are a code left empty, a code of blanks only, and a missing name. Blanks must
    // count as no entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Drops the messages of the previous round, so the title and text checked below belong to
        // this form.
        folder->presenter.clear();
        open(InsertRecord);
        typeInto(entry("CODE"), QLatin1String(c.code));
        typeInto(entry("NAME"), QLatin1String(c.name));
        pressOk();
        ASSERT_TRUE(form && form->isOpen());
        EXPECT_EQ(folder->presenter.lastTitle(), QStringLiteral("Required Entry"));
        // qstrcmp gives zero on a match, so the CODE cases look for the word "code" and the NAME
        // case for "name".
        EXPECT_TRUE(folder->presenter.lastText().contains(QLatin1String(qstrcmp(c.field, "CODE") ? "name" : "code")));
        EXPECT_EQ(QApplication::focusWidget(), form->control(QLatin1String(c.field)));
        EXPECT_EQ(countWhere(Location::tableDef()), 0);
        // The refused form is still open and has to be closed here, as the next open() would
        // overwrite the only pointer to it.
        form->closeWindow(RequestCancelled);
        settle();
    }
}

TEST_F(UpdateLocationsTest, ADuplicateCodeIsRefusedAndTheFormKeepsWhatWasTyped)
{
    addLocation(location(QStringLiteral("CIG"), QStringLiteral("Cigar Emporium")));
    open(InsertRecord);
    // Typed in lower case on purpose: the clash with the stored CIG arises only once the entry has
    // made it upper case.
    typeInto(entry("CODE"), QStringLiteral("cig"));
    typeInto(entry("NAME"), QStringLiteral("Another Shop"));
    typeInto(entry("CITY"), QStringLiteral("Tampa"));
    pressOk();
    ASSERT_TRUE(form && form->isOpen());
    EXPECT_EQ(folder->presenter.lastTitle(), QStringLiteral("Duplicate Key Error"));
    // Only the beginning is compared, as the name of the key follows it.
    EXPECT_TRUE(folder->presenter.lastText().startsWith(
        QStringLiteral("Adding this record creates a duplicate entry for the key: ")));
    EXPECT_EQ(entry("CODE")->text(), QStringLiteral("CIG"));
    EXPECT_EQ(entry("NAME")->text(), QStringLiteral("Another Shop"));
    EXPECT_EQ(entry("CITY")->text(), QStringLiteral("Tampa"));
    // The existing location is as it was, and alone.
    EXPECT_EQ(countWhere(Location::tableDef()), 1);
    EXPECT_EQ(stored(QStringLiteral("CIG")).NAME, QStringLiteral("Cigar Emporium"));
    EXPECT_TRUE(stored(QStringLiteral("CIG")).CITY.isEmpty());
    // Another code then saves what was typed.
    typeInto(entry("CODE"), QStringLiteral("CIG2"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(stored(QStringLiteral("CIG2")).CITY, QStringLiteral("Tampa"));

    // A change onto another location's code is refused as well.
    const Location second = stored(QStringLiteral("CIG2"));
    // The record was read back from the table and so carries its rowid; the form therefore changes
    // the CIG2 row and collides with the other one.
    open(ChangeRecord, second);
    typeInto(entry("CODE"), QStringLiteral("CIG"));
    pressOk();
    ASSERT_TRUE(form && form->isOpen());
    EXPECT_EQ(folder->presenter.lastTitle(), QStringLiteral("Duplicate Key Error"));
    EXPECT_EQ(stored(QStringLiteral("CIG")).NAME, QStringLiteral("Cigar Emporium"));
    EXPECT_EQ(stored(QStringLiteral("CIG2")).NAME, QStringLiteral("Another Shop"));
    form->closeWindow(RequestCancelled);
}

TEST_F(UpdateLocationsTest, ANewCodeIsCarriedIntoEveryPurchaseOfTheLocation)
{
    // The rowid is kept to show later that the same row was changed.
    const qint64 rowid = addLocation(location(QStringLiteral("OLD"), QStringLiteral("Old Shop")));
    addLocation(location(QStringLiteral("OTHER"), QStringLiteral("Other Shop")));
    addPurchases(QStringLiteral("OLD"), 3, 2);
    // A purchase of another shop, which must come through the change of code untouched.
    addPurchases(QStringLiteral("OTHER"), 1, 1);
    Location l;
    ASSERT_EQ(fileOf<Location>().fetchPosition(rowid, l), 0);
    open(ChangeRecord, l);
    EXPECT_EQ(entry("NAME")->text(), QStringLiteral("Old Shop"));
    typeInto(entry("CODE"), QStringLiteral("new"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(storedCodes, QStringList{QStringLiteral("NEW")});
    const TableDef& hdr = PurchaseHeader::tableDef();
    EXPECT_EQ(countWhere(hdr, QStringLiteral("LOCATION = 'NEW'")), 3);
    EXPECT_EQ(countWhere(hdr, QStringLiteral("LOCATION = 'OLD'")), 0);
    EXPECT_EQ(countWhere(hdr, QStringLiteral("LOCATION = 'OTHER'")), 1);
    // An equal rowid means the location was updated in place, not deleted and inserted again.
    EXPECT_EQ(stored(QStringLiteral("NEW")).rowid, rowid);
    // The lines keep their own copy of the code, which the relation does not reach.
    EXPECT_EQ(countWhere(PurchaseLine::tableDef(), QStringLiteral("LOCATION = 'OLD'")), 6);
}

TEST_F(UpdateLocationsTest, DeletingALocationSaysWhatGoesWithItAndNoKeepsEverything)
{
    const qint64 rowid = addLocation(location(QStringLiteral("DEL"), QStringLiteral("Closing Shop")));
    addLocation(location(QStringLiteral("KEEP"), QStringLiteral("Staying Shop")));
    // Two purchases of three lines give the "2 purchases with 6 purchase lines" of the question.
    // With the one purchase and two lines of KEEP the tables hold 3 headers and 8 lines.
    addPurchases(QStringLiteral("DEL"), 2, 3);
    addPurchases(QStringLiteral("KEEP"), 1, 2);
    Location l;
    ASSERT_EQ(fileOf<Location>().fetchPosition(rowid, l), 0);

    // The answer has to be ready before open(), because the question is put and answered inside
    // that call.
    folder->presenter.answer(Answer::No);
    open(DeleteRecord, l);
    EXPECT_FALSE(form && form->isVisible()) << "a delete shows no form";
    EXPECT_EQ(response, RequestCancelled);
    ASSERT_EQ(questions(), QStringList{QStringLiteral("Confirm Delete")});
    const QString text = folder->presenter.lastText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Are you sure you want to delete the highlighted record?")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 purchases with 6 purchase lines"))) << text.toStdString();
    EXPECT_EQ(countWhere(Location::tableDef()), 2);
    EXPECT_EQ(countWhere(PurchaseHeader::tableDef()), 3);
    EXPECT_EQ(countWhere(PurchaseLine::tableDef()), 8);

    folder->presenter.clear();
    folder->presenter.answer(Answer::Yes);
    // The record fetched at the start can be used again, since the No left its row as it was.
    open(DeleteRecord, l);
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(countWhere(Location::tableDef(), QStringLiteral("CODE = 'DEL'")), 0);
    EXPECT_EQ(countWhere(PurchaseHeader::tableDef(), QStringLiteral("LOCATION = 'DEL'")), 0);
    EXPECT_EQ(countWhere(PurchaseLine::tableDef(), QStringLiteral("LOCATION = 'DEL'")), 0);
    // The other location keeps its purchase and lines.
    EXPECT_EQ(countWhere(PurchaseHeader::tableDef()), 1);
    EXPECT_EQ(countWhere(PurchaseLine::tableDef()), 2);
}

TEST_F(UpdateLocationsTest, DeletingALocationWithoutPurchasesAsksTheStandardQuestion)
{
    const qint64 rowid = addLocation(location(QStringLiteral("ONE"), QStringLiteral("Lone Shop")));
    Location l;
    ASSERT_EQ(fileOf<Location>().fetchPosition(rowid, l), 0);
    folder->presenter.answer(Answer::Yes);
    open(DeleteRecord, l);
    EXPECT_EQ(response, RequestCompleted);
    // Compared in full, unlike the test above, so any added remark about purchases would fail it.
    EXPECT_EQ(folder->presenter.lastText(), QStringLiteral("Are you sure you want to delete the highlighted record?"));
    EXPECT_EQ(countWhere(Location::tableDef()), 0);
}

TEST_F(UpdateLocationsTest, DittoFillsEachOfTheFourteenFieldsFromTheLocationSavedBefore)
{
    open(InsertRecord);
    typeInto(entry("CODE"), QStringLiteral("first"));
    // In the order of kGeneral, one value per field.
    const QStringList typed = {"First Shop", "Ann Lee", "1 Main St",  "Suite 2",    "Austin", "TX",
                               "78701",      "USA",     "5125550101", "5125550102", "9 to 5", "www.first.example"};
    for (int i = 0; i < kGeneral.size(); ++i)
        typeInto(form->control(kGeneral[i]), typed[i]);
    auto* notes = qobject_cast<MemoEdit*>(form->control(QStringLiteral("NOTES")));
    form->sheet()->setCurrentIndex(1);
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("Good humidor"));
    pressOk();
    ASSERT_EQ(response, RequestCompleted);
    const Location saved = stored(QStringLiteral("FIRST"));

    // A second form, so the values must outlive the one in which they were saved.
    open(InsertRecord);
    for (const QString& f : kGeneral + QStringList{QStringLiteral("NOTES"), QStringLiteral("CODE")}) {
        SCOPED_TRACE(f.toStdString());
        QWidget* w = form->control(f);
        // Focus is set through the form's own field list, because NOTES lies on the other page and
        // CODE, coming after it, lies outside both. The assertion below confirms that the focus
        // arrived before the key is sent.
        form->fields().focusField(form->fields().fieldIndex(f));
        ASSERT_EQ(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_Apostrophe, Qt::ControlModifier);
        settle();
    }
    const TableDef& t = Location::tableDef();
    // Compared through the field getters of the table definition, so each value is checked in the
    // form's record and not just on screen. CODE is left to its entry, below.
    for (const QString& f : kGeneral + QStringList{QStringLiteral("NOTES")}) {
        const int i = t.fieldIndex(f);
        EXPECT_EQ(t.fields[i].get(form->record()).toString(), t.fields[i].get(saved).toString()) << f.toStdString();
    }
    EXPECT_EQ(entry("CODE")->text(), QStringLiteral("FIRST"));
    EXPECT_EQ(entry("PHONE")->text(), QStringLiteral("(512) 555-0101"));
    // Under a code of its own the dittoed copy is saved.
    typeInto(entry("CODE"), QStringLiteral("SECND"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(stored(QStringLiteral("SECND")).INTERNET, QStringLiteral("www.first.example"));
}

TEST_F(UpdateLocationsTest, AChangeFindsTheLocationByItsCodeAndOneThatIsGoneIsSaidSo)
{
    addLocation(location(QStringLiteral("BYCOD"), QStringLiteral("Found By Code")));
    Location byCode;
    byCode.CODE = QStringLiteral("BYCOD");
    // The record holds nothing but the code, with no fetch before it, so the form has to look up
    // the rest itself.
    open(ChangeRecord, byCode);
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(entry("NAME")->text(), QStringLiteral("Found By Code"));
    form->closeWindow(RequestCancelled);
    settle();

    Location gone;
    gone.CODE = QStringLiteral("GONE");
    // With no such row the form never shows: the caller gets a cancelled request and the user a
    // message.
    open(ChangeRecord, gone);
    EXPECT_FALSE(form && form->isVisible());
    EXPECT_EQ(response, RequestCancelled);
    EXPECT_EQ(folder->presenter.lastTitle(), QStringLiteral("No Records"));
}

TEST_F(UpdateLocationsTest, CancelWritesNothing)
{
    const qint64 rowid = addLocation(location(QStringLiteral("KEEP"), QStringLiteral("As It Was")));
    Location l;
    ASSERT_EQ(fileOf<Location>().fetchPosition(rowid, l), 0);
    open(ChangeRecord, l);
    typeInto(entry("NAME"), QStringLiteral("Changed"));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(response, RequestCancelled);
    EXPECT_TRUE(storedCodes.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("KEEP")).NAME, QStringLiteral("As It Was"));
    open(InsertRecord);
    typeInto(entry("CODE"), QStringLiteral("NEW"));
    typeInto(entry("NAME"), QStringLiteral("Never Saved"));
    // Escape pressed inside an entry must do the same as the Cancel button used above.
    QTest::keyClick(entry("NAME"), Qt::Key_Escape);
    settle();
    EXPECT_EQ(response, RequestCancelled);
    // Just the KEEP row from the start of the test.
    EXPECT_EQ(countWhere(Location::tableDef()), 1);
}

TEST_F(UpdateLocationsTest, AnotherWindowStartsItByNameWithATypedNameAndGetsTheStoredLocationBack)
{
    // The names must be registered before the registry can create a window from one.
    registerContactsWindows();
    ProcedureWindow* w = WindowRegistry::create(QStringLiteral("UpdateLocations"));
    auto* byName = qobject_cast<UpdateLocations*>(w);
    ASSERT_TRUE(byName);
    Location typed;
    typed.NAME = QStringLiteral("Corner Tobacconist");
    // Set before the form runs, so the insert starts with the name already filled in.
    byName->setRecord(typed);
    QString code;
    QObject::connect(byName, &UpdateLocations::stored, caller, [&code](const Location& l) { code = l.CODE; });
    // open() is bypassed here, so the pointer is set by hand; entry() and pressOk() work through
    // it.
    form = byName;
    caller->runChild(byName, InsertRecord, [this](Response r) { response = r; });
    settle();
    EXPECT_EQ(entry("NAME")->text(), QStringLiteral("Corner Tobacconist"));
    typeInto(entry("CODE"), QStringLiteral("ct"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(code, QStringLiteral("CT"));
    EXPECT_EQ(stored(QStringLiteral("CT")).NAME, QStringLiteral("Corner Tobacconist"));
    EXPECT_TRUE(WindowRegistry::has(QStringLiteral("BrowseLocations")));
    // The registry is reached through static calls and outlives this test, so both names are taken
    // out again for the tests that follow.
    WindowRegistry::remove(QStringLiteral("UpdateLocations"));
    WindowRegistry::remove(QStringLiteral("BrowseLocations"));
}

} // namespace
