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
#include <QGraphicsTextItem>
#include <QPainter>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStaticText>
#include <QTimeZone>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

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
// chart of a few bars more than the bars themselves. Each figure's text is laid out once, when it
// changes, not at every paint.
class BarFigures : public QGraphicsObject
{
public:
    BarFigures(QChart* chart, QAbstractBarSeries* series, const QList<QStringList>& texts, QList<QList<double>> values,
               const QFont& font)
        : QGraphicsObject(chart), m_chart(chart), m_series(series), m_font(font)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setZValue(100); // over the bars
        QObject::connect(chart, &QChart::plotAreaChanged, this, [this] {
            prepareGeometryChange();
            update();
        });
        setFigures(texts, std::move(values));
    }

    QRectF boundingRect() const override { return m_chart->rect(); }

    void setFigures(const QList<QStringList>& texts, QList<QList<double>> values)
    {
        m_values = std::move(values);
        m_texts.resize(texts.size());
        for (qsizetype k = 0; k < texts.size(); ++k) {
            m_texts[k].resize(texts.at(k).size());
            for (qsizetype i = 0; i < texts.at(k).size(); ++i) {
                QStaticText& text = m_texts[k][i];
                if (text.text() == texts.at(k).at(i))
                    continue;
                text.setText(texts.at(k).at(i));
                text.setTextFormat(Qt::PlainText);
                text.prepare(QTransform(), m_font);
            }
        }
        update();
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool across = m_series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
        const qsizetype sets = m_values.size();
        const double width = m_series->barWidth();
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
                const QStaticText& text = m_texts.at(k).at(i);
                const double w = text.size().width();
                const double h = text.size().height();
                const QPointF at = across ? QPointF(v < 0 ? end.x() - kGap - w : end.x() + kGap, end.y() - h / 2)
                                          : QPointF(end.x() - w / 2, v < 0 ? end.y() + kGap : end.y() - kGap - h);
                painter->drawStaticText(at, text);
            }
        }
    }

private:
    QChart* m_chart;
    QAbstractBarSeries* m_series;
    QList<QList<QStaticText>> m_texts; // per set, per bar
    QList<QList<double>> m_values;
    QFont m_font;
};

// What a chart was made from, kept with it so that a table of the same rows read again only moves
// its figures: the axes, their labels and the series stay, and so does their layout. The hover
// handlers read the table from here, so that they say the figures drawn.
struct Shown
{
    StatisticsTable table;
    Kind kind = Kind::BarsAcross;
    QList<int> columns;
    QList<int> order; // bars: the table's row of each bar
    QList<QPointF> points; // time line: one per dated row
    QList<int> rows; // time line: the table's row of each point
    double low = 0, high = 0; // the figures' extremes the value axis was fitted to
    bool onLine = false; // the pointer is on the time line
    BarFigures* figures = nullptr;
};

// Holds the state as a child of its chart: it goes with the chart.
class ShownHolder : public QObject
{
public:
    ShownHolder(QChart* chart, std::shared_ptr<Shown> shown) : QObject(chart), shown(std::move(shown))
    {
        setObjectName(QStringLiteral("statisticsShown"));
    }
    std::shared_ptr<Shown> shown;
};

std::shared_ptr<Shown> shownOf(QChart* chart)
{
    auto* holder = chart ? chart->findChild<QObject*>(QStringLiteral("statisticsShown"), Qt::FindDirectChildrenOnly)
                         : nullptr;
    return holder ? static_cast<ShownHolder*>(holder)->shown : nullptr;
}

// A figure as the table shows it (its column's places), which is what the chart draws.
double drawnValue(const StatisticsTable& table, int row, int column)
{
    const double places = std::pow(10.0, table.decimals.value(column, 0));
    return std::round(table.value(row, column) * places) / places;
}

// Whether two tables have the same rows and columns, whatever their figures.
bool sameRows(const StatisticsTable& a, const StatisticsTable& b)
{
    if (a.headers != b.headers || a.decimals != b.decimals || a.rows.size() != b.rows.size())
        return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i)
        if (a.rows.at(i).label != b.rows.at(i).label || a.rows.at(i).values.size() != b.rows.at(i).values.size())
            return false;
    return true;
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

// The points of a time line (the dated rows, as the table shows their figures), and the rows
// without a month, said in the title.
void monthPoints(const StatisticsTable& table, int column, Shown& shown, QStringList* undated)
{
    shown.points.clear();
    shown.rows.clear();
    shown.low = shown.high = 0;
    for (int i = 0; i < table.rows.size(); ++i) {
        const QDate month = monthOf(table.rows.at(i).label);
        if (!month.isValid()) {
            QStringList figures = rowText(table, i).split(u'\n');
            const QString label = figures.takeFirst();
            *undated << QStringLiteral("%1 - %2").arg(label, figures.join(QStringLiteral(", ")));
            continue;
        }
        const double v = drawnValue(table, i, column);
        shown.points << QPointF(double(monthPosition(month)), v);
        shown.rows << i;
        shown.low = std::min(shown.low, v);
        shown.high = std::max(shown.high, v);
    }
}

// The axes' lines and grid one pixel wide whatever the scale (the theme's are one unit wide): the
// same on the screen, and each such line knows its bounds at once, where a line of a width has
// its outline worked out whenever the view asks for them, at every paint.
void hairlines(QChart* chart)
{
    for (QAbstractAxis* axis : chart->axes()) {
        QPen line = axis->linePen();
        line.setWidth(0);
        axis->setLinePen(line);
        QPen grid = axis->gridLinePen();
        grid.setWidth(0);
        axis->setGridLinePen(grid);
        QPen minor = axis->minorGridLinePen();
        minor.setWidth(0);
        axis->setMinorGridLinePen(minor);
    }
}

// The month nearest to a place on the time axis; -1 without any.
qsizetype nearestPoint(const QList<QPointF>& points, double x)
{
    if (points.isEmpty())
        return -1;
    const auto after = std::lower_bound(points.begin(), points.end(), x,
                                        [](const QPointF& p, double at) { return p.x() < at; });
    qsizetype k = after - points.begin();
    if (k == points.size() || (k > 0 && x - points.at(k - 1).x() < after->x() - x))
        --k;
    return k;
}

// The value axis of a time line: from nought (or below the lowest figure) to a tenth past the
// highest, in round numbers.
void fitMonthValues(QValueAxis* values, double low, double high)
{
    values->setRange(low < 0 ? low * 1.1 : 0, high > 0 ? high * 1.1 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(high >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
}

// The bars of each set (in the order they are drawn), with their figures' texts.
void barValues(const StatisticsTable& table, bool across, const QList<int>& columns, Shown& shown,
               QList<QList<double>>* heights, QList<QStringList>* figures)
{
    shown.low = shown.high = 0;
    for (int k = 0; k < columns.size(); ++k) {
        const int column = columns.at(across ? int(columns.size()) - 1 - k : k);
        QList<double> bars;
        QStringList texts;
        for (int i : std::as_const(shown.order)) {
            // Drawn as the table shows it, so that the bar's figure has the table's places.
            const double v = drawnValue(table, i, column);
            bars << v;
            texts << formatValue(table, i, column);
            shown.low = std::min(shown.low, v);
            shown.high = std::max(shown.high, v);
        }
        *heights << bars;
        *figures << texts;
    }
}

void fitBarValues(QValueAxis* values, const StatisticsTable& table, const QList<int>& columns, double low, double high)
{
    // Room past the longest bar for its label.
    values->setRange(low < 0 ? low * 1.15 : 0, high > 0 ? high * 1.15 : 1);
    values->applyNiceNumbers();
    const bool whole = std::all_of(columns.begin(), columns.end(), [&](int c) { return table.decimals.value(c) == 0; });
    values->setLabelFormat(whole || high >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
}

QValueAxis* valueAxisOf(QChart* chart)
{
    for (QAbstractAxis* a : chart->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a))
            return v;
    return nullptr;
}

// A line over the months: one point per month, drawn at the middle of its month, with the axis's
// month names under their points.
void addMonths(QChart* chart, const std::shared_ptr<Shown>& shown, int column, const QFont& labels, int width)
{
    const StatisticsTable& table = shown->table;
    QStringList undated;
    monthPoints(table, column, *shown, &undated);
    const QList<QPointF>& points = shown->points;
    auto* line = new QLineSeries;
    line->setName(table.headers.value(column + 1));
    line->replace(points); // in one call: the chart lays the line out once
    line->setPen(QPen(kPalette[0], 2));
    line->setMarkerSize(5);
    QObject::connect(line, &QLineSeries::hovered, line, [shown](const QPointF& at, bool on) {
        shown->onLine = on;
        const qsizetype k = nearestPoint(shown->points, at.x());
        if (on && k >= 0)
            showTip(rowText(shown->table, shown->rows.at(k)));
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
    fitMonthValues(values, shown->low, shown->high);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    hairlines(chart);
    line->attachAxis(time);
    line->attachAxis(values);
    chart->legend()->setVisible(false);
    chart->setTitleFont(labels);
    if (!undated.isEmpty())
        chart->setTitle(undated.join(QStringLiteral("; ")));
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
    auto shown = std::make_shared<Shown>();
    shown->table = table;
    shown->kind = kind;
    shown->columns = columns;
    new ShownHolder(chart, shown);

    if (kind == Kind::Months) {
        addMonths(chart, shown, columns.value(0, 0), labels, width);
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
        QObject::connect(series, &QPieSeries::hovered, series, [shown, series](QPieSlice* slice, bool on) {
            slice->setExploded(on);
            const int row = int(series->slices().indexOf(slice));
            if (on && row >= 0)
                showTip(rowText(shown->table, row));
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
    for (int i = 0; i < table.rows.size(); ++i)
        shown->order << (across ? int(table.rows.size()) - 1 - i : i);
    // Across, the first set is drawn lowest in each group: the sets go in reversed as well.
    QList<QStringList> figures;
    QList<QList<double>> heights;
    barValues(table, across, columns, *shown, &heights, &figures);
    for (int k = 0; k < columns.size(); ++k) {
        const int s = across ? int(columns.size()) - 1 - k : k;
        auto* set = new QBarSet(table.headers.value(columns.at(s) + 1));
        set->setColor(kPalette[s % std::size(kPalette)]);
        set->setBorderColor(kPalette[s % std::size(kPalette)].darker(130));
        set->append(heights.at(k));
        series->append(set);
    }
    // A bar keeps about the same thickness when there are only one or two rows.
    series->setBarWidth(std::min(columns.size() > 1 ? 0.8 : 0.7, 0.25 * double(table.rows.size())));
    QObject::connect(series, &QAbstractBarSeries::hovered, series, [shown](bool on, int index, QBarSet*) {
        if (on && index >= 0 && index < shown->order.size())
            showTip(rowText(shown->table, shown->order.at(index)));
    });
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    QStringList names;
    for (int i : std::as_const(shown->order))
        names << table.rows.at(i).label;
    categories->append(names);
    categories->setLabelsFont(labels);
    auto* values = new QValueAxis;
    values->setLabelsFont(labels);
    fitBarValues(values, table, columns, shown->low, shown->high);
    chart->addAxis(categories, across ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, across ? Qt::AlignBottom : Qt::AlignLeft);
    hairlines(chart);
    series->attachAxis(categories);
    series->attachAxis(values);
    if (table.rows.size() <= 40) // beyond, the figures would run into each other
        shown->figures = new BarFigures(chart, series, figures, heights, labels);
    chart->legend()->setVisible(columns.size() > 1);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(labels);
    return chart;
}

void followPointer(QChart* chart, QPointF at)
{
    // The line says when the pointer comes onto it, not while it moves along: the tip follows it
    // here, to the month whose point it is on.
    const std::shared_ptr<Shown> shown = shownOf(chart);
    if (!shown || shown->kind != Kind::Months || !shown->onLine || chart->series().isEmpty())
        return;
    QAbstractSeries* line = chart->series().first();
    const qsizetype k = nearestPoint(shown->points, chart->mapToValue(at, line).x());
    if (k < 0)
        return;
    constexpr double kReach = 6; // pixels around a point
    const QPointF point = chart->mapToPosition(shown->points.at(k), line);
    if (std::abs(point.x() - at.x()) <= kReach && std::abs(point.y() - at.y()) <= kReach)
        showTip(rowText(shown->table, shown->rows.at(k)));
}

namespace {

void keepTextPicturesOf(QGraphicsItem* parent, const QGraphicsItem* legend, bool keep)
{
    for (QGraphicsItem* item : parent->childItems()) {
        // The legend's names are drawn clipped to their markers' bounds, which a picture of them
        // loses: they are left as they are.
        if (item == legend)
            continue;
        const auto mode = keep ? QGraphicsItem::ItemCoordinateCache : QGraphicsItem::NoCache;
        if (item->cacheMode() != mode && dynamic_cast<QGraphicsTextItem*>(item))
            item->setCacheMode(mode);
        keepTextPicturesOf(item, legend, keep);
    }
}

} // namespace

void keepTextPictures(QChart* chart, bool keep)
{
    if (chart)
        keepTextPicturesOf(chart, chart->legend(), keep);
}

bool update(QChart* chart, const StatisticsTable& table, Kind kind, const QList<int>& columns)
{
    const std::shared_ptr<Shown> shown = shownOf(chart);
    if (!shown || shown->kind != kind || shown->columns != columns || !sameRows(shown->table, table) ||
        chart->series().isEmpty())
        return false;
    const double low = shown->low, high = shown->high;
    if (kind == Kind::Pie) {
        auto* series = qobject_cast<QPieSeries*>(chart->series().first());
        if (!series || series->count() != table.rows.size())
            return false;
        const int column = columns.value(0, 0);
        for (int i = 0; i < table.rows.size(); ++i)
            if (series->slices().at(i)->value() != table.value(i, column))
                series->slices().at(i)->setValue(table.value(i, column));
        shown->table = table;
        return true;
    }
    if (kind == Kind::Months) {
        auto* line = qobject_cast<QLineSeries*>(chart->series().first());
        if (!line)
            return false;
        const QList<QPointF> before = shown->points;
        QStringList undated;
        monthPoints(table, columns.value(0, 0), *shown, &undated);
        shown->table = table;
        if (shown->points != before)
            line->replace(shown->points);
        if (shown->low != low || shown->high != high)
            if (QValueAxis* values = valueAxisOf(chart))
                fitMonthValues(values, shown->low, shown->high);
        const QString title = undated.join(QStringLiteral("; "));
        if (chart->title() != title)
            chart->setTitle(title);
        return true;
    }
    auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().first());
    if (!series || series->count() != columns.size())
        return false;
    QList<QStringList> figures;
    QList<QList<double>> heights;
    barValues(table, kind == Kind::BarsAcross, columns, *shown, &heights, &figures);
    shown->table = table;
    const QList<QBarSet*> sets = series->barSets();
    for (int k = 0; k < sets.size(); ++k)
        for (int i = 0; i < heights.at(k).size(); ++i)
            if (sets.at(k)->at(i) != heights.at(k).at(i))
                sets.at(k)->replace(i, heights.at(k).at(i));
    if (shown->low != low || shown->high != high)
        if (QValueAxis* values = valueAxisOf(chart))
            fitBarValues(values, table, columns, shown->low, shown->high);
    if (shown->figures)
        shown->figures->setFigures(figures, heights);
    return true;
}

} // namespace tbx::StatisticsChart
