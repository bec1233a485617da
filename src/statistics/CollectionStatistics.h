#pragma once
#include "StatisticsChartView.h"
#include "StatisticsQueries.h"
#include "StatisticsTable.h"
#include "dictionary/QueryFilter.h"
#include "runtime/ProcedureWindow.h"

#include <QFont>
#include <QHash>
#include <QSet>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QComboBox;
class QGraphicsScene;
class QHeaderView;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;
QT_END_NAMESPACE

namespace tbx {

class StatisticsReader;
class StatisticsTableModel;

// "Statistics": what the collection holds at a glance, one page per figure (cigars by origin,
// wrapper, shape and brand, the ratings' distribution, the average ranking per brand and country,
// the humidors' stock and its value, the spending per month and shop), each a chart with its table
// beside it. Every figure is added up in the store by a reader thread; the window only draws. Opened
// from the dossier it counts only the cigars of the dossier's filter, and says so in its title. When
// the window gains the focus after another window changed the data, the page is read again.
class CollectionStatistics : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit CollectionStatistics(const QueryFilter& filter = {}, const QString& filterText = {});
    ~CollectionStatistics() override;

    // Starts a statistics window beside the caller (in its MDI area when it has one), limited to
    // the filter; the caller is not blocked.
    static CollectionStatistics* openBeside(ProcedureWindow* caller, const QueryFilter& filter,
                                            const QString& filterText);

    void showPage(StatisticsPage page);
    StatisticsPage currentPage() const { return m_page; }
    void setRating(int rating);
    // The table of the page shown; empty while it is read.
    const StatisticsTable& currentTable() const { return m_table; }
    bool isReading() const { return m_waiting != 0; }
    // Whether another page is being read ahead.
    bool isReadingAhead() const { return m_aheadTicket != 0 && m_aheadTicket != m_waiting; }
    // Forgets what was read and reads the page shown again.
    void refresh();
    // Writes the chart as SVG (by the name's suffix) or PNG, the table as CSV, as they are on the
    // screen (also while that page is read again); false when the file could not be written or
    // another page is being read.
    bool saveChart(const QString& path) const;
    bool saveTable(const QString& path) const;
    const QueryFilter& filter() const { return m_filter; }

    QListWidget* pageList() const { return m_pages; }
    StatisticsChartView* chartView() const { return m_chart; }
    QTableView* tableView() const { return m_tableView; }
    QComboBox* ratingBox() const { return m_rating; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* saveChartButton() const { return m_saveChart; }
    QPushButton* saveTableButton() const { return m_saveTable; }
    // How long a page is read before it says so: a note that flashed for a moment on a quick page
    // would only be flicker.
    static constexpr int kReadingNoteMs = 200;
    // How long the window has been left alone before it reads the other pages ahead: a user going
    // through the pages one after another is not slowed by it.
    static constexpr int kReadAheadAfterMs = 200;
    // How long a page's query may run when it is read ahead: on the file store a reading holds
    // the files against a writer (a record saved in another window waits for it). A page slower
    // than that is read when it is chosen, and not read ahead again.
    static constexpr int kReadAheadLimitMs = 300;
    // Another limit for that (tests on a machine too busy for it to mean anything).
    void setReadAheadLimitMs(int ms) { m_readAheadLimitMs = ms; }
    // Whether the page's chart was made and laid out ahead, for the figures kept for it.
    bool isMadeAhead(StatisticsPage page, int rating = 0) const;

signals:
    // The page's table (or its empty reason) is on the screen.
    void pageShown(int page);

protected:
    bool init() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void kill() override;

private:
    void read();
    void onReady(quint64 ticket, int page, int rating, const StatisticsTable& table, double ms, bool changed);
    void display();
    void workAhead();
    int keyOf(StatisticsPage page) const;
    QList<int> keysAhead() const;
    void makeAhead(int key);
    void dropAhead();
    int tableWidth(const StatisticsTable& table, QHeaderView* header) const;
    void onFocusChanged(QWidget* old, QWidget* now);
    void askPath(bool chart);
    int cacheKey() const;
    int columnWidth(const StatisticsTable& table, QHeaderView* header, int column) const;
    void fitTable();
    bool canSave() const;

    QueryFilter m_filter;
    StatisticsReader* m_reader = nullptr;
    StatisticsPage m_page = StatisticsPage::Origin;
    int m_ratingIndex = 0;
    StatisticsTable m_table;
    QHash<int, StatisticsTable> m_cache;
    quint64 m_ticket = 0;
    quint64 m_waiting = 0; // the ticket of the page asked for, 0 when none
    int m_onScreen = -1; // the cache key of the page whose chart and table are shown, -1 for none
    QListWidget* m_pages = nullptr;
    QLabel* m_heading = nullptr;
    QStackedWidget* m_stack = nullptr;
    QSplitter* m_split = nullptr;
    int m_tableWanted = 0; // the width the table's columns want
    bool m_splitMoved = false; // by the user: the divider then stays where it was put
    StatisticsChartView* m_chart = nullptr;
    mutable QHash<QString, int> m_widths; // texts measured for the table's columns
    mutable QFont m_widthsFont;
    int m_chartKey = -1; // the cache key of the page the chart was made or brought up to date for
    QList<QChart*> m_retired; // charts replaced, deleted after the next paint
    // Read ahead: a chart made for a page's figures, laid out for the size it is expected to have.
    struct Ahead
    {
        QChart* chart = nullptr;
        StatisticsTable table;
        QSize size;
    };
    QHash<int, Ahead> m_ahead; // by cache key
    QGraphicsScene* m_aheadScene = nullptr; // where the charts made ahead wait
    StatisticsTableModel* m_measureModel = nullptr; // a header's widths for a table not shown
    QHeaderView* m_measureHeader = nullptr;
    QTimer* m_idle = nullptr; // the next turn of the work ahead
    QTimer* m_note = nullptr; // says a page is being read
    quint64 m_aheadTicket = 0; // the page being read ahead, 0 when none
    int m_aheadKey = -1;
    QSet<int> m_aheadTried; // the pages read ahead since the figures were last forgotten
    QSet<int> m_slow; // the pages too slow to read ahead
    int m_readAheadLimitMs = kReadAheadLimitMs;
    quint64 m_freshFrom = 1; // the first ticket asked for since the figures were last forgotten
    bool m_changeSeen = false; // a page read ahead found the data changed: the one shown is old
    QTableView* m_tableView = nullptr;
    StatisticsTableModel* m_model = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_ratingPrompt = nullptr;
    QComboBox* m_rating = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_saveChart = nullptr;
    QPushButton* m_saveTable = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace tbx
