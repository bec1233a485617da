/*
 * Takes a report from its records to the preview. start() lays it out in timer slices on the
 * window thread or, when report and source allow it, on a thread of its own; both ways fill a page
 * store that the preview shows while pages still arrive. run() blocks instead and keeps the pages
 * itself. The progress window stands until the first page is there; a cancel, an empty run or the
 * closing of the preview leads to complete(), which reports the response once. The layout thread
 * reaches the windows through queued calls, and joinLayout() has to come before anything it uses
 * goes away.
 */
#include "ReportRunner.h"
#include "RecordedPageSink.h"
#include "ReportPageStore.h"
#include "ReportPreview.h"
#include "ReportProgressWindow.h"
#include "ReportSource.h"
#include "dictionary/ErrorManager.h"
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace tbx {

namespace {
// Long enough to render many records per slice, short enough that clicks and keys feel immediate.
constexpr int kSliceMs = 20;
const QString kNoRecordsTitle = QStringLiteral("No Records");
const QString kNoRecordsText = QStringLiteral("There are no records available to process.");
} // namespace

ReportRunner::ReportRunner(const Report& report, ReportSource& source, QWidget* owner)
    : QObject(nullptr), m_report(report), m_source(source), m_owner(owner)
{}

// Needs m_ownedSource declared before m_source, as members are initialized in the order of their
// declaration and m_source is bound to what the pointer holds. The source must not be null.
ReportRunner::ReportRunner(const Report& report, std::unique_ptr<ReportSource> source, QWidget* owner)
    : QObject(nullptr), m_report(report), m_ownedSource(std::move(source)), m_source(*m_ownedSource), m_owner(owner)
{}

ReportRunner::~ReportRunner()
{
    // The thread goes first, since it works with the source, the store and this object. A renderer
    // that is still here closes its page from its destructor and needs m_sink alive for that.
    joinLayout();
    m_renderer.reset();
    delete m_progress.data();
    // The preview lives on as a window of its own; it no longer reports to this runner.
    if (m_preview)
        disconnect(m_preview, nullptr, this, nullptr);
}

void ReportRunner::start()
{
    if (m_renderer || m_done)
        return;
    m_store = std::make_shared<ReportPageStore>();
    // The records are read off the window thread whenever the source can.
    m_source.readAhead();
    m_offThread = m_report.laidOutOffThread() && m_source.readsOffThread();
    // On the thread way layOut() makes its own sink and renderer and m_renderer stays null. Later
    // methods tell the two ways apart by whether the thread is joinable.
    if (!m_offThread) {
        m_sink = std::make_unique<RecordedPageSink>(m_store);
        m_renderer = std::make_unique<ReportRenderer>(m_report, m_source, *m_sink);
    }

    m_progress = new ReportProgressWindow(m_report.progressTitle(), m_report.procedure(), m_owner);
    m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
    m_progress->setUserText(QString());
    m_progress->setWindowModality(m_modality);
    connect(m_progress, &ReportProgressWindow::cancelRequested, this, &ReportRunner::cancel);
    m_progress->showAtSavedPosition();

    if (m_offThread) {
        m_stop = false;
        // Started last, when the progress window its queued calls report to is there and m_stop is
        // cleared.
        m_layoutThread = std::thread([this] { layOut(); });
        return;
    }
    m_timer = new QTimer(this);
    // An interval of 0 fires once the waiting events are handled, so slices take turns with clicks
    // and repaints.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ReportRunner::slice);
    m_timer->start();
}

void ReportRunner::slice()
{
    if (!m_renderer)
        return;
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    m_inSlice = true;
    // A cancel can arrive while a record prints (a field callback that lets events through);
    // it is then taken after that record, never from under the renderer.
    // The first page goes to the preview as soon as it is laid out, not at the end of the slice.
    const bool waitingForFirst = !m_preview;
    // The clock is read between records, so one slow record can run past the slice.
    while (more && !m_cancelPending && !m_stopPending && clock.elapsed() < kSliceMs &&
           !(waitingForFirst && m_store->count() > 0))
        more = m_renderer->step();
    // Cleared before the calls below, which would otherwise only set their pending flags again.
    m_inSlice = false;
    if (m_stopPending) {
        stopLayout();
        return;
    }
    if (m_cancelPending) {
        cancel();
        return;
    }
    if (!more) {
        endRun();
        return;
    }
    if (m_preview) {
        m_preview->pagesChanged();
    } else if (m_store->count() > 0) {
        showPreview();
    } else if (m_progress) {
        m_progress->setProgress(m_source.progress(), m_renderer->recordCount());
    }
}

void ReportRunner::layOut()
{
    // On the layout thread: the renderer, its fonts and the painter of the page being recorded are
    // made and ended here.
    bool completed = false;
    {
        RecordedPageSink sink(m_store);
        ReportRenderer renderer(m_report, m_source, sink);
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        int told = 0;
        while (!m_stop.load(std::memory_order_relaxed) && renderer.step()) {
            const int pages = m_store->count();
            // Keeps one pagesArrived() under way at a time. If page 4 comes while the call for
            // page 3 is pending, told stays 3, so a later record posts again once the flag is
            // cleared.
            if (pages != told && !m_pagesPending.exchange(true)) {
                told = pages;
                QMetaObject::invokeMethod(this, &ReportRunner::pagesArrived, Qt::QueuedConnection);
            }
            if (pages == 0 && sinceProgress.elapsed() >= 100) {
                sinceProgress.restart();
                // Read on this thread and copied into the call, so the window thread need not ask
                // a source or renderer that is in use here.
                const double fraction = m_source.progress();
                const qint64 records = renderer.recordCount();
                QMetaObject::invokeMethod(
                    this,
                    [this, fraction, records] {
                        if (m_progress && !m_preview)
                            m_progress->setProgress(fraction, records);
                    },
                    Qt::QueuedConnection);
            }
        }
        completed = !m_stop && renderer.errorText().isEmpty();
        renderer.finish(completed);
        // Taken before the block ends the renderer. The window thread reads m_threadResult only
        // after join(), so it needs no lock.
        m_threadResult = renderer.result();
    }
    // The error is looked at again, as the end handler run by finish() may have failed to open a
    // page.
    m_store->finish(completed && m_threadResult.errorText.isEmpty());
    QMetaObject::invokeMethod(this, &ReportRunner::layoutEnded, Qt::QueuedConnection);
}

void ReportRunner::pagesArrived()
{
    // Cleared before the store is read, so a page added from here on can post a new call.
    m_pagesPending = false;
    if (!m_layoutThread.joinable())
        return;
    if (m_preview)
        m_preview->pagesChanged();
    else if (m_store->count() > 0)
        showPreview();
}

void ReportRunner::joinLayout()
{
    if (!m_layoutThread.joinable())
        return;
    // The flag is seen only between records, so interrupt() is there for a thread that is inside
    // the source. After join() the result is set, and a layoutEnded() still queued finds no thread
    // and returns.
    m_stop = true;
    m_source.interrupt();
    m_layoutThread.join();
}

void ReportRunner::layoutEnded()
{
    if (!m_layoutThread.joinable())
        return; // cancelled or closed already
    m_layoutThread.join();
    m_result = m_threadResult;
    endedRun();
}

void ReportRunner::stopLayout()
{
    // The preview closed while pages were still being laid out: the rest are not wanted.
    if (m_layoutThread.joinable()) {
        joinLayout();
        m_result = m_threadResult;
        // Closing the preview counts as Completed, even when m_result holds only part of the
        // pages.
        complete(ReportResponse::Completed);
        return;
    }
    if (!m_renderer)
        return;
    if (m_inSlice) {
        // The renderer is still at work further up the call stack; slice() comes back here after
        // the current record.
        m_stopPending = true;
        return;
    }
    m_timer->stop();
    // Closes the current page without the end handler. The result is read before the renderer
    // goes, and the sink goes after it.
    m_renderer->finish(false);
    m_result = m_renderer->result();
    m_renderer.reset();
    m_sink.reset();
    m_store->finish(false);
    complete(ReportResponse::Completed);
}

void ReportRunner::cancel()
{
    if (m_layoutThread.joinable()) {
        joinLayout();
        m_result = m_threadResult;
    } else {
        if (!m_renderer)
            return;
        if (m_inSlice) {
            m_cancelPending = true;
            return;
        }
        m_renderer->finish(false);
        m_result = m_renderer->result();
        // The renderer has finished, so its destructor no longer touches the sink.
        m_sink.reset();
        m_renderer.reset();
    }
    m_store->finish(false);
    if (m_timer)
        m_timer->stop();
    if (m_progress) {
        // Comes before hide(), because a hidden window does not save its position.
        m_progress->savePosition();
        m_progress->hide();
        m_progress->deleteLater();
    }
    complete(ReportResponse::Cancelled);
}

void ReportRunner::endRun()
{
    m_timer->stop();
    m_renderer->finish(m_renderer->errorText().isEmpty());
    m_result = m_renderer->result();
    m_renderer.reset();
    m_sink.reset();
    m_store->finish(m_result.errorText.isEmpty());
    endedRun();
}

// Both ways of start() meet here once m_result is set and the store is finished.
void ReportRunner::endedRun()
{
    if (m_progress) {
        m_progress->savePosition();
        m_progress->hide();
        m_progress->deleteLater();
    }
    // After an error an open preview stays with the pages it has, and complete() waits until it is
    // closed. Without a preview the run ends here.
    if (!m_result.errorText.isEmpty()) {
        notify(QStringLiteral("Report Error"), m_result.errorText);
        if (m_preview)
            m_preview->pagesChanged();
        else
            complete(ReportResponse::Cancelled);
    } else if (m_result.noRecords()) {
        notify(kNoRecordsTitle, kNoRecordsText);
        complete(ReportResponse::Cancelled);
    } else if (m_preview) {
        m_preview->pagesChanged();
    } else {
        // Reached when the run ended before a preview was made, as with a single page that closes
        // only in finish().
        showPreview();
    }
    emit laidOut();
}

int ReportRunner::run(ReportProgress* progress)
{
    if (m_renderer || m_done)
        return m_response;
    RecordedPageSink sink;
    m_source.readAhead();
    {
        ReportRenderer renderer(m_report, m_source, sink);
        m_result = renderer.run(progress);
    }
    m_pages = sink.takePages();
    if (!m_result.errorText.isEmpty())
        notify(QStringLiteral("Report Error"), m_result.errorText);
    else if (m_result.noRecords())
        notify(kNoRecordsTitle, kNoRecordsText);
    // The caller gets the response as the return value, so finished() is not emitted. m_done keeps
    // a later start() from running.
    m_response = m_result.response;
    m_done = true;
    return m_response;
}

void ReportRunner::showPreview()
{
    if (m_progress && isRunning()) {
        // The first page is there: the preview takes over from the progress window.
        m_progress->savePosition();
        m_progress->hide();
        m_progress->deleteLater();
    }
    m_preview = new ReportPreview(m_store, m_report.title(), m_report.procedure(), m_owner);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_preview, &ReportPreview::closed, this, [this] {
        // While pages still come the layout has to end first; later only the response is left to
        // report.
        if (isRunning())
            stopLayout();
        else
            complete(ReportResponse::Completed);
    });
    emit previewReady(m_preview);
    // A host takes over the showing, modality and placement included.
    if (m_previewHost) {
        m_previewHost(m_preview);
    } else {
        m_preview->setWindowModality(m_modality);
        m_preview->showWithSavedPlacement();
    }
}

void ReportRunner::notify(const QString& title, const QString& text)
{
    if (m_notify) {
        m_notify(title, text);
        return;
    }
    ErrorManager& manager = errors();
    // The case is told by its title, so a caller has to pass kNoRecordsTitle to get the
    // dictionary's message.
    if (title == kNoRecordsTitle && manager.message(Msg::NoRecords))
        manager.throwMessage(Msg::NoRecords);
    else
        manager.show(Level::Notify, title, text);
}

void ReportRunner::complete(int response)
{
    if (m_done)
        return;
    // Set before the emit, so a slot that leads back here finds the run done and finished() goes
    // out once.
    m_done = true;
    m_response = response;
    emit finished(response);
    // Not deleted at once, as callers still use this object: endedRun() emits laidOut() after this
    // returns.
    if (m_autoDelete)
        deleteLater();
}

} // namespace tbx
