/*
 * Prints the cigar dossier, as a summary of many cigars and as a sheet for one, and reads the PDF
 * back as words, text and pixels to check what stands where. Expected places are computed from the
 * layout's own units and turned into points, the unit in which the words are found. The later
 * tests run the reports through the progress window and the preview, where the answer comes
 * through a callback and the event loop has to turn before it is seen. The last one compares a
 * report laid out on another thread with the PDF written directly.
 */
#include "ReportsTestTools.h"

#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/Dates.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRenderer.h"
#include "reportengine/ReportRunner.h"
#include "reports/PrintDossierSheets.h"
#include "reports/PrintDossierSummary.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <map>

using namespace tbx;
using namespace reportstest;

namespace {

// Summary rows: the body starts at 1448 and rows follow each other at 348.
double rowTop(int row)
{
    // Row 3, for example, starts at 1448 + 3 * 348 = 2492 units.
    return points(1448 + row * 348);
}
// Edges count from the body's left side at 448. The header's stamps and the right ends of
// right-aligned amounts are measured through this function too.
double columnLeft(int edge)
{
    return points(448 + edge);
}

class DossierReportsTest : public test::DataTest
{
protected:
    void TearDown() override
    {
        // Runners end with deleteLater(): gone before the data managers they used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The clock is shared by the tests: a time fixed in one of them would otherwise still hold
        // in the next.
        Clock::reset();
        test::DataTest::TearDown();
    }
    QString pdf(const QString& name) const { return m_out.filePath(name); }
    // Takes the job over by value, so the source it holds stays alive until the PDF is written. A
    // level other than 0 is reported as a failure but does not end the test at this point.
    RenderResult render(PreparedReport job, const QString& file)
    {
        EXPECT_EQ(job.level, 0);
        const RenderResult result = renderToPdf(job.report, *job.source, file);
        keep(file);
        return result;
    }
    // GoogleTest makes a new fixture object for each test, so the directory is new as well and
    // goes with the object; the same file name in two tests does not collide.
    QTemporaryDir m_out;
};

} // namespace

TEST_F(DossierReportsTest, SummaryRowsFollowTheBrandKeyAndLeaveZeroAmountsBlank)
{
    // Stored first but expected last, because the brand key puts Alpha before Zeta.
    Cigar zero = cigar(1, QStringLiteral("Zeta")); // zero prices, totals and no date
    insert(zero);
    // Three cigars with the whole brand key alike, stored in an order unlike that of any other
    // field: the key returns them in the order they were stored.
    const QString origins[] = {QStringLiteral("Mexico"), QStringLiteral("Cuba"), QStringLiteral("Honduras")};
    // Sorted by these numbers or by origin, the rows would in both cases read Cuba, Honduras,
    // Mexico. The stored order, Mexico, Cuba, Honduras, can be told from either.
    const qint32 ucis[] = {9, 3, 6};
    for (int i = 0; i < 3; ++i) {
        Cigar c = cigar(ucis[i], QStringLiteral("Alpha"));
        c.ORIGIN = origins[i];
        c.PRICEEACH = 12.5;
        c.PRICEBOX = 250;
        c.TOTALSINGLES = 7;
        c.TOTALBOXES = 2;
        c.LASTSMOKED = dayNumber(QDate(2025, 11, 2));
        insert(c);
    }

    const QString file = pdf(QStringLiteral("summary.pdf"));
    const RenderResult result = render(dossierSummary(), file);
    ASSERT_EQ(result.recordCount, 4);
    ASSERT_EQ(pdftools::pageCount(file), 1);
    const auto words = pdftools::words(file);

    // A row prints as two lines: its first 150 units hold the cigar's description, the remaining
    // 198 the quantities, prices and date.
    for (int row = 0; row < 3; ++row) {
        const auto first = wordsBetween(words, 1, rowTop(row), rowTop(row) + points(150));
        EXPECT_EQ(joined(first), QStringLiteral("Alpha Robusto Maduro %1 Parejo 50 / 5.500 88").arg(origins[row]))
            << "row " << row;
        const auto second = wordsBetween(words, 1, rowTop(row) + points(150), rowTop(row + 1));
        EXPECT_EQ(joined(second), QStringLiteral("7 2 $12.50 $250.00 11/02/2025")) << "row " << row;
    }
    // The amounts stand right-aligned in their columns.
    const pdftools::Word* box = pdftools::find(words, QStringLiteral("$250.00"));
    ASSERT_NE(box, nullptr);
    // The amount ends 52 units inside the edge at 4615, that is at 448 + 4563 = 5011. Checking
    // xMax rather than xMin is what shows the right alignment.
    EXPECT_NEAR(box->xMax, columnLeft(4615 - 52), 2.0);

    const auto zeroFirst = wordsBetween(words, 1, rowTop(3), rowTop(3) + points(150));
    EXPECT_EQ(joined(zeroFirst), QStringLiteral("Zeta Robusto Maduro Nicaragua Parejo 50 / 5.500 88"));
    // For row 3 this strip runs from 2492 + 150 = 2642 to 2840. Zero quantities, zero prices and
    // day number 0 leave no word in it.
    const auto zeroSecond = wordsBetween(words, 1, rowTop(3) + points(150), rowTop(4));
    EXPECT_TRUE(zeroSecond.empty()) << joined(zeroSecond).toStdString();
}

TEST_F(DossierReportsTest, SummaryHeaderCarriesTitleDateAndTimeStampsAndPageNumbers)
{
    Clock::setNowForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 30)); });
    // The number is padded to two digits so that text order equals number order: Brand02 comes
    // before Brand10. With 25 rows to a page, Brand26 then opens page 2 and Brand60 ends page 3.
    for (int i = 1; i <= 60; ++i)
        insert(cigar(i, QStringLiteral("Brand%1").arg(i, 2, 10, QChar(u'0'))));

    const QString file = pdf(QStringLiteral("stamps.pdf"));
    const RenderResult result = render(dossierSummary(), file);
    // 25 rows of 348 fit in the body's 8781: 25, 25 and 10.
    EXPECT_EQ(result.pageCount, 3);
    ASSERT_EQ(pdftools::pageCount(file), 3);
    const auto words = pdftools::words(file);
    const QStringList pages = pdftools::pagesText(file);
    ASSERT_EQ(pages.size(), 3);

    for (int page = 1; page <= 3; ++page) {
        const QString text = pages.at(page - 1);
        EXPECT_TRUE(text.contains(QLatin1String("Cigar Dossier Summary"))) << page;
        EXPECT_TRUE(text.contains(QLatin1String("Report Date:"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(page))) << page;
        EXPECT_TRUE(text.contains(QLatin1String("Total Singles"))) << page;

        const pdftools::Word* month = pdftools::find(words, QStringLiteral("Mar"), page);
        ASSERT_NE(month, nullptr);
        EXPECT_NEAR(month->xMin, columnLeft(2938), 1.5);
        EXPECT_NEAR(month->yMin, points(490 + 333), 4.0);
        EXPECT_NE(pdftools::find(words, QStringLiteral("5,"), page), nullptr);
        EXPECT_NE(pdftools::find(words, QStringLiteral("2026"), page), nullptr);

        // The time in the system's short format: "2:07 PM" or "14:07".
        const pdftools::Word* at = pdftools::find(words, QStringLiteral("at"), page);
        ASSERT_NE(at, nullptr);
        EXPECT_NEAR(at->xMin, columnLeft(4135), 1.5);
        // Two points above and below the month's top pick out the stamp's own line, so a time
        // elsewhere on the page cannot satisfy the search.
        const auto line = wordsBetween(words, page, month->yMin - 2, month->yMin + 2);
        const auto time = std::find_if(line.begin(), line.end(), [](const pdftools::Word& w) {
            return QRegularExpression(QStringLiteral("^(2|14):07")).match(w.text).hasMatch();
        });
        ASSERT_NE(time, line.end()) << joined(line).toStdString();
        EXPECT_NEAR(time->xMin, columnLeft(4313), 1.5);

        const pdftools::Word* number = pdftools::find(words, QString::number(page), page);
        ASSERT_NE(number, nullptr);
        EXPECT_LT(number->yMin, rowTop(0)); // the header's page number, not a row's
    }
    // The rows go on in key order across the pages.
    EXPECT_NE(pdftools::find(words, QStringLiteral("Brand26"), 2), nullptr);
    EXPECT_NE(pdftools::find(words, QStringLiteral("Brand60"), 3), nullptr);
}

TEST_F(DossierReportsTest, SheetPrintsOnlyTheChosenCigarWithZeroAmountsShown)
{
    insert(cigar(1, QStringLiteral("Other Maker")));
    Cigar chosen = cigar(2, QStringLiteral("Padron"), QStringLiteral("Anniversary"));
    chosen.WRAPPER = QStringLiteral("Ecuador");
    chosen.BINDER = QStringLiteral("Nicaragua");
    chosen.FILLER1 = QStringLiteral("Esteli");
    chosen.GAUGECONSTRUCTION = 91;
    const qint32 uci = insert(chosen); // no comments, no prices, never smoked
    // One cigar is stored before the chosen one and one after it, so a range reaching too far on
    // either side would show up in the text.
    insert(cigar(3, QStringLiteral("Third Maker")));

    const QString file = pdf(QStringLiteral("sheet.pdf"));
    const RenderResult result = render(dossierSheet(uci), file);
    EXPECT_EQ(result.recordCount, 1);
    ASSERT_EQ(pdftools::pageCount(file), 1);
    const QString text = pdftools::layoutText(file);
    // Captions set into frame edges may stand apart from their neighbours by several blanks.
    const QString simplified = pdftools::run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).simplified();
    EXPECT_TRUE(text.contains(QLatin1String("Padron")));
    EXPECT_TRUE(text.contains(QLatin1String("Anniversary")));
    EXPECT_FALSE(text.contains(QLatin1String("Other Maker")));
    EXPECT_FALSE(text.contains(QLatin1String("Third Maker")));

    // Every label, the frame captions and the zero amounts with their currency sign.
    for (const char* label : {"Maker:",
                              "Name:",
                              "Shape:",
                              "Wrapper",
                              "Origin:",
                              "Ring Gauge:",
                              "Length:",
                              "Band",
                              "Components",
                              "Wrapper:",
                              "Binder:",
                              "Fillers:",
                              "Specific Comments",
                              "Specific Ratings",
                              "Construction:",
                              "Flavors:",
                              "Burn",
                              "After Taste:",
                              "Finish:",
                              "Strength",
                              "Aroma:",
                              "Miscellaneous:",
                              "Last Smoked:",
                              "Price Each:",
                              "Price Box:",
                              "Notes:"})
        EXPECT_TRUE(text.contains(QLatin1String(label)) || simplified.contains(QLatin1String(label))) << label;
    // Exactly two, for Price Each and Price Box. Unlike the summary, which leaves zero amounts
    // blank, the sheet prints them.
    EXPECT_EQ(text.count(QLatin1String("$0.00")), 2) << text.toStdString();

    const auto words = pdftools::words(file);
    // The overall ranking in the rating box, large.
    const pdftools::Word* rank = pdftools::find(words, QStringLiteral("88"));
    ASSERT_NE(rank, nullptr);
    // More than 40 points is over half an inch, far taller than ordinary text on the sheet.
    EXPECT_GT(rank->yMax - rank->yMin, 40.0);
    EXPECT_GT(rank->xMin, points(1292 + 5000));
    EXPECT_LT(rank->xMax, points(1292 + 6104));
    // A gauge on its aspect's line, right-aligned in the ratings column.
    const pdftools::Word* gauge = pdftools::find(words, QStringLiteral("91"));
    const pdftools::Word* construction = pdftools::find(words, QStringLiteral("Construction:"));
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(construction, nullptr);
    EXPECT_NEAR(gauge->xMax, points(1292 + 5167 + 542), 1.5);
    EXPECT_NEAR(gauge->yMax, construction->yMax, 2.0);

    // The band frame stands empty: its edges are drawn, nothing inside.
    constexpr int dpi = 100;
    const QImage page = pageImage(file, 1, dpi, m_out.path());
    ASSERT_FALSE(page.isNull());
    // The band frame in layout units, counted from the sheet's body at 1292, 1635: x from 4542 to
    // 7396 and y from 2541 to 4312.
    const int left = 1292 + 3250, right = 1292 + 3250 + 2854, top = 1635 + 906, bottom = 1635 + 906 + 1771;
    // The side edges are probed every 150 units. The start and end are drawn in, so the corners,
    // where another edge's ink would count, are left out.
    for (int y = top + 200; y < bottom - 50; y += 150) {
        EXPECT_TRUE(inkNear(page, left, y, dpi)) << y;
        EXPECT_TRUE(inkNear(page, right, y, dpi)) << y;
    }
    // (Its foot, left of where the ratings frame's caption stands on it.)
    for (int x = left + 100; x < 1292 + 4667; x += 200)
        EXPECT_TRUE(inkNear(page, x, bottom, dpi)) << x;
    // (Down to where the comments frame's caption reaches into it.)
    for (int y = top + 150; y < 1635 + 2604 - 120; y += 60)
        for (int x = left + 80; x < right - 80; x += 60)
            ASSERT_FALSE(inkNear(page, x, y, dpi)) << x << ", " << y;
}

TEST_F(DossierReportsTest, SheetHoldsAFullNotesMemoInsideThePageFrame)
{
    Cigar c = cigar(5, QStringLiteral("Oliva"));
    QString notes;
    while (notes.size() < 1990)
        notes += QStringLiteral("Cedar leather pepper and cocoa with a long even burn. ");
    // The text is cut to exactly 1990 characters and closed with nine more, which makes 1999. The
    // closing word occurs once, so finding it in the print shows that the memo was not cut short.
    notes = notes.left(1990) + QStringLiteral(" LASTWORD");
    c.NOTES = notes;
    // The length is read back from the field, so a value shortened on assignment is noticed here
    // and not mistaken for a printing error.
    ASSERT_EQ(c.NOTES.size(), 1999);
    const qint32 uci = insert(c);

    const QString file = pdf(QStringLiteral("notes.pdf"));
    const RenderResult result = render(dossierSheet(uci), file);
    ASSERT_EQ(result.recordCount, 1) << presenter().titles().join(u',').toStdString();
    ASSERT_EQ(pdftools::pageCount(file), 1) << result.errorText.toStdString();
    const auto words = pdftools::words(file);
    const pdftools::Word* last = pdftools::find(words, QStringLiteral("LASTWORD"));
    ASSERT_NE(last, nullptr) << "the end of the notes is cut off";
    EXPECT_LT(last->yMax, points(813 + 73 + 9344)); // inside the page frame
    // The notes start at 1635 + 4760 = 6395 units, less a point for rounding. The lower end is
    // left open, so that words running out of the page frame are still collected and then fail the
    // limits below.
    const auto notesWords = wordsBetween(words, 1, points(1635 + 4760) - 1, 1e9);
    // Comparing the number of words finds a line lost in the middle, which the search for the last
    // word would miss.
    EXPECT_EQ(int(notesWords.size()), int(notes.simplified().split(u' ').size()));
    for (const auto& w : notesWords) {
        EXPECT_LT(w.yMax, points(813 + 73 + 9344)) << w.text.toStdString();
        EXPECT_LT(w.xMax, points(1292 + 125 + 5938) + 1) << w.text.toStdString();
    }
}

TEST_F(DossierReportsTest, SheetOfACigarNotInTheFilePrintsNothing)
{
    insert(cigar(1, QStringLiteral("Only")));
    const QString file = pdf(QStringLiteral("none.pdf"));
    // One above the number of the cigar inserted last, so no stored record has it although the
    // file is not empty.
    const RenderResult result = render(dossierSheet(insert(cigar(2, QStringLiteral("Another"))) + 1), file);
    EXPECT_TRUE(result.noRecords());
    // A report without records must not leave a PDF behind.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DossierReportsTest, SummaryRunsThroughProgressAndPreviewAndAnswersCompleted)
{
    for (int i = 1; i <= 30; ++i)
        insert(cigar(i, QStringLiteral("Brand%1").arg(i)));
    // The caller becomes the preview's parent, and that is how the preview is found further down.
    QWidget caller;
    caller.show();
    // Zero stands for no answer yet. The callback writes to this local, so the test has to wait
    // for the answer before it returns.
    int response = 0;
    PrintDossierSummary(
        &caller, [&](int r) { response = r; }, Qt::NonModal);

    // Looked for straight after the call, with no turn of the event loop in between: the progress
    // window must already be up when the call returns.
    ReportProgressWindow* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ReportProgressWindow*>(w); p && p->isVisible())
            progress = p;
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Printing Dossier Summary"));

    ReportPreview* preview = nullptr;
    // The preview is created some time after the call, so the search is repeated on each turn of
    // the wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = caller.findChild<ReportPreview*>()) != nullptr && preview->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isLaidOut(); }, 10000));
    // Final only once the layout is done, hence the wait before it: 30 rows at 25 to a page give
    // 2.
    EXPECT_EQ(preview->pageCount(), 2);
    EXPECT_TRUE(preview->windowTitle().contains(QLatin1String("Cigar Dossier Summary")));
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    // Showing the preview is not yet an answer; that comes when the preview is closed.
    EXPECT_EQ(response, 0);
    QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (response) == (ReportResponse::Completed); }, 5000));
}

TEST_F(DossierReportsTest, EmptyDossierSaysNoRecordsAndAnswersCancelled)
{
    int response = 0;
    // With no caller there is no parent window, and with no records the report answers Cancelled
    // although nobody has cancelled it.
    PrintDossierSummary(nullptr, [&](int r) { response = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return (response) == (ReportResponse::Cancelled); }, 5000));
    ASSERT_FALSE(presenter().shown.empty());
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("No Records"));
    EXPECT_EQ(presenter().lastText(), QStringLiteral("There are no records available to process."));
}

TEST_F(DossierReportsTest, SummaryIsLaidOutOffTheWindowThreadAndStopsWhenToldTo)
{
    constexpr int kCigars = 6000; // 240 pages: the layout is still going when the first page shows
    test::addSampleCigars(kCigars);
    const QString direct = pdf(QStringLiteral("direct.pdf"));
    ASSERT_EQ(render(dossierSummary(), direct).recordCount, kCigars);
    // The pages as words, without the time stamp (the runs are seconds apart).
    const auto words = [](const QString& file) {
        QStringList pages = pdftools::pagesText(file);
        for (QString& page : pages)
            page = page.remove(QRegularExpression(QStringLiteral("at \\d+:\\d+:\\d+"))).simplified();
        return pages;
    };
    const QStringList directPages = words(direct);
    ASSERT_EQ(directPages.size(), 240);

    // The three ways a run can end: the layout finishes, the preview is closed during it, or the
    // run is cancelled before a page shows.
    enum class End { LaidOut, PreviewClosed, Cancelled };
    for (End end : {End::LaidOut, End::PreviewClosed, End::Cancelled}) {
        SCOPED_TRACE(int(end));
        // Prepared anew for each ending, because the runner takes the source over and reads it.
        PreparedReport job = dossierSummary();
        ReportRunner runner(job.report, std::move(job.source));
        // The runner is a local variable here, so it must not delete itself when it has finished.
        runner.setAutoDelete(false);
        // None of the three endings may show a message: closing or cancelling early is not an
        // error.
        runner.setNotifier([](const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
        });
        // Becomes null by itself when the preview is destroyed, which the second ending checks.
        QPointer<ReportPreview> preview;
        // The click is queued, so it is delivered once this handler has returned and the event
        // loop turns. Clicked directly, the preview would be closed while the runner is still in
        // the middle of announcing it.
        QObject::connect(&runner, &ReportRunner::previewReady, [&](ReportPreview* p) {
            preview = p;
            // Closed as soon as it shows, while pages are still being laid out.
            if (end == End::PreviewClosed)
                QMetaObject::invokeMethod(
                    p, [p] { QTest::mouseClick(p->closeButton(), Qt::LeftButton); }, Qt::QueuedConnection);
        });
        int response = 0;
        QObject::connect(&runner, &ReportRunner::finished, [&](int r) { response = r; });
        runner.start();
        EXPECT_TRUE(runner.laysOutOffThread());
        EXPECT_TRUE(runner.isRunning());
        if (end == End::Cancelled) {
            // Cancel before the first page: the run ends now, the reading with it.
            ASSERT_NE(runner.progressWindow(), nullptr);
            QTest::mouseClick(runner.progressWindow()->cancelButton(), Qt::LeftButton);
            EXPECT_FALSE(runner.isRunning());
            EXPECT_EQ(response, ReportResponse::Cancelled);
            // Fewer records than stored show that the reading really stopped and did not run on to
            // its end behind the cancelled report.
            EXPECT_LT(runner.result().recordCount, kCigars);
            continue;
        }
        if (end == End::PreviewClosed) {
            // The layout stops, the preview goes.
            ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Completed; }, 5000));
            EXPECT_FALSE(runner.isRunning());
            EXPECT_LT(runner.result().pageCount, 240);
            // A deleteLater() takes effect when its event is delivered. Delivering it here makes
            // the check on the pointer independent of when the loop would get to it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(preview.isNull());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview && preview->isVisible(); }, 10000));
        // The count follows the layout; the pages saved are those of the direct PDF.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isRunning(); }, 30000));
        EXPECT_TRUE(preview->isLaidOut());
        EXPECT_EQ(preview->pageCount(), 240);
        EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of 240"));
        EXPECT_EQ(runner.result().recordCount, kCigars);
        const QString saved = pdf(QStringLiteral("saved.pdf"));
        ASSERT_TRUE(preview->saveAsPdf(saved));
        const QStringList savedPages = words(saved);
        ASSERT_EQ(savedPages.size(), 240);
        // Counted from zero: the first two pages, page 120 from the middle and the last one.
        for (int page : {0, 1, 119, 239})
            EXPECT_EQ(savedPages[page], directPages[page]) << page;
        // Straight to PDF the texts that come again are drawn from their shaped glyphs, a row's
        // together; they stand where the recorded texts do, to the half point. (The reader may
        // join two cells' words on one side and not on the other: lines are compared by their
        // letters, words by where those found on both sides stand.)
        const auto lines = [](const QString& file, int page) {
            // Words are grouped by their top rounded to a whole point, and the map keeps the lines
            // from top to bottom. Words with a colon are left out, since the time of day differs
            // between the two files.
            std::map<int, std::vector<pdftools::Word>> byLine;
            for (const pdftools::Word& w : pdftools::words(file))
                if (w.page == page && !w.text.contains(u':'))
                    byLine[qRound(w.yMin)].push_back(w);
            for (auto& [y, words] : byLine)
                std::sort(words.begin(), words.end(),
                          [](const pdftools::Word& a, const pdftools::Word& b) { return a.xMin < b.xMin; });
            return byLine;
        };
        const auto directLines = lines(direct, 120), savedLines = lines(saved, 120);
        ASSERT_EQ(directLines.size(), savedLines.size());
        // The 25 rows of a full page already give 50 lines, and the header adds to them.
        ASSERT_GT(directLines.size(), 50u);
        // Both maps are sorted by height and have been found equally long, so they can be walked
        // in step, line against line.
        for (auto d = directLines.begin(), v = savedLines.begin(); d != directLines.end(); ++d, ++v) {
            QString a, b;
            for (const pdftools::Word& w : d->second)
                a += w.text;
            for (const pdftools::Word& w : v->second)
                b += w.text;
            EXPECT_EQ(a, b);
            // The keys are rounded, so a small shift can move one by a whole point: 100.4 becomes
            // 100 and 100.6 becomes 101.
            EXPECT_NEAR(d->first, v->first, 1);
            // A word can occur more than once in a line. Only equal words less than 20 points
            // apart are taken for the same one; that pair must then agree to half a point.
            for (const pdftools::Word& w : d->second)
                for (const pdftools::Word& x : v->second)
                    if (x.text == w.text && qAbs(x.xMin - w.xMin) < 20) {
                        EXPECT_NEAR(x.xMin, w.xMin, 0.5) << w.text.toStdString();
                        EXPECT_NEAR(x.xMax, w.xMax, 0.5) << w.text.toStdString();
                        EXPECT_NEAR(x.yMin, w.yMin, 0.5) << w.text.toStdString();
                    }
        }
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Completed; }, 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
