#include "CollectionStatistics.h"
#include "StatisticsChart.h"
#include "StatisticsChartView.h"
#include "StatisticsReader.h"
#include "StatisticsTableDelegate.h"
#include "StatisticsTableModel.h"
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "runtime/WindowDesign.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QSvgGenerator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace tbx {

namespace {

// A page without a case of its own gets bars across, so adding a page needs a change here only if
// it wants another kind.
StatisticsChart::Kind kindOf(StatisticsPage page)
{
    switch (page) {
    case StatisticsPage::Wrapper:
        return StatisticsChart::Kind::Pie;
    case StatisticsPage::Ratings:
        return StatisticsChart::Kind::BarsUp;
    case StatisticsPage::SpendingByMonth:
        return StatisticsChart::Kind::Months;
    default:
        return StatisticsChart::Kind::BarsAcross;
    }
}

QList<int> chartedColumns(StatisticsPage page)
{
    // The humidors' singles and boxes side by side; their value is in the table and on hover.
    return page == StatisticsPage::Humidors ? QList<int>{0, 1} : QList<int>{0};
}

bool sameTable(const StatisticsTable& a, const StatisticsTable& b)
{
    if (a.headers != b.headers || a.decimals != b.decimals || a.rows.size() != b.rows.size())
        return false;
    for (qsizetype r = 0; r < a.rows.size(); ++r)
        if (a.rows.at(r).label != b.rows.at(r).label || a.rows.at(r).values != b.rows.at(r).values)
            return false;
    return true;
}

// Quotes a field only if it holds a comma, a quote or a line feed, and doubles the quotes inside.
// The text 6" long, thin is written as "6"" long, thin", while plain words stay as they are.
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

CollectionStatistics::CollectionStatistics(const QueryFilter& filter, const QString& filterText)
    : ProcedureWindow(QStringLiteral("CollectionStatistics")), m_filter(filter)
{
    setResizable(true);
    setWindowTitle(filter.isEmpty() ? QStringLiteral("Statistics")
                                    : QStringLiteral("Statistics - cigars of the dossier's filter: %1")
                                          .arg(filterText.isEmpty() ? filter.where : filterText));
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));

    m_pages = new QListWidget(this);
    for (int p = 0; p < kStatisticsPageCount; ++p)
        m_pages->addItem(StatisticsQueries::pageTitle(StatisticsPage(p)));
    m_pages->setCurrentRow(0);
    m_pages->setFixedWidth(m_pages->sizeHintForColumn(0) + 2 * m_pages->frameWidth() + 8);

    m_heading = new QLabel(this);
    QFont big = m_heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_heading->setFont(big);

    m_chart = new StatisticsChartView(this);
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumSize(300, 240);
    m_chart->installEventFilter(this);
    m_chart->viewport()->installEventFilter(this);
    m_model = new StatisticsTableModel(this);
    m_tableView = new QTableView(this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new StatisticsTableDelegate(m_tableView));
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->verticalHeader()->hide();
    m_tableView->setAlternatingRowColors(true);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_chart);
    split->addWidget(m_tableView);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    m_split = split;
    split->installEventFilter(this);
    connect(split, &QSplitter::splitterMoved, this, [this] { m_splitMoved = true; });

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMargin(24);
    // A light panel on the wood, like the chart's.
    m_empty->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border-radius: 6px; }"));
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(split);
    m_stack->addWidget(m_empty);

    m_ratingPrompt = new QLabel(QStringLiteral("&Rating:"), this);
    m_rating = new QComboBox(this);
    m_rating->addItems(StatisticsQueries::ratingNames());
    m_rating->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_ratingPrompt->setBuddy(m_rating);
    m_status = new QLabel(this);
    // As large as its longest message, so that a new one does not lay the window out again.
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setText(QStringLiteral("Added up in 000000 ms"));
    m_status->setFixedSize(m_status->sizeHint());
    m_status->clear();
    m_saveChart = WindowDesign::ballButton(this, QStringLiteral("Save &Chart..."), font());
    m_saveTable = WindowDesign::ballButton(this, QStringLiteral("Save &Table..."), font());
    m_close = WindowDesign::ballButton(this, QStringLiteral("&Close"), font());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ratingPrompt);
    buttons->addWidget(m_rating);
    buttons->addStretch(1);
    buttons->addWidget(m_saveChart);
    buttons->addWidget(m_saveTable);
    buttons->addWidget(m_close);
    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_status);
    right->addLayout(top);
    right->addWidget(m_stack, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(right, 1);
    setMinimumSize(760, 440);
    resize(900, 540);

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_pages, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showPage(StatisticsPage(row));
    });
    connect(m_rating, &QComboBox::currentIndexChanged, this, &CollectionStatistics::setRating);
    connect(m_saveChart, &QPushButton::clicked, this, [this] { askPath(true); });
    connect(m_saveTable, &QPushButton::clicked, this, [this] { askPath(false); });

    m_note = new QTimer(this);
    m_note->setSingleShot(true);
    m_note->setInterval(kReadingNoteMs);
    m_note->setTimerType(Qt::PreciseTimer); // never sooner
    connect(m_note, &QTimer::timeout, this, [this] {
        if (m_waiting != 0 && m_onScreen != cacheKey())
            m_empty->setText(QStringLiteral("Reading..."));
    });
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &CollectionStatistics::workAhead);
    m_aheadScene = new QGraphicsScene(this);
    m_aheadScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Measures the header of a table not shown, as the table's own header would.
    m_measureModel = new StatisticsTableModel(this);
    m_measureHeader = new QHeaderView(Qt::Horizontal, m_tableView);
    m_measureHeader->setModel(m_measureModel);
    m_measureHeader->hide();
}

CollectionStatistics::~CollectionStatistics()
{
    qDeleteAll(m_retired);
    dropAhead();
}

CollectionStatistics* CollectionStatistics::openBeside(ProcedureWindow* caller, const QueryFilter& filter,
                                                       const QString& filterText)
{
    auto* w = new CollectionStatistics(filter, filterText);
    // Opens inside the caller's MDI area if the caller sits in one, else as a non-modal window of
    // its own. The caller may be null, and the result is null if the window did not open.
    QMdiArea* area = caller && caller->subWindow() ? caller->subWindow()->mdiArea() : nullptr;
    const bool opened = area ? w->openInArea(area) : w->openTopLevel(caller, Qt::NonModal);
    return opened ? w : nullptr;
}

bool CollectionStatistics::init()
{
    DataSettings settings = db().settings();
    settings.folder = db().folder();
    m_reader = new StatisticsReader(settings, this);
    connect(m_reader, &StatisticsReader::ready, this, &CollectionStatistics::onReady);
    connect(m_reader, &StatisticsReader::changed, this, &CollectionStatistics::refresh);
    // A query read ahead that was under way as the window gained the focus took the files' new
    // mark before the look for changes: what it saw counts as that look's.
    connect(m_reader, &StatisticsReader::checked, this, [this] {
        if (m_changeSeen)
            refresh();
    });
    connect(qApp, &QApplication::focusChanged, this, &CollectionStatistics::onFocusChanged);
    showPage(m_page);
    return true;
}

void CollectionStatistics::kill()
{
    disconnect(qApp, &QApplication::focusChanged, this, &CollectionStatistics::onFocusChanged);
    m_idle->stop();
    m_note->stop();
    delete m_reader;
    m_reader = nullptr;
}

int CollectionStatistics::cacheKey() const
{
    return keyOf(m_page);
}

int CollectionStatistics::keyOf(StatisticsPage page) const
{
    return int(page) * 8 + (page == StatisticsPage::Ratings ? m_ratingIndex : 0);
}

bool CollectionStatistics::isMadeAhead(StatisticsPage page, int rating) const
{
    const int key = int(page) * 8 + (page == StatisticsPage::Ratings ? rating : 0);
    const auto made = m_ahead.constFind(key);
    const auto kept = m_cache.constFind(key);
    return made != m_ahead.constEnd() && kept != m_cache.constEnd() && sameTable(made->table, kept.value());
}

void CollectionStatistics::showPage(StatisticsPage page)
{
    // Set before the list row is moved: the nested call that follows then finds row and page equal
    // and goes no deeper.
    m_page = page;
    if (m_pages->currentRow() != int(page))
        m_pages->setCurrentRow(int(page)); // comes back here once
    const bool ratings = page == StatisticsPage::Ratings;
    m_ratingPrompt->setVisible(ratings);
    m_rating->setVisible(ratings);
    read();
}

void CollectionStatistics::setRating(int rating)
{
    // Turns away the -1 a combo box reports when nothing is selected, and keeps the index within
    // the eight keys of a page.
    if (rating < 0 || rating >= 8)
        return;
    m_ratingIndex = rating;
    if (m_rating->currentIndex() != rating)
        m_rating->setCurrentIndex(rating);
    // On another page the choice is only remembered, and takes effect when the ratings page is
    // next shown.
    if (m_page == StatisticsPage::Ratings)
        read();
}

void CollectionStatistics::refresh()
{
    m_cache.clear();
    dropAhead();
    m_aheadTicket = 0; // what it brings may be older than the change
    m_aheadKey = -1;
    m_aheadTried.clear();
    m_changeSeen = false;
    m_freshFrom = m_ticket + 1;
    read();
}

void CollectionStatistics::read()
{
    QString heading = StatisticsQueries::pageTitle(m_page);
    if (m_page == StatisticsPage::Ratings)
        heading += QStringLiteral(": ") + StatisticsQueries::ratingNames().value(m_ratingIndex);
    m_heading->setText(heading);
    const auto cached = m_cache.constFind(cacheKey());
    if (cached != m_cache.constEnd()) {
        m_waiting = 0;
        m_table = cached.value();
        display();
        return;
    }
    if (!m_reader)
        return;
    m_idle->stop();
    m_table = StatisticsTable();
    m_status->setText(QStringLiteral("Adding up..."));
    // The page read again stays on the screen, and can be saved, until its new figures come.
    // Another page's chart and table never stand under this page's title: a blank panel, with a
    // note that it is read once that takes more than a moment.
    if (m_onScreen != cacheKey()) {
        m_saveChart->setEnabled(false);
        m_saveTable->setEnabled(false);
        m_empty->clear();
        m_stack->setCurrentWidget(m_empty);
        m_note->start();
    }
    if (m_aheadTicket != 0 && m_aheadKey == cacheKey()) {
        // Being read ahead: waited for rather than asked again, for as long as it takes.
        m_waiting = m_aheadTicket;
        m_reader->liftLimit(m_waiting);
        return;
    }
    m_aheadTicket = 0; // the request below supersedes it
    m_aheadKey = -1;
    m_waiting = ++m_ticket;
    m_reader->request(m_waiting, m_page, m_ratingIndex, m_filter);
}

void CollectionStatistics::onReady(quint64 ticket, int page, int rating, const StatisticsTable& table, double ms,
                                   bool changed)
{
    const int key = page * 8 + (StatisticsPage(page) == StatisticsPage::Ratings ? rating : 0);
    if (ticket == m_aheadTicket) {
        m_aheadTicket = 0;
        m_aheadKey = -1;
        if (ticket != m_waiting && !table.error.isEmpty())
            m_slow.insert(key); // stopped at its limit (or failed): read when chosen
    }
    if (ms > m_readAheadLimitMs)
        m_slow.insert(key);
    if (ticket < m_freshFrom)
        return; // asked for before the figures were forgotten: perhaps older than the change
    if (changed) {
        // Another connection changed the files since the figures kept were read.
        m_cache.clear();
        dropAhead();
        m_aheadTried.clear();
        // The page on the screen is read again when the window gains the focus, as after a change
        // seen then; one being read comes fresh.
        if (m_waiting == 0 && m_onScreen >= 0 && m_onScreen != key)
            m_changeSeen = true;
    }
    if (table.error.isEmpty())
        m_cache.insert(key, table);
    if (ticket != m_waiting) {
        // The user moved on, or it was read ahead: kept for when they come.
        if (m_waiting == 0)
            m_idle->start(0);
        return;
    }
    m_waiting = 0;
    m_note->stop();
    m_table = table;
    // Whole milliseconds on every page, a quick page's as 1.
    m_status->setText(table.error.isEmpty() ? QStringLiteral("Added up in %1 ms").arg(std::max(1.0, std::round(ms)))
                                            : QStringLiteral("Not added up"));
    display();
}

void CollectionStatistics::display()
{
    const bool empty = m_table.isEmpty();
    m_saveChart->setEnabled(!empty);
    m_saveTable->setEnabled(!empty);
    m_onScreen = empty ? -1 : cacheKey();
    m_note->stop();
    m_idle->start(kReadAheadAfterMs);
    if (!m_table.error.isEmpty()) {
        m_empty->setText(QStringLiteral("The figures could not be read: %1").arg(m_table.error));
        m_stack->setCurrentWidget(m_empty);
    } else if (empty) {
        m_empty->setText(m_table.emptyReason);
        m_stack->setCurrentWidget(m_empty);
    } else {
        // The same figures read again have the columns they had: measuring every text again would
        // cost more than the rest of the page.
        const bool sameFigures = sameTable(m_model->table(), m_table);
        const bool sameChart = sameFigures && m_chartKey == cacheKey() && m_chart->chart();
        m_model->setTable(m_table);
        const StatisticsChart::Kind kind = kindOf(m_page);
        // Bars and grid lines run along the pixels: smoothing their edges only blurs them and
        // slows the paint. Slices and lines need it.
        m_chart->setRenderHint(QPainter::Antialiasing,
                               kind == StatisticsChart::Kind::Pie || kind == StatisticsChart::Kind::Months);
        QChart* old = m_chart->chart();
        bool fresh = false;
        if (sameChart) {
            // The figures it shows read again: it is painted again as it was.
            m_chart->paintAgain();
        } else if (old && StatisticsChart::update(old, m_table, kind, chartedColumns(m_page))) {
            // The same rows read again: the chart keeps its axes and layout, only the figures
            // move. It is drawn again whole all the same, as a new chart would be.
            m_chart->viewport()->update();
        } else {
            // The chart replaced is not laid out again for the room the new table leaves it.
            fresh = true;
            m_chart->setAside();
        }
        if (!sameFigures) {
            // The table as wide as its columns (up to half the room), the chart takes the rest.
            QHeaderView* header = m_tableView->horizontalHeader();
            int wide = 2 * m_tableView->frameWidth() + m_tableView->verticalScrollBar()->sizeHint().width();
            for (int c = 0; c < m_model->columnCount(); ++c) {
                m_tableView->setColumnWidth(c, columnWidth(m_table, header, c));
                wide += m_tableView->columnWidth(c);
            }
            m_tableWanted = wide;
            fitTable();
        }
        if (fresh) {
            QChart* made = nullptr;
            if (const auto ahead = m_ahead.constFind(cacheKey());
                ahead != m_ahead.constEnd() && sameTable(ahead->table, m_table)) {
                // Made and laid out ahead. For another size (the window resized since) it is laid
                // out again, which still costs less than making it.
                made = ahead->chart;
                const QSize size = ahead->size;
                m_ahead.erase(ahead);
                if (size != m_chart->size())
                    StatisticsChart::fitToWidth(made, m_chart->width());
            } else {
                // Made for the room it has: laid out once.
                // A ranking's bars stop at its scale's top.
                const bool ranking = m_page == StatisticsPage::BrandRanking || m_page == StatisticsPage::CountryRanking;
                made = StatisticsChart::build(m_table, kind, chartedColumns(m_page), m_chart->width(),
                                              ranking ? 100 : 0);
            }
            m_chart->showChart(made);
            // The chart replaced goes a moment after the new one is on the screen (see
            // eventFilter), not before.
            if (old)
                m_retired << old;
        }
        m_chartKey = cacheKey();
        m_stack->setCurrentIndex(0);
    }
    emit pageShown(int(m_page));
}

void CollectionStatistics::fitTable()
{
    const int room = m_split->width();
    const int wide = std::min(m_tableWanted, room / 2);
    m_split->setSizes({room - wide - m_split->handleWidth(), wide});
}

bool CollectionStatistics::eventFilter(QObject* watched, QEvent* event)
{
    // The table keeps the width its columns want (up to half the room) when the window is made
    // larger or smaller, unless the user has moved the divider.
    if (watched == m_split && event->type() == QEvent::Resize && m_tableWanted > 0 && !m_splitMoved)
        fitTable();
    if (watched == m_chart->viewport() && event->type() == QEvent::MouseMove && m_chart->chart()) {
        QChart* chart = m_chart->chart();
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        StatisticsChart::followPointer(chart, chart->mapFromScene(m_chart->mapToScene(at)));
    }
    // A moment after the new chart is on the screen, not in the same turn of the event loop as
    // its paint: the page is there sooner.
    if (watched == m_chart->viewport() && event->type() == QEvent::Paint && !m_retired.isEmpty())
        QTimer::singleShot(100, this, [this] {
            if (m_chart->chart() && m_retired.contains(m_chart->chart()))
                return;
            qDeleteAll(m_retired);
            m_retired.clear();
        });
    // A time line names as many months as its new width has room for (not one that is going).
    if (watched == m_chart && event->type() == QEvent::Resize && m_chart->chart() && !m_chart->isAside())
        StatisticsChart::fitToWidth(m_chart->chart(), m_chart->width());
    return ProcedureWindow::eventFilter(watched, event);
}

bool CollectionStatistics::canSave() const
{
    // The page shown, or the page shown being read again: what is on the screen is saved.
    return m_onScreen >= 0 && (m_waiting == 0 || m_onScreen == cacheKey());
}

int CollectionStatistics::tableWidth(const StatisticsTable& table, QHeaderView* header) const
{
    int wide = 2 * m_tableView->frameWidth() + m_tableView->verticalScrollBar()->sizeHint().width();
    for (int c = 0; !table.rows.isEmpty() && c < table.headers.size(); ++c)
        wide += std::max(columnWidth(table, header, c), header->minimumSectionSize());
    return wide;
}

int CollectionStatistics::columnWidth(const StatisticsTable& table, QHeaderView* header, int column) const
{
    // Measured here rather than by the view, which lays out every cell through the style: the
    // widest text plus the item's margins. A column of figures is measured by its longest one (the
    // digits are as wide as each other).
    const QFontMetrics metrics(m_tableView->font());
    // A text's width kept from the pages measured before (a page left and read again has the same
    // labels): a few pages' worth, for the table's font.
    if (m_widthsFont != m_tableView->font() || m_widths.size() > 4000) {
        m_widths.clear();
        m_widthsFont = m_tableView->font();
    }
    const int margins =
        2 * (m_tableView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tableView) + 1) + 2;
    int widest = header->sectionSizeHint(column);
    qsizetype longest = -1;
    for (int r = 0; r < table.rows.size(); ++r) {
        const QString text = column == 0 ? table.rows.at(r).label : StatisticsChart::formatValue(table, r, column - 1);
        if (column > 0 && text.size() <= longest)
            continue;
        longest = text.size();
        auto known = m_widths.constFind(text);
        if (known == m_widths.constEnd())
            known = m_widths.insert(text, metrics.horizontalAdvance(text));
        widest = std::max(widest, known.value() + margins);
    }
    return widest;
}

void CollectionStatistics::onFocusChanged(QWidget* old, QWidget* now)
{
    // Gaining the focus (not moving it inside): a cheap look at whether the files changed.
    if (m_reader && now && isAncestorOf(now) && !(old && isAncestorOf(old))) {
        if (m_changeSeen)
            refresh();
        else
            m_reader->checkForChanges();
    }
}

QList<int> CollectionStatistics::keysAhead() const
{
    // The pages next to the one shown first: the likeliest to be chosen next.
    QList<int> keys;
    for (int d = 1; d < kStatisticsPageCount; ++d)
        for (int p : {int(m_page) + d, int(m_page) - d})
            if (p >= 0 && p < kStatisticsPageCount)
                keys << keyOf(StatisticsPage(p));
    return keys;
}

void CollectionStatistics::workAhead()
{
    // Only while nothing is asked for and the window is seen; one short step a turn.
    if (!m_reader || m_waiting != 0 || !isVisible() || isMinimized())
        return;
    const QList<int> keys = keysAhead();
    for (int key : keys) {
        const auto kept = m_cache.constFind(key);
        if (kept == m_cache.constEnd() || kept->isEmpty())
            continue;
        const auto made = m_ahead.constFind(key);
        if (made != m_ahead.constEnd() && sameTable(made->table, kept.value()))
            continue;
        makeAhead(key);
        m_idle->start(0);
        return;
    }
    if (m_aheadTicket != 0)
        return; // its figures come first
    for (int key : keys) {
        if (m_cache.contains(key) || m_aheadTried.contains(key) || m_slow.contains(key))
            continue;
        m_aheadTried.insert(key); // once: a page that failed is not asked again and again
        m_aheadTicket = ++m_ticket;
        m_aheadKey = key;
        const auto page = StatisticsPage(key / 8);
        m_reader->request(m_aheadTicket, page, page == StatisticsPage::Ratings ? key % 8 : 0, m_filter,
                          m_readAheadLimitMs);
        return;
    }
}

void CollectionStatistics::makeAhead(int key)
{
    const StatisticsTable table = m_cache.value(key);
    const auto page = StatisticsPage(key / 8);
    // The size the chart will have beside its table (see display() and fitTable()).
    m_measureModel->setTable(table);
    const int room = m_split->width();
    const int wide = std::min(tableWidth(table, m_measureHeader), room / 2);
    const QSize size(std::max(room - wide - m_split->handleWidth(), m_chart->minimumWidth()), m_chart->height());
    const bool ranking = page == StatisticsPage::BrandRanking || page == StatisticsPage::CountryRanking;
    Ahead made;
    made.chart = StatisticsChart::build(table, kindOf(page), chartedColumns(page), size.width(), ranking ? 100 : 0);
    made.table = table;
    made.size = size;
    m_aheadScene->addItem(made.chart);
    made.chart->resize(size);
    if (QGraphicsLayout* layout = made.chart->layout())
        layout->activate();
    StatisticsChart::keepTextPictures(made.chart);
    if (const auto old = m_ahead.constFind(key); old != m_ahead.constEnd())
        delete old->chart;
    m_ahead.insert(key, made);
}

void CollectionStatistics::dropAhead()
{
    for (const Ahead& a : std::as_const(m_ahead))
        delete a.chart;
    m_ahead.clear();
}

bool CollectionStatistics::saveChart(const QString& path) const
{
    if (!canSave() || !m_chart->chart())
        return false;
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(m_chart->size());
        svg.setViewBox(QRect(QPoint(0, 0), m_chart->size()));
        svg.setTitle(windowTitle());
        svg.setDescription(m_heading->text());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        // Its texts as texts, not as the pictures the screen is painted from.
        m_chart->setDrawing(true);
        m_chart->render(&painter);
        m_chart->setDrawing(false);
        return painter.end() && QFileInfo(path).size() > 0;
    }
    return m_chart->grab().save(path, "PNG");
}

bool CollectionStatistics::saveTable(const QString& path) const
{
    if (!canSave())
        return false;
    const StatisticsTable& shown = m_model->table();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QStringList lines;
    QStringList header;
    for (const QString& h : shown.headers)
        header << csvField(h);
    lines << header.join(u',');
    for (int r = 0; r < shown.rows.size(); ++r) {
        QStringList fields{csvField(shown.rows.at(r).label)};
        for (int c = 0; c < shown.rows.at(r).values.size(); ++c)
            fields << StatisticsChart::formatValue(shown, r, c);
        lines << fields.join(u',');
    }
    const QByteArray text = (lines.join(u'\n') + u'\n').toUtf8();
    return f.write(text) == text.size() && f.flush();
}

void CollectionStatistics::askPath(bool chart)
{
    // The suggested name is the page title with hyphens for spaces, in the current directory.
    const QString base = StatisticsQueries::pageTitle(m_page).replace(u' ', u'-');
    auto* dialog = new QFileDialog(this, chart ? QStringLiteral("Save Chart") : QStringLiteral("Save Table"),
                                   QDir(QDir::currentPath()).filePath(base + (chart ? ".png" : ".csv")),
                                   chart ? QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)")
                                         : QStringLiteral("CSV table (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(chart ? QStringLiteral("png") : QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the path arrives here later, so what gets saved is the page on
    // show when the user confirms. Cancelling emits nothing, and the dialog deletes itself on
    // closing either way.
    connect(dialog, &QFileDialog::fileSelected, this, [this, chart](const QString& path) {
        if (!(chart ? saveChart(path) : saveTable(path)))
            errors().show(Level::Notify, chart ? QStringLiteral("Save Chart") : QStringLiteral("Save Table"),
                          QStringLiteral("%1 could not be written.").arg(QDir::toNativeSeparators(path)));
    });
    dialog->open();
}

} // namespace tbx
