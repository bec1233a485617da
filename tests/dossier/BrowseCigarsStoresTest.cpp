// The dossier as a user meets it on either store: the cigars listed, a click on a column without a
// key sorting through an index built on a connection of its own, and a typed query read there too.
#include "StoreWindowTest.h"
#include "browsetools/ColumnSorter.h"
#include "dictionary/IndexBuilder.h"
#include "dossier/BrowseCigars.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

class BrowseCigarsStoresTest : public StoreWindowTest
{
protected:
    void SetUp() override
    {
        StoreWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        area.resize(1000, 700);
        area.show();
    }
    void TearDown() override
    {
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        StoreWindowTest::TearDown();
    }
    // Singles in an order of their own, unlike the record order and the brands'.
    void addCigars(int n)
    {
        fileOf<Cigar>().open();
        for (int i = 0; i < n; ++i) {
            Cigar c;
            c.BRAND = i % 3 ? QStringLiteral("Cohiba") : QStringLiteral("padron");
            c.NAME = QStringLiteral("Line %1").arg(i);
            c.TOTALSINGLES = (i * 7) % n;
            c.RANKING = 70 + i;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0) << qPrintable(presenter().lastText());
        }
        fileOf<Cigar>().close();
    }
    // The whole list in its order, walked a row at a time as the arrow keys would.
    QList<Cigar> shown() const
    {
        BrowseModel* m = window->model();
        m->moveToFirst();
        QList<Cigar> rows;
        for (int guard = 0; guard < 1000 && m->currentRecord(); ++guard) {
            rows << *static_cast<const Cigar*>(m->currentRecord());
            const qint64 before = m->currentRowid();
            m->moveCurrent(1);
            if (m->currentRowid() == before)
                break;
        }
        return rows;
    }

    QMdiArea area;
    QPointer<BrowseCigars> window;
};

TEST_P(BrowseCigarsStoresTest, ListsSortsByAColumnWithoutAKeyAndFiltersOffTheWindowThread)
{
    constexpr int kCigars = 12;
    addCigars(kCigars);
    window = new BrowseCigars;
    ASSERT_TRUE(window->openInArea(&area, NoRequest));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    ASSERT_EQ(shown().size(), kCigars);
    EXPECT_TRUE(presenter().shown.empty()) << qPrintable(presenter().lastText());

    // Even a list this short takes the long way: the index and the query on connections of their own.
    window->tools()->setBackgroundIndexRows(1);
    QSignalSpy sorted(window->tools(), &ColumnSorter::sortingEnded);
    QHeaderView* h = window->list()->table()->horizontalHeader();
    const int x = h->sectionViewportPosition(BrowseCigars::ColTotalSingles) + 5;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    QString buildError;
    if (auto* build = window->tools()->findChild<IndexBuilder*>())
        QObject::connect(build, &IndexBuilder::finished, build,
                         [&](bool, bool, const QString& error) { buildError = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sorted.isEmpty(); }, 20000));
    EXPECT_TRUE(sorted.first().first().toBool()) << "the index was built: " << qPrintable(buildError);
    EXPECT_EQ(window->tools()->sortColumn(), int(BrowseCigars::ColTotalSingles));
    QList<qint32> singles;
    for (const Cigar& c : shown())
        singles << c.TOTALSINGLES;
    ASSERT_EQ(singles.size(), kCigars);
    EXPECT_TRUE(std::is_sorted(singles.begin(), singles.end())) << "listed by total singles";

    QSignalSpy filtered(window->tools(), &ColumnSorter::filteringEnded);
    QLineEdit* entry = window->queryBox()->lineEdit();
    entry->setFocus();
    QTest::keyClicks(entry, QStringLiteral("Brand * PAD"));
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filtered.isEmpty(); }, 20000));
    const QList<Cigar> padrons = shown();
    ASSERT_EQ(padrons.size(), kCigars / 3);
    for (int i = 0; i < padrons.size(); ++i) {
        EXPECT_EQ(padrons[i].BRAND, QStringLiteral("padron"));
        if (i > 0) {
            EXPECT_LE(padrons[i - 1].TOTALSINGLES, padrons[i].TOTALSINGLES) << "still in the clicked order";
        }
    }
    EXPECT_TRUE(presenter().shown.empty()) << qPrintable(presenter().lastText());
}

INSTANTIATE_TEST_SUITE_P(Stores, BrowseCigarsStoresTest, ::testing::Values(Store::File, Store::Server), storeName);

} // namespace
