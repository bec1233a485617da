/*
 * Checks the path from the frame's report actions to the previews they open. A fixture builds a
 * real frame over the shell test's data folder and adds the report windows to the registry after
 * the base set-up has emptied it. The single test stores a little data, then takes each report in
 * turn: find its action, trigger it, look at the preview, close it and wait until the frame is
 * empty. Each round depends on the one before having left nothing open.
 */
#include "ShellFixture.h"
#include "ViewData.h"

#include "reportengine/ReportPreview.h"
#include "reports/ReportsWindows.h"
#include "shell/Main.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

class ReportsMenuTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadConfiguration();
        // The test later expects exactly one visible child in the frame, so no module window may
        // be opened at startup.
        setStartUp(false, false, false, false);
        registerReportsWindows();
        frame = std::make_unique<Main>();
        frame->open();
        settle();
    }
    void TearDown() override
    {
        // The frame goes before the names are removed and before the base class drops the INI
        // manager that is set globally.
        frame.reset();
        for (const char* name :
             {"PrintDossierSummary", "PrintHumidorList", "PrintContacts", "PurchaseTrackingRpt", "PrintTastingSheets"})
            WindowRegistry::remove(QString::fromLatin1(name));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }
    static ReportPreview* visiblePreview()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
                return p;
        return nullptr;
    }
    std::unique_ptr<Main> frame;
};

} // namespace

// The Reports menu's items, chosen as a user would, open the reports' previews, each as one more
// child of the frame: one kind of preview for every report.
TEST_F(ReportsMenuTest, TheThreeListItemsRunTheirReports)
{
    location(QStringLiteral("ACE"), QStringLiteral("Ace"));
    purchaseLine(purchase(QStringLiteral("ACE"), 0), storedCigar(QStringLiteral("Brand"), QStringLiteral("Name")), 1);
    humidor(QStringLiteral("Desk"));

    const struct
    {
        const char* item;
        const char* procedure;
        const char* title;
    } items[] = {
        {"Humidor List", "PrintHumidorList", "Humidor Tracking Report"},
        {"Cigar Contacts List", "PrintContacts", "Cigar Related Contacts"},
        {"Purchase Tracking Report", "PurchaseTrackingRpt", "Cigar Purchase Tracking Report"},
    };
    for (const auto& item : items) {
        QAction* action = frame->actionFor(QString::fromLatin1(item.procedure));
        ASSERT_NE(action, nullptr) << item.item;
        EXPECT_EQ(action->text().remove(u'&'), QString::fromLatin1(item.item));
        ASSERT_TRUE(action->isEnabled()) << item.item;
        action->trigger();
        ReportPreview* preview = nullptr;
        // The predicate also stores what it found, so the pointer is valid for the checks once the
        // wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = visiblePreview()) != nullptr; }, 10000));
        EXPECT_TRUE(preview->windowTitle().contains(QLatin1String(item.title))) << item.item;
        EXPECT_EQ(preview->pageCount(), 1);
        const bool inFrame = qobject_cast<QMdiSubWindow*>(preview->parentWidget()) != nullptr;
        EXPECT_TRUE(inFrame) << item.item;
        // The report itself has no face: only the preview stands in the frame.
        int shown = 0;
        // The list can hold hidden subwindows too, so visible ones are counted instead of taking
        // the list's size.
        for (QMdiSubWindow* w : frame->mdiArea()->subWindowList())
            shown += w->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 1) << item.item;
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePreview() == nullptr; }, 5000));
        settle();
        // The report's procedure has ended with its preview.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->mdiArea()->subWindowList().isEmpty(); }, 5000));
    }
}
