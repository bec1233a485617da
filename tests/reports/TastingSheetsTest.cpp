/*
 * Checks the tasting sheets from work file to paper and from the window that asks for their
 * number. The work file gets one record per sheet, and its record count sets how many forms the
 * report draws, two to a page. Layout tests render to PDF and read the words back with their
 * positions in points, while window tests click through to the preview and look at the response.
 * All of them share the one work file, so a test first rebuilds it to a known count, and what an
 * earlier step left there is itself part of some checks.
 */
#include "ReportsTestTools.h"

#include "DataFixture.h"
#include "dictionary/Database.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportRenderer.h"
#include "reports/GenerateTasteSheets.h"
#include "reports/PrintTastingSheets.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace tbx;
using namespace reportstest;

namespace {

class TastingSheetsTest : public test::DataTest
{
protected:
    // Runners and windows end with deleteLater(): gone before the data managers they used.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::DataTest::TearDown();
    }
    // Refills the work file with `count` records before rendering, so earlier contents don't reach
    // the PDF. The checks are EXPECT because ASSERT can't be used in a function that returns a
    // value.
    QString printed(int count, const QString& name)
    {
        EXPECT_EQ(rebuildTasteSheetWork(count), 0);
        PreparedReport job = tasteSheets();
        EXPECT_EQ(job.level, 0);
        const QString file = m_out.filePath(name);
        renderToPdf(job.report, *job.source, file);
        keep(file);
        return file;
    }
    // The work file's records in file order.
    QStringList workRecords()
    {
        FileManager& file = fileOf<WorkRecord>();
        file.open();
        QStringList values;
        WorkRecord r;
        // A non-zero result ends the loop, so an empty file gives an empty list. The same record
        // is refilled at each step, hence the value is taken before moving on.
        for (int l = file.first(-1, r); l == 0; l = file.next(-1, r))
            values << r.WORKSTRING;
        file.close();
        return values;
    }
    QTemporaryDir m_out;
};

// "Cigar" also occurs in the caption "Cigar Maker / Name"; only a word taller than 30 points
// counts as a sheet's title.
std::vector<pdftools::Word> titles(const std::vector<pdftools::Word>& words, int page)
{
    std::vector<pdftools::Word> found;
    for (const auto& w : words)
        if (w.page == page && w.text == QLatin1String("Cigar") && w.yMax - w.yMin > 30)
            found.push_back(w);
    return found;
}

} // namespace

TEST_F(TastingSheetsTest, SheetsPrintTwoToAPage)
{
    // An odd count leaves a single sheet on the last page: 3 gives pages of 2 and 1.
    const struct
    {
        int count;
        std::vector<int> perPage;
    } cases[] = {{2, {2}}, {3, {2, 1}}, {1, {1}}, {6, {2, 2, 2}}};
    for (const auto& c : cases) {
        const QString file = printed(c.count, QStringLiteral("sheets%1.pdf").arg(c.count));
        ASSERT_EQ(pdftools::pageCount(file), int(c.perPage.size())) << c.count;
        const auto words = pdftools::words(file);
        for (int page = 1; page <= int(c.perPage.size()); ++page) {
            const auto found = titles(words, page);
            // Must stop the test on a mismatch, since found[0] is read next. The expected left
            // edge is 698 thousandths, about 50.3 points.
            ASSERT_EQ(int(found.size()), c.perPage[size_t(page - 1)]) << c.count << " page " << page;
            // The first sheet at the body's top, the second one sheet height (4906) below it.
            EXPECT_NEAR(found[0].xMin, points(500 + 198), 8.0);
            if (found.size() == 2) {
                EXPECT_NEAR(found[1].yMin - found[0].yMin, points(4906), 1.0);
            }
        }
    }
}

TEST_F(TastingSheetsTest, BothSheetsOfAPageAreTheSameForm)
{
    const QString file = printed(2, QStringLiteral("pair.pdf"));
    const auto words = pdftools::words(file);
    // The lower sheet starts at 5406 thousandths, about 389.2 points. A word at 453.2 there loses
    // the sheet height of 353.2 and gets the key position 100, the same as its twin above. Sorting
    // then makes the order of reading irrelevant.
    const double half = points(500 + 4906);
    QStringList upper, lower;
    for (const auto& w : words) {
        // Each word of the lower sheet stands one sheet height below its twin.
        const QString key = QStringLiteral("%1@%2,%3")
                                .arg(w.text)
                                .arg(qRound(w.xMin))
                                .arg(qRound(w.yMin - (w.yMin >= half ? points(4906) : 0)));
        (w.yMin < half ? upper : lower) << key;
    }
    upper.sort();
    lower.sort();
    EXPECT_EQ(upper, lower);
    // At least two, not exactly two: "Wrapper" is also counted inside "Wrapper Type".
    for (const char* caption : {"Reference #", "Tasting Date", "Tasting Location", "Cigar Maker / Name", "Wrapper",
                                "Binder", "Filler", "Wrapper Type", "Shape", "Ring", "Length", "Rolled In", "Notes:"})
        EXPECT_EQ(pdftools::layoutText(file).count(QLatin1String(caption)) >= 2, true) << caption;
    // Nothing of the work file prints: the records' numbers never appear.
    EXPECT_EQ(pdftools::find(words, QStringLiteral("1")), nullptr);
    EXPECT_EQ(pdftools::find(words, QStringLiteral("2")), nullptr);
}

// A rebuild replaces the records instead of adding to them: 5 followed by 2 leaves "1" and "2". A
// count of 0 succeeds and leaves the file empty.
TEST_F(TastingSheetsTest, EachPrintStartsFromAnEmptyWorkFile)
{
    ASSERT_EQ(rebuildTasteSheetWork(5), 0);
    EXPECT_EQ(workRecords(), QStringList({"1", "2", "3", "4", "5"}));
    const QString file = printed(2, QStringLiteral("second.pdf"));
    EXPECT_EQ(workRecords(), QStringList({"1", "2"}));
    EXPECT_EQ(pdftools::pageCount(file), 1);
    ASSERT_EQ(rebuildTasteSheetWork(0), 0);
    EXPECT_TRUE(workRecords().isEmpty());
}

TEST_F(TastingSheetsTest, ACountBelowOneSaysNoRecords)
{
    for (int count : {0, -3}) {
        // Cleared for each count, so the titles compared below come from this round alone.
        presenter().clear();
        ASSERT_EQ(rebuildTasteSheetWork(count), 0);
        int response = 0;
        GenerateTasteSheets(nullptr, [&](int r) { response = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return (response) == (ReportResponse::Cancelled); }, 5000));
        EXPECT_EQ(presenter().titles(), QStringList{QStringLiteral("No Records")});
    }
}

TEST_F(TastingSheetsTest, WindowPrintsTheTypedCountAndCloses)
{
    // With nine records already there, the 7 found after printing shows that the window rebuilt
    // the file rather than appending to it or reusing it.
    rebuildTasteSheetWork(9); // left from an earlier run
    auto* window = new PrintTastingSheets;
    QSignalSpy finished(window, &ProcedureWindow::finished);
    ASSERT_TRUE(window->openTopLevel(nullptr, Qt::NonModal));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Cigar Tasting Sheets"));
    QSpinBox* count = window->countBox();
    EXPECT_EQ(count->value(), 2);
    EXPECT_EQ(count->minimum(), 2);
    EXPECT_EQ(count->maximum(), 1000);

    // The arrows step by two; an odd number may be typed.
    count->setFocus();
    // Up goes from 2 to 4. The first Down returns to 2 and the second is held there by the
    // minimum.
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(count->value(), 4);
    QTest::keyClick(count, Qt::Key_Down);
    QTest::keyClick(count, Qt::Key_Down);
    EXPECT_EQ(count->value(), 2);
    // Selected so that the typed 7 replaces the 2 instead of joining it.
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("7"));
    QTest::mouseClick(window->printButton(), Qt::LeftButton);
    EXPECT_FALSE(window->printButton()->isEnabled());
    // Read without waiting: the records are written before the click returns.
    EXPECT_EQ(workRecords().size(), 7);

    ReportPreview* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = window->findChild<ReportPreview*>()) != nullptr && preview->isVisible(); }, 10000));
    // The page count is read only after layout is done. Seven sheets fill three pages and half of
    // a fourth.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isLaidOut(); }, 10000));
    EXPECT_EQ(preview->pageCount(), 4);
    EXPECT_TRUE(preview->windowTitle().contains(QLatin1String("Cigar Tasting Sheets")));
    EXPECT_TRUE(finished.isEmpty()); // the window waits for the preview
    QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (finished.count()) == (1); }, 5000));
    EXPECT_EQ(finished.at(0).at(0).value<Response>(), RequestCompleted);
}

// The work file is rebuilt on printing, not on opening or leaving the window, so the three records
// survive.
TEST_F(TastingSheetsTest, ExitClosesWithoutPrinting)
{
    ASSERT_EQ(rebuildTasteSheetWork(3), 0);
    auto* window = new PrintTastingSheets;
    QSignalSpy finished(window, &ProcedureWindow::finished);
    ASSERT_TRUE(window->openTopLevel(nullptr, Qt::NonModal));
    QTest::mouseClick(window->exitButton(), Qt::LeftButton);
    // No wait is needed here, as the window finishes within the click itself.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<Response>(), RequestCancelled);
    EXPECT_EQ(workRecords().size(), 3); // untouched
    EXPECT_TRUE(presenter().shown.empty());
}
