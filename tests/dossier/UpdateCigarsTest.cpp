/*
 * Runs the cigar form the way a user does, with key presses and clicks, and checks the controls,
 * the messages and the records that result. The fixture prepares the preferences, the lists, a
 * fixed clock and a frame; a caller window then runs the form on the buffer CIG and notes its
 * response. A test reads the file back by CIG.rowid to see what was really stored. Preferences
 * must be set before the form opens, and the answer to a question must be given to the presenter
 * before the key or click that raises it.
 */
#include "../runtime/FakeWindow.h"
#include "DataFixture.h"

#include "browsetools/CalendarDialog.h"
#include "dictionary/Dates.h"
#include "dossier/UpdateCigars.h"
#include "runtime/FileDropCombo.h"
#include "runtime/FormFields.h"
#include "runtime/HistoryRecord.h"
#include "runtime/IniManager.h"
#include "runtime/PictureSpinBox.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tbx;
using tbx::test::FakeWindow;
using tbx::test::settle;

namespace {

// The fields a new cigar fills from GLO.DefaultRank, so with the fixture's preference each of them
// is expected to show 75.
const QStringList kRankings = {"RANKING",   "GAUGESTRENGTH", "GAUGECONSTRUCTION", "GAUGEFLAVOR",
                               "GAUGEBURN", "GAUGEAROMA",    "GAUGEAFTERTASTE",   "GAUGEFINISH"};

// The dossier's place: a frame with an MDI area and a caller window that runs the form on its buffer.
class UpdateCigarsTest : public tbx::test::DataTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the lines below already use its folder, for the Ini file,
        // and its data files.
        DataTest::SetUp();
        // The history outlives a single form, so it is emptied here and again in TearDown;
        // otherwise a Ctrl+apostrophe in one test could recall a cigar confirmed in another.
        HistoryRecord::forgetAll();
        // With today fixed, a new cigar's LASTSMOKED can be compared with a literal, 04/15/2026,
        // on whatever day the tests run.
        Clock::setNowForTests([] { return QDateTime(QDate(2026, 4, 15), QTime(10, 0)); });
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        // Tests change these preferences (a rank of 0, a length of 4.875, prices hidden), so they
        // are set anew for each test. The values chosen here pass the form's range checks, which
        // lets a new cigar be saved with its defaults untouched.
        GLO.DefaultRank = 75;
        GLO.DefaultGauge = 45;
        GLO.DefaultLength = 6;
        GLO.ShowPriceInfo = 1;
        // The browse holds the cigars open; the fixture fills the lists.
        for (int t : {int(T_CIGARS), int(T_Brands), int(T_BrandName), int(T_Countries), int(T_Wrappers), int(T_Shape)})
            DataManagers::relations(t).open();
        // The number of brands matters: the test of a missing brand expects 3 after No and 4 after
        // Yes.
        for (const char* n : {"Arturo Fuente", "Padron", "Montecristo"})
            add<Brand>(n);
        // The first name has 29 characters on purpose, more than the cigar's NAME field takes; the
        // test of the cut name depends on it.
        for (const char* n : {"Hemingway Short Story Classic", "Anniversary"})
            add<BrandName>(n);
        for (const char* n : {"Nicaragua", "Cuba", "Dominican Republic"})
            add<Country>(n);
        add<Wrapper>("Maduro");
        add<Shape>("Robusto");
        frame = std::make_unique<QMainWindow>();
        area = new QMdiArea(frame.get());
        frame->setCentralWidget(area);
        frame->resize(1000, 700);
        frame->show();
        // Many tests ask which widget has the focus, and Qt gives keyboard focus only within an
        // active window.
        frame->activateWindow();
        caller = new FakeWindow(QStringLiteral("BrowseCigars"));
        ASSERT_TRUE(caller->openInArea(area));
    }
    void TearDown() override
    {
        // The windows go first, while the files, the clock and the Ini file they work with are
        // still there. Deleting the frame deletes the MDI area, its child.
        frame.reset();
        settle();
        for (int t : {int(T_CIGARS), int(T_Brands), int(T_BrandName), int(T_Countries), int(T_Wrappers), int(T_Shape)})
            DataManagers::relations(t).close();
        HistoryRecord::forgetAll();
        Clock::reset();
        // The global pointer is cleared while the object still exists; the fixture's unique_ptr
        // deletes it only after TearDown has returned.
        IniManager::setGlobal(nullptr);
        DataTest::TearDown();
    }

    // Adds an entry to a pick-list by filling just the first field of its record. An ASSERT
    // failing in here ends this helper only, not the SetUp that called it, though the test is
    // still marked as failed.
    template<class R> static void add(const char* text)
    {
        R r;
        r.def().fields[0].set(r, QString::fromLatin1(text));
        ASSERT_EQ(fileOf<R>().insert(r), 0);
    }
    // A stored cigar, loaded into the caller's buffer.
    void storeCigar(const QString& brand, const QString& name)
    {
        // Priming comes before the assignments, so that fields not named below hold starting
        // values and nothing is left over from a cigar stored earlier in the same test.
        fileOf<Cigar>().primeRecord(CIG);
        CIG.BRAND = brand;
        CIG.NAME = name;
        CIG.ORIGIN = QStringLiteral("Cuba");
        CIG.RANKING = 90;
        CIG.GAUGE = 50;
        CIG.LENGTH = 5.5;
        // Three decimals, while the form shows two: a price written back from its display would
        // come out as 1.23 and be noticed.
        CIG.PRICEEACH = 1.234;
        CIG.PRICEBOX = 99.5;
        CIG.LASTSMOKED = dayNumber(QDate(2026, 1, 5));
        ASSERT_EQ(fileOf<Cigar>().insert(CIG), 0);
    }
    // Starts the form on CIG and lets pending events run. With DeleteRecord the question has been
    // answered and the response set by the time this returns, and the form may no longer exist.
    UpdateCigars* open(Request request)
    {
        form = new UpdateCigars(CIG);
        // Reset for each run, so that NoResponse afterwards means this form has not finished, even
        // when an earlier form in the same test has.
        response = NoResponse;
        caller->runChild(form, request, [this](Response r) { response = r; });
        settle();
        return form;
    }
    // Reads into a record of its own, leaving CIG as the form left it, so the file and the
    // caller's buffer can be checked separately. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    Cigar stored(qint64 rowid) const
    {
        Cigar c;
        EXPECT_EQ(fileOf<Cigar>().fetchPosition(rowid, c), 0);
        return c;
    }
    // Sends one key at a time, since the combos complete the text as it is typed: "pad" becomes
    // "Padron". Only Latin-1 characters can be sent this way.
    static void type(QWidget* w, const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(w, c.toLatin1());
    }
    // Titles of the user-level messages, in the order shown. They add up until the presenter is
    // cleared, so a test that repeats a scenario clears it before counting again.
    QStringList questions() const
    {
        QStringList q;
        for (const auto& s : folder->presenter.shown)
            if (s.level == Level::User)
                q << s.title;
        return q;
    }
    // Once this returns the form may have closed, so tests check the form pointer or the response
    // before going on with it.
    void pressOk()
    {
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
        settle();
    }

    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMainWindow> frame;
    QMdiArea* area = nullptr;
    FakeWindow* caller = nullptr;
    // Becomes null by itself when the form is deleted, which is why tests can ask "form &&
    // form->isOpen()" after OK or Cancel.
    QPointer<UpdateCigars> form;
    // The caller's buffer, shared with the form. After OK its rowid finds the stored cigar; after
    // Cancel it still holds the values from before the edits.
    Cigar CIG;
    Response response = NoResponse;
};

TEST_F(UpdateCigarsTest, ANewCigarStartsFromThePreferencesAndToday)
{
    open(InsertRecord);
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cigar Master Info  (New)"));
    for (const QString& f : kRankings)
        EXPECT_EQ(form->spin(f)->editor()->text().trimmed(), QStringLiteral("75")) << f.toStdString();
    EXPECT_EQ(form->spin(QStringLiteral("GAUGE"))->editor()->text(), QStringLiteral("45"));
    EXPECT_EQ(form->spin(QStringLiteral("LENGTH"))->editor()->text(), QStringLiteral("6.000"));
    EXPECT_EQ(form->spin(QStringLiteral("LASTSMOKED"))->editor()->text(), QStringLiteral("04/15/2026"));
    // The number is reserved at once.
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 1);
    // The file was empty, so the first number given out is 1.
    EXPECT_EQ(form->record().UCI, 1);

    form->combo(QStringLiteral("BRAND"))->setFocus();
    type(form->combo(QStringLiteral("BRAND")), QStringLiteral("pad"));
    // OK is clicked while the focus is still in BRAND, so the completed text must be taken over
    // without the field being left first.
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_FALSE(form && form->isOpen());
    const Cigar c = stored(CIG.rowid);
    EXPECT_EQ(c.UCI, 1);
    EXPECT_EQ(c.BRAND, QStringLiteral("Padron"));
    EXPECT_EQ(c.GAUGEFINISH, 75);
    EXPECT_EQ(c.LASTSMOKED, dayNumber(QDate(2026, 4, 15)));
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(UpdateCigarsTest, PricesShowOnlyWithTheSwitchAndHiddenPricesAreKept)
{
    // The cigar is stored with its prices before the switch is turned off, so there is something
    // hidden to lose.
    storeCigar(QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    GLO.ShowPriceInfo = 0;
    open(ChangeRecord);
    EXPECT_FALSE(form->priceGroup()->isVisible());
    EXPECT_FALSE(form->spin(QStringLiteral("PRICEEACH"))->isVisible());
    EXPECT_FALSE(form->spin(QStringLiteral("PRICEBOX"))->isVisible());
    for (QLabel* l : form->priceGroup()->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible()) << l->text().toStdString();
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    // The full 1.234 must survive an OK on a form whose price controls were never visible.
    EXPECT_DOUBLE_EQ(stored(CIG.rowid).PRICEEACH, 1.234);
    EXPECT_DOUBLE_EQ(stored(CIG.rowid).PRICEBOX, 99.5);

    GLO.ShowPriceInfo = 1;
    open(ChangeRecord);
    EXPECT_TRUE(form->spin(QStringLiteral("PRICEEACH"))->isVisible());
    EXPECT_EQ(form->spin(QStringLiteral("PRICEEACH"))->editor()->text(), QStringLiteral("$1.23"));
    form->closeWindow(RequestCancelled);
}

TEST_F(UpdateCigarsTest, ALowerCaseCountryCompletesToTheStoredFormWithoutAQuestion)
{
    open(InsertRecord);
    FileDropCombo* origin = form->combo(QStringLiteral("ORIGIN"));
    EXPECT_EQ(origin->dropRows(), 30);
    EXPECT_EQ(origin->header(), QStringLiteral("Country of Origin"));
    EXPECT_EQ(form->combo(QStringLiteral("BRAND"))->dropRows(), 5);
    origin->setFocus();
    type(origin, QStringLiteral("nicaragua"));
    QTest::keyClick(origin, Qt::Key_Tab);
    // "nicaragua" differs from the list's entry only in case, so it takes the stored spelling and
    // is not treated as a new country.
    EXPECT_EQ(origin->text(), QStringLiteral("Nicaragua"));
    pressOk();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(stored(CIG.rowid).ORIGIN, QStringLiteral("Nicaragua"));
}

TEST_F(UpdateCigarsTest, AMissingBrandIsAddedOnYesAndEmptiedOnNo)
{
    open(InsertRecord);
    FileDropCombo* brand = form->combo(QStringLiteral("BRAND"));
    brand->setFocus();
    // The question comes up while the Tab below is being handled, so the answer has to be waiting
    // by then.
    presenter().answer(Answer::No);
    type(brand, QStringLiteral("Zino"));
    QTest::keyClick(brand, Qt::Key_Tab);
    settle();
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Add New Record?")});
    EXPECT_EQ(brand->text(), QString());
    EXPECT_TRUE(brand->hasFocus());
    EXPECT_EQ(fileOf<Brand>().countRecords(), 3);

    presenter().answer(Answer::Yes);
    type(brand, QStringLiteral("Zino"));
    QTest::keyClick(brand, Qt::Key_Tab);
    EXPECT_EQ(fileOf<Brand>().countRecords(), 4);
    EXPECT_EQ(brand->text(), QStringLiteral("Zino"));
    pressOk();
    EXPECT_EQ(stored(CIG.rowid).BRAND, QStringLiteral("Zino"));
    // One question for the No and one for the Yes; OK asks nothing more, because Zino is in the
    // list by now.
    EXPECT_EQ(questions().size(), 2);
}

// Tab from the last field of a page goes on to OK; a text not in the list is asked about on the way,
// on every page, and No keeps the focus in the emptied field with nothing saved.
TEST_F(UpdateCigarsTest, TabFromTheLastFieldOfAPageToOkAsksAboutANewText)
{
    const struct
    {
        int page;
        const char* field;
    } cases[] = {{0, "SIZE_SHAPE"}, {1, "WRAPPER"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        open(InsertRecord);
        // Counted after the form has opened, because opening already reserves a record; the later
        // comparison then shows only what happened since.
        const qint64 written = fileOf<Cigar>().countRecords(QStringLiteral("RANKING <> 0"));
        form->sheet()->setCurrentIndex(c.page);
        FileDropCombo* box = form->combo(QLatin1String(c.field));
        box->setFocus();
        settle();
        ASSERT_TRUE(box->hasFocus());
        const qint64 entries = DataManagers::file(box->tableId()).countRecords();
        type(box, QStringLiteral("Zanzibar"));
        // Without this the first case's question would still be listed in the second case, and the
        // loop below would end before sending a single Tab.
        folder->presenter.clear();
        presenter().answer(Answer::No);
        // Tab until the focus reaches OK or the question stops it.
        for (int i = 0; i < 30 && !form->okButton()->hasFocus() && questions().isEmpty(); ++i) {
            // The focus moves with each Tab, so the key goes to whichever widget holds it now. The
            // limit of 30 ends the loop if the focus never arrives at OK.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle();
        }
        EXPECT_EQ(questions(), QStringList{QStringLiteral("Add New Record?")});
        EXPECT_EQ(box->text(), QString());
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(DataManagers::file(box->tableId()).countRecords(), entries);
        EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("RANKING <> 0")), written);
        form->closeWindow(RequestCancelled);
        settle();
    }
}

// A field's message in zone 1 goes when the form that showed it closes.
TEST_F(UpdateCigarsTest, AFieldsMessageDoesNotOutliveTheForm)
{
    QStatusBar* bar = frame->statusBar();
    storeCigar(QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    open(ChangeRecord);
    // The field is on the Ratings page, and a control on a hidden page cannot take the focus.
    form->sheet()->setCurrentIndex(3);
    form->control(QStringLiteral("GAUGECONSTRUCTION"))->setFocus();
    settle();
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Cigar Construction Guage"));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(response, RequestCancelled);
    // The status bar belongs to the frame and lives on after the form, so the message has to be
    // taken away when the form closes.
    EXPECT_EQ(bar->currentMessage(), QString());
}

TEST_F(UpdateCigarsTest, OkAsksForAMissingValueOfAControlNotLeftYet)
{
    // Enter from the field and a mouse click on OK: No keeps the form open, the field empty and
    // the focus in it, and nothing is saved.
    for (bool byMouse : {false, true}) {
        open(InsertRecord);
        const qint64 written = fileOf<Cigar>().countRecords(QStringLiteral("RANKING <> 0"));
        FileDropCombo* shape = form->combo(QStringLiteral("SIZE_SHAPE"));
        shape->setFocus();
        // Robusto is the only shape in the list, so this text raises the question.
        type(shape, QStringLiteral("Gordo"));
        folder->presenter.clear();
        presenter().answer(Answer::No);
        if (byMouse)
            pressOk();
        else
            QTest::keyClick(shape, Qt::Key_Return); // Enter presses OK from the field
        settle();
        EXPECT_EQ(questions(), QStringList{QStringLiteral("Add New Record?")}) << byMouse;
        ASSERT_TRUE(form) << byMouse;
        EXPECT_TRUE(shape->hasFocus()) << byMouse;
        EXPECT_EQ(shape->text(), QString());
        EXPECT_EQ(response, NoResponse) << byMouse;
        EXPECT_EQ(fileOf<Cigar>().countRecords(QStringLiteral("RANKING <> 0")), written) << "nothing saved";
        form->closeWindow(RequestCancelled);
        settle();
    }
}

TEST_F(UpdateCigarsTest, ABrandNameLongerThanTheFieldIsStoredCut)
{
    open(InsertRecord);
    FileDropCombo* name = form->combo(QStringLiteral("NAME"));
    name->setFocus();
    type(name, QStringLiteral("hem"));
    EXPECT_EQ(name->text(), QStringLiteral("Hemingway Short Story Classic"));
    pressOk();
    // The control shows the list's full 29 characters, but 20 are kept, in the file and in the
    // caller's buffer alike.
    EXPECT_EQ(stored(CIG.rowid).NAME, QStringLiteral("Hemingway Short Stor"));
    EXPECT_EQ(CIG.NAME, QStringLiteral("Hemingway Short Stor"));
}

TEST_F(UpdateCigarsTest, CancelWithEditsAsksNothingAndChangesNothing)
{
    storeCigar(QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    // A copy is needed because CIG is the buffer the form works on.
    const Cigar before = CIG;
    open(ChangeRecord);
    FileDropCombo* brand = form->combo(QStringLiteral("BRAND"));
    brand->setFocus();
    brand->lineEdit()->selectAll();
    // Not in the brand list, so leaving the field by Tab or OK would raise a question; Cancel must
    // get past it without one.
    type(brand, QStringLiteral("Unknown Maker"));
    form->spin(QStringLiteral("RANKING"))->stepBy(-5);
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form && form->isOpen());
    EXPECT_EQ(response, RequestCancelled);
    EXPECT_TRUE(presenter().shown.empty());
    const Cigar after = stored(before.rowid);
    EXPECT_EQ(after.BRAND, QStringLiteral("Padron"));
    EXPECT_EQ(after.RANKING, 90);
    EXPECT_EQ(CIG.BRAND, QStringLiteral("Padron"));

    // The close box of a new cigar: the reserved record goes again.
    open(InsertRecord);
    // The stored cigar plus the record reserved for the new one; closing the form takes the count
    // back to 1.
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 2);
    form->combo(QStringLiteral("BRAND"))->lineEdit()->setText(QStringLiteral("Zino"));
    form->subWindow()->close();
    settle();
    EXPECT_EQ(response, RequestCancelled);
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 1);
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_TRUE(ini->hasSection(QStringLiteral("UpdateCigars")));
}

TEST_F(UpdateCigarsTest, TheChangeTitleShowsBrandAndName)
{
    struct Case
    {
        const char* brand;
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {"B", "N", "Cigar Master Info  (B / N)"},
        {"Padron   ", "Anniversary  ", "Cigar Master Info  (Padron / Anniversary)"},
        {"Padron", "", "Cigar Master Info  (Padron / )"},
    };
    for (const Case& c : cases) {
        storeCigar(QString(), QString());
        // Only the buffer is changed while the stored record stays blank, so the title is shown to
        // come from the buffer. Trailing blanks are dropped, and an empty name still leaves the
        // slash.
        CIG.BRAND = QLatin1String(c.brand);
        CIG.NAME = QLatin1String(c.name);
        open(ChangeRecord);
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.title));
        form->closeWindow(RequestCancelled);
        settle();
    }
}

TEST_F(UpdateCigarsTest, DittoRecallsTheCigarLastConfirmedInThisRun)
{
    open(InsertRecord);
    FileDropCombo* brand = form->combo(QStringLiteral("BRAND"));
    brand->setFocus();
    type(brand, QStringLiteral("Arturo"));
    QTest::keyClick(brand, Qt::Key_Apostrophe, Qt::ControlModifier);
    // With an empty history the recall does not leave the field alone: it replaces the completed
    // "Arturo Fuente" with nothing.
    EXPECT_EQ(brand->text(), QString()); // nothing confirmed yet
    type(brand, QStringLiteral("mon"));
    form->spin(QStringLiteral("GAUGE"))->setValue(52);
    // OK is what puts the values into the history; the second form below finds Montecristo and 52
    // there.
    pressOk();
    ASSERT_EQ(response, RequestCompleted);

    open(InsertRecord);
    brand = form->combo(QStringLiteral("BRAND"));
    brand->setFocus();
    QTest::keyClick(brand, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(brand->text(), QStringLiteral("Montecristo"));
    PictureSpinBox* gauge = form->spin(QStringLiteral("GAUGE"));
    EXPECT_EQ(gauge->editor()->text(), QStringLiteral("45")); // only the focused field
    gauge->setFocus();
    QTest::keyClick(gauge->editor(), Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(gauge->editor()->text(), QStringLiteral("52"));
    form->closeWindow(RequestCancelled);
}

TEST_F(UpdateCigarsTest, FunctionKeysSelectTheTabsFromAnywhere)
{
    open(InsertRecord);
    QWidget* from = form->combo(QStringLiteral("BRAND"));
    from->setFocus();
    QTest::keyClick(from, Qt::Key_F8);
    EXPECT_EQ(form->sheet()->currentIndex(), 3);
    EXPECT_EQ(form->sheet()->tabText(3), QStringLiteral("[F8]        Ratings"));
    EXPECT_TRUE(form->spin(QStringLiteral("RANKING"))->hasFocus());
    // The page is the key's number less five: F6 gives 1, F7 gives 2 and F5 gives 0, just as F8
    // gave 3 above.
    const Qt::Key keys[] = {Qt::Key_F6, Qt::Key_F7, Qt::Key_F5};
    const int tabs[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), keys[i]);
        EXPECT_EQ(form->sheet()->currentIndex(), tabs[i]);
    }
    form->closeWindow(RequestCancelled);
}

TEST_F(UpdateCigarsTest, ARangeRefusalKeepsTheFormOpenWithTheFocusOnTheField)
{
    // A null "typed" means the default itself is to be refused: a rank of 0 comes straight from
    // the preference. The other cases keep the rank at 75, so that only the field under test is
    // out of range.
    struct Case
    {
        int defaultRank;
        const char* field;
        const char* typed;
        const char* shown;
        const char* fieldName;
    };
    const Case cases[] = {
        {0, "RANKING", nullptr, "0", "Cigar Ranking (Overall)"}, // a preference of 0
        {75, "GAUGE", "250", "250", "Gauge of Cigar"},
        {75, "LENGTH", "1.5", "1.500", "Length of Cigar"},
    };
    for (const Case& c : cases) {
        GLO.DefaultRank = c.defaultRank;
        presenter().clear();
        open(InsertRecord);
        PictureSpinBox* box = form->spin(QLatin1String(c.field));
        if (c.typed) {
            box->setFocus();
            box->editor()->selectAll();
            QTest::keyClicks(box->editor(), QLatin1String(c.typed));
        }
        // Moving the focus away first means the later focus check proves that the refusal brought
        // it back to the faulty field.
        form->combo(QStringLiteral("BRAND"))->setFocus();
        pressOk();
        ASSERT_TRUE(form) << c.field;
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Range Error"));
        EXPECT_TRUE(presenter().lastText().contains(QLatin1String(c.fieldName)))
            << presenter().lastText().toStdString();
        EXPECT_TRUE(box->hasFocus()) << c.field;
        EXPECT_EQ(box->editor()->text().trimmed(), QLatin1String(c.shown)); // the user's input stays
        EXPECT_EQ(response, NoResponse);
        form->closeWindow(RequestCancelled);
        settle();
    }
    // Each of the three forms reserved a record on opening, and cancelling each one removed it
    // again.
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 0);
}

TEST_F(UpdateCigarsTest, DeleteAsksWithoutShowingTheForm)
{
    storeCigar(QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    presenter().answer(Answer::No);
    open(DeleteRecord);
    EXPECT_EQ(response, RequestCancelled);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Confirm Delete")});
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 1);
    // The form was never shown, so no window settings were written; a form that was shown and then
    // closed does leave this section.
    EXPECT_FALSE(ini->hasSection(QStringLiteral("UpdateCigars")));

    presenter().answer(Answer::Yes);
    open(DeleteRecord);
    EXPECT_EQ(response, RequestCompleted);
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 0);
    EXPECT_EQ(area->subWindowList().size(), 1); // only the caller ever showed
    EXPECT_TRUE(caller->isEnabled());
}

// The calendar opens beside its field, whole inside the frame, wherever the form stands.
TEST_F(UpdateCigarsTest, TheCalendarOpensBesideItsField)
{
    for (const QPoint formAt : {QPoint(0, 0), QPoint(420, 300)}) {
        SCOPED_TRACE(formAt.x());
        open(InsertRecord);
        form->host()->move(formAt);
        settle();
        PictureSpinBox* smoked = form->spin(QStringLiteral("LASTSMOKED"));
        QTest::mouseDClick(smoked->editor(), Qt::LeftButton);
        settle();
        ASSERT_EQ(form->openChildren().size(), 1);
        QWidget* dates = form->openChildren().first()->host();
        QWidget* room = area->viewport();
        // Brought into the viewport's coordinates, the same ones the calendar's geometry uses, so
        // the two rectangles can be compared.
        const QRect field(room->mapFromGlobal(smoked->mapToGlobal(QPoint(0, 0))), smoked->size());
        const QRect shown = dates->geometry();
        EXPECT_TRUE(room->rect().contains(shown));
        EXPECT_FALSE(shown.intersects(field));
        // Next to it: the nearer gap, across or down, is a few pixels.
        const int across = qMax(shown.left() - field.right(), field.left() - shown.right());
        const int down = qMax(shown.top() - field.bottom(), field.top() - shown.bottom());
        // A gap is negative where the two overlap in that direction and then counts as 0. A
        // calendar starting at x = 200 beside a field whose right edge is 190, level with it,
        // gives 10 + 0 = 10, which passes; a diagonal placing has to fit both gaps into 12.
        EXPECT_LE(qMin(qMax(across, 0) + qMax(down, 0), 1000), 12) << across << " " << down;
        form->openChildren().first()->closeWindow(RequestCancelled);
        settle();
        form->closeWindow(RequestCancelled);
        settle();
    }
}

TEST_F(UpdateCigarsTest, TheCalendarOpensOnDoubleClickAndAfterADittoOfTheDate)
{
    storeCigar(QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    open(ChangeRecord);
    PictureSpinBox* smoked = form->spin(QStringLiteral("LASTSMOKED"));
    QTest::mouseDClick(smoked->editor(), Qt::LeftButton);
    settle();
    QList<ProcedureWindow*> children = form->openChildren();
    ASSERT_EQ(children.size(), 1);
    auto* dates = qobject_cast<CalendarDialog*>(children.first());
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->windowTitle(), QStringLiteral("Last Smoked Date..."));
    EXPECT_EQ(dates->background(), QStringLiteral(":/images/Fog.GIF"));
    EXPECT_EQ(dates->calendar()->selectedDate(), QDate(2026, 1, 5));
    EXPECT_FALSE(form->isEnabled()); // only the form waits
    EXPECT_TRUE(caller->isBlocked());
    dates->calendar()->setSelectedDate(QDate(2026, 2, 14));
    QTest::mouseClick(dates->okButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("02/14/2026"));
    pressOk();
    EXPECT_EQ(stored(CIG.rowid).LASTSMOKED, dayNumber(QDate(2026, 2, 14)));

    // Ditto in the date fills in the history's date, then opens the calendar on it.
    open(InsertRecord);
    // The first form has closed, so its spin box must not be used any more; the pointer is fetched
    // again from the new form.
    smoked = form->spin(QStringLiteral("LASTSMOKED"));
    smoked->setFocus();
    QTest::keyClick(smoked->editor(), Qt::Key_Apostrophe, Qt::ControlModifier);
    settle();
    // The date confirmed in the first form replaces today's 04/15/2026, and cancelling the
    // calendar further down leaves it in place.
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("02/14/2026"));
    children = form->openChildren();
    ASSERT_EQ(children.size(), 1);
    dates = qobject_cast<CalendarDialog*>(children.first());
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->calendar()->selectedDate(), QDate(2026, 2, 14));
    QTest::mouseClick(dates->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("02/14/2026"));
    form->closeWindow(RequestCancelled);
}

} // namespace

namespace {

TEST_F(UpdateCigarsTest, ALengthWithThreeDecimalsIsKeptAsTyped)
{
    GLO.DefaultLength = 4.875; // 4 7/8, a common size
    open(InsertRecord);
    ASSERT_TRUE(form);
    PictureSpinBox* length = form->spin(QStringLiteral("LENGTH"));
    EXPECT_EQ(length->editor()->text(), QStringLiteral("4.875"));
    length->setFocus();
    length->editor()->selectAll();
    QTest::keyClicks(length->editor(), QStringLiteral("6.125"));
    form->combo(QStringLiteral("BRAND"))->setFocus();
    type(form->combo(QStringLiteral("BRAND")), QStringLiteral("pad"));
    pressOk();
    EXPECT_EQ(response, RequestCompleted);
    // This local hides the fixture's stored() helper. The cigar is fetched by its number instead
    // of its rowid, and 1 is the first number in an empty file.
    Cigar stored;
    stored.UCI = 1;
    ASSERT_EQ(fileOf<Cigar>().fetch(0, stored), 0);
    EXPECT_DOUBLE_EQ(stored.LENGTH, 6.125);
}

} // namespace
