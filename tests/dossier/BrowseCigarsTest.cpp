// The dossier window driven headless: its columns and buttons, the empty list, the double click
// that opens the form on the clicked cigar, the form's outcome shown in the list, printing the
// highlighted cigar, and its settings going to Tabacora.Ini and coming back.
#include "../runtime/FakeWindow.h"
#include "DataFixture.h"
#include "browsetools/ColumnSorter.h"
#include "dossier/BrowseCigars.h"
#include "dossier/DossierWindows.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"
#include "runtime/WindowRegistry.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QCheckBox>
#include <QMdiSubWindow>

using namespace tbx;
using namespace tbx::test;

namespace {

// Stands in for the cigar form: remembers what it was asked.
struct FormLog
{
    QList<Request> requests;
    // Holds the UCI in the buffer at the moment the factory ran, one entry per form opened, so
    // last() belongs to the newest form.
    QList<qint32> ucis;
    // A QPointer, so it falls back to null once the form is destroyed; tests assert it before
    // clicking the form's buttons.
    QPointer<FakeWindow> open;
};

// Runs the real dossier window on the test's own data, with the form and the printing replaced by
// lambdas that write into log and printed. Tests add their cigars, open the window, drive it with
// simulated input and then check the model, the store or these records.
class BrowseCigarsTest : public DataTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the INI file below is placed in its folder.
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        // Only a raw pointer is handed over: ini stays owned by the fixture, so TearDown has to
        // withdraw it before the object is destroyed.
        IniManager::setGlobal(ini.get());
        // The factory gets the window's buffer by reference, so a change made here is what the
        // window finds in it afterwards. The UCI is logged before any edit, which shows the record
        // the form was asked for.
        BrowseCigars::setFormFactory([this](Cigar& buffer) -> ProcedureWindow* {
            auto* form = new FakeWindow(QStringLiteral("UpdateCigars"));
            log.ucis << buffer.UCI;
            log.open = form;
            // What the user's edit and OK would have saved.
            if (buffer.rowid > 0 && renameOnChange) {
                // The rename is stored while the form is being created, not when OK is clicked.
                // Clicking OK then merely reports the outcome, and the list has to show what is
                // already in the store. The rowid check keeps this to records that exist.
                buffer.NAME = QStringLiteral("Renamed");
                EXPECT_EQ(fileOf<Cigar>().update(buffer), 0);
            }
            return form;
        });
        // Calls done before returning, so a click on Print is complete when the click returns and
        // a test can check printed without waiting.
        BrowseCigars::setPrintFunction([this](qint32 uci, QWidget*, std::function<void(int)> done) {
            printed << uci;
            done(RequestCompleted);
        });
        // The frame has a known size and is visible before a window opens in it, since the opening
        // width depends on the room and openWindow waits for the window to be exposed.
        area.resize(1000, 700);
        area.show();
    }
    void TearDown() override
    {
        // Null when the test opened no window or the window has already been destroyed, as can
        // happen after the test closes it itself.
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        // Before the data layer goes: a window's readers may still be opening their connections.
        qDeleteAll(area.findChildren<QMdiSubWindow*>());
        // Both lambdas capture this fixture, so they are taken back before it goes; a call after
        // that would reach a dead object.
        BrowseCigars::setFormFactory({});
        BrowseCigars::setPrintFunction({});
        // Withdrawn after the windows are gone, since closing one writes its settings, and before
        // ini is freed with the fixture.
        IniManager::setGlobal(nullptr);
        DataTest::TearDown();
    }
    // Brands alternate, starting with Cohiba, and rankings rise from 70: with n = 8 there are four
    // of each brand and rankings 70 to 77. Called before openWindow, the cigars are in the first
    // list; called after it, the model needs a reload.
    void addCigars(int n)
    {
        fileOf<Cigar>().open();
        for (int i = 0; i < n; ++i) {
            Cigar c;
            // The record is primed first and then filled in by update below, so both calls have to
            // succeed for a cigar to count as added.
            ASSERT_EQ(fileOf<Cigar>().primeRecord(c), 0);
            c.BRAND = i % 2 ? QStringLiteral("padron") : QStringLiteral("Cohiba");
            c.NAME = QStringLiteral("Line %1").arg(i);
            c.RANKING = 70 + i;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().update(c), 0);
        }
        fileOf<Cigar>().close();
    }
    // Can be called again in one test, but the earlier window must be closed first: window and
    // tester are overwritten, and TearDown closes just the last one.
    void openWindow(Request request = NoRequest)
    {
        window = new BrowseCigars;
        ASSERT_TRUE(window->openInArea(&area, request));
        // Watches the model from here on; with Fatal, a breach of the item model rules ends the
        // run at the point where it happens instead of showing up later as a wrong list.
        tester = std::make_unique<QAbstractItemModelTester>(window->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
    }
    // The point is in the coordinates of the table's viewport, so clicks must be sent to the
    // viewport and not to the table.
    QPoint rowCenter(int row) const
    {
        return window->list()->table()->visualRect(window->model()->index(row, 0)).center();
    }

    std::unique_ptr<IniManager> ini;
    QMdiArea area;
    // Does not own the window; it turns null when the window is destroyed, which the Esc test
    // accepts as closed.
    QPointer<BrowseCigars> window;
    std::unique_ptr<QAbstractItemModelTester> tester;
    FormLog log;
    // Read when the form is created, so a test must set it before the click that opens the form.
    bool renameOnChange = false;
    QList<qint32> printed;
};

TEST_F(BrowseCigarsTest, ShowsTheSixteenColumnsAndTheControlsOfTheDossier)
{
    addCigars(3);
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Electronic Dossier"));
    EXPECT_EQ(window->helpContext(), QStringLiteral("~BrowseCigars"));
    // Wrapper stands here twice, at positions 2 and 15, so titles are compared by position and
    // cannot serve to look up a column.
    const QStringList headers = {"Brand",    "Name",     "Wrapper",     "Origin",        "Shape",       "Ranking",
                                 "Gauge",    "Length",   "Last Smoked", "Total Singles", "Total Boxes", "Filler 1",
                                 "Filler 2", "Filler 3", "Binder",      "Wrapper"};
    BrowseModel* m = window->model();
    // Stops the test on a wrong count, since the loop below indexes both lists up to 15.
    ASSERT_EQ(m->columnCount(), 16);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(m->columnAt(BrowseCigars::ColRanking).alignment, Qt::AlignHCenter);
    EXPECT_EQ(m->columnAt(BrowseCigars::ColLength).pictureText, QStringLiteral("n-6.3"));
    EXPECT_EQ(m->columnAt(BrowseCigars::ColBrand).width, 80);
    EXPECT_EQ(window->selectAllBox()->text(), QStringLiteral(" Select &all"));
    EXPECT_EQ(window->clearQueryButton()->toolTip(), QStringLiteral("Clear filter"));
    EXPECT_EQ(window->removeQueryButton()->toolTip(), QStringLiteral("Remove filter"));
    EXPECT_EQ(window->clearSearchButton()->toolTip(), QStringLiteral("Clear Locator"));
    EXPECT_EQ(window->storeQueryBox()->toolTip(), QStringLiteral("Toggle store filter on/off."));
    EXPECT_EQ(window->searchEntry()->statusTip(), QStringLiteral("Enter search data and press tab..."));
    EXPECT_EQ(window->changeButton()->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(window->toolboxButton()->isHidden());
    EXPECT_TRUE(window->selectButton()->isHidden()) << "opened from the menu, not to select";
    EXPECT_TRUE(window->isResizable());
    EXPECT_GE(window->minimumWidth(), 441);
}

TEST_F(BrowseCigarsTest, ChangeDeleteAndPrintWaitForACigar)
{
    openWindow();
    EXPECT_TRUE(window->model()->isEmpty());
    EXPECT_FALSE(window->changeButton()->isEnabled());
    EXPECT_FALSE(window->deleteButton()->isEnabled());
    EXPECT_FALSE(window->printButton()->isEnabled());
    EXPECT_TRUE(window->insertButton()->isEnabled());

    addCigars(1);
    // The cigar was added straight to the store, behind the window's back; the reload brings it
    // into the list, and the buttons have to follow.
    window->model()->reload();
    EXPECT_TRUE(window->changeButton()->isEnabled());
    EXPECT_TRUE(window->deleteButton()->isEnabled());
    EXPECT_TRUE(window->printButton()->isEnabled());

    // Filtering everything out empties the list again.
    window->tools()->filter()->applyQuery(QStringLiteral("Brand = nothing"));
    // The one cigar is a Cohiba, so nothing matches. No events are processed in between: the
    // button must already be disabled when applyQuery returns.
    EXPECT_FALSE(window->changeButton()->isEnabled());
}

TEST_F(BrowseCigarsTest, ADoubleClickOpensTheFormOnThatCigarAndTheListShowsTheChange)
{
    addCigars(5);
    openWindow();
    renameOnChange = true;
    QTableView* table = window->list()->table();
    // The cigar is followed by its rowid, because its row number may change when the list is read
    // again after the rename.
    const qint64 third = window->model()->rowidAt(2);
    // Read from the store and not from the model, so the UCI the form receives is checked against
    // an independent source.
    Cigar expected;
    ASSERT_EQ(fileOf<Cigar>().fetchPosition(third, expected), 0);
    // A widget's double click arrives as a press and release, then the double-click event.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCenter(2));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCenter(2));
    QApplication::processEvents();
    ASSERT_TRUE(log.open);
    EXPECT_EQ(log.open->request(), ChangeRecord);
    EXPECT_EQ(log.ucis, QList<qint32>{expected.UCI});
    EXPECT_TRUE(window->isBlocked());
    EXPECT_TRUE(window->model()->isMarked(third)) << "the double-clicked row is the highlighted one";

    QTest::mouseClick(log.open->ok, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(window->isBlocked());
    EXPECT_EQ(window->model()->currentRowid(), third);
    // The row is asked for again instead of assuming 2, as the renamed cigar may stand elsewhere.
    const int row = window->model()->currentRow();
    EXPECT_EQ(window->model()->data(window->model()->index(row, BrowseCigars::ColName)).toString(),
              QStringLiteral("Renamed"));
}

TEST_F(BrowseCigarsTest, InsertDeleteAndPrintRunWithTheirRequests)
{
    addCigars(2);
    openWindow();
    QTest::mouseClick(window->insertButton(), Qt::LeftButton);
    ASSERT_TRUE(log.open);
    EXPECT_EQ(log.open->request(), InsertRecord);
    EXPECT_EQ(log.ucis.last(), 0) << "an insert starts from a cleared buffer";
    // Cancel ends the form and unblocks the list for the next step.
    QTest::mouseClick(log.open->cancel, Qt::LeftButton);
    QApplication::processEvents();

    QTest::mouseClick(window->list()->table()->viewport(), Qt::LeftButton, {}, rowCenter(1));
    // Copied now, while the clicked row is highlighted; the delete form and the printing below
    // must both name this cigar.
    const qint32 uci = static_cast<const Cigar*>(window->model()->currentRecord())->UCI;
    QTest::mouseClick(window->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(log.open);
    EXPECT_EQ(log.open->request(), DeleteRecord);
    EXPECT_EQ(log.ucis.last(), uci);
    QTest::mouseClick(log.open->cancel, Qt::LeftButton);
    QApplication::processEvents();

    QTest::mouseClick(window->printButton(), Qt::LeftButton);
    // Comparing the whole list also proves that one click prints once.
    EXPECT_EQ(printed, QList<qint32>{uci});
}

TEST_F(BrowseCigarsTest, TheSettingsGoToTabacoraIniAndComeBack)
{
    addCigars(6);
    openWindow();
    QHeaderView* h = window->list()->table()->horizontalHeader();
    const int x = h->sectionViewportPosition(BrowseCigars::ColRanking) + 5;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    // moveSection takes positions on screen, so the column number is converted first; Origin ends
    // up leftmost.
    h->moveSection(h->visualIndex(BrowseCigars::ColOrigin), 0);
    window->subWindow()->resize(900, 520);
    QApplication::processEvents();
    ASSERT_TRUE(window->closeWindow());
    QApplication::processEvents();

    // Reads the file itself, not through IniManager, to show that closing the window got the
    // settings to disk.
    QFile f(folder->file(QStringLiteral("Tabacora.Ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[BrowseCigars]")));
    // Columns count from 0, which makes Ranking 5. Moving Origin from 3 to 0 shifts the three
    // columns before it and leaves Ranking at 5 on screen too.
    EXPECT_TRUE(text.contains(QStringLiteral("SortColumn=5")));

    openWindow();
    QHeaderView* h2 = window->list()->table()->horizontalHeader();
    EXPECT_EQ(h2->logicalIndex(0), int(BrowseCigars::ColOrigin));
    EXPECT_EQ(window->tools()->sortColumn(), int(BrowseCigars::ColRanking));
    // Six cigars have rankings 70 to 75, and a single click on Ranking sorts downwards, so 75
    // comes first.
    EXPECT_EQ(static_cast<const Cigar*>(window->model()->recordAt(0))->RANKING, 75) << "highest first";
    EXPECT_NEAR(window->subWindow()->width(), 900, 2);
}

TEST_F(BrowseCigarsTest, TheSameQueryWithTheSymbolAndTheKeyword)
{
    addCigars(8);
    openWindow();
    QLineEdit* entry = window->queryBox()->lineEdit();
    // Types the query as a user would and returns the rowids in list order. The box is cleared
    // first, or the second query would be appended to the first.
    auto run = [&](const QString& q) {
        entry->setFocus();
        entry->clear();
        QTest::keyClicks(entry, q);
        QTest::keyClick(entry, Qt::Key_Return);
        QList<qint64> ids;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            ids << window->model()->rowidAt(r);
        return ids;
    };
    const QList<qint64> a = run(QStringLiteral("Brand * pad"));
    const QList<qint64> b = run(QStringLiteral("Brand CONTAINS pad"));
    // Of eight cigars the odd-numbered four are padron, and Cohiba does not contain pad.
    EXPECT_EQ(a.size(), 4);
    // Compares the order as well as the rows.
    EXPECT_EQ(a, b);
}

// Esc while a filter or a sort is being read off the window thread stops the reading and keeps
// the list as it was, wherever the focus is in the window: in the query box right after Enter, as a
// user types a query, or there still while a header click sorts. Only the next Esc closes it.
TEST_F(BrowseCigarsTest, EscWhileAFilterOrASortIsReadStopsItAndKeepsTheWindowOpen)
{
    addCigars(8);
    openWindow();
    window->tools()->setBackgroundIndexRows(0); // these few rows are read as a big collection's are
    const auto shown = [this] {
        QList<qint64> ids;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            ids << window->model()->rowidAt(r);
        return ids;
    };
    const QList<qint64> before = shown();
    ASSERT_EQ(before.size(), 8);
    QLineEdit* entry = window->queryBox()->lineEdit();
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("Brand * pad"));
    QTest::keyClick(entry, Qt::Key_Return);
    // The reading must still be under way here; with nothing to stop, Esc would close the window
    // and the checks below would fail for another reason.
    ASSERT_TRUE(window->tools()->isFiltering());
    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_FALSE(window->tools()->isFiltering());
    // Gives anything still queued by the stopped reading, or a delayed close, its chance to act
    // before the window and the list are checked.
    QApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(shown(), before);

    QHeaderView* header = window->list()->table()->horizontalHeader();
    const int x = header->sectionViewportPosition(BrowseCigars::ColTotalSingles) +
                  header->sectionSize(BrowseCigars::ColTotalSingles) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // Puts the focus in the query box for certain after the header click, so Esc is tried from
    // there during a sort as well.
    entry->setFocus();
    ASSERT_TRUE(window->tools()->isSorting());
    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_FALSE(window->tools()->isSorting());
    QApplication::processEvents();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(shown(), before);

    // Nothing under way: Esc is the window's Close again.
    QTest::keyClick(entry, Qt::Key_Escape);
    // Closing may or may not have destroyed the window by now; either state counts as closed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window || !window->isOpen(); }));
}

// Opened for the first time (nothing in the INI file), the dossier is as wide as its columns need,
// as far as the frame has room, and no column title is cut.
TEST_F(BrowseCigarsTest, TheFirstOpeningShowsEveryColumnAsFarAsTheFrameHasRoom)
{
    addCigars(3);
    // One frame is generous and one is narrow; which of the two expectations below applies is
    // decided by the measured column length, not by the frame.
    for (const QSize room : {QSize(2600, 800), QSize(1000, 700)}) {
        SCOPED_TRACE(room.width());
        area.resize(room);
        QApplication::processEvents();
        openWindow();
        QTableView* table = window->list()->table();
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics fm(header->font());
        for (int c = 0; c < BrowseCigars::ColumnCount; ++c) {
            const QString title = window->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(title)) << title.toStdString();
        }
        const int areaWidth = area.viewport()->width();
        // With an area 1000 wide, columns totalling up to 919 must all be in view; from 920 on the
        // window must fill the area's width.
        if (header->length() + 80 < areaWidth)
            EXPECT_LE(header->length(), table->viewport()->width()); // every column in view
        else
            EXPECT_EQ(window->subWindow()->width(), areaWidth); // as wide as the frame allows
        EXPECT_LE(window->subWindow()->width(), areaWidth);
        window->closeWindow();
        QApplication::processEvents();
        // Closing has just saved this window's settings; without removing them the second pass
        // would not be a first opening.
        ini->removeSection(QStringLiteral("BrowseCigars"));
    }
}

// Enlarged and maximised, the list takes the room and the buttons stay along the edges: the row
// under the list keeps its distance from the bottom, Select and Close theirs from the right edge.
TEST_F(BrowseCigarsTest, EnlargedOrMaximisedTheListGrowsAndTheButtonsKeepToTheEdges)
{
    addCigars(3);
    area.resize(1400, 1000);
    // Opened to select, because the Select button is hidden otherwise and its place is checked
    // below.
    openWindow(SelectRecord);
    // From its design size, the least it may be.
    window->subWindow()->resize(window->subWindow()->size() - (window->size() - window->minimumSize()));
    QApplication::processEvents();
    const QSize design = window->size();
    // The positions taken next are the reference for both passes, so the shrinking has to have
    // reached the minimum exactly.
    ASSERT_EQ(design, window->minimumSize());
    const QRect list = window->list()->geometry();
    const QRect query = window->queryButton()->geometry();
    const QRect close = window->closeButton()->geometry();
    const QRect select = window->selectButton()->geometry();
    const QRect search = window->searchEntry()->geometry();
    // The second pass maximises the window the first one enlarged, yet both are measured from the
    // design size, so the growth is always the total.
    for (bool maximise : {false, true}) {
        SCOPED_TRACE(maximise ? "maximised" : "enlarged");
        if (maximise)
            window->subWindow()->showMaximized();
        else
            window->subWindow()->resize(window->subWindow()->size() + QSize(260, 190));
        QApplication::processEvents();
        const QSize grown = window->size() - design;
        // Without real growth the comparisons below would hold for a layout that never moves
        // anything.
        ASSERT_GT(grown.width(), 100);
        ASSERT_GT(grown.height(), 100);
        // The top left corner stays and the other two edges move: a window grown by 260 by 190
        // gives a list 260 wider and 190 higher, the query button 190 lower, and Close shifted by
        // both.
        EXPECT_EQ(window->list()->geometry(), list.adjusted(0, 0, grown.width(), grown.height()));
        EXPECT_EQ(window->queryButton()->geometry(), query.translated(0, grown.height()));
        EXPECT_EQ(window->closeButton()->geometry(), close.translated(grown.width(), grown.height()));
        EXPECT_EQ(window->selectButton()->geometry(), select.translated(grown.width(), grown.height()));
        EXPECT_EQ(window->searchEntry()->geometry(), search);
        // No button over the list.
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            // Hidden buttons, such as the toolbox one, may keep a stale position and are left out.
            if (b->isVisible()) {
                EXPECT_FALSE(b->geometry().intersects(window->list()->geometry())) << b->text().toStdString();
            }
        }
    }
}

// Needs no fixture, as no window is opened. The registry is shared by the whole process, so the
// entry is removed again for the tests that follow.
TEST(DossierWindowsTest, RegistersTheDossier)
{
    registerDossierWindows();
    EXPECT_TRUE(WindowRegistry::has(QStringLiteral("BrowseCigars")));
    WindowRegistry::remove(QStringLiteral("BrowseCigars"));
}

} // namespace
