#include "RecordedPageSink.h"
#include "PdfPageSink.h"
#include <QPagedPaintDevice>

namespace tbx {

QPainter* RecordedPageSink::beginPage()
{
    m_pages.emplace_back();
    if (!m_painter.begin(&m_pages.back())) {
        m_pages.pop_back();
        return nullptr;
    }
    // Recorded in page units as they are; the player maps them to its device.
    return &m_painter;
}

void RecordedPageSink::endPage()
{
    if (m_painter.isActive())
        m_painter.end();
}

void RecordedPageSink::play(QPainter& painter, const QPicture& page)
{
    const QPaintDevice* device = painter.device();
    painter.save();
    if (device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(page.logicalDpiX()) / device->logicalDpiX(),
                      double(page.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, page);
    painter.restore();
}

QString RecordedPageSink::writePages(const std::vector<QPicture>& pages, QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("The pages could not be written.");
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !device.newPage())
            return QStringLiteral("A new page could not be started.");
        painter.resetTransform();
        PdfPageSink::mapToThousandths(painter, device);
        play(painter, pages[i]);
    }
    painter.end();
    return {};
}

} // namespace tbx
