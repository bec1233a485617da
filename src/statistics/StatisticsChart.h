#pragma once
#include "StatisticsTable.h"

#include <QList>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace tbx {

// Makes the chart of a statistics table: bars across (long labels, largest on top), bars upward
// (bands and months, in their order) or a pie. Each bar or slice is one row of the table; hovering
// one shows its row's figures.
namespace StatisticsChart {

enum class Kind { BarsAcross, BarsUp, Pie };

// `columns`: the value columns drawn, one bar set each (a pie draws the first).
QChart* build(const StatisticsTable& table, Kind kind, const QList<int>& columns);
// The text shown on hover for a row: its label and every figure of the row.
QString rowText(const StatisticsTable& table, int row);
QString formatValue(const StatisticsTable& table, int row, int column);

} // namespace StatisticsChart
} // namespace tbx
