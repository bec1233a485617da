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
    // thousandth of an inch on any paper the printer has.
    painter.setWindow(0, 0, 8500, 11000);
    painter.setViewport(0, 0, qRound(8.5 * device.logicalDpiX()), qRound(11.0 * device.logicalDpiY()));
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
