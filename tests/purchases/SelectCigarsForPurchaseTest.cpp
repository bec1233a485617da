// The cigar selection of a purchase through its real widgets: its caption, Select adding numbered
// lines in the list's order and staying open, Select twice, Select with nothing marked.
#include "PurchaseFixture.h"

#include "browsetools/ColumnSorter.h"
#include "purchases/SelectCigarsForPurchase.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace tbx;
using namespace tbx::test;

namespace {

// Drives the cigar selection of one purchase with real clicks and keys and checks the stored
// lines, the confirmation text and the window's responses. SetUp stores cigars, a shop and two
// purchases; the tests open the selection on the first, upi, while the second, other, already
// holds a line, so lines or numbers going to the wrong purchase would show. Responses collect in a
// list, so an empty list after a click means that the window has not finished. Events are settled
// after the clicks and before the results are read.
class SelectCigarsForPurchaseTest : public PurchaseTest
{
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        addStandardCigars();
        addLocation(QStringLiteral("casa"), QStringLiteral("Casa de Montecristo"));
        upi = addPurchase(QStringLiteral("casa"), day(2024, 3, 14));
        other = addPurchase(QStringLiteral("casa"), day(2024, 2, 1));
        addPurchaseLine(other, ucis[4]);
    }
    SelectCigarsForPurchase* openSelect()
    {
        auto* w = open(new SelectCigarsForPurchase(upi, day(2024, 3, 14), QStringLiteral("casa")), SelectRecord);
        // Connected once open() has returned, so the list holds only responses given from then on.
        QObject::connect(w, &ProcedureWindow::finished, [this](Response r) { responses << r; });
        return w;
    }
    void sortByBrand(SelectCigarsForPurchase* w)
    {
        // The click must land on the header's viewport in the middle of the section, away from the
        // edges that resize it: a section at 100 with a width of 80 gives x = 140.
        QHeaderView* header = w->list()->table()->horizontalHeader();
        const int x = header->sectionViewportPosition(CigarMultSelect::ColBrand) +
                      header->sectionSize(CigarMultSelect::ColBrand) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        settleEvents();
    }
    qint32 uciAt(SelectCigarsForPurchase* w, int row)
    {
        // The cast is unchecked and row counts in the order now shown, so the row must exist and
        // any sorting must be done first.
        return static_cast<const Cigar*>(w->model()->recordAt(row))->UCI;
    }
    qint32 upi = 0, other = 0;
    QList<Response> responses;
};

TEST_F(SelectCigarsForPurchaseTest, TheCaptionNamesTheShopInCapitalsAndTheDate)
{
    SelectCigarsForPurchase* w = openSelect();
    // The caption uses the shop's key "casa" in capitals, not its stored name "Casa de
    // Montecristo".
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Cigars Purchased from CASA on 03/14/2024"));
    EXPECT_EQ(w->procedure(), QStringLiteral("SelectCigarsForPurchase"));
    EXPECT_EQ(w->helpContext(), QStringLiteral("CigarMultSelect"));
    EXPECT_EQ(w->setup().queryFile, QStringLiteral("QUERY6.TPS"));
    EXPECT_TRUE(w->selectButton()->isVisible());
}

TEST_F(SelectCigarsForPurchaseTest, SelectAddsNumberedLinesInTheListsOrderAndStaysOpen)
{
    const QByteArray cigarsBefore = cigarBytes();
    SelectCigarsForPurchase* w = openSelect();
    sortByBrand(w);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->list()->table(), Qt::Key_Down); // marks rows 1, 2 and 3
    // Read after sorting and before Select, so the expected order is the one on screen, not the
    // one in which the cigars were added.
    const std::vector<qint32> shown = {uciAt(w, 1), uciAt(w, 2), uciAt(w, 3)};
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(responses.isEmpty()); // still open
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(sequences(upi), (std::vector<qint32>{1, 2, 3}));
    EXPECT_EQ(lineCigars(upi), shown);
    EXPECT_EQ(w->confirmation()->text(), QStringLiteral("3 lines added to the purchase"));
    for (const StoredPurchaseLine& l : storedLines(upi)) {
        EXPECT_EQ(l.location, QStringLiteral("casa"));
        EXPECT_EQ(l.singles + l.boxes, 0);
        EXPECT_EQ(l.priceSingle + l.priceBox, 0.0);
    }
    // The marks stay: a second press adds the same cigars again, with new numbers.
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(sequences(upi), (std::vector<qint32>{1, 2, 3, 4, 5, 6}));
    std::vector<qint32> twice = shown;
    twice.insert(twice.end(), shown.begin(), shown.end());
    EXPECT_EQ(lineCigars(upi), twice);
    EXPECT_EQ(sequences(other), std::vector<qint32>{1});
    // The count runs over both presses: 3 + 3 = 6.
    EXPECT_EQ(w->linesAdded(), 6);
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_EQ(cigarBytes(), cigarsBefore);
}

TEST_F(SelectCigarsForPurchaseTest, SelectWithNothingMarkedAddsNothingAndShowsNothing)
{
    SelectCigarsForPurchase* w = openSelect();
    // Taken as a baseline after opening, so that only notices sent by the press itself would
    // change it.
    const int before = PurchaseChangeNotice::count();
    ASSERT_FALSE(w->model()->hasMarks());
    QTest::mouseClick(w->selectButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(storedLines(upi).empty());
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_EQ(PurchaseChangeNotice::count(), before);
    EXPECT_EQ(w->confirmation()->text(), QStringLiteral("0 lines added to the purchase"));
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    settleEvents();
    // The single response comes from Close; Select before it gave none.
    EXPECT_EQ(responses, QList<Response>{RequestCancelled});
}

} // namespace
