/*
 * Runs procedure windows through a fake window, in an MDI area or at top level, and checks
 * registration, child forms and their responses, blocking, keys and saved placement. The fixture
 * shares a global INI manager, a visible frame and a log of opens and closes. A caller starts a
 * form with runChild, the form ends by button, key or close box, and the callback carries the
 * response back. The INI manager has to be global before a window opens, since a saved place is
 * read back on opening.
 */
#include "FakeWindow.h"

#include "dictionary/ErrorManager.h"
#include "runtime/HelpWindow.h"
#include "runtime/IniManager.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tbx;
using tbx::test::FakeWindow;
using tbx::test::settle;

namespace {

// A frame-like main window with an MDI area, and an INI file in a temporary folder.
class ProcedureWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini = std::make_unique<IniManager>(dir.filePath(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        frame = std::make_unique<QMainWindow>();
        // The frame is the parent, so this raw pointer is valid just until frame.reset().
        area = new QMdiArea(frame.get());
        frame->setCentralWidget(area);
        frame->resize(900, 700);
        frame->show();
    }
    // The frame goes first and settle() runs while the INI manager is still global, so work that
    // windows leave for a later turn still finds it. The global pointer must be cleared before ini
    // is destroyed, or it would dangle into the next test.
    void TearDown() override
    {
        frame.reset();
        settle();
        IniManager::setGlobal(nullptr);
    }

    // A failed open is reported with EXPECT, because gtest's ASSERT macros cannot be used in a
    // function that returns a value; the test then goes on with the pointer.
    FakeWindow* openModule(const QString& name)
    {
        auto* w = new FakeWindow(name, &log);
        EXPECT_TRUE(w->openInArea(area));
        return w;
    }

    // Declared before ini, so the folder is removed after the manager that works on a file in it
    // has gone.
    QTemporaryDir dir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMainWindow> frame;
    QMdiArea* area = nullptr;
    // Windows write here through a raw pointer. As the last member it would be destroyed before
    // frame; the explicit frame.reset() in TearDown is what keeps the list alive while windows
    // close.
    QStringList log;
};

// After the close the test asks just that the name has gone, since what errors() reports with no
// window open is not the subject here.
TEST_F(ProcedureWindowTest, RegistersItsProcedureWhileOpen)
{
    FakeWindow* w = openModule(QStringLiteral("BrowseSomething"));
    EXPECT_EQ(errors().procedure(), QStringLiteral("BrowseSomething"));
    EXPECT_TRUE(w->isOpen());
    w->closeWindow();
    EXPECT_NE(errors().procedure(), QStringLiteral("BrowseSomething"));
    EXPECT_EQ(log, QStringList({QStringLiteral("open BrowseSomething"), QStringLiteral("close BrowseSomething")}));
}

// Cancelled is the default outcome: closing the first form's sub window gives RequestCancelled,
// and the OK button of the second gives RequestCompleted. Neither answer waits for settle(), so a
// form that was shown answers while it closes.
TEST_F(ProcedureWindowTest, TakesTheRequestAndAnswersCancelledUnlessCompleted)
{
    FakeWindow* caller = openModule(QStringLiteral("Caller"));
    auto* form = new FakeWindow(QStringLiteral("UpdateThing"));
    std::vector<Response> answers;
    caller->runChild(form, ChangeRecord, [&](Response r) { answers.push_back(r); });
    EXPECT_EQ(form->requestSeenAtInit, ChangeRecord);
    // Its close box, not a button: the form did not complete.
    form->subWindow()->close();
    auto* second = new FakeWindow(QStringLiteral("UpdateThing"));
    caller->runChild(second, InsertRecord, [&](Response r) { answers.push_back(r); });
    QTest::mouseClick(second->ok, Qt::LeftButton);
    EXPECT_EQ(answers, (std::vector<Response>{RequestCancelled, RequestCompleted}));
}

// In Qt, disabling a widget also disables the child widgets inside it. An enabled frame, form and
// second window therefore show that the block lies on the calling window alone.
TEST_F(ProcedureWindowTest, ABlockingChildLeavesTheOtherModuleWindowUsable)
{
    FakeWindow* first = openModule(QStringLiteral("BrowseFirst"));
    FakeWindow* second = openModule(QStringLiteral("BrowseSecond"));
    auto* form = new FakeWindow(QStringLiteral("UpdateFirst"));
    first->runChild(form, InsertRecord);

    EXPECT_TRUE(first->isBlocked());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(frame->isEnabled());

    // The second window still takes typing; the first does not.
    area->setActiveSubWindow(second->subWindow());
    second->edit->setFocus();
    QTest::keyClicks(second->edit, QStringLiteral("still usable"));
    EXPECT_EQ(second->edit->text(), QStringLiteral("still usable"));
    // QTest sends these keys straight to the widget, so focus plays no part: the text stays empty
    // because a disabled widget drops key events.
    QTest::keyClicks(first->edit, QStringLiteral("blocked"));
    EXPECT_TRUE(first->edit->text().isEmpty());

    // The form itself takes typing too.
    form->edit->setFocus();
    QTest::keyClicks(form->edit, QStringLiteral("form"));
    EXPECT_EQ(form->edit->text(), QStringLiteral("form"));

    QTest::mouseClick(form->ok, Qt::LeftButton);
    EXPECT_FALSE(first->isBlocked());
    EXPECT_TRUE(first->isEnabled());
}

// Two module windows, each with a form open; the forms close in either order and each answer goes
// back to the window that started the form.
class ResponseOrderTest : public ProcedureWindowTest, public ::testing::WithParamInterface<bool>
{};

// Both orders are needed. If responses went to the caller blocked last, closing B first would
// still look right, but closing A first would give A's answer to B.
TEST_P(ResponseOrderTest, EachResponseReturnsToItsOwnCaller)
{
    const bool firstClosesFirst = GetParam();
    FakeWindow* a = openModule(QStringLiteral("BrowseA"));
    FakeWindow* b = openModule(QStringLiteral("BrowseB"));
    auto* formA = new FakeWindow(QStringLiteral("UpdateA"));
    auto* formB = new FakeWindow(QStringLiteral("UpdateB"));
    Response gotA = NoResponse, gotB = NoResponse;
    QStringList order;
    // The callbacks capture locals by reference, which holds because both forms end before the
    // test body does.
    a->runChild(formA, ChangeRecord, [&](Response r) {
        gotA = r;
        order << QStringLiteral("A");
    });
    b->runChild(formB, ChangeRecord, [&](Response r) {
        gotB = r;
        order << QStringLiteral("B");
    });
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());

    // Form A completes (OK), form B is cancelled (Escape).
    auto closeA = [&] { QTest::mouseClick(formA->ok, Qt::LeftButton); };
    // Escape is pressed in the edit control, not sent to the form, so the key has to travel from
    // the focused control up to the window.
    auto closeB = [&] {
        formB->edit->setFocus();
        QTest::keyClick(formB->edit, Qt::Key_Escape);
    };
    // Between the two closes one caller must be free and the other still blocked; checking just at
    // the end would miss a close that releases both.
    if (firstClosesFirst) {
        closeA();
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(b->isEnabled());
        closeB();
    } else {
        closeB();
        EXPECT_TRUE(b->isEnabled());
        EXPECT_FALSE(a->isEnabled());
        closeA();
    }
    EXPECT_EQ(gotA, RequestCompleted);
    EXPECT_EQ(gotB, RequestCancelled);
    EXPECT_EQ(order, firstClosesFirst ? QStringList({"A", "B"}) : QStringList({"B", "A"}));
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
}

// Bool() yields false and true, so the test above runs twice.
INSTANTIATE_TEST_SUITE_P(BothOrders, ResponseOrderTest, ::testing::Bool());

// The chain is three deep: caller, form, pick. Closing has to run from the innermost window
// outwards, and the form's callback must still reach the caller, which is why the caller closes
// last. The pick is started without a callback.
TEST_F(ProcedureWindowTest, ClosingTheCallerClosesItsChildFirst)
{
    FakeWindow* caller = openModule(QStringLiteral("BrowseCaller"));
    auto* form = new FakeWindow(QStringLiteral("UpdateCaller"), &log);
    auto* pick = new FakeWindow(QStringLiteral("SelectSomething"), &log);
    Response formAnswer = NoResponse;
    caller->runChild(form, ChangeRecord, [&](Response r) { formAnswer = r; });
    form->runChild(pick, SelectRecord);
    EXPECT_FALSE(form->isEnabled());

    area->closeAllSubWindows();
    EXPECT_EQ(formAnswer, RequestCancelled);
    // The log starts with the three opens, so the last three entries are the closes: with six
    // entries, mid(3) begins at the pick's close.
    EXPECT_EQ(log.mid(log.size() - 3),
              QStringList({QStringLiteral("close SelectSomething"), QStringLiteral("close UpdateCaller"),
                           QStringLiteral("close BrowseCaller")}));
}

// A window that refuses to open must not call back while the caller is still inside runChild, so
// the answer waits for the event loop and settle() delivers it. Afterwards the caller is enabled
// again and its name is the current procedure, so the refused form leaves neither a block nor a
// registration behind.
TEST_F(ProcedureWindowTest, ARefusedChildAnswersCancelledOnTheNextTurn)
{
    FakeWindow* caller = openModule(QStringLiteral("BrowseCaller"));
    auto* form = new FakeWindow(QStringLiteral("UpdateCaller"), nullptr, true);
    Response answer = NoResponse;
    caller->runChild(form, InsertRecord, [&](Response r) { answer = r; });
    EXPECT_EQ(answer, NoResponse); // not from inside runChild
    settle();
    EXPECT_EQ(answer, RequestCancelled);
    EXPECT_TRUE(caller->isEnabled());
    EXPECT_EQ(errors().procedure(), QStringLiteral("BrowseCaller"));
}

// There is no caller here, so the response is taken from the finished signal. Connecting after the
// open is early enough, as the signal comes when the window ends.
TEST_F(ProcedureWindowTest, EnterClicksTheDefaultButtonWhereTheControlDoesNotUseIt)
{
    auto* w = new FakeWindow(QStringLiteral("UpdateThing"));
    ASSERT_TRUE(w->openTopLevel(nullptr, Qt::NonModal, ChangeRecord));
    Response answer = NoResponse;
    QObject::connect(w, &ProcedureWindow::finished, [&](Response r) { answer = r; });
    w->edit->setFocus();
    QTest::keyClick(w->edit, Qt::Key_Return);
    EXPECT_EQ(answer, RequestCompleted);
}

// The test gives just the window name; the page is that name with .html added.
TEST_F(ProcedureWindowTest, F1OpensTheWindowsHelpContext)
{
    FakeWindow* w = openModule(QStringLiteral("BrowseCigars"));
    w->edit->setFocus();
    QTest::keyClick(w->edit, Qt::Key_F1);
    EXPECT_EQ(HelpWindow::instance()->currentPage(), QStringLiteral("BrowseCigars.html"));
    EXPECT_TRUE(HelpWindow::instance()->isVisible());
    // The help window is a shared instance, so it would otherwise stay open into later tests.
    HelpWindow::instance()->close();
}

// Placement: an MDI child that can be resized keeps its size, a fixed top-level window its place.
TEST_F(ProcedureWindowTest, PlacementSurvivesCloseAndReopenInAnMdiArea)
{
    auto* w = new FakeWindow(QStringLiteral("BrowsePlaced"));
    w->setResizable(true);
    ASSERT_TRUE(w->openInArea(area));
    // The geometry is set on the sub window, not on the window inside it; that outer rectangle is
    // what is saved and restored.
    w->subWindow()->setGeometry(37, 23, 410, 260);
    w->closeWindow();
    EXPECT_EQ(ini->fetch(QStringLiteral("BrowsePlaced"), QStringLiteral("Maximize")), QStringLiteral("No"));
    EXPECT_EQ(ini->fetchInt(QStringLiteral("BrowsePlaced"), QStringLiteral("XPos")), 37);
    EXPECT_EQ(ini->fetchInt(QStringLiteral("BrowsePlaced"), QStringLiteral("Width")), 410);

    // Read back through the file, as the next start would.
    IniManager reread(ini->fileName());
    // A second manager on the same file shows that the values reached the disk and do not just
    // live in the first manager's memory.
    IniManager::setGlobal(&reread);
    auto* again = new FakeWindow(QStringLiteral("BrowsePlaced"));
    again->setResizable(true);
    ASSERT_TRUE(again->openInArea(area));
    EXPECT_EQ(again->subWindow()->geometry(), QRect(37, 23, 410, 260));
    again->subWindow()->showMaximized();
    again->closeWindow();
    EXPECT_EQ(reread.fetch(QStringLiteral("BrowsePlaced"), QStringLiteral("Maximize")), QStringLiteral("Yes"));
    auto* third = new FakeWindow(QStringLiteral("BrowsePlaced"));
    third->setResizable(true);
    ASSERT_TRUE(third->openInArea(area));
    EXPECT_TRUE(third->subWindow()->isMaximized());
    third->closeWindow();
    // reread is a local, so the fixture's manager must be global again before it goes out of
    // scope.
    IniManager::setGlobal(ini.get());
}

// Without setResizable(true) the window counts as fixed: XPos is written and Width is not.
TEST_F(ProcedureWindowTest, AFixedWindowSavesItsPlaceButNoSize)
{
    auto* w = new FakeWindow(QStringLiteral("FixedPlaced"));
    ASSERT_TRUE(w->openTopLevel(nullptr, Qt::NonModal));
    w->move(120, 90);
    w->closeWindow();
    EXPECT_TRUE(ini->has(QStringLiteral("FixedPlaced"), QStringLiteral("XPos")));
    EXPECT_FALSE(ini->has(QStringLiteral("FixedPlaced"), QStringLiteral("Width")));

    auto* again = new FakeWindow(QStringLiteral("FixedPlaced"));
    ASSERT_TRUE(again->openTopLevel(nullptr, Qt::NonModal));
    EXPECT_EQ(again->pos(), QPoint(120, 90));
    again->closeWindow();
}

// The constructor's name is no fallback: the check looks under "Unplaced", where a window that
// kept its section would have saved, as FixedPlaced does above.
TEST_F(ProcedureWindowTest, AWindowWithoutASectionSavesNothing)
{
    auto* w = new FakeWindow(QStringLiteral("Unplaced"));
    w->setPlacementSection(QString());
    ASSERT_TRUE(w->openTopLevel(nullptr, Qt::NonModal));
    w->closeWindow();
    EXPECT_FALSE(ini->hasSection(QStringLiteral("Unplaced")));
}

} // namespace
