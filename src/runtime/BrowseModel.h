#pragma once
#include "dictionary/FileManager.h"
#include "dictionary/KeyOrder.h"
#include "dictionary/Picture.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tbx {

// The rows of one table in an order, read from the store a page at a time, for every list of the
// program.
//
// The model never holds the table. It keeps a window of rows (the shown rows plus a few pages on
// either side) read by keyset seeks: the page after the last row held is read from that row's
// values in the order (FileManager::readPageFrom, index ranges), which costs the same at any depth,
// where an OFFSET or a count would scan. Moving far (first, last, a thumb drag, locate, a given
// record) drops the window and seeks again at the new place; nothing in between is read.
//
// The model exposes only the shown rows: rowCount() is the number of rows the view has room for
// (setVisibleRows), or fewer when the list is shorter. The view scrolls by asking the model
// (scrollBy, moveCurrent, scrollToFraction, ...), and the model moves its window. So the view never
// needs the number of rows. Its scroll bar follows the key position instead:
//  - when the listed range holds at most exactLimit() rows (found by a count that stops there), the
//    rows are counted exactly and the thumb shows the top row's exact place;
//  - on a larger range the thumb is an estimate: the value of the first order term that differs
//    between the first and the last row, placed between those two values (numbers and dates by
//    value, texts by their first characters, the record position by number). The first and last
//    screens always show the thumb at the ends.
// Memory is bounded by the window, whatever the size of the table.
//
// Rows are marked by record position. "All marked" is a flag meaning every row of the current filter
// (with exceptions the user unmarked), so marking all costs nothing; markedRowids() then walks the
// filtered rows in pages.
//
// Nothing is read until the first reload(). After it, a change of order, filter or range reads the
// list again from the top (or around the current record when asked).
//
// A reading of the list (reload, order, filter, range) reads ONE page before it returns: the screen.
// The rest (counting or estimating the position for the scroll bar, the margin pages on either
// side) is left to the next turn of the event loop, so opening, re-sorting and filtering cost what
// the same page read raw costs. Until then isMeasured() is false; the position's accessors and the
// moves that need it do that work on demand, and completePending() does it at once.
class BrowseModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        RowidRole = Qt::UserRole + 1, // qint64 record position of the row
        MarkedRole, // bool
        ValueRole, // the column's value before its picture
        CurrentRole, // bool: the row holds the current record
    };
    static constexpr qint64 DefaultExactLimit = 20000;

    using ValueFunction = std::function<QVariant(const Record&)>;
    struct Column
    {
        QString header;
        int field = -1; // index into the table's fields, -1 for a computed column
        ValueFunction value; // computed columns (for example a related table's field)
        QString pictureText;
        std::optional<Picture> picture;
        int width = 0; // dialog units
        Qt::Alignment alignment = Qt::AlignLeft;
        int indent = 2; // dialog units between the border and the text
        QColor foreground, background; // set by the browse tools (the sort column's colour)
        QColor fixedForeground, fixedBackground; // the column's own colours, shown when the above are unset
    };

    explicit BrowseModel(FileManager& file, QObject* parent = nullptr);
    ~BrowseModel() override;

    FileManager& file() const { return m_file; }
    const TableDef& table() const { return m_file.def(); }

    // -- columns ------------------------------------------------------------------------------
    int addColumn(const QString& header, int field, const QString& picture, int width,
                  Qt::Alignment alignment = Qt::AlignLeft, int indent = 2);
    int addColumn(const QString& header, ValueFunction value, const QString& picture, int width,
                  Qt::Alignment alignment = Qt::AlignLeft, int indent = 2);
    const Column& columnAt(int column) const { return m_columns.at(column); }
    int columnField(int column) const;
    // The column showing the field, -1 when none does.
    int columnOfField(int field) const;
    // The tools' colours of a column (the sort column's); clearColumnColors() removes only these.
    void setColumnColors(int column, const QColor& foreground, const QColor& background = {});
    void clearColumnColors();
    // A column's own colours (a Name column drawn in blue), kept whatever the tools colour: the
    // tools' colour wins while set, and the fixed colour shows again when it is cleared.
    void setFixedColors(int column, const QColor& foreground, const QColor& background = {});

    // -- what is listed -----------------------------------------------------------------------
    // keepCurrent: show the list around the current record in the new order instead of from the top.
    void setOrder(const KeyOrder& order, bool keepCurrent = false);
    const KeyOrder& order() const { return m_order; }
    // An SQL condition over the table's columns with its bound values, from the query layer.
    void setFilter(const QString& where, const QVariantList& params = {});
    // The same, with the list's first rows already read for it (by a BrowseReader, off the window
    // thread, in the current order and range, up to firstReadingSize() rows): the reading takes
    // those rows instead of reading them again. `complete`: they are the whole list. `lastRow`:
    // the list's last row when it goes on, read with them, which the position's estimate then
    // need not look for through the condition (a scan, when the condition matches few rows).
    // `lastRowFollows`: that row is on its way instead (takeLastRow()); the estimate waits for it.
    void setFilterWithFirstPage(const QString& where, const QVariantList& params,
                                std::vector<std::unique_ptr<Record>> firstPage, bool complete = false,
                                std::unique_ptr<Record> lastRow = {}, bool lastRowFollows = false);
    // Both at once, the rows read in the new order: a re-sort of a list whose condition is read
    // off the window thread. Without rows, the list is read in that order and condition here.
    void setOrderWithFirstPage(const KeyOrder& order, const QString& where, const QVariantList& params,
                               std::vector<std::unique_ptr<Record>> firstPage, bool complete = false,
                               std::unique_ptr<Record> lastRow = {}, bool lastRowFollows = false);
    void setOrderAndFilter(const KeyOrder& order, const QString& where, const QVariantList& params = {});
    // Before one of those: the first page is a screen whose following rows are on their way
    // (appendFollowing()); until they come the reading leaves the rows past the screen to them.
    void primeFollowing(bool follows) { m_primedFollowing = follows; }
    // The rows a reading of the list reads first (the screen and the margin after it, which a
    // reading would otherwise read next on the window thread), and the condition it reads them
    // with (filter and range).
    int firstPageSize() const { return pageSize(); }
    int firstReadingSize() const { return m_visible + 2 * pageSize(); }
    // Paging ahead off the window thread: the rows the window holds past the screen, how many it
    // keeps there at most, its last row, and whether it reaches the end of the list.
    int rowsAfterScreen() const { return m_rows.empty() ? 0 : qMax(0, int(m_rows.size()) - m_top - m_visible); }
    int rowsKeptAfterScreen() const { return 2 * pageSize(); }
    const Record* lastWindowRecord() const { return m_rows.empty() ? nullptr : m_rows.back().get(); }
    bool windowReachesEnd() const { return m_atEnd; }
    // Rows read elsewhere that follow the window's last row (afterRowid) in the current order and
    // condition: added to the window's end, so that paging on finds them there instead of reading.
    // `complete`: the list ends with them. False (nothing added) when the window has moved on.
    bool appendFollowing(qint64 afterRowid, std::vector<std::unique_ptr<Record>> rows, bool complete);
    QString readingWhere(const QString& filter, const QVariantList& filterParams, QVariantList* params) const;

    // Paging through a condition that a read on the window thread may take long for (a filter on a
    // large table): a move the user asks for (requestMove) that needs rows not read yet reads them
    // there for at most this long (file store; the server's reads run to their end). When that is
    // not enough, the move waits: the list stays as it is, rowsWanted() asks for the rows to be
    // read elsewhere, and when they come (takeWantedRows) the move is done as it would have been at
    // once. Moves asked for while one waits follow it in order; Home and End replace them. A reading
    // of the list that keeps its place (reload, an order kept around the current record) waits the
    // same way, the rows held shown meanwhile as the store has them now; a record selected then
    // (selectRowid) and every move asked for meanwhile follow it, and a move called directly has it
    // done at once first. -1 (the default): every read runs to its end on the window thread. Only
    // while the list has a filter.
    void setPageBudgetMs(int ms) { m_pageBudgetMs = ms; }
    int pageBudgetMs() const { return m_pageBudgetMs; }
    struct WantedRows
    {
        enum class At { After, Before, Start, End, Index, Locate, Seek, From };
        At at = At::After;
        // After: the rows that follow this record in the list's order; Before: those before it, in
        // the reversed order (nearest first); Start and End: the list's first or last rows (End in
        // the reversed order); Index: the rows from the one at `index` in the list on; Locate: the
        // list's first rows that also pass `predicate` (with its values), and where countFollowing,
        // how many rows pass both (what places them in a counted list); Seek: the same without a
        // count, for the thumb on an estimated position (`predicate` a bound on the order's first
        // term, at the value the thumb's place stands for); From: the rows from `edge` on, it
        // included where it is still listed (a list read again where it was, a record selected).
        std::shared_ptr<const Record> edge;
        QString predicate;
        QVariantList predicateValues;
        bool countFollowing = false;
        qint64 index = -1;
        int count = 0;
        quint64 ticket = 0;
    };
    bool isWaitingForRows() const { return m_waiting; }
    const WantedRows& wantedRows() const { return m_wanted; }
    // The rows asked for by the request of that ticket, in the order it names; `complete`: the list
    // ends with them (in that direction). False when the request no longer stands (cancelled, the
    // list read anew); then nothing changes.
    // For Locate with countFollowing, `following` is the count asked for.
    bool takeWantedRows(quint64 ticket, std::vector<std::unique_ptr<Record>> rows, bool complete,
                        qint64 following = -1);
    // Does the waiting moves at once on the window thread, as without a budget (a read elsewhere
    // failed: this way tells why).
    void finishWaitingHere();
    // Drops the moves waiting for rows: the list stays as it is.
    void cancelWaiting();
    QString filterWhere() const { return m_filterWhere; }
    QVariantList filterParams() const { return m_filterParams; }
    // Fixed values of fields, usually a key's leading components (a humidor's contents): rows outside
    // are not listed. setRangeValues takes the current order's leading terms.
    void setRange(const std::vector<std::pair<int, QVariant>>& fieldValues);
    void setRangeValues(const QVariantList& leadingValues);
    void clearRange() { setRange({}); }
    const std::vector<std::pair<int, QVariant>>& range() const { return m_range; }
    // The condition of the listed rows (filter and range) and its values, for tools that read the list
    // in its order themselves (the export).
    QString listedWhere(QVariantList* params) const;

    // Reads the list again, keeping the shown position and the current record where they still exist.
    // Clears the marks unless setClearMarksOnReload(false).
    void reload();
    bool isLoaded() const { return m_loaded; }
    // A reading of the list is under way: true while its currentChanged() and windowMoved() are
    // emitted, false again when reloaded() is (a listener can leave to reloaded() what that redoes).
    bool isReading() const { return m_reading; }
    // The position has been counted or estimated since the last reading of the list.
    bool isMeasured() const { return m_measured; }
    // Does now what the last reading left for the event loop (position, margin pages).
    void completePending();
    bool isEmpty() const { return m_rows.empty(); }

    // -- the shown rows -----------------------------------------------------------------------
    int visibleRows() const { return m_visible; }
    void setVisibleRows(int rows);
    qint64 rowidAt(int row) const;
    const Record* recordAt(int row) const;
    // Rows held in the window (shown rows and margins): bounded, whatever the size of the list.
    int windowRows() const { return int(m_rows.size()); }
    int rowOfRowid(qint64 rowid) const; // -1 when not shown

    // Position of the top row: exact when the range is small, otherwise estimated (see above).
    // The limit takes effect at the next reading of the list.
    void setExactLimit(qint64 rows) { m_exactLimit = rows; }
    qint64 exactLimit() const { return m_exactLimit; }
    bool isPositionExact() const
    {
        ensureMeasured();
        return m_exact;
    }
    qint64 exactCount() const
    {
        ensureMeasured();
        return m_exact ? m_count : -1;
    }
    // Changes with every reading of the list and every change that may alter its count: a count
    // made elsewhere for one reading is taken only while this is what it was then.
    quint64 readingGeneration() const { return m_generation; }
    // The list's whole count, made off the window thread for the reading of that generation: the
    // scroll bar turns exact, the rows and the current record stay as they are. False when the
    // list has been read again (or changed) since, or its place in it is not known.
    bool takeExactCount(qint64 count, quint64 generation);
    // The list's last row that a first page said would follow, read off the window thread for the
    // reading of that generation: the scroll bar's estimate starts from it. False when the list
    // has been read again since, or the row could not be read (null).
    bool takeLastRow(std::unique_ptr<Record> lastRow, quint64 generation);
    qint64 topIndex() const; // -1 when not exact
    double topFraction() const; // 0 first screen .. 1 last screen
    bool atTop() const { return m_atStart && m_top == 0; }
    bool atBottom() const;

    // The moves below, asked for by the user (keys, wheel, scroll bar): done at once, or under the
    // page budget where one is set (they may then wait for their rows, see setPageBudgetMs). The
    // moves called directly are always done at once (and end a wait).
    // Index: the scroll bar's thumb on an exact position (amount). Fraction: the thumb anywhere,
    // amount in parts of FractionScale (0 the first screen, FractionScale the last); on an exact
    // position that is the row number it stands for.
    enum class Move { Current, Scroll, First, Last, Top, Bottom, Index, Fraction };
    static constexpr int FractionScale = 10000;
    void requestMove(Move move, int amount = 0);

    // Scrolling leaves the current record as it is, even when it goes out of sight.
    int scrollBy(int rows); // rows actually scrolled
    void scrollToTop();
    void scrollToBottom();
    void scrollToFraction(double fraction);
    void scrollToIndex(qint64 index); // exact position only

    // -- current record -----------------------------------------------------------------------
    qint64 currentRowid() const { return m_current ? m_current->rowid : 0; }
    const Record* currentRecord() const { return m_current.get(); }
    bool copyCurrent(Record& out) const;
    int currentRow() const { return m_current ? rowOfRowid(m_current->rowid) : -1; }
    void setCurrentRow(int row);
    // Moves the current record by rows through the whole list, scrolling as needed; a move of a page
    // or more scrolls by the same amount so the current row keeps its place on the screen.
    void moveCurrent(int delta);
    void moveToFirst();
    void moveToLast();
    // Makes the record current and shows it (after an insert or change); false when it is not listed.
    // After a reading of the list that waits (see setPageBudgetMs), once that reading is done.
    bool selectRowid(qint64 rowid);
    // Makes the first row at or after the value in the order's leading term current (for a text,
    // ignoring case). Past the end, the last row. False when the list is empty.
    bool locate(const QVariant& value);
    // The same asked for by the user (the search box): under the page budget, as requestMove.
    void requestLocate(const QVariant& value);

    // -- marks --------------------------------------------------------------------------------
    bool isMarked(qint64 rowid) const;
    void setMarked(qint64 rowid, bool marked);
    void toggleMarked(qint64 rowid);
    // Marks every row from one record to the other in the order, both included.
    void markRange(qint64 fromRowid, qint64 toRowid);
    void setAllMarked(bool marked);
    bool isAllMarked() const { return m_allMarked; }
    bool hasMarks() const { return m_allMarked || !m_marked.isEmpty(); }
    // The marked rows' positions, or when all are marked those unmarked since.
    const QSet<qint64>& markSet() const { return m_marked; }
    void clearMarks();
    // Marked records in list order; "all" walks the filtered list page by page.
    QList<qint64> markedRowids();
    // Visits the marked records in list order until visit returns false; the level of a read error.
    int forEachMarked(const std::function<bool(const Record&)>& visit);
    void setClearMarksOnReload(bool clear) { m_clearMarksOnReload = clear; }
    void setMarkColors(const QColor& background, const QColor& foreground);

    // -- QAbstractItemModel -------------------------------------------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void currentChanged(qint64 rowid);
    // The shown rows or the position changed (scroll bars follow).
    void windowMoved();
    void marksChanged();
    // The list was read anew (order, filter, range, reload).
    void reloaded();
    // A move waits for the rows of wantedRows(), to be read elsewhere and given to takeWantedRows().
    void rowsWanted();
    // The list began (true) or ended (false) waiting for rows.
    void waitingChanged(bool waiting);

private:
    using Row = std::shared_ptr<Record>;
    struct Where
    {
        QString sql;
        QVariantList params;
    };

    int pageSize() const { return qMax(50, m_visible); }
    Where baseWhere(bool withFilter = true) const;
    Where whereWith(const QString& filter, const QVariantList& filterParams) const;
    // A page in the order after (inclusive: at or after) a record, or from the start; extra is one
    // more condition over the filter and range.
    int readRows(const KeyOrder& order, const Record* after, int count, const QString& extra,
                 const QVariantList& extraParams, std::vector<Row>& out, bool inclusive = false) const;
    bool passesFilter(qint64 rowid);
    qint64 countBefore(const Record& r);
    qint64 boundedCount();

    void clearWindow();
    int fetchAfter(int count);
    int fetchBefore(int count);
    // False when a budgeted read ran short before the screen was there (the move waits then).
    bool settle();
    // A budgeted read ran out of time in this move: no more reads until the move ends.
    bool outOfTime() const { return m_budget.active && m_budget.ranShort; }
    // What the read that ran short lacked, from the edge of the window as the move found it.
    void noteShort(bool forward, int missing);
    int readBudgeted(const KeyOrder& order, const QVariantList& termValues, bool inclusive, int count,
                     const QString& where, const QVariantList& params, std::vector<Row>& out) const;
    bool budgeting() const;
    // Each move returns false when a budgeted read ran short before its screen was there: the
    // move changed nothing then, and waits.
    bool attemptMove(const std::function<bool()>& move);
    void runWaiting();
    void clearSupplied();
    bool moveCurrentNow(int delta);
    bool anchorOnCurrent();
    bool scrollByNow(int rows, int* scrolled);
    bool scrollToTopNow();
    bool scrollToBottomNow();
    bool moveToFirstNow();
    bool moveToLastNow();
    bool scrollToIndexNow(qint64 index);
    // A thumb's seek over the attempts of a move that waits.
    struct SeekState
    {
        bool toEnd = false; // nothing (or less than a screen) at or after the value: the last screen
    };
    bool scrollToFractionNow(double fraction, SeekState& state);
    // A reading of the list from a record on (a list read again where it was, a record selected)
    // over the attempts of a move that waits.
    struct ReadFromState
    {
        Row anchor; // the record the window is read from (at or after its values)
        bool anchored = false;
        bool pastEnd = false; // nothing from there on: the list's end
    };
    bool readFromNow(ReadFromState& state);
    // The list's ends for the measuring after a reading under the page budget, read elsewhere when
    // a read here would take longer (false: the move waits for them).
    bool readEndsNow();
    // A reading of the list that keeps its place (reload) or its current record (an order kept
    // around it), as a move under the page budget: the rows held are shown again at once as the
    // store has them now, and the list's reading itself waits for its rows when it takes longer.
    // What is known of the list's place: kept through a reading that waits, for an Esc there.
    struct Measurement
    {
        bool measured = false, exact = false;
        qint64 count = 0;
        int estimateTerm = 0;
        double firstKey = 0, lastKey = 0;
    };
    void loadLater(int mode, const Row& anchor, const Row& oldCurrent, int oldScreenRow, bool hadMarks,
                   const Measurement& before);
    // The rows held, read again by record position: those gone or no longer listed are dropped,
    // and so are those whose place in the order changed (they show where they now are once the
    // list is read).
    void refreshWindow();
    // The record the move asks for as current, read again, where it is still listed.
    Row listedRecord(qint64 rowid);
    bool selectLater(qint64 rowid);
    // A move called directly ends a wait; a reading of the list waiting is done here first.
    void endWaitForDirectMove();
    // A locate's progress over the attempts of a move that waits.
    struct LocateState
    {
        bool anchored = false; // the window is at the row found (or to show the list's end)
        bool pastEnd = false;
        Row found;
    };
    bool locateNow(const QVariant& value, LocateState& state);
    void publish(bool readAnew = false);
    void load(int mode);
    void measure();
    // The keys of the list's two ends that the estimate of a position starts from.
    void estimateEnds();
    // A reading's rows to the views with their current record; `measureLater`: the measuring and
    // margins it leaves follow on the event loop.
    void showReading(const Row& current, bool hadMarks, bool measureLater);
    // A move that goes where it goes whatever was asked for before it (the reading of the list
    // under way still first).
    void queueInPlaceOfOthers(std::function<bool()> run);
    void ensureMeasured() const;
    void measureNow();
    void fillScreen();
    void schedulePending();
    void anchorTop();
    void anchorBottom();
    // knownIndex: the record's place in the list, where it is known (no count of the rows before).
    bool anchorOn(const Record& r, qint64 knownIndex = -1);
    int cacheIndexOf(qint64 rowid) const;
    void makeCurrent(const Row& row);
    void notifyMarks();

    // Estimate of the position from one order term.
    double termKey(const QVariant& stored) const;
    QVariant valueForKey(double key) const;
    QVariant storedValueOf(int field, const QVariant& value) const;

    FileManager& m_file;
    std::vector<Column> m_columns;
    KeyOrder m_order;
    QString m_filterWhere;
    QVariantList m_filterParams;
    std::vector<std::pair<int, QVariant>> m_range;

    std::deque<Row> m_rows; // the window, in list order
    std::optional<std::vector<Row>> m_primed; // a first page read elsewhere, for the next reading
    bool m_primedComplete = false; // that page is the whole list
    Row m_knownLast; // the list's last row, read with that page; until the next reading
    bool m_lastFollows = false; // that row is being read elsewhere for this reading
    bool m_primedFollowing = false; // for the next reading, as primeFollowing() said
    bool m_followingComes = false; // the rows after the first screen are being read elsewhere
    Row m_knownFirst; // the list's first row, read for a reading under the page budget; likewise
    // Rows of a window dropped by a seek, freed on the next turn of the event loop: freeing a
    // window costs about as much as reading one, and the reading is what the user waits for. A
    // timer, not a queued call: queued calls run before the views' paint requests, timers after.
    std::vector<Row> m_dropped;
    QTimer* m_dispose = nullptr;
    bool m_reading = false; // within a reading of the list, until reloaded() is emitted
    int m_top = 0; // window index of the first shown row
    bool m_atStart = true; // the window begins at the first row of the list
    bool m_atEnd = true; // the window ends at the last row of the list
    qint64 m_frontIndex = -1; // exact list index of m_rows.front() when the position is exact
    int m_frontShift = 0; // rows added at the front minus rows dropped there, to measure scrolls
    std::vector<Row> m_shown; // what the views see, published by publish()
    int m_visible = 20;
    bool m_loaded = false;
    bool m_measured = true;
    QTimer* m_pending = nullptr; // zero timer: the work a reading leaves for the event loop

    qint64 m_exactLimit = DefaultExactLimit;
    quint64 m_generation = 0;
    bool m_exact = false;
    qint64 m_count = 0;
    int m_estimateTerm = 0; // the order term the estimate uses
    double m_firstKey = 0, m_lastKey = 0;

    Row m_current;

    QSet<qint64> m_marked; // marked rows, or when all are marked the rows unmarked since
    bool m_allMarked = false;
    bool m_clearMarksOnReload = true;
    QColor m_markBackground, m_markForeground;

    // Budgeted reads on the window thread (see setPageBudgetMs).
    struct Window
    {
        std::deque<Row> rows;
        int top = 0;
        bool atStart = true, atEnd = true;
        qint64 frontIndex = -1;
        int frontShift = 0;
    };
    struct Budget
    {
        bool active = false;
        mutable bool ranShort = false;
        QElapsedTimer clock;
        Window before; // the window as the move found it
        WantedRows wanted; // what the read that ran short lacked
    };
    int m_pageBudgetMs = -1;
    Budget m_budget;
    bool m_waiting = false;
    bool m_replaying = false; // within runWaiting()
    // A reading of the list waits for its rows (the first of the moves waiting): the moves asked
    // for meanwhile follow it, the position is measured after it.
    bool m_rereading = false;
    int m_queuedReadings = 0; // the readings first in m_queued (a reading anew, a record selected)
    // The rows shown and what was known of their place when the reading under way began: what an
    // Esc leaves (the reading's own window is not shown until it is done).
    struct Shown
    {
        Window window;
        Measurement measurement;
    };
    std::optional<Shown> m_beforeReading;
    WantedRows m_wanted;
    quint64 m_ticket = 0;
    std::deque<std::function<bool()>> m_queued; // the waiting move first, then those asked for since
    // The list's first (Start) or last (End) rows read elsewhere, for the waiting move's seek.
    std::optional<WantedRows::At> m_suppliedAt;
    std::vector<Row> m_supplied;
    qint64 m_suppliedIndex = -1;
    qint64 m_suppliedFollowing = -1;
    bool m_suppliedComplete = false;
};

} // namespace tbx
