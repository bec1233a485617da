#include "RecordedPageSink.h"
#include "PdfPageSink.h"
#include "ReportPageStore.h"
#include <QPagedPaintDevice>

namespace tbx {

RecordedPageSink::RecordedPageSink(std::shared_ptr<ReportPageStore> store)
    : m_store(std::move(store)), m_recording(m_store ? std::make_unique<PageRecording>() : nullptr)
{}

QPainter* RecordedPageSink::beginPage()
{
    if (m_store && !m_store->errorText().isEmpty())
        return nullptr;
    if (m_recording) {
        // Recorded in page units as they are; the player maps them to its device.
        return m_painter.begin(m_recording.get()) ? &m_painter : nullptr;
    }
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
    if (!m_painter.isActive())
        return;
    m_painter.end();
    if (m_store) {
        // Only the page being drawn stays here; the rest live in the store's spool.
        m_store->appendRecording(m_recording->takeData());
    }
}

QString RecordedPageSink::errorText() const
{
    return m_store ? m_store->errorText() : QString();
}

void RecordedPageSink::play(QPainter& painter, const QPicture& page)
{
    // A 96 dpi picture on a 1200 dpi device is scaled by 0.08 here, cancelling drawPicture's 12.5.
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
        // begin() has already opened the first page.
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
