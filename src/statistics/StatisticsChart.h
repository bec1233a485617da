#pragma once
#include "StatisticsTable.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <utility>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace tbx {

// Makes the chart of a statistics table: bars across (long labels, largest on top), bars upward
// (bands, in their order), a pie, or a line over time (months: "yyyy-MM" labels). Each bar, slice or
// point is one row of the table; hovering one shows its row's figures. A row of a time line without
// a month ("No date") has no place on the time axis: its figures are said in the chart's title.
namespace StatisticsChart {

enum class Kind { BarsAcross, BarsUp, Pie, Months };

// `columns`: the value columns drawn, one bar set each (a pie and a time line draw the first).
// `width`: the chart's width in pixels, which decides how many months a time line names. `top`: the
// top of the figures' scale (a ranking's 100), where the value axis of bars stops; 0 for none.
QChart* build(const StatisticsTable& table, Kind kind, const QList<int>& columns, int width = 600, double top = 0);
// Brings a chart made by build() to a table of the same rows and columns (the page read again):
// only the figures move, the axes and their labels stay. False, with the chart as it was, when the
// chart was made for other rows, another kind or other columns: then it is built anew.
bool update(QChart* chart, const StatisticsTable& table, Kind kind, const QList<int>& columns);
// A time line after its chart changed width: as many month names as fit, markers while the points
// stay apart. Any other chart is left as it is.
void fitToWidth(QChart* chart, int width);
// The pointer moved to `at` (in the chart's coordinates): on a time line it is on, the tip says the
// month under it.
void followPointer(QChart* chart, QPointF at);
// Keeps each text item of the chart (axis labels, title) as a picture of it, drawn again only when
// the text changes: a page whose figures move paints its axes' labels from those pictures. The
// chart makes its labels when it is laid out, so this is called before each paint. Off (`keep`
// false) while the chart is drawn as a drawing (SVG), where its texts stay texts.
void keepTextPictures(QChart* chart, bool keep = true);
// Where a bar chart writes its bars' figures, and (bars across) its category names and their texts,
// in the chart's coordinates, as they are painted.
QList<QRectF> figureRects(QChart* chart);
QList<std::pair<QRectF, QString>> categoryNames(QChart* chart);
// The text shown on hover for a row: its label and every figure of the row.
QString rowText(const StatisticsTable& table, int row);
QString formatValue(const StatisticsTable& table, int row, int column);
// The month of a time line's row label ("yyyy-MM"), its first day; invalid for a row without one.
QDate monthOf(const QString& label);
// Where a month's point sits on the time axis: the middle of the month.
qint64 monthPosition(QDate month);

} // namespace StatisticsChart
} // namespace tbx
