// The purchase browse on either store: a shop without purchases lists nothing (the lists' "no row"
// condition must read on the server too), and a shop with purchases lists them and their lines.
#include "StoreWindowTest.h"

#include "purchases/BrowsePurchase.h"
#include "purchases/LocationSelector.h"
#include "purchases/PurchaseLineList.h"
#include "runtime/BrowseModel.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

// Runs the purchase browse against the store given as the test's parameter. The fixture keeps the
// four tables open for the whole test, so records can be inserted before the window exists.
class PurchaseStoresTest : public StoreWindowTest
{
protected:
    void SetUp() override
    {
        StoreWindowTest::SetUp();
        // A skip or fatal failure in the base set-up merely returns from that function, so it has
        // to be checked here before files are opened on a store that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const TableDef* t :
             {&Cigar::tableDef(), &Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()})
            DataManagers::file(t->id).open();
    }
    // Takes things down in reverse: the window goes before the files it reads, and the files close
    // in the opposite order to their opening.
    void TearDown() override
    {
        if (window)
            window->closeWindow();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The pointer is already null if the window deleted itself while events were processed,
        // and deleting null does nothing.
        delete window.data();
        for (const TableDef* t :
             {&PurchaseLine::tableDef(), &PurchaseHeader::tableDef(), &Location::tableDef(), &Cigar::tableDef()})
            DataManagers::file(t->id).close();
        StoreWindowTest::TearDown();
    }
    void addLocation(const QString& code, const QString& name)
    {
        Location l;
        l.CODE = code;
        l.NAME = name;
        ASSERT_EQ(fileOf<Location>().insert(l), 0) << qPrintable(presenter().lastText());
    }

    QPointer<BrowsePurchase> window;
};

TEST_P(PurchaseStoresTest, AShopWithoutPurchasesListsNothingAndAnotherListsItsPurchasesAndLines)
{
    Cigar c;
    c.BRAND = QStringLiteral("Padron");
    c.NAME = QStringLiteral("1964 Anniversary");
    c.RANKING = 94;
    c.GAUGE = 50;
    c.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(c), 0) << qPrintable(presenter().lastText());
    addLocation(QStringLiteral("AAA"), QStringLiteral("Austin Tobacco Shop")); // first in code order
    addLocation(QStringLiteral("CASA"), QStringLiteral("Casa de Montecristo"));
    PurchaseHeader p;
    p.LOCATION = QStringLiteral("CASA");
    p.PURCHASDATE = 82103;
    ASSERT_EQ(fileOf<PurchaseHeader>().insert(p), 0) << qPrintable(presenter().lastText());
    PurchaseLine l;
    // The insert above has put the new purchase's number into p, and the cigar's into c. These two
    // link the line to both.
    l.UPI = p.UPI;
    l.UCI = c.UCI;
    l.QTYSINGLES = 5;
    ASSERT_EQ(fileOf<PurchaseLine>().insert(l), 0) << qPrintable(presenter().lastText());
    // Whatever is shown from here on comes from the window, which the checks for an empty
    // presenter depend on.
    presenter().clear();

    window = new BrowsePurchase;
    ASSERT_TRUE(window->openTopLevel(nullptr, Qt::NonModal, NoRequest));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    // The window starts on the first shop by code, the one without purchases, so both lists must
    // come up empty without an error message.
    EXPECT_EQ(window->currentLocation().CODE, QStringLiteral("AAA"));
    EXPECT_TRUE(window->purchaseModel()->isEmpty());
    EXPECT_TRUE(window->lines()->model()->isEmpty());
    EXPECT_TRUE(presenter().shown.empty()) << qPrintable(presenter().lastText());

    QLineEdit* e = window->selector()->lineEdit();
    window->selector()->setFocus();
    // Selecting the old text makes the typing replace it. The name is typed in lower case and
    // still has to find the shop.
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("casa de montecristo"));
    QTest::keyClick(window->selector(), Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(window->currentLocation().CODE, QStringLiteral("CASA"));
    ASSERT_EQ(window->purchaseModel()->rowCount(), 1);
    // Fatal, because the next check reads row 0 of the lines.
    ASSERT_EQ(window->lines()->model()->rowCount(), 1);
    EXPECT_EQ(window->lines()->brandAt(0), QStringLiteral("Padron"));
    EXPECT_TRUE(presenter().shown.empty()) << qPrintable(presenter().lastText());
}

INSTANTIATE_TEST_SUITE_P(Stores, PurchaseStoresTest, ::testing::Values(Store::File, Store::Server), storeName);

} // namespace
