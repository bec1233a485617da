#pragma once
#include <QChartView>
#include <QPixmap>

namespace tbx {

// The statistics window's chart view. The chart's white panel covers all of the view but a narrow
// rim of wood, which the view paints itself instead of a panel of wood under the whole chart. A page
// read again with the same figures is painted from a picture of the chart: every item of a chart is
// drawn anew at each paint, which costs more than a small page's query. The picture is dropped as
// soon as anything in the chart changes (figures, layout, hover), or the view's size or look.
class StatisticsChartView : public QChartView
{
public:
    explicit StatisticsChartView(QWidget* parent = nullptr);

    // Shows the chart, as setChart() does (the chart shown before is the caller's again).
    void showChart(QChart* chart);
    // The chart shown is going: until the next showChart() it is not laid out again when the
    // view's size changes (the next chart is made for the size the view then has).
    void setAside();
    bool isAside() const { return m_aside; }
    // Paints the chart again: from its picture (taken now, when there is none) while nothing in it
    // changed since.
    void paintAgain();
    // While drawing is on, the chart is painted anew whatever the device, its texts as texts: for
    // a drawing (SVG) of it.
    void setDrawing(bool drawing);
    // Whether the next paint comes from the picture.
    bool hasPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintRim(const QRegion& exposed);
    // Counts the changes the scene has yet to report, and keeps the chart's texts as pictures.
    void settle();
    // The picture shows the chart as it is now.
    bool holds() const;

    quint64 m_changes = 1; // of the scene
    QPixmap m_picture;
    quint64 m_pictureChanges = 0;
    QPainter::RenderHints m_pictureHints;
    bool m_taking = false; // the picture is being painted
    bool m_drawing = false;
    bool m_aside = false;
    QPixmap m_wood; // the wood tiled from the view's corner, at least as large as the view
    qint64 m_woodTexture = 0; // the cache key of the texture it was tiled from
};

} // namespace tbx
