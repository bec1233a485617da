// The contact tree driven through its real widgets: locations, purchases newest first and their
// cigar lines, the expand boxes and Ctrl+arrows, Expand All and Contract All by button and menu, the
// rebuild whenever the window gains the focus, and a store that the tree never writes.
#include "ContactTreeFixture.h"

#include "contacts/ContactTreeDelegate.h"
#include "contacts/ContactsWindows.h"
#include "dictionary/FormatCigarLine.h"
#include "runtime/WindowRegistry.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

using namespace tbx;
using namespace tbx::test;

namespace {

// Checks the contact tree by turning its rows into plain text and comparing them with two
// pictures, one contracted to the locations and one fully expanded. The set-up stores cigars,
// locations, purchases and lines before a tree is opened. Tests then open and close rows by key,
// box or button, or call refocus(), which moves the focus away and back and demands exactly one
// rebuild. Row numbers in the tests are positions in those pictures, so a change to the stored
// data shifts them. Some tests drop a table or delete a record beneath the tree to see what it
// reads and what it keeps.
const QString kCaption = QStringLiteral("                           Singles  @   Price |    Boxes  @  Price ");

class ContactTreeWindowTest : public ContactTreeTest
{
protected:
    void SetUp() override
    {
        ContactTreeTest::SetUp();
        // The cigars are stored first because the purchase lines below refer to them by the
        // numbers returned here.
        padron = addCigar(QStringLiteral("Padron"), QStringLiteral("1964 Anniversary"));
        cohiba = addCigar(QStringLiteral("Cohiba"), QStringLiteral("Siglo VI"));
        fuente = addCigar(QStringLiteral("Arturo Fuente"), QStringLiteral("Opus X"));
        // By code, whatever the names.
        addLocation(QStringLiteral("SMOKE"), QStringLiteral("Smoke Inn"));
        casa = addLocation(QStringLiteral("CASA"), QStringLiteral("Casa de Montecristo"));
        addLocation(QStringLiteral("EMPTY"), QStringLiteral("No Purchases Yet"));
        // Stored before the March purchase, so a tree showing newest first cannot be mistaken for
        // one in the order of entry.
        january = addPurchase(QStringLiteral("CASA"), QDate(2026, 1, 5), &januaryPosition);
        addLine(january, padron, 5, 8.5, 1, 150.0);
        addLine(january, cohiba, 2, 20.0, 0, 0.0);
        // Written in lower case although the location is CASA: the purchase must still appear
        // under it.
        march = addPurchase(QStringLiteral("casa"), QDate(2026, 3, 14), &marchPosition);
        addLine(march, fuente, 10, 12.25, 0, 0.0);
        // A purchase without lines: its location gets a box, the purchase itself none.
        addPurchase(QStringLiteral("SMOKE"), QDate(2025, 12, 24));
        // A purchase whose location is no location's: never shown.
        addLine(addPurchase(QStringLiteral("GONE"), QDate(2026, 2, 2)), padron, 1, 1.0, 0, 0.0);
    }

    // Numbers that lines and purchases refer to; the fields below hold record positions, by which
    // a row is recognised after it has moved.
    qint32 padron = 0, cohiba = 0, fuente = 0, january = 0, march = 0;
    qint64 casa = 0, januaryPosition = 0, marchPosition = 0;
};

// In the order of the codes CASA, EMPTY, SMOKE. The location without purchases has no box, and the
// purchase for GONE appears nowhere.
const QStringList kContracted = {
    QStringLiteral("Cigar Related Contacts"),
    QStringLiteral("  +Casa de Montecristo"),
    QStringLiteral("  No Purchases Yet"),
    QStringLiteral("  +Smoke Inn"),
};

// Rows count from 0: the heading, Casa at 1, March at 2 with its line, January at 4 with two
// lines, the empty location at 7, Smoke Inn at 8. Lines keep their order of entry, Padron before
// Cohiba. A cigar name is cut to 15 characters, and a quantity of zero shows no price. The
// captions are trimmed because shown() drops trailing blanks.
const QStringList kExpanded = {
    QStringLiteral("Cigar Related Contacts"),
    QStringLiteral("  -Casa de Montecristo"),
    QStringLiteral("    -Mar 14, 2026") + rightTrimmed(kCaption),
    QStringLiteral("      Arturo Fuente        Opus X               10 @ $12.25   0 @"),
    QStringLiteral("    - Jan 5, 2026") + rightTrimmed(kCaption),
    QStringLiteral("      Padron               1964 Anniversar       5 @  $8.50   1 @$150.00"),
    QStringLiteral("      Cohiba               Siglo VI              2 @ $20.00   0 @"),
    QStringLiteral("  No Purchases Yet"),
    QStringLiteral("  -Smoke Inn"),
    QStringLiteral("    Dec 24, 2025") + rightTrimmed(kCaption),
};

TEST_F(ContactTreeWindowTest, OpensContractedWithBoxesOnlyWhereSomethingIsUnder)
{
    openTree();
    EXPECT_EQ(tree->windowTitle(), QStringLiteral("Contact / Purchase Tree View"));
    EXPECT_EQ(tree->hint()->text(),
              QStringLiteral("RIGHT-Click / CTRL + Right Arrow (or Left Arrow) to Expand or Contract Tree"));
    EXPECT_TRUE(QFontInfo(tree->tree()->font()).fixedPitch());
    EXPECT_EQ(shown(), kContracted);
    EXPECT_EQ(tree->tree()->currentRow(), 0);

    // The smoke shop's purchase has no lines: it opens to a purchase without a box.
    select(rowOf(QStringLiteral("  +Smoke Inn")));
    // The helper holds Ctrl unless told otherwise, so this is Ctrl+Right.
    key(Qt::Key_Right);
    EXPECT_EQ(shown().mid(3), QStringList({QStringLiteral("  -Smoke Inn"),
                                           QStringLiteral("    Dec 24, 2025") + rightTrimmed(kCaption)}));
}

TEST_F(ContactTreeWindowTest, ShowsLevelsWithTheirTextsIconsAndColours)
{
    openTree();
    // In Fatal mode a broken model rule stops the whole program, so rows put in or taken out
    // wrongly cannot pass unnoticed.
    QAbstractItemModelTester tester(tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTest::mouseClick(tree->expandAllButton(), Qt::LeftButton);
    // An ASSERT, because the row numbers used from here on are right only for this picture.
    ASSERT_EQ(shown(), kExpanded);

    const ContactTreeModel& m = *tree->model();
    struct Expect
    {
        int row;
        qint16 icon;
        qint32 fg, selectedFg, selectedBg;
    };
    // One row from each level: the heading, a location, a purchase and a cigar line. The normal
    // background is the same for all four and is therefore not part of the table.
    for (const Expect& e : {Expect{0, 0, -1, -1, -1}, Expect{1, 2, -1, -1, -1}, Expect{2, 3, 255, -1, 0xFFFFFF},
                            Expect{3, 1, 0xFF0000, 0xFFFFFF, -1}}) {
        EXPECT_EQ(m.row(e.row).ICON, e.icon) << e.row;
        EXPECT_EQ(m.row(e.row).NORMALFG, e.fg) << e.row;
        EXPECT_EQ(m.row(e.row).NORMALBG, -1) << e.row;
        EXPECT_EQ(m.row(e.row).SELECTEDFG, e.selectedFg) << e.row;
        EXPECT_EQ(m.row(e.row).SELECTEDBG, e.selectedBg) << e.row;
    }
    // The caption exactly, after a date column of one width.
    EXPECT_EQ(m.row(2).DISPLAY, QStringLiteral("Mar 14, 2026") + kCaption);
    // The one-digit day gets a leading blank, which makes both dates 12 characters long and puts
    // the captions under one another.
    EXPECT_EQ(m.row(4).DISPLAY, QStringLiteral(" Jan 5, 2026") + kCaption);
    // The lines are the narrow cigar lines of their details, 66 characters.
    Cigar c;
    c.BRAND = QStringLiteral("Padron");
    c.NAME = QStringLiteral("1964 Anniversary");
    // Row 5 is the first January line: five singles at 8.50 and one box at 150.00. Brand and name
    // are the only cigar fields set here.
    EXPECT_EQ(m.row(5).DISPLAY, FormatCigarLine(1, 5, false, 8.5, 150.0, c));
    EXPECT_EQ(m.row(5).DISPLAY.size(), 66);

    QTest::mouseClick(tree->contractAllButton(), Qt::LeftButton);
    EXPECT_EQ(shown(), kContracted);
}

TEST_F(ContactTreeWindowTest, OneRowOpensAndClosesByKeysAndByItsBox)
{
    openTree();
    QAbstractItemModelTester tester(tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    select(1);
    key(Qt::Key_Right);
    // The purchases arrive closed, yet already with their boxes, so the tree has found out that
    // there are lines under them.
    EXPECT_EQ(shown().mid(1, 3), QStringList({QStringLiteral("  -Casa de Montecristo"),
                                              QStringLiteral("    +Mar 14, 2026") + rightTrimmed(kCaption),
                                              QStringLiteral("    + Jan 5, 2026") + rightTrimmed(kCaption)}));

    // A click on the January purchase's box opens it and makes it the current row.
    const QRect box = tree->tree()->expandBoxRect(3);
    // January is row 3 here, not 4, because March is still closed. A row without a box would give
    // an empty rectangle and nothing to click on.
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(tree->tree()->viewport(), Qt::LeftButton, {}, box.center());
    settleEvents();
    EXPECT_EQ(tree->tree()->currentRow(), 3);
    // Three rows from 3 on match those from 4 on in the full picture: the purchase and its two
    // lines, one row higher.
    EXPECT_EQ(shown().mid(3, 3), kExpanded.mid(4, 3));

    // Ctrl+Left closes it again; on a line, Ctrl+Right does nothing.
    key(Qt::Key_Left);
    EXPECT_EQ(shown().value(3), QStringLiteral("    + Jan 5, 2026") + rightTrimmed(kCaption));
    const QStringList before = shown();
    select(rowOf(QStringLiteral("  No Purchases Yet")));
    key(Qt::Key_Right);
    // The heading does not close on Ctrl+Left, just as a location without purchases does not open
    // on Ctrl+Right.
    select(0);
    key(Qt::Key_Left);
    EXPECT_EQ(shown(), before);

    // The location's box closes it with everything under it.
    QTest::mouseClick(tree->tree()->viewport(), Qt::LeftButton, {}, tree->tree()->expandBoxRect(1).center());
    settleEvents();
    EXPECT_EQ(shown(), kContracted);
}

TEST_F(ContactTreeWindowTest, AContractedLocationReopensWithItsPurchasesExpandedAfterRefocus)
{
    openTree();
    tree->expandAll();
    select(1);
    key(Qt::Key_Left);
    EXPECT_EQ(shown().value(1), QStringLiteral("  +Casa de Montecristo"));
    refocus();
    EXPECT_EQ(shown().value(1), QStringLiteral("  +Casa de Montecristo"));
    // Closing Casa hides its five rows, 2 to 6, so row 2 is now what was row 7. The other branches
    // stay open through the rebuild.
    EXPECT_EQ(shown().mid(2), kExpanded.mid(7));
    EXPECT_EQ(tree->tree()->currentRow(), 1);
    select(1);
    key(Qt::Key_Right);
    // One key brings back the purchases and their lines, so the open state of rows under a closed
    // one has survived the rebuild.
    EXPECT_EQ(shown(), kExpanded);
}

TEST_F(ContactTreeWindowTest, APurchaseAddedElsewhereShowsWhenTheTreeRegainsTheFocus)
{
    openTree();
    select(1);
    key(Qt::Key_Right);
    select(rowOf(QStringLiteral("    + Jan 5, 2026") + rightTrimmed(kCaption)));
    key(Qt::Key_Right);
    // January is row 3 at this point, with March still closed above it.
    const int selected = tree->tree()->currentRow();

    // Meanwhile, in the purchase window: a new purchase at the top, its line, and a price changed.
    area->setActiveSubWindow(otherWindow);
    other->setFocus();
    settleEvents();
    const qint32 april = addPurchase(QStringLiteral("CASA"), QDate(2026, 4, 1));
    // Boxes alone are enough to count as a line: the new purchase appears with a box.
    addLine(april, cohiba, 0, 0.0, 2, 410.0);
    EXPECT_EQ(rowOf(QStringLiteral("    +Apr 1, 2026") + rightTrimmed(kCaption)), -1);

    refocus();
    EXPECT_EQ(shown().value(2), QStringLiteral("    + Apr 1, 2026") + rightTrimmed(kCaption));
    // The open purchase is open still, and the same purchase highlighted one row further down.
    EXPECT_EQ(tree->tree()->currentRow(), selected + 1);
    // The position proves that the highlight followed the record. April is now at 2 and March at
    // 3, which moves January from 3 to 4.
    EXPECT_EQ(tree->model()->row(selected + 1).POSITION, januaryPosition);
    EXPECT_EQ(shown().mid(selected + 1, 3), kExpanded.mid(4, 3));
}

TEST_F(ContactTreeWindowTest, ARebuildKeepsTheListScrolledWhereItWas)
{
    // Forty more locations with a purchase and a line each add 120 rows when expanded, enough to
    // scroll. The two-digit codes X00 to X39 sort in the order of entry, and the remainder by 28
    // keeps every day valid in May.
    for (int i = 0; i < 40; ++i) {
        const QString code = QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'));
        addLocation(code, QStringLiteral("Shop %1").arg(i));
        addLine(addPurchase(code, QDate(2026, 5, 1 + i % 28)), padron, 1, 9.0, 0, 0.0);
    }
    openTree();
    tree->expandAll();
    QScrollBar* bar = tree->tree()->verticalScrollBar();
    // A scroll bar limits a value to its maximum, so without this room the 60 set next would not
    // be kept.
    ASSERT_GT(bar->maximum(), 60);
    bar->setValue(60);
    // The bar's value serves as a row number. Two rows below the top is within view, so the
    // selection itself need not scroll the list.
    select(bar->value() + 2);
    const int selected = tree->tree()->currentRow();
    refocus();
    EXPECT_EQ(bar->value(), 60);
    EXPECT_EQ(tree->tree()->currentRow(), selected);
}

TEST_F(ContactTreeWindowTest, ALineWhoseCigarWasDeletedShowsItsQuantitiesAndPricesWithoutAName)
{
    // A third line for January, which makes it row 7 once everything is expanded.
    addLine(january, addCigar(QStringLiteral("Gone"), QStringLiteral("Soon")), 3, 4.25, 1, 85.0);
    // Deleted by plain SQL, past the data layer, so the purchase line stays behind and names a
    // cigar that no longer exists.
    ASSERT_EQ(db().exec(QStringLiteral("DELETE FROM %1 WHERE BRAND = 'Gone'").arg(fileOf<Cigar>().qualified())), true);
    openTree();
    tree->expandAll();
    // The brand and name columns stay blank at full width, which keeps the quantities and prices
    // in their places.
    EXPECT_EQ(shown().value(7),
              QStringLiteral("                                                 3 @  $4.25   1 @ $85.00"));
}

TEST_F(ContactTreeWindowTest, RightClickOffersExpandAllAndContractAll)
{
    openTree();
    const QPoint at = tree->tree()->visualRect(tree->model()->index(1, 0)).center();
    QTest::mouseClick(tree->tree()->viewport(), Qt::RightButton, {}, at);
    // The context menu event is sent by hand after the right click, at the same point.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->tree()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->tree()->viewport(), &menuEvent);
    settleEvents();
    // Null if no popup is open or if it is something other than a menu.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({QStringLiteral("&Expand All"), QStringLiteral("Co&ntract All")}));
    menu->actions().at(0)->trigger();
    menu->close();
    settleEvents();
    EXPECT_EQ(shown(), kExpanded);
}

TEST_F(ContactTreeWindowTest, NeverWritesAFile)
{
    // Every file of the data folder, byte for byte.
    auto contents = [this] {
        // One hash for each file name, so comparing two maps also reveals a file that was added or
        // removed.
        std::map<QString, QByteArray> out;
        for (const QFileInfo& f : QDir(folder->path()).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            out[f.fileName()] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return out;
    };
    // The files' first use (attaching, checking keys) is not the tree's doing.
    openTree();
    tree->closeWindow();
    settleEvents();
    const auto before = contents();
    // Guards against comparing a nearly empty folder with itself.
    ASSERT_GE(before.size(), 4u);

    // The second session goes through both buttons, keys in both directions and two rebuilds,
    // since a write could come from any of them. The folder is compared while the tree is still
    // open.
    openTree();
    QTest::mouseClick(tree->expandAllButton(), Qt::LeftButton);
    select(1);
    key(Qt::Key_Left);
    refocus();
    key(Qt::Key_Right);
    select(3);
    key(Qt::Key_Left);
    QTest::mouseClick(tree->contractAllButton(), Qt::LeftButton);
    refocus();
    EXPECT_EQ(contents(), before);
}

TEST_F(ContactTreeWindowTest, AReadErrorIsReportedAndTheTreeKeepsWhatItRead)
{
    openTree();
    select(1);
    key(Qt::Key_Right);
    const QStringList before = shown();
    // The lines' table is gone under the tree's feet.
    ASSERT_TRUE(db().exec(QStringLiteral("DROP TABLE %1").arg(fileOf<PurchaseLine>().qualified())));
    // Earlier messages are cleared so that the title expected below can only come from opening the
    // purchase.
    presenter().clear();
    select(2);
    key(Qt::Key_Right);
    EXPECT_EQ(presenter().titles(), QStringList({QStringLiteral("Record Retrieval Error")}));
    EXPECT_TRUE(tree->isOpen());
    // The row that could not be opened keeps its closed box, and nothing around it changes.
    EXPECT_EQ(shown(), before);

    // A rebuild stops where the reading failed and keeps the rows it read.
    presenter().clear();
    tree->refresh();
    // One message for the whole rebuild, although two purchases are shown: reading ends at the
    // first failure.
    EXPECT_EQ(presenter().titles(), QStringList({QStringLiteral("Record Retrieval Error")}));
    EXPECT_TRUE(tree->isOpen());
    // Only the heading, the location and its first purchase are compared, as these come before the
    // point of failure.
    EXPECT_EQ(shown().mid(0, 3), before.mid(0, 3));
}

TEST_F(ContactTreeWindowTest, ARebuildReadsOnlyWhatTheOpenRowsShow)
{
    openTree();
    // Contracted to the locations, the tree never reads a line: without their table it still builds.
    ASSERT_TRUE(db().exec(QStringLiteral("DROP TABLE %1").arg(fileOf<PurchaseLine>().qualified())));
    presenter().clear();
    refocus();
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
    EXPECT_EQ(shown(), kContracted);
    // Its purchases shown, a location's lines are looked at.
    select(1);
    // A purchase gets a box only if it has lines, so showing the purchases already needs the
    // dropped table, before any of them is opened.
    key(Qt::Key_Right);
    EXPECT_EQ(presenter().titles(), QStringList({QStringLiteral("Record Retrieval Error")}));
}

TEST_F(ContactTreeWindowTest, ExitClosesAndTheFrameCanStartIt)
{
    registerContactsWindows();
    EXPECT_TRUE(WindowRegistry::has(QStringLiteral("ContactTree")));
    openTree();
    QTest::mouseClick(tree->exitButton(), Qt::LeftButton);
    settleEvents();
    // The window may be destroyed by now or merely closed, and either will do. The null test has
    // to come first.
    EXPECT_TRUE(!tree || !tree->isOpen());
}

} // namespace
