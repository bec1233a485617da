#include "PdfPageSink.h"
#include <QPageLayout>
#include <QPdfWriter>

namespace tbx {

PdfPageSink::PdfPageSink(const QString& fileName, const QString& title)
    : m_writer(std::make_unique<QPdfWriter>(fileName)), m_fileName(fileName)
{
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("Tabacora"));
    m_writer->setResolution(1200);
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_device = m_writer.get();
}

PdfPageSink::PdfPageSink(QPagedPaintDevice* device) : m_device(device)
{}

PdfPageSink::~PdfPageSink()
{
    finish();
}

void PdfPageSink::mapToThousandths(QPainter& painter, const QPagedPaintDevice& device)
{
    // The viewport follows the device's resolution rather than its paper size, so one unit stays a
    // thousandth of an inch on any paper near letter size (A4 among them). A paper the letter page
    // does not nearly fit (landscape, a smaller sheet, as chosen in Print Setup) gets the page
    // shrunk to fit, centred across.
    const double width = 8.5 * device.logicalDpiX(), height = 11.0 * device.logicalDpiY();
    double fit = 1.0;
    double x = 0;
    const QPageLayout layout = device.pageLayout();
    const QRect paper = layout.fullRectPixels(device.logicalDpiX());
    if (paper.width() > 0 && paper.height() > 0) {
        const double scale = qMin(paper.width() / width, paper.height() / height);
        if (scale < 0.95) {
            fit = scale;
            x = (paper.width() - width * fit) / 2;
        }
    }
    painter.setWindow(0, 0, 8500, 11000);
    painter.setViewport(qRound(x), 0, qRound(width * fit), qRound(height * fit));
}

QPainter* PdfPageSink::beginPage()
{
    if (!m_painter.isActive()) {
        if (m_pages > 0 || !m_painter.begin(m_device)) {
            m_error = m_fileName.isEmpty() ? QStringLiteral("The printer could not be started.")
                                           : QStringLiteral("The file %1 could not be written.").arg(m_fileName);
            return nullptr;
        }
    } else if (!m_device->newPage()) {
        m_error = QStringLiteral("A new page could not be started.");
        return nullptr;
    }
    ++m_pages;
    m_painter.resetTransform();
    mapToThousandths(m_painter, *m_device);
    m_painter.save();
    return &m_painter;
}

void PdfPageSink::endPage()
{
    if (m_painter.isActive())
        m_painter.restore();
}

void PdfPageSink::finish()
{
    if (m_painter.isActive())
        m_painter.end();
}

} // namespace tbx
