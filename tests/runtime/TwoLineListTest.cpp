// Lists that show each record on two lines, driven through the real list: second-line columns drawn
// under their section with their own headers, header clicks on either line, fixed column colours
// beside the sort tool's colour, and in-place editors standing on the line of their column.
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/EditInPlace.h"
#include "runtime/HeaderGroup.h"
#include "runtime/TwoLineLayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace tbx;
using namespace tbx::test;

namespace {

// Two locations in a list with three visible sections: name over contact, city over state and zip,
// and code with nothing below it. SetUp fills the file, while each test calls open() itself so
// that it can pass an in-place edit configuration.
class TwoLineListTest : public DataTest
{
public:
    // These are model column numbers, so their order must match the addColumn calls in open():
    // Name is 0, Code is 5.
    enum Col { Name, Contact, City, St, Zip, Code };

    void SetUp() override
    {
        DataTest::SetUp();
        fileOf<Location>().open();
        // The list is ordered by CODEKEY, so AAA is row 0 and BBB is row 1; the tests rely on
        // these row numbers.
        const char* const rows[][5] = {{"AAA", "Smoke Shop", "Ann Lee", "Austin", "TX"},
                                       {"BBB", "Cigar Box", "Bo Diaz", "Boston", "MA"}};
        for (const auto& r : rows) {
            Location l;
            l.CODE = QString::fromLatin1(r[0]);
            l.NAME = QString::fromLatin1(r[1]);
            l.CONTACT = QString::fromLatin1(r[2]);
            l.CITY = QString::fromLatin1(r[3]);
            l.ST = QString::fromLatin1(r[4]);
            l.ZIP = QStringLiteral("12345");
            ASSERT_EQ(fileOf<Location>().insert(l), 0);
        }
    }
    // The window goes first because it owns the view, and the model was built on the file that is
    // closed next.
    void TearDown() override
    {
        window.reset();
        fileOf<Location>().close();
        DataTest::TearDown();
    }

    // Without a configuration the list has no in-place editing and the member edit stays null. The
    // parameter hides that member, hence the this-> in the assignment below.
    void open(const EditInPlaceConfig* edit = nullptr)
    {
        const TableDef& t = Location::tableDef();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new BrowseView(window.get());
        model = new BrowseModel(fileOf<Location>(), view);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s50"), 100);
        model->addColumn(QStringLiteral("Contact"), t.fieldIndex("CONTACT"), QStringLiteral("s50"), 80);
        model->addColumn(QStringLiteral("City"), t.fieldIndex("CITY"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("ST"), t.fieldIndex("ST"), QStringLiteral("s2"), 20);
        model->addColumn(QStringLiteral("Zip"), t.fieldIndex("ZIP"), QStringLiteral("s10"), 44, Qt::AlignRight);
        model->addColumn(QStringLiteral("CODE"), t.fieldIndex("CODE"), QStringLiteral("s5"), 30);
        model->setOrder(KeyOrder::forKey(t, t.keyIndex("CODEKEY")));
        model->reload();
        view->setModel(model);
        // Columns given to the same section stand side by side in the order they are added: under
        // City the state takes 20 units and the zip the next 44, which fits the section's 80.
        TwoLineLayout lines;
        lines.addSecondLine(Name, Contact, 80);
        lines.addSecondLine(City, St, 20);
        lines.addSecondLine(City, Zip, 44);
        view->setTwoLineLayout(lines);
        other = new QLineEdit(window.get());
        layout->addWidget(view);
        layout->addWidget(other);
        if (edit)
            this->edit = new EditInPlace(view, *edit, window.get());
        window->resize(500, 300);
        window->show();
        // Focus and drawing need a window that is really on screen; without the wait,
        // focusWidget() could still be null when a test asks for it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        view->table()->setFocus();
        QApplication::processEvents();
    }

    QTableView* table() const { return view->table(); }
    QHeaderView* header() const { return table()->horizontalHeader(); }
    // The number of pixels of a colour inside a rect of the list's viewport, as drawn.
    int pixelsOf(const QRect& r, const QColor& c) const
    {
        // Colours are compared exactly, so the blended edge pixels of smoothed text do not count.
        // That is why the tests ask for none or more than none, not for a fixed number.
        const QImage image = table()->viewport()->grab().toImage();
        int n = 0;
        // QRect's right() and bottom() are inclusive: a rect at x 10 with width 3 covers 10, 11
        // and 12. Points outside the grabbed image are skipped, because pixel() is not valid
        // there.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.rect().contains(x, y) && QColor(image.pixel(x, y)) == c)
                    ++n;
        return n;
    }

    std::unique_ptr<QWidget> window;
    BrowseView* view = nullptr;
    BrowseModel* model = nullptr;
    EditInPlace* edit = nullptr;
    QLineEdit* other = nullptr;
};

// The second-line columns are hidden in the table itself, so QTableView has no place for them;
// their position has to come from the view's valueRect, and columnAt must be its inverse.
TEST_F(TwoLineListTest, SecondLineColumnsStandUnderTheirSectionInRowsTwoLinesHigh)
{
    open();
    EXPECT_FALSE(table()->isColumnHidden(Name));
    EXPECT_FALSE(table()->isColumnHidden(City));
    EXPECT_FALSE(table()->isColumnHidden(Code));
    for (int c : {Contact, St, Zip})
        EXPECT_TRUE(table()->isColumnHidden(c)) << c;
    const QFontMetrics fm(table()->font());
    EXPECT_GE(table()->verticalHeader()->defaultSectionSize(), 2 * fm.height());
    EXPECT_GE(header()->height(), 2 * fm.height());

    const QRect name = view->valueRect(1, Name);
    const QRect contact = view->valueRect(1, Contact);
    EXPECT_EQ(contact.left(), name.left());
    EXPECT_GE(contact.top(), name.bottom());
    const QRect city = view->valueRect(1, City);
    const QRect st = view->valueRect(1, St);
    const QRect zip = view->valueRect(1, Zip);
    EXPECT_EQ(st.left(), city.left());
    // With inclusive edges this means no gap and no overlap: a state from 200 to 229 puts the zip
    // at 230.
    EXPECT_EQ(zip.left(), st.right() + 1);
    EXPECT_EQ(st.top(), zip.top());
    EXPECT_GT(st.top(), city.top());
    // A click anywhere on a value tells its column.
    for (int c : {Name, Contact, City, St, Zip, Code})
        EXPECT_EQ(view->columnAt(view->valueRect(0, c).center()), c) << c;
}

TEST_F(TwoLineListTest, AHeaderClickReportsTheColumnOfTheLineClicked)
{
    open();
    QSignalSpy clicked(view, &BrowseView::headerClicked);
    // Built from the header's font so that 20 units give the same pixels as the state's width in
    // the layout.
    const DialogUnits du(header()->font());
    // Ten pixels past the state's width lands in the zip. The code has no second-line column, so a
    // click on its lower half still reports the code.
    struct Case
    {
        int section;
        bool lower;
        int dx; // pixels from the section's left
        int expected;
    } cases[] = {
        {Name, false, 10, Name},
        {Name, true, 10, Contact},
        {City, false, 10, City},
        {City, true, 5, St},
        {City, true, du.toPixelsX(20) + 10, Zip},
        {Code, true, 5, Code},
    };
    for (const Case& c : cases) {
        // Clearing the spy makes the count of one below belong to this click.
        clicked.clear();
        // A quarter and three quarters of the height fall in the middle of each line: in a header
        // 40 high, y is 10 or 30.
        const int y = c.lower ? header()->height() * 3 / 4 : header()->height() / 4;
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {},
                          QPoint(header()->sectionViewportPosition(c.section) + c.dx, y));
        ASSERT_EQ(clicked.size(), 1) << c.section << c.lower;
        EXPECT_EQ(clicked.at(0).at(0).toInt(), c.expected) << c.section << c.lower;
    }
}

// Fixed and sort colours are kept apart: clearColumnColors() removes the sort colour and leaves
// the fixed one, and a sort colour on the same column wins while it is set. Pixels are checked in
// row 1, since the current row may be drawn in selection colours.
TEST_F(TwoLineListTest, AFixedColourStaysWhileAnotherColumnTakesTheSortColour)
{
    open();
    const QColor blue(0, 0, 255), red(255, 0, 0);
    model->setFixedColors(Name, blue);
    model->setColumnColors(Contact, red);
    QApplication::processEvents();
    EXPECT_EQ(model->index(0, Name).data(Qt::ForegroundRole).value<QColor>(), blue);
    EXPECT_EQ(model->index(0, Contact).data(Qt::ForegroundRole).value<QColor>(), red);
    // Drawn so: the name (not the current row) in blue, the contact under it in red.
    EXPECT_GT(pixelsOf(view->valueRect(1, Name), blue), 0);
    EXPECT_EQ(pixelsOf(view->valueRect(1, Name), red), 0);
    EXPECT_GT(pixelsOf(view->valueRect(1, Contact), red), 0);

    // The sort tool clears its colours when it sorts by another column: the fixed colour stays.
    model->clearColumnColors();
    model->setColumnColors(City, red);
    QApplication::processEvents();
    EXPECT_EQ(model->index(0, Name).data(Qt::ForegroundRole).value<QColor>(), blue);
    // No value for this role means the view draws with the list's own text colour.
    EXPECT_FALSE(model->index(0, Contact).data(Qt::ForegroundRole).isValid());
    EXPECT_GT(pixelsOf(view->valueRect(1, Name), blue), 0);
    EXPECT_EQ(pixelsOf(view->valueRect(1, Contact), red), 0);
    // The contact under the blue name, and the state and zip under the red city, keep the list's colour.
    EXPECT_EQ(pixelsOf(view->valueRect(1, Contact), blue), 0);
    EXPECT_GT(pixelsOf(view->valueRect(1, City), red), 0);
    EXPECT_EQ(pixelsOf(view->valueRect(1, St), red), 0);
    EXPECT_EQ(pixelsOf(view->valueRect(1, Zip), red), 0);
    // While the column itself is the sort column the sort colour shows.
    model->setColumnColors(Name, red);
    EXPECT_EQ(model->index(0, Name).data(Qt::ForegroundRole).value<QColor>(), red);
}

TEST_F(TwoLineListTest, EditorsStandOnTheLineOfTheirColumn)
{
    EditInPlaceConfig cfg;
    cfg.columns = {EditInPlaceColumn::text(Name), EditInPlaceColumn::text(Contact), EditInPlaceColumn::text(Zip)};
    cfg.allowInsert = false;
    // The callback hands back the file's own result code, the same kind of code that is 0 for a
    // successful insert in SetUp.
    cfg.store = [](Record& r, bool) { return fileOf<Location>().update(r); };
    open(&cfg);
    // Row 1 is BBB, whose name, contact and zip all differ, so the loop below can tell the editors
    // apart by their text.
    model->setCurrentRow(1);
    // A double click on the contact starts the edit there.
    const QPoint at = view->valueRect(1, Contact).center();
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(edit->currentColumn(), int(Contact));
    auto* focus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->text(), QStringLiteral("Bo Diaz"));
    for (int c : {Name, Contact, Zip}) {
        // An editor is found by what it shows, not by its position, so the position can then be
        // checked independently.
        QWidget* editor = nullptr;
        for (QLineEdit* e : table()->findChildren<QLineEdit*>())
            if (e->isVisible() && e->text() == model->index(1, c).data().toString())
                editor = e;
        ASSERT_TRUE(editor) << c;
        const QRect place = view->valueRect(1, c);
        // valueRect is in viewport coordinates, while an editor may sit elsewhere under the table;
        // going through the table brings both into the same system.
        const QPoint centre = table()->viewport()->mapFrom(table(), editor->mapTo(table(), editor->rect().center()));
        EXPECT_GE(centre.y(), place.top()) << c;
        EXPECT_LE(centre.y(), place.bottom()) << c;
        EXPECT_GE(centre.x(), place.left()) << c;
        EXPECT_LE(centre.x(), place.right()) << c;
    }
    // Typed in place on the second line and stored.
    focus->selectAll();
    QTest::keyClicks(focus, QStringLiteral("Bea Diaz"));
    QTest::keyClick(focus, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(edit->isEditing()) << presenter().titles().join(u',').toStdString();
    Location l;
    // Read back from the file by record position, so the check does not depend on what the model
    // has cached.
    ASSERT_EQ(fileOf<Location>().fetchPosition(model->rowidAt(1), l), 0);
    EXPECT_EQ(l.CONTACT, QStringLiteral("Bea Diaz"));
}

TEST_F(TwoLineListTest, AHeaderGroupSpansItsSectionsAndFollowsTheirWidths)
{
    open();
    // A local with a parent: it is destroyed at the end of the test, before the window, and a
    // QObject removes itself from its parent, so it is not deleted twice.
    HeaderGroup group(header(), City, Code, QStringLiteral("Where"), window.get());
    group.setGeometry(view->geometry().left(), 0, view->width(), 16);
    group.show();
    const int before = group.groupRect().width();
    EXPECT_GT(before, 0);
    // No call to the group follows the resize, so it has to pick up the new width from the header
    // itself.
    header()->resizeSection(City, header()->sectionSize(City) + 30);
    EXPECT_EQ(group.groupRect().width(), before + 30);
}

} // namespace
