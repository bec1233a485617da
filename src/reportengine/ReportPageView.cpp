/*
 * Paints the current page on a white sheet whose widget size follows the scale. Setting a page
 * only repaints; setting a scale also resizes.
 */
#include "ReportPageView.h"
#include "RecordedPageSink.h"
#include "Report.h"
#include <QPainter>

namespace tbx {

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent() must fill the whole widget, even
    // without a page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReportPageView::setPage(const QPicture* page)
{
    // Only the pointer is kept: the picture must outlive its display here.
    m_page = page;
    update();
}

void ReportPageView::setScale(double pixelsPerUnit)
{
    m_scale = pixelsPerUnit > 0 ? pixelsPerUnit : 0.1;
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize ReportPageView::sizeHint() const
{
    // At scale 0.1 the sheet is 850 x 1100 pixels.
    return QSize(qMax(1, qRound(Report::PageWidth * m_scale)), qMax(1, qRound(Report::PageHeight * m_scale)));
}

void ReportPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_page)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(m_scale, m_scale);
    RecordedPageSink::play(painter, *m_page);
}

} // namespace tbx
