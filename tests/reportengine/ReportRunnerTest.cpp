/*
 * Drives ReportRunner through its two ways of running: start(), which lays out in slices on the
 * event loop and shows progress and preview windows, and run(), which returns the response
 * directly. Tests of start() attach signal spies first, then operate the windows with simulated
 * clicks and keys and check when finished arrives and with which response. Notices go to a list in
 * the fixture instead of a dialog that would block the test. The sources and captured variables
 * live in the test body and have to outlast the run that reads them.
 */
#include "SampleReport.h"
#include "dictionary/ErrorManager.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgress.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

struct Notice
{
    QString title, text;
};

class ReportRunnerTest : public ::testing::Test
{
protected:
    // A runner kept by the test (no self-delete) whose notices are collected.
    std::unique_ptr<ReportRunner> makeRunner(const Report& report, ReportSource& source)
    {
        auto runner = std::make_unique<ReportRunner>(report, source);
        // The unique_ptr owns the runner. If it also deleted itself at the end of a run, the tests
        // would read a dead object and it would be freed twice.
        runner->setAutoDelete(false);
        // The notifier holds a pointer to the fixture, so a runner must not outlive it. Runners
        // are locals of the test body and go first.
        runner->setNotifier([this](const QString& title, const QString& text) { m_notices.push_back({title, text}); });
        return runner;
    }
    std::vector<Notice> m_notices;
};

class ScriptedPresenter : public ErrorPresenter
{
public:
    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        shown.push_back({title, text});
        // Answers at once, so nothing waits for a user: Yes at User level and Ok at the others.
        return level == Level::User ? Answer::Yes : Answer::Ok;
    }
    std::vector<Notice> shown;
};

} // namespace

TEST_F(ReportRunnerTest, CompleteRunShowsPreviewAndEndsWhenItCloses)
{
    MemoryReportSource source;
    sample::fill(source, 25);
    auto runner = makeRunner(sample::report(source), source);
    // Spies are attached before start(), as a signal sent earlier than that would be lost to them.
    QSignalSpy ready(runner.get(), &ReportRunner::previewReady);
    QSignalSpy finished(runner.get(), &ReportRunner::finished);

    runner->start();
    ASSERT_NE(runner->progressWindow(), nullptr);
    EXPECT_TRUE(runner->progressWindow()->isVisible());
    EXPECT_EQ(runner->progressWindow()->windowTitle(), QStringLiteral("Printing Sample List"));
    // QSignalSpy::wait only notices signals that arrive after it is called. The count is tested
    // first so that one already received does not lead to a timeout.
    ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));

    ReportPreview* preview = runner->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isLaidOut(); }, 10000));
    EXPECT_EQ(preview->pageCount(), 2);
    EXPECT_TRUE(preview->windowTitle().contains(QLatin1String("Sample Listing")));
    EXPECT_TRUE(finished.isEmpty()); // the run ends with the preview, not before
    EXPECT_TRUE(m_notices.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->progressWindow() == nullptr; }, 5000));

    QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
    // No waiting here: finished has to be emitted while the click is being handled, and once only.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), ReportResponse::Completed);
    EXPECT_EQ(runner->response(), ReportResponse::Completed);
}

TEST_F(ReportRunnerTest, CancelInTheMiddleEndsCancelledWithoutPreview)
{
    MemoryReportSource source;
    sample::fill(source, 3000);
    Report report = sample::report(source);
    // The field below needs the runner, but the runner is made from the report. The pointer is
    // captured by reference and set before start(), ahead of the first record that prints.
    ReportRunner* live = nullptr;
    int seen = 0;
    // Press Cancel while record 10 prints (the first page is not laid out yet), as a user would
    // between two slices.
    report.detail().addField(QRect(7000, 0, 100, 0), [&] {
        if (++seen == 10)
            QTest::mouseClick(live->progressWindow()->cancelButton(), Qt::LeftButton);
        return QVariant();
    });
    auto runner = makeRunner(report, source);
    live = runner.get();
    QSignalSpy ready(runner.get(), &ReportRunner::previewReady);
    QSignalSpy finished(runner.get(), &ReportRunner::finished);

    runner->start();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), ReportResponse::Cancelled);
    EXPECT_EQ(runner->response(), ReportResponse::Cancelled);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(runner->preview(), nullptr);
    EXPECT_FALSE(runner->isRunning());
    // The record being printed during the click is completed and counted, and no eleventh is read.
    // A page holds 21 rows, so no page is finished at that point and no preview may appear.
    EXPECT_EQ(runner->result().recordCount, 10);
    EXPECT_TRUE(m_notices.empty());
    // Later slices must not run after the cancel: a slice timer still going would fire on each turn.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(seen, 10);
}

TEST_F(ReportRunnerTest, EmptySourceTellsNoRecords)
{
    MemoryReportSource source;
    sample::fill(source, 0);
    auto runner = makeRunner(sample::report(source), source);
    QSignalSpy finished(runner.get(), &ReportRunner::finished);
    runner->start();
    // Ends as Cancelled like a user's cancel, but with one notice, while the cancel test above
    // expects none.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), ReportResponse::Cancelled);
    EXPECT_EQ(runner->preview(), nullptr);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].title, QStringLiteral("No Records"));
    EXPECT_EQ(m_notices[0].text, QStringLiteral("There are no records available to process."));
}

TEST_F(ReportRunnerTest, NoRecordsGoesThroughTheErrorManagerByDefault)
{
    ErrorManager& manager = errors();
    manager.init();
    ScriptedPresenter presenter;
    ErrorPresenter* before = manager.presenter();
    manager.setPresenter(&presenter);

    MemoryReportSource source;
    // No notifier is set on this runner, so its notice takes the default route to the manager's
    // current presenter.
    ReportRunner runner(sample::report(source), source);
    runner.setAutoDelete(false);
    EXPECT_EQ(runner.run(), ReportResponse::Cancelled);
    // Restored before the first ASSERT, which could leave the function early. The manager is
    // shared, and it would otherwise keep a pointer to a presenter that dies with this test.
    manager.setPresenter(before);

    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].title, QStringLiteral("No Records"));
    EXPECT_FALSE(presenter.shown[0].text.isEmpty());
}

TEST_F(ReportRunnerTest, SynchronousRunReportsProgressAndHonoursCancel)
{
    class Progress : public ReportProgress
    {
    public:
        void setProgress(double fraction, qint64 records) override
        {
            // Fractions may repeat but must not go back.
            EXPECT_GE(fraction, last);
            last = fraction;
            count = records;
        }
        // A cancelAt of 0 means no cancel at all. With 10, the answer turns true once the tenth
        // record has been reported, so the count must end at exactly 10.
        bool isCancelled() const override { return cancelAt > 0 && count >= cancelAt; }
        double last = 0;
        qint64 count = 0;
        qint64 cancelAt = 0;
    };
    for (qint64 cancelAt : {0, 10}) {
        MemoryReportSource source;
        sample::fill(source, 25);
        auto runner = makeRunner(sample::report(source), source);
        Progress progress;
        progress.cancelAt = cancelAt;
        const int response = runner->run(&progress);
        if (cancelAt == 0) {
            EXPECT_EQ(response, ReportResponse::Completed);
            EXPECT_DOUBLE_EQ(progress.last, 1.0);
            EXPECT_EQ(runner->pages().size(), 2u);
        } else {
            EXPECT_EQ(response, ReportResponse::Cancelled);
            EXPECT_EQ(progress.count, cancelAt);
        }
        // run() does not open a preview, whether it completes or is cancelled.
        EXPECT_EQ(runner->preview(), nullptr);
    }
}

TEST(ReportProgressWindowTest, ShowsPercentAndCancelsOnce)
{
    ReportProgressWindow window(QStringLiteral("Progress..."));
    QSignalSpy cancelled(&window, &ReportProgressWindow::cancelRequested);
    window.show();
    window.setProgress(0.42, 10);
    EXPECT_EQ(window.progressBar()->value(), 42);
    EXPECT_FALSE(window.isCancelled());
    EXPECT_EQ(window.cancelButton()->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    // A second request by another route, after the click has already cancelled. It must not emit
    // cancelRequested again.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isCancelled());
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(ReportRunnerTest, PreviewShowsTheFirstPageWhileTheRestAreLaidOut)
{
    struct Case
    {
        bool closeEarly;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        MemoryReportSource source;
        // 40 * 21 = 840 records fill exactly 40 pages, long enough for the preview to open on the
        // first page while later ones are still being laid out.
        sample::fill(source, 40 * sample::kRowsPerPage);
        auto runner = makeRunner(sample::report(source), source);
        QSignalSpy ready(runner.get(), &ReportRunner::previewReady);
        QSignalSpy laidOut(runner.get(), &ReportRunner::laidOut);
        QSignalSpy finished(runner.get(), &ReportRunner::finished);
        runner->start();
        ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
        ReportPreview* preview = runner->preview();
        ASSERT_NE(preview, nullptr);
        // The preview is up before the layout has ended, and the page count follows.
        EXPECT_TRUE(laidOut.isEmpty());
        EXPECT_FALSE(preview->isLaidOut());
        EXPECT_GE(preview->pageCount(), 1);
        EXPECT_LT(preview->pageCount(), 40);
        EXPECT_EQ(preview->currentPage(), 1);
        if (c.closeEarly) {
            // Closing it stops the layout: no more records are read.
            QTest::keyClick(preview, Qt::Key_Escape);
            ASSERT_EQ(finished.count(), 1);
            // Closing the preview counts as Completed even though the layout was cut short. Only
            // the record count, below 840, shows that the run did not read everything.
            EXPECT_EQ(finished.at(0).at(0).toInt(), ReportResponse::Completed);
            EXPECT_FALSE(runner->isRunning());
            const qint64 read = runner->result().recordCount;
            EXPECT_LT(read, 40 * sample::kRowsPerPage);
            // qWait keeps the event loop turning, so a slice still scheduled would run now and
            // raise the record count.
            QTest::qWait(50);
            EXPECT_EQ(runner->result().recordCount, read);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return runner->progressWindow() == nullptr; }, 5000));
        ASSERT_TRUE(laidOut.count() > 0 || laidOut.wait(20000));
        EXPECT_TRUE(preview->isLaidOut());
        EXPECT_EQ(preview->pageCount(), 40);
        // The total in the label has grown with the layout, while the current page has stayed at
        // 1.
        EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of 40"));
        QTest::mouseClick(preview->lastButton(), Qt::LeftButton);
        EXPECT_EQ(preview->currentPage(), 40);
        EXPECT_TRUE(finished.isEmpty());
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), ReportResponse::Completed);
    }
}
