// The locations browse driven headless: its five column groups on two lines, the blue Name column,
// sorting by the columns of either line (Name by name, then code), typed queries kept in
// "QUERY5.TPS" and not offered in the dossier, Insert, Change and Delete through the real form with
// the list read again after it, and resizing.
#include "LocationsFixture.h"

#include "browsetools/ColumnSorter.h"
#include "browsetools/QueryBar.h"
#include "contacts/BrowseLocations.h"
#include "contacts/ContactsWindows.h"
#include "contacts/UpdateLocations.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/PictureLineEdit.h"
#include "runtime/WindowRegistry.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

using namespace tbx;
using namespace tbx::test;

namespace {

using B = BrowseLocations;

// Runs the locations browse in an MDI area and reads the results back from its model, its widgets
// and the store. The set-up stores four locations before any window exists, so openWindow() finds
// them in the order B, A, C, D. From there a test clicks, types or resizes through the helpers,
// and settle() follows an action before anything is checked. The helpers share the one window
// pointer, and a test that closes the window may call openWindow() again. The last test opens no
// window and looks at the window registry alone.
class BrowseLocationsTest : public LocationsTest
{
protected:
    // The rows are picked so that an order by the wrong column shows at once. By file the codes
    // run B, A, C, D; by name and code B, C, A, D; by contact D, C, A, B; by city A, C, D, B. A
    // changed or added row alters the lists expected in several tests.
    void SetUp() override
    {
        // The base set-up comes first, because the rows below are stored through what it prepares.
        LocationsTest::SetUp();
        const struct
        {
            const char *code, *name, *contact, *city, *st, *address1, *internet;
        } rows[] = {
            {"B", "Alpha Cigars", "Zed", "Miami", "FL", "1 Main St", "alpha.example"},
            {"A", "Beta Smoke Shop", "Yan", "Austin", "TX", "2 Oak Ave", ""},
            {"C", "Alpha Cigars", "Xia", "Boston", "MA", "", ""},
            {"D", "Gamma Tobacco Shop", "Wes", "Chicago", "IL", "", "gamma.example"},
        };
        for (const auto& r : rows) {
            Location l = location(QLatin1String(r.code), QLatin1String(r.name), QLatin1String(r.city));
            l.CONTACT = QLatin1String(r.contact);
            l.ST = QLatin1String(r.st);
            l.ADDRESS1 = QLatin1String(r.address1);
            l.INTERNET = QLatin1String(r.internet);
            // The same country everywhere: a query on Country = USA drops no row, so the condition
            // joined to it decides the result.
            l.COUNTRY = QStringLiteral("USA");
            addLocation(l);
        }
    }
    // A window that a test left open is closed here, and the close is allowed to finish before the
    // base takes down what the window was using.
    void TearDown() override
    {
        if (window)
            window->closeWindow();
        settle();
        LocationsTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, not the test that called it. Calling it again after
    // a close puts a new window and a new model tester in place of the former ones.
    void openWindow()
    {
        window = new BrowseLocations;
        ASSERT_TRUE(window->openInArea(area));
        // In Warning mode the tester logs a broken model rule and lets the test go on; it does not
        // fail the test by itself.
        tester = std::make_unique<QAbstractItemModelTester>(window->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
    }
    QTableView* table() const { return window->list()->table(); }
    QHeaderView* header() const { return table()->horizontalHeader(); }
    // Reads the display texts from the model, top to bottom in its present order, so scrolling and
    // hidden sections of the view play no part.
    QStringList shown(int column) const
    {
        QStringList out;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            out << window->model()->index(r, column).data().toString();
        return out;
    }
    // A click on a header, on its first line or its second.
    void clickHeader(int section, bool secondLine, int dx = 6)
    {
        // The middle of the upper or the lower half: in a header 40 pixels high, a click on the
        // first line lands at y = 10 and on the second at y = 30.
        const int y = secondLine ? header()->height() * 3 / 4 : header()->height() / 4;
        // The position counts from the section's left edge as scrolled. Six pixels keep clear of
        // the border, where a press would start a resize. Where two columns share a second line,
        // as ST and Zip do under City, dx decides which one is hit.
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {},
                          QPoint(header()->sectionViewportPosition(section) + dx, y));
        settle();
    }
    QColor foreground(int row, int column) const
    {
        return window->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }
    // Selecting everything first makes the typed text replace the previous query instead of adding
    // to it; Return then applies it.
    void query(const QString& text)
    {
        QLineEdit* entry = window->queryBox()->lineEdit();
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
        settle();
    }
    // Null when no child window is open or the first one is not the locations form, so callers
    // assert the result before using it.
    UpdateLocations* openForm() const
    {
        const QList<ProcedureWindow*> children = window->openChildren();
        return children.isEmpty() ? nullptr : qobject_cast<UpdateLocations*>(children.front());
    }

    // Turns null by itself when the window is destroyed, which lets the tear-down run after a test
    // that has closed its own window.
    QPointer<BrowseLocations> window;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(BrowseLocationsTest, ShowsFiveColumnGroupsOnTwoLinesAndTheControlsOfTheDesign)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cigar Dealers and Contacts"));
    EXPECT_EQ(window->helpContext(), QStringLiteral("BrowseLocations"));
    EXPECT_TRUE(window->isResizable());
    const QStringList headers = {"Name", "Contact", "Address 1", "Address 2", "City",
                                 "ST",   "Zip",     "Country",   "Internet",  "CODE"};
    ASSERT_EQ(window->model()->columnCount(), 10);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(window->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // The first lines are the sections; the second lines stand under them.
    QList<int> sections;
    // Goes by visual position and leaves out the hidden sections: of the ten columns, five remain
    // as sections, in the order the user sees them.
    for (int v = 0; v < header()->count(); ++v)
        if (!header()->isSectionHidden(header()->logicalIndex(v)))
            sections << header()->logicalIndex(v);
    EXPECT_EQ(sections, (QList<int>{B::ColName, B::ColAddress1, B::ColCity, B::ColCountry, B::ColCode}));
    // The layout tells under which section a second-line column stands. City carries two of them,
    // ST and Zip, while CODE stands alone.
    const TwoLineLayout* lines = window->list()->twoLineLayout();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->sectionOf(B::ColContact), int(B::ColName));
    EXPECT_EQ(lines->sectionOf(B::ColAddress2), int(B::ColAddress1));
    EXPECT_EQ(lines->sectionOf(B::ColSt), int(B::ColCity));
    EXPECT_EQ(lines->sectionOf(B::ColZip), int(B::ColCity));
    EXPECT_EQ(lines->sectionOf(B::ColInternet), int(B::ColCountry));
    EXPECT_FALSE(lines->hasSecondLine(B::ColCode));
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(window->model()->columnAt(c).alignment, Qt::AlignLeft) << c;
    // A row has to hold two lines of text: with a font 15 pixels high, that is at least 30.
    EXPECT_GE(table()->verticalHeader()->defaultSectionSize(), 2 * QFontMetrics(table()->font()).height());

    EXPECT_EQ(window->clearSearchButton()->toolTip(), QStringLiteral("Clear Locator"));
    EXPECT_EQ(window->clearQueryButton()->toolTip(), QStringLiteral("Clear filter"));
    EXPECT_EQ(window->removeQueryButton()->toolTip(), QStringLiteral("Remove filter"));
    EXPECT_EQ(window->storeQueryBox()->toolTip(), QStringLiteral("Toggle store filter on/off."));
    EXPECT_EQ(window->searchEntry()->statusTip(), QStringLiteral("Enter search data and press tab..."));
    EXPECT_EQ(window->searchEntry()->maxLength(), 30);
    EXPECT_EQ(table()->statusTip(), QStringLiteral("Browsing Records"));
    EXPECT_EQ(window->tools()->filter()->queryFile(), QStringLiteral("QUERY5.TPS"));
    // Tab order of the design.
    const QList<QWidget*> order = {window->clearSearchButton(),
                                   window->clearQueryButton(),
                                   window->removeQueryButton(),
                                   window->storeQueryBox(),
                                   window->searchEntry(),
                                   window->queryBox(),
                                   table(),
                                   window->insertButton(),
                                   window->changeButton(),
                                   window->deleteButton(),
                                   window->closeButton(),
                                   window->helpButton()};
    // Follows the focus chain from one control to the next expected one, passing over widgets that
    // Tab does not stop at. An unexpected tab stop between the two ends the walk early, and the
    // comparison then fails with its position in the list.
    for (int i = 1; i < order.size(); ++i) {
        QWidget* next = order[i - 1]->nextInFocusChain();
        while (next != order[i] && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i]) << i;
    }
    // At the smallest size the five groups fit beside the scroll bar, also after a larger one.
    window->subWindow()->resize(window->subWindow()->size() * 2);
    settle();
    // Takes the larger value in each direction: a hint of 400 x 300 and a minimum of 420 x 250
    // would give 420 x 300.
    window->subWindow()->resize(window->subWindow()->minimumSizeHint().expandedTo(window->subWindow()->minimumSize()));
    settle();
    EXPECT_FALSE(table()->horizontalScrollBar()->isVisible())
        << header()->length() << " in " << table()->viewport()->width() << " / " << window->list()->width();
    // File order until a column is clicked.
    EXPECT_EQ(shown(B::ColCode), (QStringList{"B", "A", "C", "D"}));
}

// Blue belongs to the Name column whatever the order; red marks the column sorted by, on either
// header line.
TEST_F(BrowseLocationsTest, NameOrdersByNameThenCodeAndStaysBlueWhileAnotherColumnIsTheSortColumn)
{
    openWindow();
    const QColor blue(0, 0, 255), red(255, 0, 0);
    EXPECT_EQ(foreground(0, B::ColName), blue);
    clickHeader(B::ColName, false);
    EXPECT_EQ(window->tools()->sortColumn(), int(B::ColName));
    EXPECT_EQ(shown(B::ColName),
              (QStringList{"Alpha Cigars", "Alpha Cigars", "Beta Smoke Shop", "Gamma Tobacco Shop"}));
    // B and C are both Alpha Cigars, so the code settles their order, and both come before A and
    // D.
    EXPECT_EQ(shown(B::ColCode), (QStringList{"B", "C", "A", "D"}));

    clickHeader(B::ColCity, false);
    EXPECT_EQ(window->tools()->sortColumn(), int(B::ColCity));
    EXPECT_EQ(shown(B::ColCity), (QStringList{"Austin", "Boston", "Chicago", "Miami"}));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(foreground(r, B::ColName), blue) << r;
        EXPECT_EQ(foreground(r, B::ColCity), red) << r;
    }
    // A second line's header sorts by its own column.
    clickHeader(B::ColName, true);
    EXPECT_EQ(window->tools()->sortColumn(), int(B::ColContact));
    // The indicator names Contact itself, not the Name section under which Contact is drawn.
    EXPECT_EQ(window->list()->sortIndicatorColumn(), int(B::ColContact));
    EXPECT_EQ(shown(B::ColContact), (QStringList{"Wes", "Xia", "Yan", "Zed"}));
    EXPECT_EQ(foreground(0, B::ColName), blue);
    EXPECT_EQ(foreground(0, B::ColContact), red);
    // The code's column, and a second click reverses.
    clickHeader(B::ColCode, false);
    // The first click gives A, B, C, D and this one turns it round. Both must reach the same
    // header line, or the second would start a new sort.
    clickHeader(B::ColCode, false);
    EXPECT_EQ(shown(B::ColCode), (QStringList{"D", "C", "B", "A"}));
}

// The examples of the help page, against the list.
TEST_F(BrowseLocationsTest, TheQueriesOfTheHelpPageFilterAsItSays)
{
    openWindow();
    // No header is clicked in this test, so matches keep the order B, A, C, D. Lower-case "shop"
    // finds Shop in A and D. "^ alpha" takes the names beginning so, B and C, and the Miami
    // condition removes B. "! A,C" includes both ends and leaves out D. "? Wez" finds Wes although
    // the spelling differs. A column name with a blank in it stands in quotes.
    const struct
    {
        const char* query;
        QStringList codes; // in file order
    } cases[] = {
        {"Name * shop", {"A", "D"}},
        {"City = Miami", {"B"}},
        {"ST = FL | ST = TX", {"B", "A"}},
        {"Country = USA & ~ Internet * .", {"A", "C"}},
        {"Name ^ alpha & ~ City = Miami", {"C"}},
        {"CODE ! A,C", {"B", "A", "C"}},
        {"Contact ? Wez", {"D"}},
        {"\"Address 1\" * main", {"B"}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that a message from one query is not counted against the next.
        // No message after the query means that it was accepted.
        folder->presenter.clear();
        query(QString::fromLatin1(c.query));
        EXPECT_TRUE(folder->presenter.shown.empty()) << c.query << ": " << folder->presenter.lastText().toStdString();
        EXPECT_EQ(shown(B::ColCode), c.codes) << c.query;
    }
}

TEST_F(BrowseLocationsTest, AStoredQueryGoesToQuery5AndIsNotOfferedInTheDossier)
{
    openWindow();
    // Switched on before typing, since it governs whether an entered query is kept.
    window->storeQueryBox()->setChecked(true);
    query(QStringLiteral("Name * shop"));
    EXPECT_EQ(shown(B::ColCode), (QStringList{"A", "D"}));
    // The same condition in words. It finds the same two rows but is kept as a second entry,
    // because the text differs.
    query(QStringLiteral("Name CONTAINS shop"));
    EXPECT_EQ(shown(B::ColCode), (QStringList{"A", "D"}));
    // Closed before the file is read, so the check covers what outlasts the window.
    window->closeWindow();
    settle();

    // The file lies in the data folder; its rows read with plain SQL over the store.
    ASSERT_TRUE(QFile::exists(db().pathOf(QStringLiteral("QUERY5.TPS"))));
    QStringList saved;
    {
        FileManager queries(savedQueryDef(QStringLiteral("QUERY5.TPS")));
        ASSERT_EQ(queries.open(), 0);
        ASSERT_EQ(queries.useFile(), 0);
        // Sorted by the text to make the expected order certain: after "Name ", the asterisk comes
        // before the letter C.
        Statement st = db().prepare(QStringLiteral("SELECT QUERY FROM %1 ORDER BY QUERY").arg(queries.qualified()));
        // Stops at the first result that is not a row. A read error ends the loop too, and the
        // comparison below then finds entries missing.
        while (st.step() == SQLITE_ROW)
            saved << st.columnText(0);
        queries.close();
    }
    EXPECT_EQ(saved, (QStringList{"Name * shop", "Name CONTAINS shop"}));

    // The dossier's saved queries are another file's.
    {
        // The cigar file stays open for as long as the model and the query bar built on it are in
        // use.
        fileOf<Cigar>().open();
        BrowseModel cigars(fileOf<Cigar>());
        QueryBar dossier(&cigars, QStringLiteral("QUERY.TPS"));
        EXPECT_FALSE(dossier.savedQueries().contains(QStringLiteral("Name * shop")));
        fileOf<Cigar>().close();
    }
    // The locations browse offers them again when it opens.
    openWindow();
    // Only the presence of the stored query is checked, so other entries in the box do not disturb
    // the test.
    QStringList offered;
    for (int i = 0; i < window->queryBox()->count(); ++i)
        offered << window->queryBox()->itemText(i);
    EXPECT_TRUE(offered.contains(QStringLiteral("Name * shop")));
}

TEST_F(BrowseLocationsTest, InsertChangeAndDeleteRunTheFormAndTheListIsReadAgain)
{
    openWindow();
    QTest::mouseClick(window->insertButton(), Qt::LeftButton);
    settle();
    UpdateLocations* form = openForm();
    ASSERT_TRUE(form);
    // While the form is open the browse takes no further request; it is free again once the form
    // has closed.
    EXPECT_TRUE(window->isBlocked());
    EXPECT_TRUE(form->entry(QStringLiteral("NAME"))->text().isEmpty()) << "a new location starts empty";
    // Typed in lower case on purpose: the record is expected back as NEW further down.
    QTest::keyClicks(form->entry(QStringLiteral("CODE")), QStringLiteral("new"));
    form->entry(QStringLiteral("NAME"))->setFocus();
    QTest::keyClicks(form->entry(QStringLiteral("NAME")), QStringLiteral("Newest Shop"));
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(window->isBlocked());
    ASSERT_EQ(window->model()->rowCount(), 5);
    // The model hands out a general record. The cast holds because this browse lists locations,
    // and the null check covers a list with no current row.
    const auto* current = static_cast<const Location*>(window->model()->currentRecord());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->CODE, QStringLiteral("NEW")) << "the new location is highlighted";

    // Change: a double click on the highlighted row.
    const QRect cell = table()->visualRect(window->model()->index(window->model()->currentRow(), B::ColName));
    // A widget's double click arrives as a press and release, then the double-click event.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->entry(QStringLiteral("NAME"))->text(), QStringLiteral("Newest Shop"));
    // The insert left the city empty, so the typed text becomes the whole value.
    form->entry(QStringLiteral("CITY"))->setFocus();
    QTest::keyClicks(form->entry(QStringLiteral("CITY")), QStringLiteral("Denver"));
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    settle();
    // Checked twice, in the store and in the list: the first shows that the form saved, the second
    // that the browse read its rows again.
    EXPECT_EQ(stored(QStringLiteral("NEW")).CITY, QStringLiteral("Denver"));
    EXPECT_TRUE(shown(B::ColCity).contains(QStringLiteral("Denver")));

    // Delete asks, without a form, and the list loses the location.
    folder->presenter.answer(Answer::Yes);
    // The answer has to be waiting before the click, because the question comes up while the click
    // is being handled.
    QTest::mouseClick(window->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Confirm Delete")});
    EXPECT_EQ(countWhere(Location::tableDef(), QStringLiteral("CODE = 'NEW'")), 0);
    // Five after the insert, less the one deleted: the four of the set-up remain.
    EXPECT_EQ(window->model()->rowCount(), 4);
    EXPECT_FALSE(shown(B::ColCode).contains(QStringLiteral("NEW")));
    EXPECT_FALSE(window->isBlocked());
}

TEST_F(BrowseLocationsTest, TheListsKeysDoWhatTheButtonsDo)
{
    openWindow();
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Request request;
    } cases[] = {{Qt::Key_Insert, Qt::NoModifier, InsertRecord},
                 {Qt::Key_Return, Qt::ControlModifier, ChangeRecord},
                 {Qt::Key_Delete, Qt::NoModifier, DeleteRecord}};
    // With No as the standing answer the Delete case leaves the store as it was, and the count of
    // four can be checked.
    folder->presenter.defaultAnswer = Answer::No;
    for (const auto& c : cases) {
        // The form opened in the previous round took the focus, so the list needs it back before
        // the next key.
        table()->setFocus();
        QTest::keyClick(table(), c.key, c.mods);
        settle();
        if (c.request == DeleteRecord) {
            // No form: the question, answered No.
            EXPECT_EQ(questions(), QStringList{QStringLiteral("Confirm Delete")});
            EXPECT_EQ(countWhere(Location::tableDef()), 4);
            continue;
        }
        UpdateLocations* form = openForm();
        ASSERT_TRUE(form) << int(c.request);
        EXPECT_EQ(form->request(), c.request);
        if (c.request == ChangeRecord) {
            // A change must open on the highlighted row's record, whichever that is.
            EXPECT_EQ(form->record().CODE, static_cast<const Location*>(window->model()->currentRecord())->CODE);
        }
        // Cancelled, so nothing is saved. The next key then meets an unblocked list, and the
        // Delete case still counts four locations.
        form->closeWindow(RequestCancelled);
        settle();
    }
}

TEST_F(BrowseLocationsTest, TheListGrowsWithTheWindowAndTheButtonsKeepToTheBottomCorners)
{
    openWindow();
    // Taken before the resize, since the checks below compare differences and not fixed positions.
    const QRect list = window->list()->geometry();
    const QRect close = window->closeButton()->geometry();
    const QRect insert = window->insertButton()->geometry();
    window->subWindow()->resize(window->subWindow()->size() + QSize(200, 120));
    settle();
    // The list takes up all the added space, 200 across and 120 down. The Close button moves by
    // the same amounts, while Insert keeps its distance from the left edge.
    EXPECT_EQ(window->list()->width(), list.width() + 200);
    EXPECT_EQ(window->list()->height(), list.height() + 120);
    EXPECT_EQ(window->closeButton()->geometry(), close.translated(200, 120));
    EXPECT_EQ(window->insertButton()->x(), insert.x());
    EXPECT_GT(window->closeButton()->y(), window->list()->geometry().bottom());
    window->closeWindow();
    settle();
    // Placement and list settings are kept under the procedure's name.
    EXPECT_GT(ini->fetchInt(QStringLiteral("BrowseLocations"), QStringLiteral("Width")), 0);
}

TEST_F(BrowseLocationsTest, TheListsMenuOffersExportAndImport)
{
    openWindow();
    QWidget* viewport = window->list()->table()->viewport();
    // Sent directly to the viewport with both local and global positions. sendEvent() returns
    // after delivery and does not take the event over, so it may live on the stack.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &e);
    QMenu* menu = nullptr;
    // Asks repeatedly until a menu is on screen, because it need not be up when sendEvent()
    // returns. Visibility picks it out from other menus the window may own.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QMenu* m : window->findChildren<QMenu*>())
            if (m->isVisible())
                menu = m;
        return menu != nullptr;
    }));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Export..."))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Import..."))) << texts.join(u'|').toStdString();
    // Closed here so that no popup is still open when the tear-down closes the window.
    menu->close();
}

TEST_F(BrowseLocationsTest, IsRegisteredForTheFrameAndItsStartUpPreference)
{
    registerContactsWindows();
    ASSERT_TRUE(WindowRegistry::has(QStringLiteral("BrowseLocations")));
    // The registry returns a window that the caller owns; it is never opened and goes with the
    // pointer.
    std::unique_ptr<ProcedureWindow> w(WindowRegistry::create(QStringLiteral("BrowseLocations")));
    EXPECT_NE(dynamic_cast<BrowseLocations*>(w.get()), nullptr);
    // The registry outlasts a single test, so these names are taken out again for the tests that
    // follow in the same program.
    WindowRegistry::remove(QStringLiteral("BrowseLocations"));
    WindowRegistry::remove(QStringLiteral("UpdateLocations"));
}

} // namespace
