#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QPagedPaintDevice;
class QPrinter;

namespace tbx {

class ReportPageStore;

// Writes a report's laid-out pages to a PDF file or a printer on a thread of its own, so that the
// windows stay live however many pages there are. Pages still being laid out are waited for.
// progress() and finished() arrive on the thread that made the writer. A cancelled or failed PDF
// leaves no half-written file behind.
class ReportPageWriter : public QObject
{
    Q_OBJECT
public:
    explicit ReportPageWriter(std::shared_ptr<ReportPageStore> store, QObject* parent = nullptr);
    // Cancels a job still running and waits for its thread (at most one page).
    ~ReportPageWriter() override;

    // Starts writing every page to a new PDF file.
    void startPdf(const QString& fileName, const QString& title);
    // Starts printing pages from..to (1-based; 0 for the last page) on a printer the caller keeps
    // alive and leaves alone until finished().
    void startPrinter(QPrinter* printer, const QString& title, int from = 1, int to = 0);
    void cancel();

    bool isRunning() const { return m_running; }

    // Writes pages from..to (1-based; 0 for the last page, waiting for pages still being laid
    // out) onto a device, here and now; stops early when *stop turns true. Returns an empty text
    // when done, else what went wrong. onPage gets the number of pages written after each page.
    static QString write(const ReportPageStore& store, QPagedPaintDevice& device, int from, int to,
                         const std::atomic<bool>* stop = nullptr, const std::function<void(int)>& onPage = {});
    // A PDF writer set up for report pages: letter portrait, no margins, 1200 dpi.
    static std::unique_ptr<QPagedPaintDevice> pdfDevice(const QString& fileName, const QString& title);
    int pagesWritten() const { return m_written.load(); }

signals:
    // pages written so far, and the pages to write (0 while the layout still goes on).
    void progress(int written, int total);
    // ok when every page was written; cancelled after cancel(); error says what went wrong.
    void finished(bool ok, bool cancelled, const QString& error);

private:
    void run(QPrinter* printer, const QString& fileName, const QString& title, int from, int to);
    void join();

    std::shared_ptr<ReportPageStore> m_store;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_written{0};
    bool m_running = false;
};

} // namespace tbx
