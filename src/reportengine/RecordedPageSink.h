#pragma once
#include "PageRecording.h"
#include "ReportPageSink.h"
#include <QPainter>
#include <QPicture>
#include <memory>
#include <vector>

class QPagedPaintDevice;

namespace tbx {

class ReportPageStore;

// Pages recorded for the preview: each page is a list of drawing commands, not a bitmap, so zoom
// stays sharp and printing or saving replays the same pages. Kept here they are QPictures; given
// to a page store they are PageRecordings, which a PDF or a printer plays without laying out each
// text again.
class RecordedPageSink : public ReportPageSink
{
public:
    RecordedPageSink() = default;
    // Each finished page goes to the store instead of being kept here, as a PageRecording.
    explicit RecordedPageSink(std::shared_ptr<ReportPageStore> store);

    QPainter* beginPage() override;
    void endPage() override;
    QString errorText() const override;

    std::vector<QPicture>& pages() { return m_pages; }
    std::vector<QPicture> takePages() { return std::move(m_pages); }

    // Draws a recorded page in the painter's current coordinates (page units). QPainter scales a
    // picture by the ratio of the device's resolution to the picture's; this undoes that, so a page
    // lands at the same place on a 1200 dpi PDF as on the screen.
    static void play(QPainter& painter, const QPicture& page);
    // Replays recorded pages onto a paged device (a QPrinter or QPdfWriter), one page each.
    // Returns an empty text when done, else what went wrong.
    static QString writePages(const std::vector<QPicture>& pages, QPagedPaintDevice& device);

private:
    std::shared_ptr<ReportPageStore> m_store;
    std::vector<QPicture> m_pages;
    std::unique_ptr<PageRecording> m_recording;
    QPainter m_painter;
};

} // namespace tbx
