#include "StatisticsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QHorizontalBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tbx::StatisticsChart {

namespace {

// Colours that stay apart on the white plot and from each other (also in grey print).
const QColor kPalette[] = {QColor(0x8b, 0x45, 0x13), QColor(0x2e, 0x6f, 0x40), QColor(0xc0, 0x8a, 0x2b),
                           QColor(0x4a, 0x6f, 0xa5), QColor(0xa0, 0x3c, 0x3c), QColor(0x6b, 0x5b, 0x95),
                           QColor(0x3f, 0x8f, 0x8f), QColor(0x99, 0x99, 0x33), QColor(0x80, 0x80, 0x80)};

void showTip(const QString& text)
{
    QToolTip::showText(QCursor::pos(), text);
}

} // namespace

QString formatValue(const StatisticsTable& table, int row, int column)
{
    return QString::number(table.value(row, column), 'f', table.decimals.value(column, 0));
}

QString rowText(const StatisticsTable& table, int row)
{
    QStringList parts{table.rows.at(row).label};
    for (int c = 0; c < table.rows.at(row).values.size(); ++c)
        parts << QStringLiteral("%1: %2").arg(table.headers.value(c + 1), formatValue(table, row, c));
    return parts.join(QStringLiteral("\n"));
}

QChart* build(const StatisticsTable& table, Kind kind, const QList<int>& columns)
{
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(6);
    chart->setMargins(QMargins(6, 6, 6, 6));
    QFont labels = chart->font();
    labels.setPointSizeF(std::max(9.0, labels.pointSizeF()));

    if (kind == Kind::Pie) {
        auto* series = new QPieSeries;
        const int column = columns.value(0, 0);
        for (int i = 0; i < table.rows.size(); ++i) {
            QPieSlice* slice = series->append(table.rows.at(i).label, table.value(i, column));
            slice->setColor(kPalette[i % std::size(kPalette)]);
            slice->setBorderColor(Qt::white);
            // The names go in the legend, where they have room; the slices carry their share.
            slice->setLabelVisible(false);
        }
        QObject::connect(series, &QPieSeries::hovered, series, [table, series](QPieSlice* slice, bool on) {
            slice->setExploded(on);
            const int row = int(series->slices().indexOf(slice));
            if (on && row >= 0)
                showTip(rowText(table, row));
        });
        series->setPieSize(0.8);
        chart->addSeries(series);
        // One name a line at the side: long wrapper names keep their room.
        chart->legend()->setAlignment(Qt::AlignRight);
        chart->legend()->setFont(labels);
        return chart;
    }

    const bool across = kind == Kind::BarsAcross;
    QAbstractBarSeries* series = across ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                        : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // Across, the axis runs upward: the rows go in reversed so that the first row is on top.
    QList<int> order;
    for (int i = 0; i < table.rows.size(); ++i)
        order << (across ? int(table.rows.size()) - 1 - i : i);
    double low = 0, high = 0;
    // Across, the first set is drawn lowest in each group: the sets go in reversed as well.
    for (int k = 0; k < columns.size(); ++k) {
        const int s = across ? int(columns.size()) - 1 - k : k;
        const int column = columns.at(s);
        auto* set = new QBarSet(table.headers.value(column + 1));
        set->setColor(kPalette[s % std::size(kPalette)]);
        set->setBorderColor(kPalette[s % std::size(kPalette)].darker(130));
        set->setLabelColor(Qt::black);
        set->setLabelFont(labels);
        for (int i : order) {
            // Drawn as the table shows it, so that the bar's label has the table's places.
            const double places = std::pow(10.0, table.decimals.value(column, 0));
            const double v = std::round(table.value(i, column) * places) / places;
            set->append(v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        series->append(set);
    }
    series->setLabelsVisible(table.rows.size() <= 40);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsPrecision(12);
    // A bar keeps about the same thickness when there are only one or two rows.
    series->setBarWidth(std::min(columns.size() > 1 ? 0.8 : 0.7, 0.25 * double(table.rows.size())));
    QObject::connect(series, &QAbstractBarSeries::hovered, series, [table, order](bool on, int index, QBarSet*) {
        if (on && index >= 0 && index < order.size())
            showTip(rowText(table, order.at(index)));
    });
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    QStringList names;
    for (int i : order)
        names << table.rows.at(i).label;
    categories->append(names);
    categories->setLabelsFont(labels);
    auto* values = new QValueAxis;
    values->setLabelsFont(labels);
    // Room past the longest bar for its label.
    values->setRange(low < 0 ? low * 1.15 : 0, high > 0 ? high * 1.15 : 1);
    values->applyNiceNumbers();
    const bool whole = std::all_of(columns.begin(), columns.end(), [&](int c) { return table.decimals.value(c) == 0; });
    values->setLabelFormat(whole || high >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    chart->addAxis(categories, across ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, across ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);
    chart->legend()->setVisible(columns.size() > 1);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(labels);
    return chart;
}

} // namespace tbx::StatisticsChart
