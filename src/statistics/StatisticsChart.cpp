#include "StatisticsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QDateTime>
#include <QFontMetrics>
#include <QGraphicsObject>
#include <QPainter>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTimeZone>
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

// The figure at the end of each bar, as the table shows it. Painted here in one go: the chart's own
// bar labels are a text document each, made and laid out again at every layout, which cost a
// chart of a few bars more than the bars themselves.
class BarFigures : public QGraphicsObject
{
public:
    BarFigures(QChart* chart, QAbstractBarSeries* series, QList<QStringList> texts, QList<QList<double>> values,
               const QFont& font)
        : QGraphicsObject(chart), m_chart(chart), m_series(series), m_texts(std::move(texts)),
          m_values(std::move(values)), m_font(font)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setZValue(100); // over the bars
        QObject::connect(chart, &QChart::plotAreaChanged, this, [this] {
            prepareGeometryChange();
            update();
        });
    }

    QRectF boundingRect() const override { return m_chart->rect(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool across = m_series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
        const qsizetype sets = m_values.size();
        const double width = m_series->barWidth();
        const QFontMetricsF metrics(m_font);
        painter->setFont(m_font);
        painter->setPen(Qt::black);
        painter->setClipRect(m_chart->plotArea());
        constexpr double kGap = 3;
        for (qsizetype k = 0; k < sets; ++k) {
            for (qsizetype i = 0; i < m_values.at(k).size(); ++i) {
                // Where the chart draws set k in group i: its share of the group's width.
                const double middle = double(i) - width / 2 + (double(k) + 0.5) * width / double(sets);
                const double v = m_values.at(k).at(i);
                const QPointF end = m_chart->mapToPosition(across ? QPointF(v, middle) : QPointF(middle, v), m_series);
                const QString& text = m_texts.at(k).at(i);
                const double w = metrics.horizontalAdvance(text);
                const double h = metrics.height();
                QRectF box = across ? QRectF(v < 0 ? end.x() - kGap - w : end.x() + kGap, end.y() - h / 2, w, h)
                                    : QRectF(end.x() - w / 2, v < 0 ? end.y() + kGap : end.y() - kGap - h, w, h);
                painter->drawText(box, Qt::AlignCenter, text);
            }
        }
    }

private:
    QChart* m_chart;
    QAbstractBarSeries* m_series;
    QList<QStringList> m_texts; // per set, per bar
    QList<QList<double>> m_values;
    QFont m_font;
};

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

QDate monthOf(const QString& label)
{
    // Read by hand: a few hundred labels through the date parser cost a millisecond.
    if (label.size() != 7 || label.at(4) != u'-')
        return {};
    bool yearOk = false, monthOk = false;
    const int year = QStringView(label).left(4).toInt(&yearOk);
    const int month = QStringView(label).mid(5).toInt(&monthOk);
    return yearOk && monthOk ? QDate(year, month, 1) : QDate();
}

qint64 monthPosition(QDate month)
{
    // Noon (UTC) of the month's middle day, worked out without the time zone rules: within a day
    // of the middle in any zone, and a few hundred points cost nothing.
    constexpr qint64 kDay = 24 * 3600 * 1000;
    constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
    return (month.addDays(month.daysInMonth() / 2).toJulianDay() - kEpochJulianDay) * kDay + kDay / 2;
}

namespace {

// A line over the months: one point per month, drawn at the middle of its month, with the axis's
// month names under their points.
void addMonths(QChart* chart, const StatisticsTable& table, int column, const QFont& labels, int width)
{
    QList<QPointF> points;
    QList<int> rows; // the table's row of each point
    QStringList undated;
    double low = 0, high = 0;
    for (int i = 0; i < table.rows.size(); ++i) {
        const QDate month = monthOf(table.rows.at(i).label);
        if (!month.isValid()) {
            QStringList figures = rowText(table, i).split(u'\n');
            const QString label = figures.takeFirst();
            undated << QStringLiteral("%1 - %2").arg(label, figures.join(QStringLiteral(", ")));
            continue;
        }
        // Drawn as the table shows it.
        const double places = std::pow(10.0, table.decimals.value(column, 0));
        const double v = std::round(table.value(i, column) * places) / places;
        points << QPointF(double(monthPosition(month)), v);
        rows << i;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    auto* line = new QLineSeries;
    line->setName(table.headers.value(column + 1));
    line->replace(points); // in one call: the chart lays the line out once
    line->setPen(QPen(kPalette[0], 2));
    line->setMarkerSize(5);
    QObject::connect(line, &QLineSeries::hovered, line, [table, points, rows](const QPointF& at, bool on) {
        if (!on || points.isEmpty())
            return;
        // The month nearest to where the pointer is.
        const auto after = std::lower_bound(points.begin(), points.end(), at.x(),
                                            [](const QPointF& p, double x) { return p.x() < x; });
        qsizetype k = after - points.begin();
        if (k == points.size() || (k > 0 && at.x() - points.at(k - 1).x() < after->x() - at.x()))
            --k;
        showTip(rowText(table, rows.at(k)));
    });
    chart->addSeries(line);

    auto* time = new QCategoryAxis;
    time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    time->setLabelsFont(labels);
    if (!points.isEmpty()) {
        // Half a month of room at either end, so that the first and last points are whole.
        constexpr double kHalfMonth = 15.0 * 24 * 3600 * 1000;
        time->setStartValue(points.first().x() - kHalfMonth);
        time->setRange(points.first().x() - kHalfMonth, points.last().x() + kHalfMonth);
    }
    auto* values = new QValueAxis;
    values->setLabelsFont(labels);
    values->setRange(low < 0 ? low * 1.1 : 0, high > 0 ? high * 1.1 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(high >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    line->attachAxis(time);
    line->attachAxis(values);
    chart->legend()->setVisible(false);
    if (!undated.isEmpty()) {
        chart->setTitleFont(labels);
        chart->setTitle(undated.join(QStringLiteral("; ")));
    }
    fitToWidth(chart, width);
}

} // namespace

void fitToWidth(QChart* chart, int width)
{
    auto* line = chart && !chart->series().isEmpty() ? qobject_cast<QLineSeries*>(chart->series().first()) : nullptr;
    if (!line || chart->axes(Qt::Horizontal, line).isEmpty())
        return;
    auto* time = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal, line).first());
    if (!time)
        return;
    const QList<QPointF> points = line->points();
    // About what the value axis and the margins leave of the width.
    const int plot = std::max(100, width - 90);
    // A marker on each point while they stay apart; the line alone when they would run together.
    line->setPointsVisible(!points.isEmpty() && plot / points.size() >= 12);

    // The time axis names a few months under their own points: every month, quarter, half year,
    // year, ... whichever keeps the names apart, counted from January so that they fall on round
    // dates.
    for (const QString& label : time->categoriesLabels())
        time->remove(label);
    if (points.isEmpty())
        return;
    const auto monthAt = [](double x) {
        const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(x), QTimeZone::utc()).date();
        return QDate(d.year(), d.month(), 1);
    };
    const auto index = [](QDate m) { return m.year() * 12 + m.month() - 1; };
    const QDate first = monthAt(points.first().x());
    const QDate last = monthAt(points.last().x());
    const int months = index(last) - index(first) + 1;
    const QFontMetrics metrics(time->labelsFont());
    const int monthName = metrics.horizontalAdvance(QStringLiteral("May 2000")) + 16;
    const int yearName = metrics.horizontalAdvance(QStringLiteral("2000")) + 16;
    int step = 1;
    for (int s : {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200}) {
        step = s;
        if ((months + s - 1) / s * (s < 12 ? monthName : yearName) <= plot)
            break;
    }
    for (QDate m = first; m <= last; m = m.addMonths(1))
        if (index(m) % step == 0)
            time->append(m.toString(step < 12 ? QStringLiteral("MMM yyyy") : QStringLiteral("yyyy")),
                         double(monthPosition(m)));
}

QChart* build(const StatisticsTable& table, Kind kind, const QList<int>& columns, int width)
{
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(6);
    // Plain white rather than the theme's gradient, which costs a third of the paint and looks the
    // same.
    chart->setBackgroundBrush(Qt::white);
    chart->setMargins(QMargins(6, 6, 6, 6));
    QFont labels = chart->font();
    labels.setPointSizeF(std::max(9.0, labels.pointSizeF()));

    if (kind == Kind::Months) {
        addMonths(chart, table, columns.value(0, 0), labels, width);
        return chart;
    }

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
    QList<QStringList> figures;
    QList<QList<double>> heights;
    for (int k = 0; k < columns.size(); ++k) {
        const int s = across ? int(columns.size()) - 1 - k : k;
        const int column = columns.at(s);
        auto* set = new QBarSet(table.headers.value(column + 1));
        set->setColor(kPalette[s % std::size(kPalette)]);
        set->setBorderColor(kPalette[s % std::size(kPalette)].darker(130));
        QList<qreal> bars;
        QStringList texts;
        for (int i : order) {
            // Drawn as the table shows it, so that the bar's figure has the table's places.
            const double places = std::pow(10.0, table.decimals.value(column, 0));
            const double v = std::round(table.value(i, column) * places) / places;
            bars << v;
            texts << formatValue(table, i, column);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        set->append(bars);
        series->append(set);
        figures << texts;
        heights << bars;
    }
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
    if (table.rows.size() <= 40) // beyond, the figures would run into each other
        new BarFigures(chart, series, figures, heights, labels);
    chart->legend()->setVisible(columns.size() > 1);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(labels);
    return chart;
}

} // namespace tbx::StatisticsChart
