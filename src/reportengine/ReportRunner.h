#pragma once
#include "Report.h"
#include "ReportRenderer.h"
#include <QObject>
#include <QPicture>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QTimer;
class QWidget;

namespace tbx {

class RecordedPageSink;
class ReportPageStore;
class ReportPreview;
class ReportProgressWindow;
class ReportSource;

// Runs a report the way every report of the program runs: a progress window while the first page
// is laid out, then the print preview, which shows that page at once while the layout goes on
// behind it (the preview's page count follows). Pages are rendered in short slices from a
// zero-interval timer, so the program stays live and Cancel is heard, without nested event loops;
// finished pages go to a page store that spools them, so memory does not grow with the pages.
// A source that can reads its records ahead on a connection of its own; when the report's
// callbacks read nothing but its record buffers, the whole layout then runs on a thread of its
// own, and the window thread only hears of the pages as they come.
//
//   auto* runner = new ReportRunner(report, std::move(source), callerWindow);
//   connect(runner, &ReportRunner::finished, caller, [=](int response) { ...; });
//   runner->start();   // the runner deletes itself after finished()
//
// finished(response) comes once: Cancelled after Cancel, "No Records" or an error before the first
// page; Completed when the preview is closed (a layout still going on then ends with it).
class ReportRunner : public QObject
{
    Q_OBJECT
public:
    using Notifier = std::function<void(const QString& title, const QString& text)>;
    using PreviewHost = std::function<void(ReportPreview*)>;

    // The source must outlive the run.
    ReportRunner(const Report& report, ReportSource& source, QWidget* owner = nullptr);
    ReportRunner(const Report& report, std::unique_ptr<ReportSource> source, QWidget* owner = nullptr);
    ~ReportRunner() override;

    // How "No Records" and device errors are told; by default through the error manager.
    void setNotifier(Notifier notifier) { m_notify = std::move(notifier); }
    // Places the preview (for instance into the MDI area); by default it is shown as its own window.
    void setPreviewHost(PreviewHost host) { m_previewHost = std::move(host); }
    // Modality of the progress window and the preview (default non-modal): application-modal for
    // reports the frame runs and waits for, window-modal over a top-level caller.
    void setWindowModality(Qt::WindowModality modality) { m_modality = modality; }
    // Whether the runner deletes itself after finished() (default true for start(); tests may keep it).
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

    // Starts the run with the progress window and returns at once.
    void start();
    // Runs to the end here and now, without windows: for tests and batch callers. The pages are
    // then in pages(); nothing is shown but a "No Records" or error notice.
    int run(ReportProgress* progress = nullptr);
    // Ends a started run as if Cancel had been pressed.
    void cancel();

    bool isRunning() const { return m_renderer != nullptr || m_layoutThread.joinable(); }
    // Whether the run lays its pages out on a thread of its own (set by start()).
    bool laysOutOffThread() const { return m_offThread; }
    int response() const { return m_response; }
    RenderResult result() const { return m_result; }
    const std::vector<QPicture>& pages() const { return m_pages; }
    ReportProgressWindow* progressWindow() const { return m_progress; }
    ReportPreview* preview() const { return m_preview; }
    const Report& report() const { return m_report; }

signals:
    // The first page is laid out and the preview is about to show.
    void previewReady(tbx::ReportPreview* preview);
    // The layout has ended (the preview then shows the whole report).
    void laidOut();
    void finished(int response);

private:
    void slice();
    void layOut();
    void pagesArrived();
    void layoutEnded();
    void joinLayout();
    void endRun();
    void endedRun();
    void stopLayout();
    void showPreview();
    void notify(const QString& title, const QString& text);
    void complete(int response);

    Report m_report;
    std::unique_ptr<ReportSource> m_ownedSource;
    ReportSource& m_source;
    QPointer<QWidget> m_owner;
    Notifier m_notify;
    PreviewHost m_previewHost;
    bool m_autoDelete = true;
    Qt::WindowModality m_modality = Qt::NonModal;
    bool m_done = false;
    bool m_inSlice = false;
    bool m_cancelPending = false;
    bool m_stopPending = false;

    std::shared_ptr<ReportPageStore> m_store;
    std::unique_ptr<RecordedPageSink> m_sink;
    std::unique_ptr<ReportRenderer> m_renderer;
    QTimer* m_timer = nullptr;
    // The layout thread: it alone touches the source, the renderer and the buffers while it runs.
    bool m_offThread = false;
    std::thread m_layoutThread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pagesPending{false};
    RenderResult m_threadResult; // written by the layout thread, read after it is joined
    QPointer<ReportProgressWindow> m_progress;
    QPointer<ReportPreview> m_preview;
    std::vector<QPicture> m_pages;
    RenderResult m_result;
    int m_response = ReportResponse::Cancelled;
};

} // namespace tbx
