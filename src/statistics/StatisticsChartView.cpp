#include "StatisticsChartView.h"
#include "StatisticsChart.h"

#include <QChart>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsRectItem>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace tbx {

StatisticsChartView::StatisticsChartView(QWidget* parent) : QChartView(parent)
{
    // The chart's panel and the rim painted here cover every pixel: no background under them.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Whatever moves in a chart (a figure, an axis, its layout, a slice on hover) is a change of
    // the scene: counted here, it makes the picture of the chart out of date.
    connect(scene(), &QGraphicsScene::changed, this, [this] { ++m_changes; });
}

void StatisticsChartView::setAside()
{
    m_aside = true;
    m_picture = QPixmap();
}

void StatisticsChartView::resizeEvent(QResizeEvent* event)
{
    if (m_aside) {
        // The view's own layout without the chart's: laying out a chart costs about a millisecond.
        QGraphicsView::resizeEvent(event);
        return;
    }
    QChartView::resizeEvent(event);
}

void StatisticsChartView::showChart(QChart* chart)
{
    m_aside = false;
    m_picture = QPixmap();
    setChart(chart);
}

void StatisticsChartView::settle()
{
    if (!m_drawing)
        StatisticsChart::keepTextPictures(chart());
    // The scene tells of its items' changes a moment after them: a change made since is counted
    // before the picture is relied on.
    if (scene())
        QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
}

bool StatisticsChartView::hasPicture()
{
    settle();
    return holds();
}

bool StatisticsChartView::holds() const
{
    QWidget* view = viewport();
    return !m_drawing && !m_picture.isNull() && m_pictureChanges == m_changes && m_pictureHints == renderHints() &&
           m_picture.deviceIndependentSize() == QSizeF(view->size()) &&
           m_picture.devicePixelRatio() == view->devicePixelRatioF();
}

void StatisticsChartView::paintAgain()
{
    QWidget* view = viewport();
    if (!hasPicture() && !m_drawing && !view->size().isEmpty()) {
        // The chart as the screen would show it now, painted the way the screen is.
        const double ratio = view->devicePixelRatioF();
        QPixmap picture(view->size() * ratio);
        picture.setDevicePixelRatio(ratio);
        m_taking = true;
        view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        m_taking = false;
        m_picture = picture;
        m_pictureChanges = m_changes;
        m_pictureHints = renderHints();
    }
    view->update();
}

void StatisticsChartView::setDrawing(bool drawing)
{
    m_drawing = drawing;
    StatisticsChart::keepTextPictures(chart(), !drawing);
}

void StatisticsChartView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_picture = QPixmap();
    QChartView::changeEvent(event);
}

void StatisticsChartView::paintEvent(QPaintEvent* event)
{
    if (!m_taking && hasPicture()) {
        QPainter painter(viewport());
        painter.drawPixmap(QPointF(0, 0), m_picture);
        return;
    }
    if (!m_drawing)
        StatisticsChart::keepTextPictures(chart());
    paintRim(event->region());
    QChartView::paintEvent(event);
}

void StatisticsChartView::paintRim(const QRegion& exposed)
{
    QWidget* view = viewport();
    QRegion wood = exposed & view->rect();
    if (QChart* c = chart(); c && c->isBackgroundVisible() && c->backgroundBrush().isOpaque()) {
        // The chart's background is the largest rectangle among its items.
        QRectF panel;
        for (QGraphicsItem* item : c->childItems())
            if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item); rect && rect->isVisible()) {
                const QRectF r = mapFromScene(rect->mapRectToScene(rect->rect())).boundingRect();
                if (r.width() * r.height() > panel.width() * panel.height())
                    panel = r;
            }
        // Whole pixels inside the panel, its rounded corners and its edge's smoothing left on
        // the wood.
        const QRect inside(QPoint(int(std::ceil(panel.left())) + 1, int(std::ceil(panel.top())) + 1),
                           QPoint(int(std::floor(panel.right())) - 2, int(std::floor(panel.bottom())) - 2));
        const int corner = int(std::ceil(c->backgroundRoundness()));
        if (inside.width() > 2 * corner && inside.height() > 2 * corner)
            wood -= QRegion(inside.adjusted(corner, 0, -corner, 0)) + QRegion(inside.adjusted(0, corner, 0, -corner));
    }
    if (wood.isEmpty())
        return;
    // As the view's own background would be: the wood tiled from the view's corner.
    QPainter painter(view);
    const QBrush brush = view->palette().brush(view->backgroundRole());
    if (brush.style() != Qt::TexturePattern) {
        for (const QRect& r : wood)
            painter.fillRect(r, brush);
        return;
    }
    // Copied from a panel of wood tiled once, as large as the view has been: tiling the rim's
    // pieces at each paint cost a tenth of a millisecond.
    const QPixmap texture = brush.texture();
    const double ratio = view->devicePixelRatioF();
    const QSize room = view->size();
    if (m_wood.isNull() || m_woodTexture != texture.cacheKey() || m_wood.devicePixelRatio() != ratio ||
        m_wood.deviceIndependentSize().width() < room.width() ||
        m_wood.deviceIndependentSize().height() < room.height()) {
        const QSize size = room.expandedTo(m_wood.isNull() ? QSize() : m_wood.deviceIndependentSize().toSize());
        QPixmap panel(size * ratio);
        panel.setDevicePixelRatio(ratio);
        QPainter tiles(&panel);
        tiles.drawTiledPixmap(QRect(QPoint(0, 0), size), texture);
        tiles.end();
        m_wood = panel;
        m_woodTexture = texture.cacheKey();
    }
    for (const QRect& r : wood)
        painter.drawPixmap(r, m_wood, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
}

} // namespace tbx
