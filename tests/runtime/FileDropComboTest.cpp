/*
 * Drives combos that list a table's entries, with real keys and focus changes, and checks what
 * happens when a typed value is not in the list. Typing completes to an entry. Leaving the field
 * runs a check that may ask to add the value, and the answer, queued in the presenter beforehand,
 * decides whether a record is inserted or the field is cleared. Two combos share the countries
 * table and one uses the wrappers table, so a test can tell which lists follow an addition. The
 * tables must be open and filled before the combos load them.
 */
#include "FakeWindow.h"
#include "DataFixture.h"

#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"
#include "runtime/FileDropCombo.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tbx;
using tbx::test::settle;

namespace {

// Two country combos and a wrapper combo in one window, with a Cancel-like button that skips checks.
class FileDropComboTest : public tbx::test::DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // The form that holds the combos opens their tables.
        relationsOf<Country>().open();
        relationsOf<Wrapper>().open();
        // The names go in unsorted, so that the test for key order cannot pass by insertion order.
        for (const char* name : {"Nicaragua", "Cuba", "Dominican Republic", "Honduras"})
            add<Country>(name);
        add<Wrapper>("Maduro");
        window = std::make_unique<ProcedureWindow>(QStringLiteral("ComboHost"));
        auto* v = new QVBoxLayout(window.get());
        // Tab follows the order of creation here: origin, wrapper, filler, cancel. One test needs
        // filler directly before cancel, so keep this order.
        origin = new FileDropCombo(T_Countries, window.get());
        wrapper = new FileDropCombo(T_Wrappers, window.get());
        filler = new FileDropCombo(T_Countries, window.get());
        cancel = new QPushButton(QStringLiteral("Cancel"), window.get());
        FileDropCombo::skipChecks(cancel);
        for (QWidget* w : std::initializer_list<QWidget*>{origin, wrapper, filler, cancel})
            v->addWidget(w);
        // Each combo reads its own list here. A record added to the file directly afterwards is
        // not in it, which the refused add relies on.
        for (FileDropCombo* c : {origin, filler, wrapper})
            c->reload();
        window->show();
        window->activateWindow();
        origin->setFocus();
        settle();
    }
    void TearDown() override
    {
        // Destroys the combos before the tables they list are closed.
        window.reset();
        relationsOf<Country>().close();
        relationsOf<Wrapper>().close();
        DataTest::TearDown();
    }

    // Writes the first field through the record's definition, so one helper serves both tables. It
    // goes straight to the file and past the combos.
    template<class R> static void add(const char* text)
    {
        R r;
        r.def().fields[0].set(r, QString::fromLatin1(text));
        ASSERT_EQ(fileOf<R>().insert(r), 0);
    }
    // Sends one key at a time, so completion runs after each character as it would for a user.
    // Only Latin-1 text can be sent.
    static void type(QWidget* w, const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(w, c.toLatin1());
    }
    // Collects the titles of user-level messages shown so far in the test, oldest first. The list
    // only grows, so a second question would show as a larger count.
    QStringList questions() const
    {
        QStringList q;
        for (const auto& s : folder->presenter.shown)
            if (s.level == Level::User)
                q << s.title;
        return q;
    }

    std::unique_ptr<ProcedureWindow> window;
    FileDropCombo* origin = nullptr;
    FileDropCombo* filler = nullptr;
    FileDropCombo* wrapper = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(FileDropComboTest, ListsTheTableInKeyOrderUnderItsHeader)
{
    EXPECT_EQ(origin->entries(), QStringList({"Cuba", "Dominican Republic", "Honduras", "Nicaragua"}));
    origin->setHeader(QStringLiteral("Country of Origin"));
    origin->setDropRows(30);
    EXPECT_EQ(origin->header(), QStringLiteral("Country of Origin"));
    EXPECT_EQ(origin->maxVisibleItems(), 30);
    EXPECT_FALSE(origin->listView()->isHeaderHidden());
    // The expected width is 120 dialog units, converted by the combo's own units so that the check
    // does not depend on the font.
    EXPECT_EQ(origin->listView()->columnWidth(0), DialogUnits::of(origin).toPixelsX(120));
}

TEST_F(FileDropComboTest, TypingCompletesCaseInsensitivelyAndBackspaceTakesBackAKey)
{
    struct Case
    {
        const char* keys;
        int backspaces;
        const char* text;
        const char* selected;
    };
    // The selected part is the tail that completion added. Typing nic gives Nicaragua with aragua
    // selected; one Backspace takes back the c, leaving ni typed and caragua selected. In nicx the
    // x replaces the tail, but Nic keeps the capital it got from the entry.
    const Case cases[] = {
        {"nic", 0, "Nicaragua", "aragua"},
        {"D", 0, "Dominican Republic", "ominican Republic"},
        {"nic", 1, "Nicaragua", "caragua"}, // the list follows the shorter text
        {"cu", 2, "", ""}, // back to an empty field: not filled
        {"nicx", 0, "Nicx", ""}, // typing over the tail; no entry begins so
        {"zz", 0, "zz", ""},
    };
    for (const Case& c : cases) {
        origin->setText(QString());
        type(origin, QLatin1String(c.keys));
        for (int i = 0; i < c.backspaces; ++i)
            QTest::keyClick(origin, Qt::Key_Backspace);
        EXPECT_EQ(origin->lineEdit()->text(), QLatin1String(c.text)) << c.keys;
        EXPECT_EQ(origin->lineEdit()->selectedText(), QLatin1String(c.selected)) << c.keys;
    }
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(FileDropComboTest, LeavingWithAnEntryInAnotherCaseTakesTheStoredFormWithoutAQuestion)
{
    // Set directly, because typing it would already complete to the stored form and leave nothing
    // for the check on leaving to do.
    origin->lineEdit()->setText(QStringLiteral("cuba"));
    QTest::keyClick(origin, Qt::Key_Tab);
    EXPECT_EQ(origin->text(), QStringLiteral("Cuba"));
    EXPECT_TRUE(questions().isEmpty());
    // An empty field asks nothing either.
    filler->setFocus();
    QTest::keyClick(filler, Qt::Key_Tab);
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(FileDropComboTest, YesAddsTheValueForEveryComboOverTheTable)
{
    // The answer has to be waiting before Tab, since the question comes up while the field is
    // being left.
    presenter().answer(Answer::Yes);
    type(origin, QStringLiteral("Peru"));
    QTest::keyClick(origin, Qt::Key_Tab);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Add New Record?")});
    EXPECT_EQ(presenter().shown.back().text, QStringLiteral("Record match not found, do you wish to add a new one?"));
    EXPECT_EQ(fileOf<Country>().countRecords(), 5);
    EXPECT_EQ(origin->text(), QStringLiteral("Peru"));
    EXPECT_EQ(origin->currentIndex(), origin->findEntry(QStringLiteral("Peru")));
    // filler lists the same table, so it must have the new entry without a reload by the test; the
    // lower-case search also shows that case is ignored. wrapper lists another table and must not
    // have it.
    EXPECT_GE(filler->findEntry(QStringLiteral("peru")), 0);
    EXPECT_LT(wrapper->findEntry(QStringLiteral("Peru")), 0);
}

TEST_F(FileDropComboTest, NoClearsTheFieldAndKeepsTheFocus)
{
    presenter().answer(Answer::No);
    type(origin, QStringLiteral("Peru"));
    QTest::keyClick(origin, Qt::Key_Tab);
    // Lets queued events run, so that the focus is checked where it finally rests.
    settle();
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(origin->text(), QString());
    EXPECT_TRUE(origin->hasFocus());
    EXPECT_EQ(fileOf<Country>().countRecords(), 4);
}

TEST_F(FileDropComboTest, AnAddTheTableRefusesIsReportedAndActsAsNo)
{
    // Another station added it after this list was read; the unique key refuses the second one.
    add<Wrapper>("Claro");
    presenter().answer(Answer::Yes);
    wrapper->setFocus();
    // The combo's list still holds only Maduro, so Claro counts as unknown and the question is
    // asked. Yes then leads to an insert that fails.
    type(wrapper, QStringLiteral("Claro"));
    QTest::keyClick(wrapper, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(presenter().titles().contains(QStringLiteral("Duplicate Key Error")));
    EXPECT_EQ(wrapper->text(), QString());
    EXPECT_TRUE(wrapper->hasFocus());
    // Maduro and the Claro added above; the refused insert left nothing behind.
    EXPECT_EQ(fileOf<Wrapper>().countRecords(), 2);
}

TEST_F(FileDropComboTest, TakingTheFocusToASkippingControlAsksNothing)
{
    type(origin, QStringLiteral("Peru"));
    // Moves the focus as a click on the button would. The typed Peru stays in origin unchecked,
    // which the last step uses.
    cancel->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(questions().isEmpty());
    // Nor does Tab from the field just before it.
    filler->setFocus();
    type(filler, QStringLiteral("Chile"));
    QTest::keyClick(filler, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(cancel->hasFocus());
    EXPECT_TRUE(questions().isEmpty());
    // The check still runs when the form asks for it.
    presenter().answer(Answer::No);
    // No makes the check fail and return false. The count of one below shows that this is the
    // first question of the whole test.
    EXPECT_FALSE(origin->checkValue());
    EXPECT_EQ(questions().size(), 1);
}

} // namespace
