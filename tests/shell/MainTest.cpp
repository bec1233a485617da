#include "ShellFixture.h"

#include "shell/Main.h"
#include "shell/TBXSplash.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// The frame is built in SetUp but not opened, so that a test can first change the preferences, the
// registry or the clock that opening will use.
class MainTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadConfiguration();
        setStartUp(false, false, false, false);
        frame = std::make_unique<Main>();
    }
    void TearDown() override
    {
        frame.reset();
        ShellTest::TearDown();
    }

    void openFrame()
    {
        frame->open();
        settle();
    }
    // Expects an open frame that still shows its splash. The ASSERT leaves only this helper, so a
    // missing splash is reported but the calling test goes on.
    void closeSplashByClick()
    {
        ASSERT_TRUE(frame->splash());
        QTest::mouseClick(frame->splash(), Qt::LeftButton);
        settle();
    }
    QStringList childTitles() const
    {
        QStringList titles;
        // Creation order lists the children as they were opened, whichever is active or on top.
        // Hidden ones are left out, since a closed window may remain in the list.
        for (QMdiSubWindow* w : frame->mdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (w->isVisible())
                titles << w->widget()->windowTitle();
        return titles;
    }

    std::unique_ptr<Main> frame;
};

// Follows the chain step by step: the click sets SplashClosed, the tick clears it and posts the
// openings, and settle() carries them out.
TEST_F(MainTest, StartUpWindowsOpenInOrderOneTickAfterTheSplashCloses)
{
    setStartUp(true, true, true, true);
    openFrame();
    ASSERT_TRUE(frame->splash() && frame->splash()->isVisible());
    closeSplashByClick();
    EXPECT_TRUE(GLO.SplashClosed);
    EXPECT_TRUE(childTitles().isEmpty()); // not before the tick

    frame->tick();
    EXPECT_FALSE(GLO.SplashClosed);
    EXPECT_TRUE(childTitles().isEmpty()); // posted, handled on the next turn
    settle();
    EXPECT_EQ(childTitles(), QStringList({"BrowseCigars", "BrowseHumidor", "BrowsePurchase", "BrowseLocations"}));
    EXPECT_EQ(opened,
              QStringList({"open BrowseCigars", "open BrowseHumidor", "open BrowsePurchase", "open BrowseLocations"}));

    // SplashClosed is already false, so a second tick must not open the four windows again.
    frame->tick();
    settle();
    EXPECT_EQ(childTitles().size(), 4); // only once
}

// A window needs both its preference and an entry in the registry: the humidor window has only the
// first, the purchase window only the second, and neither opens.
TEST_F(MainTest, OnlyTheStartUpWindowsThatExistOpen)
{
    WindowRegistry::remove(QStringLiteral("BrowseHumidor"));
    setStartUp(true, true, false, true);
    openFrame();
    closeSplashByClick();
    frame->tick();
    settle();
    EXPECT_EQ(childTitles(), QStringList({"BrowseCigars", "BrowseLocations"}));
}

TEST_F(MainTest, NoPreferenceNoChild)
{
    openFrame();
    // Opening touched no data file but the configuration file.
    EXPECT_EQ(QDir(folder->path()).entryList({QStringLiteral("*.TPS")}, QDir::Files), QStringList({"QMD.TPS"}));
    closeSplashByClick();
    frame->tick();
    settle();
    EXPECT_TRUE(childTitles().isEmpty());
}

TEST_F(MainTest, AMenuChoiceWhileTheSplashShowsClosesItAndTheStartUpWindowsFollow)
{
    setStartUp(false, true, false, false);
    openFrame();
    // A QPointer, because the splash may be hidden or already deleted once it closes. The check
    // below accepts either.
    QPointer<TBXSplash> splash = frame->splash();
    ASSERT_TRUE(splash);
    // The toolbar's dossier button acts as the "Dossier" item.
    QTest::mouseClick(frame->toolButton(0), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!splash || !splash->isVisible());
    EXPECT_EQ(childTitles(), QStringList({"BrowseCigars"}));
    frame->tick();
    settle();
    // The chosen window stays first and the preferred one follows on the tick, so a menu choice
    // does not cancel the start-up windows.
    EXPECT_EQ(childTitles(), QStringList({"BrowseCigars", "BrowseHumidor"}));
}

// One choice comes from the menu and one from the toolbar. The second must open another window and
// not just bring the first to the front.
TEST_F(MainTest, TwoChoicesOfTheSameModuleOpenTwoWindows)
{
    openFrame();
    frame->actionFor(QStringLiteral("BrowseCigars"))->trigger();
    QTest::mouseClick(frame->toolButton(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(childTitles(), QStringList({"BrowseCigars", "BrowseCigars"}));
}

TEST_F(MainTest, ItemsOfWindowsNotBuiltAreDisabledUntilTheyAreRegistered)
{
    openFrame();
    QAction* humidors = frame->actionFor(QStringLiteral("BrowseHumidor"));
    QAction* brands = frame->actionFor(QStringLiteral("BrowseBrands"));
    EXPECT_TRUE(humidors->isEnabled());
    EXPECT_FALSE(brands->isEnabled());
    WindowRegistry::remove(QStringLiteral("BrowseHumidor"));
    // No event is processed between the registry change and this check, so the menu item and its
    // toolbar button must follow the registry at once.
    EXPECT_FALSE(humidors->isEnabled());
    EXPECT_FALSE(frame->toolButton(1)->isEnabled());
    WindowRegistry::add(QStringLiteral("BrowseBrands"), [] { return new FakeWindow(QStringLiteral("BrowseBrands")); });
    EXPECT_TRUE(brands->isEnabled());
    // The registry outlives the test, so the entry added here is taken out again.
    WindowRegistry::remove(QStringLiteral("BrowseBrands"));
}

TEST_F(MainTest, CaptionIsTheAppTitleAndFollowsTheCaptionEvent)
{
    openFrame();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tabacora v1.0.0"));
    GLO.AppTitle = QStringLiteral("Tabacora v9.9.9");
    // The event queue owns the posted event and deletes it. Until it is handled the caption stays
    // the same, which the next check relies on.
    QCoreApplication::postEvent(frame.get(), new QEvent(CaptionEvent));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tabacora v1.0.0"));
    settle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tabacora v9.9.9"));
    // LoadConfiguration rebuilds the title and posts the event itself.
    LoadConfiguration();
    settle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tabacora v1.0.0"));
}

TEST_F(MainTest, StatusZonesShowTheInjectedClockAndChangeAtMidnight)
{
    QDateTime now(QDate(2026, 12, 18), QTime(16, 7, 30));
    // The lambda captures now by reference, so assigning to it moves the frame's clock without
    // installing a new one.
    Clock::setNowForTests([&now] { return now; });
    openFrame();
    EXPECT_EQ(frame->statusZone(3), QStringLiteral("Friday, December 18, 2026"));
    EXPECT_EQ(frame->statusZone(4), QStringLiteral("4:07 PM"));

    closeSplashByClick();
    now = QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59));
    frame->tick(); // the tick after the splash only opens windows
    EXPECT_EQ(frame->statusZone(4), QStringLiteral("4:07 PM"));
    // The earlier tick was used up by the start-up windows and left the time at 4:07 PM. This is
    // the first one that refreshes the zones.
    frame->tick();
    EXPECT_EQ(frame->statusZone(4), QStringLiteral("11:59 PM"));
    // Two seconds later both zones must change: the date moves on by one day, and the hour 0 is
    // written as 12 AM.
    now = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 1));
    frame->tick();
    EXPECT_EQ(frame->statusZone(3), QStringLiteral("Saturday, December 19, 2026"));
    EXPECT_EQ(frame->statusZone(4), QStringLiteral("12:00 AM"));
}

// Needs no fixture, because the two functions are static and depend only on their argument. The
// dates cover days of one and two digits and a leap day.
TEST(MainDates, WeekdaysAndMonthsInFull)
{
    const struct
    {
        QDate date;
        const char* text;
    } cases[] = {
        {QDate(2026, 1, 4), "Sunday, January 4, 2026"},
        {QDate(2026, 9, 30), "Wednesday, September 30, 2026"},
        {QDate(2000, 2, 29), "Tuesday, February 29, 2000"},
        {QDate(2027, 5, 1), "Saturday, May 1, 2027"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Main::dateText(c.date), QString::fromLatin1(c.text));
    // Five past noon must give 12 PM, not 0 or 12 AM. The next case shows that seconds are dropped
    // and not rounded: 9:41:59 stays 9:41.
    EXPECT_EQ(Main::timeText(QTime(12, 5)), QStringLiteral("12:05 PM"));
    EXPECT_EQ(Main::timeText(QTime(9, 41, 59)), QStringLiteral("9:41 AM"));
}

TEST_F(MainTest, MenuBarInOrderWithItemsSeparatorsAndTips)
{
    openFrame();
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Modules", "Reports", "&Window", "&Help"}));

    // Reads a menu by its position in the bar, skips hidden items and writes each separator as
    // "-", so that one list comparison covers texts, order and grouping.
    auto items = [&](int menu) {
        QStringList list;
        for (QAction* a : frame->menuBar()->actions().at(menu)->menu()->actions())
            if (a->isVisible())
                list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    EXPECT_EQ(items(0), QStringList({"Maintenance", "-", "&Print Setup ...", "-", "Change Pass&word...", "&Backup...",
                                     "&Restore...", "-", "E&xit"}));
    EXPECT_EQ(items(1), QStringList({"C&ut", "&Copy", "&Paste", "-", "Preferences"}));
    EXPECT_EQ(items(2), QStringList({"Dossier", "Humidors", "Cigar Contact List", "Purchase Tracking",
                                     "Contact / Purchase Tree Viewer", "Statistics"}));
    EXPECT_EQ(items(3), QStringList({"Dossier Summary", "Humidor List", "Cigar Contacts List",
                                     "Purchase Tracking Report", "-", "Tasting Sheets"}));
    EXPECT_EQ(items(4), QStringList({"&Cascade", "Tile &Horizontal", "Tile &Vertical", "&Arrange Icons"}));
    EXPECT_EQ(items(5), QStringList({"&Contents", "&Search for Help On...", "&How to Use Help", "&About..."}));

    QStringList maintenance;
    // The first item of the first menu is itself a submenu, hence the second step down.
    for (QAction* a : frame->menuBar()->actions().at(0)->menu()->actions().at(0)->menu()->actions())
        maintenance << a->text();
    EXPECT_EQ(maintenance, QStringList({"Brands", "Brand Names", "Countries", "Shape", "Wrappers"}));

    const struct
    {
        const char* name;
        const char* tip;
    } tips[] = {
        {"printSetup", "Setup printer"},
        {"copy", "Copy item to Windows Clipboard"},
        {"paste", "Paste contents of Windows Clipboard"},
        {"cascade", "Stack all open windows"},
        {"tileHorizontal", "Make all open windows visible"},
        {"tileVertical", "Make all open windows visible"},
        {"arrangeIcons", "Align all window icons"},
        {"helpContents", "View the contents of the help file"},
        {"helpSearch", "Search for help on a subject"},
        {"helpHowTo", "How to use Windows Help"},
    };
    for (const auto& t : tips) {
        QAction* a = frame->findChild<QAction*>(QLatin1String(t.name));
        ASSERT_TRUE(a) << t.name;
        EXPECT_EQ(a->statusTip(), QLatin1String(t.tip)) << t.name;
    }
    EXPECT_EQ(frame->menuBar()->actions().at(0)->menu()->actions().at(0)->statusTip(),
              QStringLiteral("USE WITH CAUTION"));

    // A highlighted item's tip shows in zone 1.
    frame->findChild<QAction*>(QStringLiteral("cascade"))->showStatusText(frame.get());
    EXPECT_EQ(frame->statusZone(1), QStringLiteral("Stack all open windows"));
}

TEST_F(MainTest, WindowMenuListsTheOpenChildrenAndActivatesTheChosenOne)
{
    openFrame();
    frame->actionFor(QStringLiteral("BrowseCigars"))->trigger();
    frame->actionFor(QStringLiteral("BrowseHumidor"))->trigger();
    settle();
    QMenu* window = frame->findChild<QMenu*>(QStringLiteral("windowMenu"));
    // The list of windows is filled when the menu is about to show. The signal is emitted by hand
    // because the menu is never popped up here.
    emit window->aboutToShow();
    QStringList texts;
    for (QAction* a : window->actions())
        if (a->isVisible() && !a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts.mid(0, 2), QStringList({"&1 BrowseCigars", "&2 BrowseHumidor"}));
    // The window opened last is the active one and carries the check mark. Triggering the first
    // entry must move the activation.
    EXPECT_TRUE(window->actions().at(1)->isChecked());
    window->actions().at(0)->trigger();
    EXPECT_EQ(frame->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("BrowseCigars"));

    frame->findChild<QAction*>(QStringLiteral("tileVertical"))->trigger();
    // Creation order keeps the two indexes on the same windows while tiling moves them. Vertical
    // tiles stand side by side, with equal y and different x, and horizontal ones are the reverse.
    const QList<QMdiSubWindow*> subs = frame->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    EXPECT_EQ(subs.at(0)->y(), subs.at(1)->y());
    EXPECT_NE(subs.at(0)->x(), subs.at(1)->x());
    frame->findChild<QAction*>(QStringLiteral("tileHorizontal"))->trigger();
    EXPECT_EQ(subs.at(0)->x(), subs.at(1)->x());
    EXPECT_NE(subs.at(0)->y(), subs.at(1)->y());
}

// Tiles never give a window less than its minimum size; where the room is short they spread over
// more rows or columns rather than cut windows off.
TEST_F(MainTest, TilesRespectTheWindowsMinimumSizes)
{
    openFrame();
    // Four windows of 380 by 220 fit neither in one row, which needs 1520, nor in one column,
    // which needs 880. Two by two needs only 760 by 440.
    frame->resize(900, 640);
    settle();
    const QSize minimum(380, 220);
    QList<QPointer<FakeWindow>> windows;
    for (int i = 0; i < 4; ++i) {
        auto* w = new FakeWindow(QStringLiteral("Tile%1").arg(i));
        w->setResizable(true);
        w->setMinimumSize(minimum);
        ASSERT_TRUE(w->openInArea(frame->mdiArea()));
        windows << w;
    }
    settle();
    // The viewport's rectangle uses the same coordinates as the geometry of the subwindows, so the
    // two can be compared directly.
    const QRect room = frame->mdiArea()->viewport()->rect();
    for (const char* action : {"tileHorizontal", "tileVertical"}) {
        SCOPED_TRACE(action);
        frame->findChild<QAction*>(QLatin1String(action))->trigger();
        settle();
        QList<QRect> placed;
        for (FakeWindow* w : windows) {
            EXPECT_GE(w->width(), minimum.width());
            EXPECT_GE(w->height(), minimum.height());
            // Whole inside its frame: not cut off.
            QWidget* host = w->host();
            // The window's rectangle is mapped into the coordinates of its host. A window larger
            // than its host would stick out and fail, even at its full minimum size.
            EXPECT_TRUE(host->rect().contains(QRect(w->mapTo(host, QPoint(0, 0)), w->size())));
            const QRect r = host->geometry();
            EXPECT_TRUE(room.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            // Each rectangle is compared with those placed before it, which covers all six pairs
            // of the four windows. The list starts empty for each action.
            for (const QRect& other : placed)
                EXPECT_FALSE(r.intersects(other));
            placed << r;
        }
    }
    for (FakeWindow* w : windows)
        w->closeWindow();
}

TEST_F(MainTest, CutCopyAndPasteActOnTheFocusedControl)
{
    openFrame();
    frame->actionFor(QStringLiteral("BrowseCigars"))->trigger();
    settle();
    auto* w = dynamic_cast<FakeWindow*>(frame->mdiArea()->activeSubWindow()->widget());
    ASSERT_TRUE(w);
    // A widget gets the application's focus only in the active window, so the frame is activated
    // before the edit is given the focus.
    QApplication::setActiveWindow(frame.get());
    w->edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->edit);
    QTest::keyClicks(w->edit, QStringLiteral("Cohiba"));
    w->edit->selectAll();
    // Copying leaves the text and its selection in place, so the cut that follows has something to
    // remove. The first paste fills the empty field and the second adds to it at the cursor.
    frame->findChild<QAction*>(QStringLiteral("copy"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Cohiba"));
    frame->findChild<QAction*>(QStringLiteral("cut"))->trigger();
    EXPECT_TRUE(w->edit->text().isEmpty());
    frame->findChild<QAction*>(QStringLiteral("paste"))->trigger();
    frame->findChild<QAction*>(QStringLiteral("paste"))->trigger();
    EXPECT_EQ(w->edit->text(), QStringLiteral("CohibaCohiba"));
}

TEST_F(MainTest, ClosingTheFrameClosesTheChildrenAndSavesItsPlacement)
{
    openFrame();
    frame->actionFor(QStringLiteral("BrowseCigars"))->trigger();
    frame->actionFor(QStringLiteral("BrowsePurchase"))->trigger();
    settle();
    // An unusual size, so that finding 812 and 533 in the INI file and in the next frame can only
    // come from what was saved here.
    frame->resize(812, 533);
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(opened.contains(QStringLiteral("close BrowseCigars")));
    EXPECT_TRUE(opened.contains(QStringLiteral("close BrowsePurchase")));
    EXPECT_EQ(ini->fetchInt(QStringLiteral("Main"), QStringLiteral("Width")), 812);
    EXPECT_EQ(ini->fetchInt(QStringLiteral("Main"), QStringLiteral("Height")), 533);
    EXPECT_EQ(ini->fetch(QStringLiteral("Main"), QStringLiteral("Maximize")), QStringLiteral("No"));
    EXPECT_NE(errors().procedure(), QStringLiteral("Main"));

    // The next frame opens where this one was.
    Main next;
    next.open();
    EXPECT_EQ(next.size(), QSize(812, 533));
    next.close();
}

// The first start, with no placement saved, takes most of the screen and stays on it.
TEST_F(MainTest, TheFirstStartTakesMostOfTheScreen)
{
    ASSERT_FALSE(ini->hasSection(QStringLiteral("Main")));
    openFrame();
    // The available area leaves out space such as a taskbar, and the frame geometry counts the
    // title bar and borders, so the whole window has to fit.
    const QRect room = frame->screen()->availableGeometry();
    const QRect placed = frame->frameGeometry();
    EXPECT_TRUE(room.contains(placed)) << placed.width() << "x" << placed.height();
    // The multiplication comes first, because 8 / 10 alone is 0 in whole numbers. A room 1920 wide
    // asks for at least 1536.
    EXPECT_GE(placed.width(), room.width() * 8 / 10);
    EXPECT_GE(placed.height(), room.height() * 8 / 10);
}

TEST_F(MainTest, TheExitButtonClosesTheFrameOnTheNextTurn)
{
    openFrame();
    bool closed = false;
    QObject::connect(frame.get(), &Main::closed, [&] { closed = true; });
    QTest::mouseClick(frame->toolButton(4), Qt::LeftButton);
    // The click only posts the request, so the frame must still be open here. It closes when
    // settle() runs the events.
    EXPECT_FALSE(closed);
    settle();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(frame->isVisible());
}

} // namespace
