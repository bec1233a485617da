// The statistics window driven headless: every page drawn from the reader thread with as many bars,
// slices or points as its table has rows and the same labels, the figures on hover, the chart saved
// as PNG and SVG and the table as CSV, and a change made elsewhere read again when the window gains
// the focus.
#include "StatisticsFixture.h"
#include "statistics/CollectionStatistics.h"
#include "statistics/StatisticsChart.h"
#include "statistics/StatisticsChartView.h"
#include "statistics/StatisticsQueries.h"
#include "statistics/StatisticsWindows.h"
#include "runtime/WindowRegistry.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QToolTip>
#include <QCategoryAxis>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QValueAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <numeric>
#include <cmath>

using namespace tbx;
using namespace tbx::test;

namespace {

// Opens statistics windows and reads their charts back as labels and a count, a form that can be
// compared directly with the table. Reading happens outside the test's own flow, so a test calls
// shown() after changing the page and before it looks at a figure.
class CollectionStatisticsTest : public StatisticsTest
{
protected:
    void TearDown() override
    {
        // Closing may delete a window, at once or in a later event, which is why the list holds
        // guarded pointers. The event loop runs once, then whatever is left is deleted; a pointer
        // already cleared makes that delete do nothing. All this comes before the base tear-down,
        // so no window outlives the data it reads.
        for (QPointer<ProcedureWindow>& w : windows)
            if (w)
                w->closeWindow();
        QTest::qWait(0);
        for (QPointer<ProcedureWindow>& w : windows)
            delete w.data();
        windows.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StatisticsTest::TearDown();
    }

    CollectionStatistics* open(const QueryFilter& filter = {}, const QString& text = {})
    {
        // The window joins the list before it is opened, so it is cleaned up even if opening
        // fails. The check is an EXPECT because gtest's ASSERT macros need a function that returns
        // void.
        auto* w = new CollectionStatistics(filter, text);
        windows << w;
        EXPECT_TRUE(w->openTopLevel(nullptr, Qt::NonModal));
        return w;
    }

    static bool shown(CollectionStatistics* w, StatisticsPage page)
    {
        // Both conditions are needed: a finished read alone could belong to the page before, and
        // the right page alone could still be waiting for its figures.
        return QTest::qWaitFor([&] { return !w->isReading() && w->currentPage() == page; }, 10000);
    }

    // The chart's labels in the table's order, and its number of bars (per set), slices or points.
    // A point's label is the month it is drawn in.
    static std::pair<QStringList, int> chartOf(CollectionStatistics* w)
    {
        QChart* chart = w->chartView()->chart();
        // No chart or no series gives an empty list and a count of 0, so a comparison with a table
        // that has rows fails without touching a missing series.
        if (!chart || chart->series().isEmpty())
            return {};
        if (auto* pie = qobject_cast<QPieSeries*>(chart->series().first())) {
            QStringList labels;
            for (QPieSlice* s : pie->slices())
                labels << s->label();
            return {labels, int(pie->count())};
        }
        if (auto* line = qobject_cast<QLineSeries*>(chart->series().first())) {
            QStringList labels;
            // A point's x is milliseconds since the epoch. Reading it in UTC keeps a month's first
            // day from slipping into the month before: 1262304000000 is 2010-01-01 and gives
            // "2010-01", the form the table's labels have.
            for (const QPointF& p : line->points())
                labels << QDateTime::fromMSecsSinceEpoch(qint64(p.x()), QTimeZone::utc()).toString("yyyy-MM");
            return {labels, int(line->count())};
        }
        auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical | Qt::Horizontal).first());
        // The category axis is vertical for lying bars and horizontal for standing ones, so all
        // axes are searched and the one that holds categories wins.
        for (QAbstractAxis* a : chart->axes())
            if (auto* c = qobject_cast<QBarCategoryAxis*>(a))
                axis = c;
        QStringList labels = axis ? axis->categories() : QStringList();
        // Categories count upwards from the bottom, so a table with rows A, B, C is stored as C,
        // B, A. Turning the list round gives the table's order again.
        if (bars->type() == QAbstractSeries::SeriesTypeHorizontalBar)
            std::reverse(labels.begin(), labels.end()); // the first row is on top
        // Only the first set is counted. A page with two sets, such as the humidors, has two bars
        // per row, and counting them all would give twice the number of rows.
        return {labels, int(bars->barSets().first()->count())};
    }

    // The rows a chart draws: on the time line, those with a month.
    static StatisticsTable charted(StatisticsTable t, StatisticsPage page)
    {
        // The table is passed by value, so removing rows here leaves the window's own table as it
        // was. With three rows of which one has no month, two remain, matching the two points on
        // the line.
        if (page == StatisticsPage::SpendingByMonth)
            t.rows.removeIf([](const StatisticsTable::Row& r) { return !StatisticsChart::monthOf(r.label).isValid(); });
        return t;
    }

    static QStringList tableLabels(const StatisticsTable& t)
    {
        QStringList out;
        for (const auto& r : t.rows)
            out << r.label;
        return out;
    }

    QList<QPointer<ProcedureWindow>> windows;
};

TEST_F(CollectionStatisticsTest, EveryPageDrawsOneBarSliceOrPointPerRowOfItsTable)
{
    addAll();
    CollectionStatistics* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Statistics"));
    ASSERT_EQ(w->pageList()->count(), kStatisticsPageCount);
    // The number serves both as the row in the page list and as the enum value, so the list must
    // keep the order of the enum.
    for (int p = 0; p < kStatisticsPageCount; ++p) {
        SCOPED_TRACE(p);
        // Chosen in the list, as a user does.
        w->pageList()->setCurrentRow(p);
        ASSERT_TRUE(shown(w, StatisticsPage(p)));
        const StatisticsTable& t = w->currentTable();
        ASSERT_FALSE(t.isEmpty());
        const auto [labels, count] = chartOf(w);
        // The chart is compared with the filtered rows, but the table view further down with all
        // of them, since rows without a month are still listed there.
        const StatisticsTable drawn = charted(t, StatisticsPage(p));
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(count, drawn.rows.size());
        EXPECT_EQ(labels, tableLabels(drawn));
        // The table beside the chart shows the same rows, every figure as the chart's hover says it.
        const QAbstractItemModel* model = w->tableView()->model();
        ASSERT_EQ(model->rowCount(), t.rows.size());
        ASSERT_EQ(model->columnCount(), t.headers.size());
        for (int c = 0; c < t.headers.size(); ++c)
            EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), t.headers.at(c));
        for (int r = 0; r < t.rows.size(); ++r) {
            EXPECT_EQ(model->index(r, 0).data().toString(), t.rows.at(r).label);
            // The first header names the label column, so figure c stands in model column c + 1.
            // With Shop, Spent and Purchases, c runs over 0 and 1 and reads columns 1 and 2.
            for (int c = 0; c + 1 < t.headers.size(); ++c)
                EXPECT_EQ(model->index(r, c + 1).data().toString(), StatisticsChart::formatValue(t, r, c));
        }
        // Every column wide enough for its widest text.
        for (int c = 0; c < t.headers.size(); ++c)
            for (int r = 0; r < t.rows.size(); ++r)
                EXPECT_GE(w->tableView()->columnWidth(c),
                          w->tableView()->fontMetrics().horizontalAdvance(model->index(r, c).data().toString()))
                    << "row " << r << " column " << c;
    }
    // Spending by month is a line over the months, each point at its month's figure; the purchases
    // without a date have no place on it and are said in the title.
    w->showPage(StatisticsPage::SpendingByMonth);
    ASSERT_TRUE(shown(w, StatisticsPage::SpendingByMonth));
    auto* line = qobject_cast<QLineSeries*>(w->chartView()->chart()->series().first());
    ASSERT_TRUE(line);
    // The table has three rows here, and the 200.00 without a date must not become a third point.
    ASSERT_EQ(line->count(), 2);
    EXPECT_EQ(line->at(0).y(), 180);
    EXPECT_EQ(line->at(1).y(), 7.5);
    EXPECT_EQ(w->chartView()->chart()->title(), QStringLiteral("No date - Spent: 200.00, Purchases: 1"));
    // The wrapper page is a pie; the humidors show singles and boxes side by side.
    w->showPage(StatisticsPage::Wrapper);
    ASSERT_TRUE(shown(w, StatisticsPage::Wrapper));
    EXPECT_TRUE(qobject_cast<QPieSeries*>(w->chartView()->chart()->series().first()));
    w->showPage(StatisticsPage::Humidors);
    ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
    // This counts bar sets, not bars: one for singles and one for boxes.
    EXPECT_EQ(qobject_cast<QAbstractBarSeries*>(w->chartView()->chart()->series().first())->count(), 2);

    // Each rating of the eight from the combo.
    w->showPage(StatisticsPage::Ratings);
    ASSERT_TRUE(shown(w, StatisticsPage::Ratings));
    EXPECT_TRUE(w->ratingBox()->isVisible());
    ASSERT_EQ(w->ratingBox()->count(), 8);
    w->ratingBox()->setCurrentIndex(1);
    // The page stays the same, so only the end of the read is awaited. The wait tests its
    // condition at once, so the read must already be under way when setCurrentIndex returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isReading(); }, 10000));
    EXPECT_EQ(tableLabels(w->currentTable()), QStringList({"Not rated", "1-9"}));
    EXPECT_EQ(chartOf(w).first, QStringList({"Not rated", "1-9"}));
}

// Works out where a row is drawn, moves the pointer there and expects the tooltip to show that
// row's text. The cases cover points and bars, and rows other than the first, so that an index
// that is off by one shows up.
TEST_F(CollectionStatisticsTest, ThePointerOnAPointOrABarShowsItsRowsFigures)
{
    addAll();
    CollectionStatistics* w = open();
    w->resize(900, 560);
    const struct
    {
        StatisticsPage page;
        int row; // of the table
    } cases[] = {{StatisticsPage::SpendingByMonth, 2},
                 {StatisticsPage::SpendingByMonth, 1},
                 {StatisticsPage::SpendingByShop, 1},
                 {StatisticsPage::Ratings, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(StatisticsQueries::pageTitle(c.page).toStdString() + " row " + std::to_string(c.row));
        w->showPage(c.page);
        ASSERT_TRUE(shown(w, c.page));
        // A tip left from the case before must not be taken for this one's.
        QToolTip::hideText();
        const StatisticsTable& t = w->currentTable();
        QChart* chart = w->chartView()->chart();
        QAbstractSeries* series = chart->series().first();
        // The target is set in the series' own values. On a bar chart the category with index i
        // lies at coordinate i, and half the figure along the other axis falls inside the bar.
        QPointF value;
        if (auto* line = qobject_cast<QLineSeries*>(series)) {
            // Rows without a month stand before the dated ones and have no point. With one such
            // row, table row 2 is point 1 and row 1 is point 0.
            const int undated = int(t.rows.size() - charted(t, c.page).rows.size());
            value = line->at(c.row - undated);
        } else if (series->type() == QAbstractSeries::SeriesTypeHorizontalBar) {
            // The middle of the bar; across, the first row is on top.
            value = QPointF(t.value(c.row, 0) / 2, double(t.rows.size() - 1 - c.row));
        } else {
            // Standing bars run left to right in the table's order, so the row number is the x
            // value without any turning round.
            value = QPointF(double(c.row), t.value(c.row, 0) / 2);
        }
        // The value goes from the series to the chart, then to the scene, then to the viewport.
        // The viewport is what receives the mouse in a graphics view, so the move is sent there
        // and not to the view.
        const QPoint at = w->chartView()->mapFromScene(chart->mapToScene(chart->mapToPosition(value, series)));
        QTest::mouseMove(w->chartView()->viewport(), at);
        const QString expected = StatisticsChart::rowText(t, c.row);
        // Both visibility and text are checked, and waited for, because the tip appears only after
        // the move has been handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, 5000))
            << qPrintable(QToolTip::text()) << " instead of " << qPrintable(expected);
    }
}

TEST_F(CollectionStatisticsTest, APageLeftBeforeItsFiguresCameDoesNotShowOverTheNext)
{
    addAll();
    CollectionStatistics* w = open();
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    // No waiting between these calls: the point is to leave pages whose requests may still be
    // unanswered.
    w->showPage(StatisticsPage::Brand);
    w->showPage(StatisticsPage::Humidors);
    w->showPage(StatisticsPage::Shape);
    ASSERT_TRUE(shown(w, StatisticsPage::Shape));
    // The reader answers in order: once a later request is back, whatever it still had for the
    // pages left has arrived too, and must not have replaced the page shown.
    w->refresh();
    ASSERT_TRUE(shown(w, StatisticsPage::Shape));
    EXPECT_EQ(w->currentPage(), StatisticsPage::Shape);
    // Table and chart are both checked, since a late answer could replace one and leave the other.
    EXPECT_EQ(tableLabels(w->currentTable()), QStringList({"Robusto", "Torpedo"}));
    EXPECT_EQ(chartOf(w).first, QStringList({"Robusto", "Torpedo"}));
}

TEST_F(CollectionStatisticsTest, TheChartSavesAsPngAndSvgAndTheTableAsCsv)
{
    addAll();
    CollectionStatistics* w = open();
    w->resize(900, 560);
    w->showPage(StatisticsPage::SpendingByShop);
    ASSERT_TRUE(shown(w, StatisticsPage::SpendingByShop));
    const QString png = folder->file(QStringLiteral("chart.png"));
    const QString svg = folder->file(QStringLiteral("chart.svg"));
    const QString csv = folder->file(QStringLiteral("table.csv"));
    ASSERT_TRUE(w->saveChart(png));
    ASSERT_TRUE(w->saveChart(svg));
    ASSERT_TRUE(w->saveTable(csv));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), w->chartView()->size() * w->chartView()->devicePixelRatio());
    QFile s(svg);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QByteArray drawing = s.readAll();
    EXPECT_TRUE(drawing.contains("<svg"));
    // A drawing: the axes' labels are texts in it (the screen paints them from pictures).
    EXPECT_TRUE(drawing.contains(">SHOP2<"));
    EXPECT_FALSE(drawing.contains("<image"));
    QFile t(csv);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(t.readAll()), QStringLiteral("Shop,Spent,Purchases\n"
                                                             "SHOP2,200.00,1\n"
                                                             "Smoke Shop (SHOP1),180.00,2\n"
                                                             "(no shop),7.50,1\n"));
    // A folder that is not there: refused, nothing claimed.
    EXPECT_FALSE(w->saveTable(folder->file(QStringLiteral("missing/table.csv"))));
}

TEST_F(CollectionStatisticsTest, EachBarCarriesItsFigureAsTheTableShowsIt)
{
    addAll();
    CollectionStatistics* w = open();
    w->resize(900, 560);
    // Pages whose figures have places, so that they cannot be taken for the axis's round numbers.
    for (StatisticsPage page : {StatisticsPage::SpendingByShop, StatisticsPage::BrandRanking}) {
        SCOPED_TRACE(StatisticsQueries::pageTitle(page).toStdString());
        w->showPage(page);
        ASSERT_TRUE(shown(w, page));
        const QString svg = folder->file(QStringLiteral("figures.svg"));
        ASSERT_TRUE(w->saveChart(svg));
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString drawing = QString::fromUtf8(f.readAll());
        const StatisticsTable& t = w->currentTable();
        ASSERT_FALSE(t.isEmpty());
        for (int r = 0; r < t.rows.size(); ++r) {
            const QString figure = StatisticsChart::formatValue(t, r, 0);
            // The brackets of the SVG tags on both sides make the figure match only as a complete
            // text. A bare search for 7.50 would also be satisfied by 17.50.
            EXPECT_TRUE(drawing.contains(u'>' + figure + u'<')) << qPrintable(figure);
        }
    }
}

TEST_F(CollectionStatisticsTest, TheTableKeepsTheWidthOfItsColumnsAsTheWindowIsResized)
{
    addAll();
    CollectionStatistics* w = open();
    w->resize(1400, 700);
    w->showPage(StatisticsPage::Origin);
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    auto* table = w->findChild<QTableView*>();
    ASSERT_TRUE(table);
    const auto columns = [table] {
        int wide = 0;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            wide += table->columnWidth(c);
        return wide;
    };
    // Made smaller and larger again, the table shows all its columns and no more than a scroll
    // bar's room besides.
    for (const QSize size : {QSize(760, 450), QSize(1400, 700), QSize(900, 560)}) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        QApplication::processEvents();
        EXPECT_GE(table->viewport()->width(), columns() - 1);
        EXPECT_LE(table->width(),
                  columns() + 2 * table->frameWidth() + 2 * table->verticalScrollBar()->sizeHint().width());
    }
}

TEST_F(CollectionStatisticsTest, APageWithNothingToCountSaysWhy)
{
    // Cigars alone, without purchases, leave the month page nothing to count while other pages
    // still have rows.
    addCigars();
    CollectionStatistics* w = open();
    w->showPage(StatisticsPage::SpendingByMonth);
    ASSERT_TRUE(shown(w, StatisticsPage::SpendingByMonth));
    EXPECT_TRUE(w->emptyLabel()->isVisible());
    EXPECT_TRUE(w->emptyLabel()->text().contains(QStringLiteral("purchase windows")));
    // With no rows there is neither a chart nor a table to write, so both buttons must be off.
    EXPECT_FALSE(w->saveChartButton()->isEnabled());
    EXPECT_FALSE(w->saveTableButton()->isEnabled());
}

TEST_F(CollectionStatisticsTest, AChangeElsewhereIsReadAgainWhenTheWindowGainsTheFocus)
{
    addCigars();
    CollectionStatistics* w = open();
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    ASSERT_EQ(w->currentTable().rows.size(), 5);

    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    edit->setFocus();
    // Focus has to be seen in the other window before the insert; otherwise the statistics window
    // might never lose it, and so could not gain it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    Cigar extra;
    extra.ORIGIN = QStringLiteral("Ecuador");
    extra.RANKING = 50;
    extra.GAUGE = 50;
    extra.LENGTH = 6;
    // The new origin is one that the five rows do not contain, so a fresh read must show a sixth
    // row and not just a higher count in an old one.
    ASSERT_EQ(fileOf<Cigar>().insert(extra), 0);

    w->activateWindow();
    w->pageList()->setFocus();
    // Waiting only for the read to end could succeed before it has begun, with the old five rows
    // still in place. The row count proves that the new figures came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->currentTable().rows.size() == 6 && !w->isReading(); }, 10000));
    EXPECT_TRUE(tableLabels(w->currentTable()).contains(QStringLiteral("Ecuador")));
}

TEST_F(CollectionStatisticsTest, APageReadAgainWithTheSameRowsShowsItsNewFiguresAndStaysSaveableMeanwhile)
{
    addCigars();
    CollectionStatistics* w = open();
    w->resize(900, 560);
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    const QStringList labels = tableLabels(w->currentTable());
    const int honduras = int(labels.indexOf(QStringLiteral("Honduras")));
    ASSERT_GE(honduras, 0);
    ASSERT_EQ(w->currentTable().value(honduras, 0), 8);
    QChart* before = w->chartView()->chart();

    // One more cigar of a country counted already: the same rows, one figure moved.
    Cigar extra;
    extra.ORIGIN = QStringLiteral("Honduras");
    extra.RANKING = 50;
    extra.GAUGE = 50;
    extra.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(extra), 0);
    const QString csv = folder->file(QStringLiteral("meanwhile.csv"));
    w->refresh();
    // While it is read, the figures on the screen can still be saved.
    ASSERT_TRUE(w->isReading());
    EXPECT_TRUE(w->saveTableButton()->isEnabled());
    EXPECT_TRUE(w->saveChartButton()->isEnabled());
    ASSERT_TRUE(w->saveTable(csv));
    QFile meanwhile(csv);
    ASSERT_TRUE(meanwhile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(meanwhile.readAll()).contains(QStringLiteral("\nHonduras,8\n")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isReading(); }, 10000));

    ASSERT_EQ(tableLabels(w->currentTable()), labels);
    EXPECT_EQ(w->currentTable().value(honduras, 0), 9);
    // The chart kept (its axes and labels as they were) carries the new figure: on its bar, at
    // the bar's end, on hover (read from the same table) and in the table beside it.
    EXPECT_EQ(w->chartView()->chart(), before);
    auto* bars = qobject_cast<QAbstractBarSeries*>(w->chartView()->chart()->series().first());
    ASSERT_TRUE(bars);
    // Across, the first row is on top: the bars run in reversed order.
    EXPECT_EQ(bars->barSets().first()->at(int(labels.size()) - 1 - honduras), 9);
    EXPECT_EQ(chartOf(w).first, labels);
    EXPECT_EQ(w->tableView()->model()->index(honduras, 1).data().toString(), QStringLiteral("9"));
    const QString svg = folder->file(QStringLiteral("again.svg"));
    ASSERT_TRUE(w->saveChart(svg));
    QFile drawing(svg);
    ASSERT_TRUE(drawing.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(drawing.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(">9<")));
    // No 8 but perhaps the value axis's own.
    const QValueAxis* axis = nullptr;
    for (QAbstractAxis* a : w->chartView()->chart()->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a))
            axis = v;
    ASSERT_TRUE(axis);
    int eights = 0;
    for (int k = 0; k < axis->tickCount(); ++k)
        eights += std::abs(axis->min() + k * (axis->max() - axis->min()) / (axis->tickCount() - 1) - 8) < 1e-9;
    EXPECT_EQ(text.count(QStringLiteral(">8<")), eights);

    // Another page being read: the one on the screen is not its figures, nothing is saved.
    w->showPage(StatisticsPage::Brand);
    ASSERT_TRUE(w->isReading());
    EXPECT_FALSE(w->saveTableButton()->isEnabled());
    EXPECT_FALSE(w->saveTable(csv));
    ASSERT_TRUE(shown(w, StatisticsPage::Brand));
    EXPECT_TRUE(w->saveTableButton()->isEnabled());
}

// Notes every paint of a few widgets, and what a label said at each of its paints.
class PaintLog : public QObject
{
public:
    PaintLog(const QList<QWidget*>& widgets, QLabel* label) : m_label(label)
    {
        for (QWidget* w : widgets)
            w->installEventFilter(this);
        label->installEventFilter(this);
    }
    QList<QObject*> painted;
    QStringList said;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            if (o == m_label)
                said << m_label->text();
            else
                painted << o;
        }
        return false;
    }

private:
    QLabel* m_label;
};

TEST_F(CollectionStatisticsTest, APageBeingReadShowsItsTitleOverANoteNeverAnotherPagesFigures)
{
    addAll();
    // Lets every cigar through; once a cigar named "slow" is among them it takes a long while to
    // work out, on any page.
    const QueryFilter slowable{QStringLiteral("\"NAME\" <> ? OR (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                              "SELECT n + 1 FROM r WHERE n < 200000000) SELECT count(*) FROM r) > 0"),
                               {QStringLiteral("slow")}};
    const QString reading = QStringLiteral("Reading...");
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        CollectionStatistics* w = open(slowable, QStringLiteral("everything"));
        w->resize(900, 560);
        ASSERT_TRUE(shown(w, StatisticsPage::Origin));
        ASSERT_EQ(w->currentTable().rows.size(), 5);
        if (slow) {
            Cigar c;
            c.NAME = QStringLiteral("slow");
            c.ORIGIN = QStringLiteral("Cuba");
            c.RANKING = 50;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
            // Read again (slowly now): the figures of the page stay on the screen meanwhile.
            w->refresh();
            ASSERT_TRUE(w->isReading());
            EXPECT_TRUE(w->chartView()->isVisible());
        }
        const auto heading = [&] {
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->isVisible() && l->text().startsWith(QStringLiteral("Average Ranking")))
                    return l->text();
            return QString();
        };
        PaintLog log({w->chartView()->viewport(), w->tableView()->viewport()}, w->emptyLabel());
        QElapsedTimer clock;
        clock.start();
        // Chosen in the list: its title at once, over a blank panel, no chart nor table.
        w->pageList()->setCurrentRow(int(StatisticsPage::BrandRanking));
        ASSERT_TRUE(w->isReading());
        EXPECT_EQ(heading(), StatisticsQueries::pageTitle(StatisticsPage::BrandRanking));
        EXPECT_TRUE(w->emptyLabel()->isVisible());
        EXPECT_EQ(w->emptyLabel()->text(), QString());
        EXPECT_FALSE(w->chartView()->isVisible());
        EXPECT_FALSE(w->tableView()->isVisible());
        if (slow) {
            // Taking longer than a moment, it says so; the page before is never shown meanwhile.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->emptyLabel()->text() == reading; }, 10000));
            EXPECT_GE(clock.elapsed(), CollectionStatistics::kReadingNoteMs);
            ASSERT_TRUE(QTest::qWaitFor([&] { return log.said.contains(reading); }, 5000));
            EXPECT_TRUE(w->isReading());
            EXPECT_FALSE(w->chartView()->isVisible());
            EXPECT_FALSE(w->tableView()->isVisible());
            EXPECT_FALSE(w->saveChartButton()->isEnabled());
            EXPECT_FALSE(w->saveTable(folder->file(QStringLiteral("none.csv"))));
            EXPECT_TRUE(log.painted.isEmpty());
            EXPECT_EQ(heading(), StatisticsQueries::pageTitle(StatisticsPage::BrandRanking));
            continue; // closing the window stops the reading
        }
        ASSERT_TRUE(shown(w, StatisticsPage::BrandRanking));
        // Quick: the note never came, nor anything of the page before.
        EXPECT_FALSE(log.said.contains(reading)) << qPrintable(log.said.join(u'|'));
        EXPECT_FALSE(w->emptyLabel()->isVisible());
        EXPECT_NE(w->emptyLabel()->text(), reading);
        EXPECT_TRUE(w->chartView()->isVisible());
        EXPECT_TRUE(w->tableView()->isVisible());
        EXPECT_EQ(w->tableView()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Brand"));
        ASSERT_EQ(tableLabels(w->currentTable()), chartOf(w).first);
        // One form for the time taken, however quick.
        bool timed = false;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Added up in "))) {
                timed = true;
                EXPECT_TRUE(
                    QRegularExpression(QStringLiteral("^Added up in [1-9][0-9]* ms$")).match(l->text()).hasMatch())
                    << qPrintable(l->text());
            }
        EXPECT_TRUE(timed);
        // The ranking's scale ends at 100.
        for (QAbstractAxis* a : w->chartView()->chart()->axes())
            if (auto* v = qobject_cast<QValueAxis*>(a)) {
                EXPECT_EQ(v->max(), 100);
            }
        // The same page read again stays on the screen meanwhile.
        w->refresh();
        ASSERT_TRUE(w->isReading());
        EXPECT_TRUE(w->chartView()->isVisible());
        EXPECT_FALSE(w->emptyLabel()->isVisible());
        ASSERT_TRUE(shown(w, StatisticsPage::BrandRanking));
        // Long after, still no note.
        QTest::qWait(CollectionStatistics::kReadingNoteMs + 50);
        EXPECT_FALSE(log.said.contains(reading));
        EXPECT_NE(w->emptyLabel()->text(), reading);
    }
}

TEST_F(CollectionStatisticsTest, TheWindowLeftAloneMakesTheOtherPagesAheadAndAFirstVisitFindsItsChartReady)
{
    addAll();
    CollectionStatistics* w = open();
    w->setReadAheadLimitMs(60000); // every page here is read ahead, however busy the machine
    w->resize(900, 560);
    w->showPage(StatisticsPage::Humidors);
    ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
    // Every other page, the nearest first.
    const QList<StatisticsPage> others = {StatisticsPage::BrandRanking,    StatisticsPage::CountryRanking,
                                          StatisticsPage::SpendingByMonth, StatisticsPage::SpendingByShop,
                                          StatisticsPage::Wrapper,         StatisticsPage::Origin};
    const auto allMade = [&] {
        return QTest::qWaitFor(
            [&] { return std::all_of(others.begin(), others.end(), [&](auto p) { return w->isMadeAhead(p); }); },
            10000);
    };
    ASSERT_TRUE(allMade());
    const struct
    {
        StatisticsPage page;
        QSize window; // resized before the visit: the chart made ahead is laid out again
    } visits[] = {{StatisticsPage::SpendingByMonth, {}},
                  {StatisticsPage::Wrapper, {}},
                  {StatisticsPage::CountryRanking, {1000, 620}},
                  {StatisticsPage::SpendingByShop, {}}};
    for (const auto& v : visits) {
        SCOPED_TRACE(StatisticsQueries::pageTitle(v.page).toStdString());
        if (v.window.isValid()) {
            w->resize(v.window);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->size() == v.window; }, 5000));
        }
        ASSERT_TRUE(w->isMadeAhead(v.page));
        // Chosen in the list: there at once, laid out for the room it has beside its table.
        w->pageList()->setCurrentRow(int(v.page));
        ASSERT_FALSE(w->isReading());
        EXPECT_EQ(w->currentPage(), v.page);
        EXPECT_TRUE(w->chartView()->isVisible());
        QChart* chart = w->chartView()->chart();
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->size(), QSizeF(w->chartView()->size()));
        EXPECT_FALSE(chart->plotArea().isEmpty());
        const StatisticsTable drawn = charted(w->currentTable(), v.page);
        EXPECT_EQ(chartOf(w).first, tableLabels(drawn));
        EXPECT_EQ(chartOf(w).second, drawn.rows.size());
        EXPECT_EQ(w->tableView()->model()->rowCount(), w->currentTable().rows.size());
        // As a chart made on the visit would be, pixel for pixel.
        QTest::qWait(50);
        const QImage ahead = w->chartView()->viewport()->grab().toImage();
        w->showPage(StatisticsPage::Humidors);
        ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
        w->refresh(); // nothing kept but the page shown
        ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
        w->pageList()->setCurrentRow(int(v.page));
        ASSERT_TRUE(w->isReading());
        ASSERT_TRUE(shown(w, v.page));
        QTest::qWait(50);
        EXPECT_EQ(w->chartView()->viewport()->grab().toImage(), ahead);
        w->showPage(StatisticsPage::Humidors);
        ASSERT_TRUE(shown(w, StatisticsPage::Humidors));
        ASSERT_TRUE(allMade());
    }
}

TEST_F(CollectionStatisticsTest, APageChosenWhileItIsReadAheadIsReadToTheEndHoweverLongItTakes)
{
    addCigars();
    // Slow on every page once a cigar named "slow" is among them.
    const QueryFilter slowable{QStringLiteral("\"NAME\" <> ? OR (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                              "SELECT n + 1 FROM r WHERE n < 200000000) SELECT count(*) FROM r) > 0"),
                               {QStringLiteral("slow")}};
    CollectionStatistics* w = open(slowable, QStringLiteral("everything"));
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    Cigar c;
    c.NAME = QStringLiteral("slow");
    c.RANKING = 50;
    c.GAUGE = 50;
    c.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
    // The nearest page is read ahead first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isReadingAhead(); }, 10000));
    w->pageList()->setCurrentRow(int(StatisticsPage::Wrapper));
    ASSERT_TRUE(w->isReading());
    EXPECT_FALSE(w->isReadingAhead());
    // Well past the limit of a page read ahead, it is still being read, not given up.
    QTest::qWait(2 * CollectionStatistics::kReadAheadLimitMs);
    EXPECT_TRUE(w->isReading());
    EXPECT_EQ(w->emptyLabel()->text(), QStringLiteral("Reading..."));
    EXPECT_TRUE(w->emptyLabel()->isVisible());
}

TEST_F(CollectionStatisticsTest, APageReadAheadIsReadAgainAfterAChangeAndSoIsThePageShown)
{
    addCigars();
    CollectionStatistics* w = open();
    w->setReadAheadLimitMs(60000); // every page here is read ahead, however busy the machine
    w->activateWindow();
    w->pageList()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pageList()->hasFocus(); }));
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    ASSERT_EQ(w->currentTable().rows.size(), 5);
    // Changed before anything is read ahead: the pages read ahead see the change, the page shown
    // does not have it.
    Cigar extra;
    extra.ORIGIN = QStringLiteral("Ecuador");
    extra.WRAPPERTYPE = QStringLiteral("Oscuro");
    extra.RANKING = 50;
    extra.GAUGE = 50;
    extra.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(extra), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMadeAhead(StatisticsPage::Wrapper); }, 10000));
    EXPECT_EQ(w->currentTable().rows.size(), 5);

    // Gaining the focus, the page shown is read again.
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    w->activateWindow();
    w->pageList()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pageList()->hasFocus(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->currentTable().rows.size() == 6 && !w->isReading(); }, 10000));
    EXPECT_TRUE(tableLabels(w->currentTable()).contains(QStringLiteral("Ecuador")));

    // Another change while the window is away: what was read ahead is not shown for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMadeAhead(StatisticsPage::Wrapper); }, 10000));
    other.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    ASSERT_EQ(fileOf<Cigar>().deleteRecord(extra), 0);
    w->activateWindow();
    w->pageList()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pageList()->hasFocus(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->currentTable().rows.size() == 5 && !w->isReading(); }, 10000));
    w->pageList()->setCurrentRow(int(StatisticsPage::Wrapper));
    ASSERT_TRUE(shown(w, StatisticsPage::Wrapper));
    EXPECT_FALSE(tableLabels(w->currentTable()).contains(QStringLiteral("Oscuro")));
    EXPECT_FALSE(chartOf(w).first.contains(QStringLiteral("Oscuro")));
    EXPECT_EQ(chartOf(w).first, tableLabels(w->currentTable()));
}

TEST_F(CollectionStatisticsTest, APageReadAgainWithTheSameFiguresLooksAsItDidAndShowsWhatChangesAfter)
{
    addCigars();
    CollectionStatistics* w = open();
    w->resize(900, 560);
    w->showPage(StatisticsPage::Wrapper);
    ASSERT_TRUE(shown(w, StatisticsPage::Wrapper));
    StatisticsChartView* view = w->chartView();
    // What the screen shows: the view's paint, as the window would get it.
    const auto screen = [&] { return view->viewport()->grab().toImage(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->chart()->plotArea().isEmpty(); }, 5000));
    QTest::qWait(50); // the layout settled
    const QImage first = screen();

    // The same figures read again: painted from the picture of the chart, which looks the same.
    w->refresh();
    ASSERT_TRUE(shown(w, StatisticsPage::Wrapper));
    EXPECT_TRUE(view->hasPicture());
    EXPECT_EQ(screen(), first);

    // The pointer on a slice brings it out: the picture no longer holds, the screen shows the slice.
    auto* pie = qobject_cast<QPieSeries*>(view->chart()->series().first());
    ASSERT_TRUE(pie);
    QPieSlice* slice = pie->slices().first();
    const QRectF plot = view->chart()->plotArea();
    const double angle = (slice->startAngle() + slice->angleSpan() / 2) * M_PI / 180;
    const double reach = std::min(plot.width(), plot.height()) * pie->pieSize() / 4;
    const QPointF inSlice = plot.center() + QPointF(std::sin(angle), -std::cos(angle)) * reach;
    QTest::mouseMove(view->viewport(), view->mapFromScene(view->chart()->mapToScene(inSlice)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slice->isExploded(); }, 5000));
    EXPECT_FALSE(view->hasPicture());
    const QImage hovered = screen();
    EXPECT_NE(hovered, first);
    w->refresh();
    ASSERT_TRUE(shown(w, StatisticsPage::Wrapper));
    EXPECT_EQ(screen(), hovered);

    // New figures on a page of bars, then a larger window: never the picture of what was.
    QTest::mouseMove(view->viewport(), QPoint(2, 2));
    w->showPage(StatisticsPage::Origin);
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    w->refresh();
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    ASSERT_TRUE(view->hasPicture());
    const QImage before = screen();
    Cigar extra;
    extra.ORIGIN = QStringLiteral("Honduras");
    extra.RANKING = 50;
    extra.GAUGE = 50;
    extra.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(extra), 0);
    w->refresh();
    ASSERT_TRUE(shown(w, StatisticsPage::Origin));
    EXPECT_FALSE(view->hasPicture());
    const QImage moved = screen();
    EXPECT_NE(moved, before);
    w->resize(1000, 620);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen().size() != moved.size(); }, 5000));
    EXPECT_FALSE(view->hasPicture());
}

// Builds charts directly from made-up tables, with no window or data folder, and measures where
// each month name falls in pixels. Few and many months are tried in a narrow and a wide view.
TEST(StatisticsChartTest, TheMonthNamesOfATimeLineStandUnderTheirPointsAndApartAtAnyWidth)
{
    const struct
    {
        int months;
        int width;
        // Markers are expected where months have room: 14 months in 330 pixels have about 23 each
        // and 40 in 1200 have 30, while 40 in 330 have about 8 and 199 in 1200 about 6.
        bool markers;
    } cases[] = {{2, 330, true},    {14, 330, true},    {40, 330, false},
                 {199, 330, false}, {199, 1200, false}, {40, 1200, true}};
    QMap<int, qsizetype> namesAt; // for 199 months: how many months are named at each width
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.months) + " months, " + std::to_string(c.width) + " pixels");
        StatisticsTable t;
        t.headers = {"Month", "Spent", "Purchases"};
        t.decimals = {2, 0};
        // Months follow each other without a gap from January 2010, so 14 rows end at 2011-02 and
        // 199 at 2026-07. The amounts go round from 100 to 106, which keeps the line from being
        // flat.
        for (int i = 0; i < c.months; ++i)
            t.rows.push_back({QDate(2010, 1, 1).addMonths(i).toString("yyyy-MM"), {100.0 + i % 7, 1}});
        QChartView view;
        view.resize(c.width, 400);
        // The view takes ownership of the chart, so both go at the end of each round. The width is
        // given to the builder as well, because the choice of names and markers depends on it.
        view.setChart(StatisticsChart::build(t, StatisticsChart::Kind::Months, {0}, c.width));
        view.show();
        // Pending layout events are delivered first; positions measured before that would not be
        // the final ones.
        QCoreApplication::sendPostedEvents();
        QChart* chart = view.chart();
        auto* line = qobject_cast<QLineSeries*>(chart->series().first());
        ASSERT_TRUE(line);
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).first());
        ASSERT_TRUE(axis);
        const QStringList names = axis->categoriesLabels();
        ASSERT_FALSE(names.isEmpty());
        if (c.months == 199)
            namesAt[c.width] = names.size();
        EXPECT_EQ(line->pointsVisible(), c.markers);
        const QFontMetrics metrics(axis->labelsFont());
        QList<double> points;
        for (const QPointF& p : line->points())
            points << p.x();
        // Far to the left of any pixel position, so the first name always passes the overlap
        // check.
        double previousEnd = -1e9;
        for (const QString& name : names) {
            // The end value of a category is the x at which its name is expected to stand, so it
            // must be equal to the x of one of the points.
            const double x = axis->endValue(name);
            // At a point, and named after its month.
            EXPECT_TRUE(points.contains(x)) << qPrintable(name);
            const QDate month = QDateTime::fromMSecsSinceEpoch(qint64(x), QTimeZone::utc()).date();
            // A name of four characters is a bare year, anything else a month with its year:
            // January 2011 may read "2011" or "Jan 2011".
            EXPECT_EQ(name, month.toString(name.size() == 4 ? "yyyy" : "MMM yyyy"));
            // Centred on its point, clear of the name before it.
            const double centre = chart->mapToPosition(QPointF(x, 0), line).x();
            // A name 40 pixels wide centred at 100 covers 80 to 120, so the next one has to begin
            // beyond 120.
            const double half = metrics.horizontalAdvance(name) / 2.0;
            EXPECT_GT(centre - half, previousEnd) << qPrintable(name);
            previousEnd = centre + half;
        }
        // The last name may be centred on the plot's right edge, so half its width may stick out;
        // the extra pixel allows for rounding.
        EXPECT_LE(previousEnd, chart->plotArea().right() + metrics.horizontalAdvance(names.last()) / 2.0 + 1);
    }
    // More room, more months named.
    EXPECT_GT(namesAt.value(1200), namesAt.value(330));
}

// Large counts, long names, a stock of a few: the value axis's labels apart (in the program's
// locale), every bar's figure whole in the plot, the names readable, whole-number steps for counts,
// at the chart's smallest size, the window's usual one and a maximised one.
TEST(StatisticsChartTest, LabelsAndFiguresStayApartAndWholeAtEverySize)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StatisticsTable origin;
    origin.headers = {"Country", "Cigars"};
    origin.decimals = {0};
    for (const char* c : {"Dominican Republic", "Nicaragua", "Cuba", "Ecuador", "Honduras", "Mexico"})
        origin.rows.push_back({c, {166670.0 - double(origin.rows.size() / 2) * 5}});
    StatisticsTable brands;
    brands.headers = {"Brand", "Cigars"};
    brands.decimals = {0};
    for (int i = 0; i < 15; ++i)
        brands.rows.push_back({QStringLiteral("La Flor Dominicana Reserva %1").arg(QChar(u'A' + i)), {41667}});
    brands.rows.push_back({"(other brands)", {374995}});
    const auto stock = [](double singles, double boxes) {
        StatisticsTable t;
        t.headers = {"Humidor", "Singles", "Boxes", "Value"};
        t.decimals = {0, 0, 2};
        t.rows.push_back({"Cabinet", {singles, boxes, 0}});
        t.rows.push_back({"Travel", {1, 0, 0}});
        return t;
    };
    StatisticsTable ranking;
    ranking.headers = {"Brand", "Average", "Cigars"};
    ranking.decimals = {1, 0};
    ranking.rows.push_back({"Padron", {100, 3}});
    ranking.rows.push_back({"Oliva", {80, 41667}});
    const struct
    {
        const char* name;
        StatisticsTable table;
        QList<int> columns;
        double top;
    } charts[] = {{"origin", origin, {0}, 0},
                  {"brands", brands, {0}, 0},
                  {"stock 0", stock(0, 0), {0, 1}, 0},
                  {"stock 10", stock(10, 0), {0, 1}, 0},
                  {"ranking", ranking, {0}, 100}};
    const QSize sizes[] = {{300, 240}, {520, 300}, {1250, 640}};
    for (const auto& c : charts)
        for (const QSize& size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            QChartView view;
            view.resize(size);
            view.setChart(
                StatisticsChart::build(c.table, StatisticsChart::Kind::BarsAcross, c.columns, size.width(), c.top));
            view.show();
            QChart* chart = view.chart();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->plotArea().isEmpty(); }, 5000));
            QTest::qWait(20); // laid out again for its plot
            QCoreApplication::sendPostedEvents();
            const QRectF plot = chart->plotArea();
            QValueAxis* axis = nullptr;
            for (QAbstractAxis* a : chart->axes())
                if (auto* v = qobject_cast<QValueAxis*>(a))
                    axis = v;
            ASSERT_TRUE(axis);
            EXPECT_EQ(axis->minorTickCount(), 0);
            ASSERT_GE(axis->tickCount(), 2);
            const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
            const bool whole = c.top == 0;
            if (whole) {
                // Counts: whole steps and labels whatever the figures.
                EXPECT_GE(step, 1);
                EXPECT_EQ(step, std::round(step));
            } else {
                EXPECT_EQ(axis->max(), c.top);
            }
            // The labels the chart put under its plot: as many as ticks, in the locale, apart.
            QList<QRectF> labels;
            QStringList texts;
            for (QGraphicsItem* item : chart->scene()->items())
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                    text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom() - 1) {
                    labels << text->sceneBoundingRect();
                    texts << text->toPlainText();
                }
            ASSERT_EQ(labels.size(), axis->tickCount()) << qPrintable(texts.join(u' '));
            std::vector<int> order(labels.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return labels.at(a).left() < labels.at(b).left(); });
            const QFontMetricsF metrics(axis->labelsFont());
            for (qsizetype k = 0; k < labels.size(); ++k) {
                const QString expected = QLocale().toString(axis->min() + double(k) * step, 'f', 0);
                EXPECT_EQ(texts.at(order.at(k)), expected);
                if (k > 0) {
                    // The texts' own widths (the items have margins) clear of each other.
                    const QRectF& a = labels.at(order.at(k - 1));
                    const QRectF& b = labels.at(order.at(k));
                    const double aRight = a.center().x() + metrics.horizontalAdvance(texts.at(order.at(k - 1))) / 2;
                    const double bLeft = b.center().x() - metrics.horizontalAdvance(texts.at(order.at(k))) / 2;
                    EXPECT_GT(bLeft - aRight, 4) << qPrintable(texts.join(u' '));
                }
            }
            // Every figure whole in the plot, at its bar's end or inside it.
            const QList<QRectF> figures = StatisticsChart::figureRects(chart);
            // (None where the bars are closer than a line of text: they would run into each other.)
            const bool dense = plot.height() / double(c.table.rows.size()) < QFontMetricsF(axis->labelsFont()).height();
            EXPECT_EQ(figures.size(), dense ? 0 : c.table.rows.size() * c.columns.size());
            for (const QRectF& f : figures)
                EXPECT_TRUE(plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(f)) << f.left() << " " << f.right();
            // The names left of the plot, apart, whole where they have the room.
            const auto names = StatisticsChart::categoryNames(chart);
            ASSERT_FALSE(names.isEmpty());
            for (qsizetype k = 0; k < names.size(); ++k) {
                EXPECT_LE(names.at(k).first.right(), plot.left());
                EXPECT_GE(names.at(k).first.left(), 0);
                // A name whole, or its start (a few letters at least) and "...".
                const QString& name = names.at(k).second;
                const bool whole = std::any_of(c.table.rows.begin(), c.table.rows.end(),
                                               [&](const auto& r) { return r.label == name; });
                EXPECT_TRUE(whole || (name.size() > 4 && name.endsWith(QChar(0x2026)))) << qPrintable(name);
                if (k > 0) {
                    EXPECT_LE(names.at(k - 1).first.bottom(), names.at(k).first.top() + 0.5);
                }
                if (size.width() >= 520) {
                    EXPECT_FALSE(names.at(k).second.contains(QChar(0x2026))) << qPrintable(names.at(k).second);
                }
            }
            if (size.height() >= 300) {
                EXPECT_EQ(names.size(), c.table.rows.size());
            }
        }
    // The stock read again after a change: the same chart, still in whole steps, to past the new figure.
    {
        QChartView stockView;
        stockView.resize(520, 300);
        stockView.setChart(StatisticsChart::build(stock(0, 0), StatisticsChart::Kind::BarsAcross, {0, 1}, 520));
        stockView.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stockView.chart()->plotArea().isEmpty(); }, 5000));
        ASSERT_TRUE(
            StatisticsChart::update(stockView.chart(), stock(10, 1), StatisticsChart::Kind::BarsAcross, {0, 1}));
        QCoreApplication::sendPostedEvents();
        QValueAxis* axis = nullptr;
        for (QAbstractAxis* a : stockView.chart()->axes())
            if (auto* v = qobject_cast<QValueAxis*>(a))
                axis = v;
        ASSERT_TRUE(axis);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        EXPECT_GE(step, 1);
        EXPECT_EQ(step, std::round(step));
        EXPECT_GT(axis->max(), 10);
        EXPECT_EQ(axis->minorTickCount(), 0);
    }
    // One chart made larger a step at a time, as a window dragged wider: each width settles, its
    // value axis's labels apart.
    QChartView view;
    view.resize(300, 300);
    view.setChart(StatisticsChart::build(origin, StatisticsChart::Kind::BarsAcross, {0}, 300));
    view.show();
    for (int width = 300; width <= 1300; width += 7) {
        SCOPED_TRACE(width);
        view.resize(width, 300);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QRectF plot = view.chart()->plotArea();
        QList<std::pair<double, double>> spans; // of each label's text
        for (QGraphicsItem* item : view.scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom() - 1) {
                const double half = QFontMetricsF(text->font()).horizontalAdvance(text->toPlainText()) / 2;
                spans.push_back(
                    {text->sceneBoundingRect().center().x() - half, text->sceneBoundingRect().center().x() + half});
            }
        std::sort(spans.begin(), spans.end());
        ASSERT_GE(spans.size(), 2);
        for (qsizetype k = 1; k < spans.size(); ++k)
            EXPECT_GT(spans.at(k).first - spans.at(k - 1).second, 4);
    }
    QLocale::setDefault(before);
}

TEST(StatisticsWindowsTest, RegistersTheWindow)
{
    registerStatisticsWindows();
    EXPECT_TRUE(WindowRegistry::has(QStringLiteral("CollectionStatistics")));
    // The registry is shared by all tests in the program, so the name is taken out again, even
    // when the check above has failed.
    WindowRegistry::remove(QStringLiteral("CollectionStatistics"));
}

} // namespace
