// The dossier's right-click entry "Statistics": a statistics window beside the dossier, counting
// only the cigars of the dossier's filter and saying so in its title.
#include "../statistics/StatisticsFixture.h"
#include "browsetools/ColumnSorter.h"
#include "browsetools/QueryBar.h"
#include "dossier/BrowseCigars.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "statistics/CollectionStatistics.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

// Drives the path from a filtered dossier to its statistics with real widgets: the filter is
// applied first, then the context menu is requested, its entry triggered and the new window picked
// out of the application's top-level widgets. The windows opened are kept in one guarded list, so
// that teardown can close them even when an assertion ends the test early. Results are read only
// once the window has finished reading, because its pages fill while the event loop runs.
class BrowseCigarsStatisticsTest : public StatisticsTest
{
protected:
    void TearDown() override
    {
        // Closing comes first and gets one turn of the event loop. A window that deletes itself
        // then leaves a null pointer, and the delete that follows is harmless for it.
        for (QPointer<ProcedureWindow>& w : windows)
            if (w)
                w->closeWindow();
        QTest::qWait(0);
        for (QPointer<ProcedureWindow>& w : windows)
            delete w.data();
        windows.clear();
        // A plain event turn may leave deferred deletions pending, so they are flushed before the
        // base fixture is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StatisticsTest::TearDown();
    }

    static bool shown(CollectionStatistics* w, StatisticsPage page)
    {
        return QTest::qWaitFor([&] { return !w->isReading() && w->currentPage() == page; }, 10000);
    }

    QList<QPointer<ProcedureWindow>> windows;
};

TEST_F(BrowseCigarsStatisticsTest, TheDossiersRightClickMenuOpensItOnTheDossiersFilter)
{
    addAll();
    auto* dossier = new BrowseCigars;
    windows << dossier;
    ASSERT_TRUE(dossier->openTopLevel(nullptr, Qt::NonModal));
    ASSERT_TRUE(dossier->tools()->filter()->applyQuery(QStringLiteral("Origin = Cuba")));
    QTableView* table = dossier->list()->table();
    // Queued, so the request is delivered inside the wait below. A menu that runs its own event
    // loop then cannot hold the test at this line.
    QMetaObject::invokeMethod(
        table, [table] { emit table->customContextMenuRequested(QPoint(10, 10)); }, Qt::QueuedConnection);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible())
                menu = m;
        return menu != nullptr;
    }));
    QAction* statistics = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Statistics"))
            statistics = a;
    ASSERT_TRUE(statistics);
    statistics->trigger();
    menu->close();
    CollectionStatistics* w = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<CollectionStatistics*>(top))
                w = s;
        return w != nullptr;
    }));
    windows << w;
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Origin = Cuba"))) << qPrintable(w->windowTitle());
    EXPECT_FALSE(dossier->isBlocked()); // the dossier stays usable
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    ASSERT_EQ(w->currentTable().rows.size(), 1);
    EXPECT_EQ(w->currentTable().rows.first().label, QStringLiteral("Cuba"));
    w->showPage(StatisticsPage::Humidors);
    ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
    EXPECT_EQ(w->currentTable().value(0, 0), 2); // the Cabinet's Cuban singles only
}

} // namespace
