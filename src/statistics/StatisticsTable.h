#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tbx {

// The figures of one chart, as the store added them up: one row per bar or slice, a label and one
// value per figure column. The table beside the chart and its CSV show exactly these rows.
struct StatisticsTable
{
    struct Row
    {
        QString label;
        QList<double> values;
    };
    QStringList headers; // the label column first, then one per value
    QList<Row> rows;
    QList<int> decimals; // per value column: places shown (money 2, averages 1, counts 0)
    QString emptyReason; // said on the page instead of an empty chart
    QString error; // the store's message when the reading failed

    bool isEmpty() const { return rows.isEmpty(); }
    double value(int row, int column) const { return rows.at(row).values.value(column); }
};

} // namespace tbx

Q_DECLARE_METATYPE(tbx::StatisticsTable)
