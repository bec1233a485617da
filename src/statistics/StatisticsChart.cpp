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
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLocale>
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

    struct Placed
    {
        QPointF at;
        const QStaticText* text;
        bool inside;
    };

    // Where each figure is written: past the end of its bar, or inside it (in white, or black on a
    // light bar) when the plot has no room for it there.
    QList<Placed> placed() const
    {
        QList<Placed> out;
        const bool across = m_series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
        const qsizetype sets = m_values.size();
        const double width = m_series->barWidth();
        const QRectF plot = m_chart->plotArea();
        constexpr double kGap = 3;
        // Bars closer than their figures are long (across: high) have none: they would run into
        // each other. The table and the pointer tell them.
        const qsizetype groups = m_values.isEmpty() ? 0 : m_values.first().size();
        if (groups == 0)
            return out;
        const double pitch = (across ? plot.height() : plot.width()) / double(groups) *
                             (sets > 1 ? width / double(sets) : 1);
        double extent = 0;
        for (const QList<QStaticText>& texts : m_texts)
            for (const QStaticText& text : texts)
                extent = std::max(extent, across ? text.size().height() : text.size().width() + kGap);
        if (pitch < extent)
            return out;
        for (qsizetype k = 0; k < sets; ++k) {
            for (qsizetype i = 0; i < m_values.at(k).size(); ++i) {
                // Where the chart draws set k in group i: its share of the group's width.
                const double middle = double(i) - width / 2 + (double(k) + 0.5) * width / double(sets);
                const double v = m_values.at(k).at(i);
                const QPointF end = m_chart->mapToPosition(across ? QPointF(v, middle) : QPointF(middle, v), m_series);
                const QPointF base = m_chart->mapToPosition(across ? QPointF(0, middle) : QPointF(middle, 0), m_series);
                const QStaticText& text = m_texts.at(k).at(i);
                const double w = text.size().width();
                const double h = text.size().height();
                QPointF at = across ? QPointF(v < 0 ? end.x() - kGap - w : end.x() + kGap, end.y() - h / 2)
                                    : QPointF(end.x() - w / 2, v < 0 ? end.y() + kGap : end.y() - kGap - h);
                // Past the plot's end along the bar: inside the bar, where it is long enough.
                const bool past = across ? at.x() < plot.left() || at.x() + w > plot.right()
                                         : at.y() < plot.top() || at.y() + h > plot.bottom();
                const double length = across ? std::abs(end.x() - base.x()) : std::abs(end.y() - base.y());
                const bool inside = past && length >= (across ? w : h) + 2 * kGap;
                if (inside)
                    at = across ? QPointF(v < 0 ? end.x() + kGap : end.x() - kGap - w, end.y() - h / 2)
                                : QPointF(end.x() - w / 2, v < 0 ? end.y() - kGap - h : end.y() + kGap);
                out << Placed{at, &text, inside};
            }
        }
        return out;
    }

    QList<QRectF> rects() const
    {
        QList<QRectF> out;
        for (const Placed& p : placed())
            out << QRectF(p.at, p.text->size());
        return out;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setFont(m_font);
        painter->setClipRect(m_chart->plotArea());
        const QList<QBarSet*> sets = m_series->barSets();
        const qsizetype bars = m_values.isEmpty() ? 0 : m_values.first().size();
        const QList<Placed> figures = placed();
        for (qsizetype n = 0; n < figures.size(); ++n) {
            const Placed& p = figures.at(n);
            const QColor bar = bars > 0 && n / bars < sets.size() ? sets.at(n / bars)->color() : QColor(Qt::black);
            painter->setPen(p.inside && bar.lightnessF() < 0.6 ? Qt::white : Qt::black);
            painter->drawStaticText(p.at, *p.text);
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
    double top = 0; // the scale's top (the rankings' 100), 0 for none
    int width = 600; // the chart's width it was made for, until it is laid out
    double namesWidth = 0; // across: the widest category name
    double fittedLength = -1; // the plot's length the value axis was fitted to
    bool fitting = false; // the value axis is being fitted (the chart lays itself out meanwhile)
};

// The category names of bars across, written left of the plot by the chart itself: the axis's own
// labels get a fixed share of the width and, where the rows are close, none at all ("..." each).
// Each name is as long as the room the chart gives the names (up to a share of its width, see
// fitNames); rows closer than a line of text name every second (third, ...) row from the top. The
// pointer on a name shows its row, the name whole.
class CategoryNames : public QGraphicsObject
{
public:
    CategoryNames(QChart* chart, QAbstractBarSeries* series, const QStringList& names, std::shared_ptr<Shown> shown,
                  const QFont& font, const QColor& colour)
        : QGraphicsObject(chart), m_chart(chart), m_series(series), m_names(names), m_shown(std::move(shown)),
          m_font(font), m_colour(colour)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(true);
        QObject::connect(chart, &QChart::plotAreaChanged, this, [this] {
            prepareGeometryChange();
            update();
        });
    }

    // The strip left of the plot.
    QRectF boundingRect() const override
    {
        const QRectF plot = m_chart->plotArea();
        return QRectF(QPointF(m_chart->rect().left(), plot.top()), QPointF(plot.left(), plot.bottom()));
    }

    struct Placed
    {
        QRectF rect;
        QString text;
        int index; // on the axis, from the bottom
    };

    QList<Placed> placed() const
    {
        QList<Placed> out;
        const QRectF plot = m_chart->plotArea();
        const qsizetype n = m_names.size();
        if (n == 0 || plot.height() <= 0)
            return out;
        const QFontMetricsF metrics(m_font);
        const double pitch = plot.height() / double(n);
        const int every = std::max(1, int(std::ceil(metrics.height() / pitch)));
        constexpr double kGap = 6;
        const double right = plot.left() - kGap;
        const double room = right - m_chart->rect().left() - 6;
        if (room < metrics.averageCharWidth())
            return out;
        for (qsizetype i = n - 1; i >= 0; i -= every) {
            const double y = m_chart->mapToPosition(QPointF(0, double(i)), m_series).y();
            const QString text = metrics.elidedText(m_names.at(i), Qt::ElideRight, room);
            const double w = metrics.horizontalAdvance(text);
            out << Placed{QRectF(right - w, y - metrics.height() / 2, w, metrics.height()), text, int(i)};
        }
        return out;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setFont(m_font);
        painter->setPen(m_colour);
        for (const Placed& p : placed())
            painter->drawText(p.rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, p.text);
    }

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override
    {
        const qsizetype n = m_names.size();
        const QRectF plot = m_chart->plotArea();
        if (n == 0 || plot.height() <= 0)
            return;
        // The row whose band the pointer is in: the axis counts from the bottom.
        const int index = int((plot.bottom() - event->pos().y()) / (plot.height() / double(n)));
        if (index >= 0 && index < n && index < m_shown->order.size())
            QToolTip::showText(QCursor::pos(), rowText(m_shown->table, m_shown->order.at(index)));
    }

private:
    QChart* m_chart;
    QAbstractBarSeries* m_series;
    QStringList m_names; // in the axis's order
    std::shared_ptr<Shown> m_shown;
    QFont m_font;
    QColor m_colour;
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

// A value axis's label as the axis writes it (the chart's numbers are localized).
QString axisLabel(double v, int places)
{
    return QLocale().toString(v, 'f', places);
}

int placesOf(double step)
{
    return step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
}

struct ValueFit
{
    double low = 0, high = 1, step = 1;
    int ticks = 2;
};

// The value axis of a bar chart: round steps (1, 2 or 5 times a power of ten; whole numbers for
// counts) from nought, or below the lowest figure, to past the highest with `room` pixels left for
// its figure, and as many as keep their labels apart on a plot `length` pixels long. Capped at the
// scale's `top` when it has one (the bars' figures then go inside them).
ValueFit fitValues(double low, double high, double top, double length, double room, bool whole, bool across,
                   const QFontMetricsF& metrics)
{
    length = std::max(length, 40.0);
    if (room > length / 3)
        room = 0; // too little room: the figures go inside their bars
    const double stretch = length / (length - room);
    double hi = high > 0 ? high * stretch : 0;
    const double lo = low < 0 ? low * stretch : 0;
    if (top > 0)
        hi = std::min(hi, top);
    if (hi <= lo)
        hi = lo + 1;
    const double gap = across ? 12 : 6;
    const double smallest = whole ? 1 : 0.01;
    double power = std::pow(10.0, std::floor(std::log10((hi - lo) / 20)));
    for (int tries = 0; tries < 40; ++tries, power *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * power;
            if (step < smallest * 0.999)
                continue;
            const double a = std::floor(lo / step + 1e-9) * step;
            double b = std::ceil(hi / step - 1e-9) * step;
            if (top > 0 && b > top && high <= top)
                b = top;
            const int ticks = int(std::lround((b - a) / step)) + 1;
            const double pitch = length / double(std::max(1, ticks - 1));
            double extent = metrics.height();
            if (across) {
                extent = 0;
                for (int t = 0; t < ticks; ++t)
                    extent = std::max(extent, metrics.horizontalAdvance(axisLabel(a + t * step, placesOf(step))));
            }
            if (pitch >= extent + gap)
                return {a, b, step, ticks};
        }
    }
    return {lo, hi, hi - lo, 2};
}

QValueAxis* valueAxisOf(QChart* chart);

// Fits the value axis of a bar chart to its plot: laid out, the plot's own length; before, what
// the chart's width leaves.
void fitBarValues(QChart* chart, Shown& shown, bool laidOut, bool always = true)
{
    QValueAxis* values = valueAxisOf(chart);
    if (!values || shown.fitting)
        return;
    const bool across = shown.kind == Kind::BarsAcross;
    const QRectF plot = chart->plotArea();
    const double length = laidOut ? (across ? plot.width() : plot.height())
                                  : (across ? shown.width - shown.namesWidth - 40 : 0.5 * shown.width);
    // The labels' own widths move the plot's ends by a few pixels: fitted again for those, the
    // axis would go back and forth between two ranges. Its gaps have room for them.
    if (!always && std::abs(length - shown.fittedLength) < 8)
        return;
    shown.fittedLength = length;
    shown.fitting = true;
    const QFontMetricsF metrics(values->labelsFont());
    double room = 0;
    if (shown.figures) {
        room = 3 + 2;
        if (across) {
            double widest = 0;
            for (int i : shown.order)
                for (int c : shown.columns)
                    widest = std::max(widest, metrics.horizontalAdvance(formatValue(shown.table, i, c)));
            room += widest;
        } else {
            room += metrics.height();
        }
    }
    const bool whole = std::all_of(shown.columns.begin(), shown.columns.end(),
                                   [&](int c) { return shown.table.decimals.value(c) == 0; });
    const ValueFit fit = fitValues(shown.low, shown.high, shown.top, length, room, whole, across, metrics);
    values->setMinorTickCount(0);
    if (values->min() != fit.low || values->max() != fit.high)
        values->setRange(fit.low, fit.high);
    if (values->tickCount() != fit.ticks)
        values->setTickCount(fit.ticks);
    const QString format = QStringLiteral("%.%1f").arg(placesOf(fit.step));
    if (values->labelFormat() != format)
        values->setLabelFormat(format);
    shown.fitting = false;
}

// Gives the category names of bars across the room the longest needs, up to two fifths of the
// chart's width (the chart's left margin: its layout puts the plot right of it).
void fitNames(QChart* chart, const Shown& shown, double width)
{
    const int names = int(std::ceil(std::min(shown.namesWidth, 0.4 * width))) + 6 + 6;
    QMargins margins = chart->margins();
    if (margins.left() != names) {
        margins.setLeft(names);
        chart->setMargins(margins);
    }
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
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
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

QChart* build(const StatisticsTable& table, Kind kind, const QList<int>& columns, int width, double top)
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
    shown->top = top;
    shown->width = width;
    auto* holder = new ShownHolder(chart, shown);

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
    // Its labels in the program's locale (thousands grouped as it groups them).
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->addAxis(categories, across ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, across ? Qt::AlignBottom : Qt::AlignLeft);
    hairlines(chart);
    series->attachAxis(categories);
    series->attachAxis(values);
    if (table.rows.size() <= 40) // beyond, the figures would run into each other
        shown->figures = new BarFigures(chart, series, figures, heights, labels);
    if (across) {
        categories->setLabelsVisible(false);
        const QFontMetricsF metrics(labels);
        for (const QString& name : std::as_const(names))
            shown->namesWidth = std::max(shown->namesWidth, metrics.horizontalAdvance(name));
        new CategoryNames(chart, series, names, shown, labels, categories->labelsBrush().color());
        fitNames(chart, *shown, width);
        QObject::connect(chart, &QGraphicsWidget::geometryChanged, holder,
                         [chart, s = shown.get()] { fitNames(chart, *s, chart->size().width()); });
    }
    fitBarValues(chart, *shown, false);
    // Laid out, the plot's own length decides the axis's steps (the size's next change too).
    QObject::connect(chart, &QChart::plotAreaChanged, holder,
                     [chart, s = shown.get()] { fitBarValues(chart, *s, true, false); });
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
    if (shown->figures)
        shown->figures->setFigures(figures, heights);
    if (shown->low != low || shown->high != high)
        fitBarValues(chart, *shown, true);
    return true;
}

QList<QRectF> figureRects(QChart* chart)
{
    const std::shared_ptr<Shown> shown = shownOf(chart);
    return shown && shown->figures ? shown->figures->rects() : QList<QRectF>();
}

QList<std::pair<QRectF, QString>> categoryNames(QChart* chart)
{
    QList<std::pair<QRectF, QString>> out;
    for (QGraphicsItem* item : chart ? chart->childItems() : QList<QGraphicsItem*>())
        if (auto* names = dynamic_cast<CategoryNames*>(item))
            for (const CategoryNames::Placed& p : names->placed())
                out << std::pair(p.rect, p.text);
    return out;
}

} // namespace tbx::StatisticsChart
