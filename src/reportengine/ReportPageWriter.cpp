/*
 * Plays stored pages one by one onto a paged paint device, either on the calling thread through
 * write() or on a worker thread that run() drives. Each page is waited for, mapped to thousandths
 * of an inch and played, and the stop flag is checked between pages. The worker posts progress and
 * the final result to the object's own thread, where m_running is cleared and the worker joined;
 * the worker itself does not touch m_running.
 */
#include "ReportPageWriter.h"
#include "PageRecording.h"
#include "PdfPageSink.h"
#include "ReportPageStore.h"
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>

namespace tbx {

ReportPageWriter::ReportPageWriter(std::shared_ptr<ReportPageStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store))
{}

ReportPageWriter::~ReportPageWriter()
{
    // The flag goes first: wake() makes a waiting worker test it again, and join() would otherwise
    // block until the layout made a page or ended.
    m_stop = true;
    m_store->wake();
    join();
}

void ReportPageWriter::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ReportPageWriter::startPdf(const QString& fileName, const QString& title)
{
    if (m_running)
        return;
    // Assigning to a std::thread that is still joinable ends the program, so the previous one is
    // joined first.
    join();
    m_stop = false;
    m_written = 0;
    m_running = true;
    m_thread = std::thread([this, fileName, title] { run(nullptr, fileName, title, 1, 0); });
}

void ReportPageWriter::startPrinter(QPrinter* printer, const QString& title, int from, int to)
{
    if (m_running || !printer)
        return;
    join();
    m_stop = false;
    m_written = 0;
    m_running = true;
    m_thread = std::thread([this, printer, title, from, to] { run(printer, QString(), title, from, to); });
}

void ReportPageWriter::cancel()
{
    m_stop = true;
    m_store->wake();
}

std::unique_ptr<QPagedPaintDevice> ReportPageWriter::pdfDevice(const QString& fileName, const QString& title)
{
    auto pdf = std::make_unique<QPdfWriter>(fileName);
    pdf->setTitle(title);
    pdf->setCreator(QStringLiteral("Tabacora"));
    pdf->setResolution(1200);
    // Letter at 1200 dpi is 10200 by 13200 dots, so a thousandth of an inch is 1.2 dots.
    pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return pdf;
}

QString ReportPageWriter::write(const ReportPageStore& store, QPagedPaintDevice& device, int from, int to,
                                const std::atomic<bool>* stop, const std::function<void(int)>& onPage)
{
    // From 3 to 5 becomes indexes 2, 3 and 4; with to at 0 the loop runs until waitForPage() says
    // that no more pages come.
    const int first = qMax(1, from) - 1;
    QPainter painter;
    // One player for the whole job: the texts the pages repeat are shaped once.
    PagePlayer player;
    int written = 0;
    QString error;
    for (int index = first; to <= 0 || index < to; ++index) {
        if (!store.waitForPage(index, stop) || (stop && *stop))
            break; // the layout has ended (or a cancel)
        // begin() opens the device's first page itself, so newPage() is called only from the
        // second page on.
        if (!painter.isActive()) {
            if (!painter.begin(&device)) {
                error = QStringLiteral("The pages could not be written.");
                break;
            }
        } else if (!device.newPage()) {
            error = QStringLiteral("A new page could not be started.");
            break;
        }
        painter.resetTransform();
        PdfPageSink::mapToThousandths(painter, device);
        if (!store.playPage(index, painter, player)) {
            error = QStringLiteral("The pages could not be read back.");
            break;
        }
        ++written;
        if (onPage)
            onPage(written);
    }
    const bool stopped = stop && *stop;
    if (error.isEmpty() && !stopped && !store.isComplete())
        error = store.errorText().isEmpty() ? QStringLiteral("The report did not finish laying out its pages.")
                                            : store.errorText();
    if (error.isEmpty() && !stopped && written == 0)
        error = QStringLiteral("There are no pages to write.");
    if (painter.isActive())
        painter.end();
    return error;
}

void ReportPageWriter::run(QPrinter* printer, const QString& fileName, const QString& title, int from, int to)
{
    // Everything painted here is made here: a paint device and its painter belong to one thread.
    std::unique_ptr<QPagedPaintDevice> pdf;
    QPagedPaintDevice* device = printer;
    if (!printer) {
        pdf = pdfDevice(fileName, title);
        device = pdf.get();
    } else {
        printer->setDocName(title);
        printer->setFullPage(true);
    }
    QElapsedTimer sinceReport;
    sinceReport.start();
    const int first = qMax(1, from) - 1;
    QString error = write(*m_store, *device, from, to, &m_stop, [&](int written) {
        m_written = written;
        if (sinceReport.elapsed() < 100)
            return;
        sinceReport.restart();
        const int count = m_store->isComplete() ? m_store->count() : 0;
        // With 10 pages laid out and printing from 3 to the end, first is 2 and the total 8; from
        // 3 to 5 it is 5 - 2 = 3.
        const int total = count > 0 ? (to > 0 ? qMin(to, count) : count) - first : 0;
        QMetaObject::invokeMethod(
            this, [this, written, total] { emit progress(written, total); }, Qt::QueuedConnection);
    });
    const bool cancelled = m_stop.load();
    if (printer && (cancelled || !error.isEmpty()))
        printer->abort();
    // The device must let go of the file before it is removed below; some platforms refuse to
    // delete an open file.
    pdf.reset();
    if (!printer && !error.isEmpty() && error.startsWith(QLatin1String("The pages")))
        error = QStringLiteral("The file %1 could not be written.").arg(fileName);
    const bool ok = error.isEmpty() && !cancelled;
    if (!printer && !ok)
        QFile::remove(fileName);
    // Posted last, so it arrives after the progress calls. The worker has nothing left to do by
    // then, and join() hardly waits.
    QMetaObject::invokeMethod(
        this,
        [this, ok, cancelled, error] {
            m_running = false;
            join();
            emit finished(ok, cancelled, error);
        },
        Qt::QueuedConnection);
}

} // namespace tbx
