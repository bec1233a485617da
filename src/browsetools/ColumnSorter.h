#pragma once
#include "QueryBar.h"

#include "dictionary/KeyOrder.h"

#include <QColor>
#include <QList>
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tbx {

class BrowseModel;
class BrowseReader;
class BusyNote;
class IndexBuilder;
class BrowseView;
class ResizeKeeper;
class ProcedureWindow;

// The controls a browse hands to its tools; any may be null.
struct ColumnSorterControls
{
    QAbstractButton* clearQuery = nullptr;
    QAbstractButton* removeQuery = nullptr;
    QCheckBox* storeQuery = nullptr;
    QLabel* searchPrompt = nullptr;
    QLineEdit* search = nullptr;
    QLabel* queryPrompt = nullptr;
    QComboBox* query = nullptr;
    QAbstractButton* clearSearch = nullptr;
};

// The sorting and query tool of a browse window, shared by every list that sorts by its columns
// and filters by typed queries. A window sets it up once:
//
//     m_tools = new ColumnSorter("BrowseCigars", "QUERY.TPS", m_model, m_list, this);
//     m_tools->setSizes(m_sizes);
//     m_tools->setControls({clearQuery, removeQuery, store, searchPrompt, search, queryPrompt, query, clearSearch});
//     m_tools->addColumn(0, "BRANDKEY");       // column -> key of the table; "" = no key
//     ...
//     m_tools->start();                        // restores the saved settings, shows the list
//     ...
//     m_tools->saveState();                    // when the window closes
//
// A header click sorts by that column (a second click reverses). Sorting by a column puts that
// column first, so the list is ordered by it, without regard to case for a text column (the store
// compares text NOCASE): where the column's key begins with the column's field the key's own index
// serves; otherwise (a column sharing a key it does not lead, or a column without key) the order is
// the column then the key's components, served by the table's dynamic index. A column's first
// click takes its key's direction (Ranking: highest first). With setKeyOrderOnly(true) (a list
// sorted by its keys as they are, like the locations) a click uses the column's key alone.
//
// Dragging a header onto another swaps the two columns. The sort column is painted in the tool's
// colour (a BGR value: 255 is red) and shows the sort indicator. In the search entry, Tab moves to
// the first row at or after the typed value in the sort column. Column order, widths, sort column
// and direction live in the INI section named after the procedure.
class ColumnSorter : public QObject
{
    Q_OBJECT
public:
    ColumnSorter(const QString& procedure, const QString& queryFile, BrowseModel* model, BrowseView* view,
                 QObject* parent = nullptr);
    ~ColumnSorter() override;

    QString procedure() const { return m_procedure; }
    BrowseModel* model() const { return m_model; }
    BrowseView* view() const { return m_view; }
    QueryBar* filter() const { return m_filter; }

    void setSizes(ResizeKeeper* sizes) { m_sizes = sizes; }
    ResizeKeeper* sizes() const { return m_sizes; }
    void setControls(const ColumnSorterControls& controls);
    const ColumnSorterControls& controls() const { return m_controls; }
    // The sort column's colour as a BGR value (-1: none).
    void setColorValue(qint32 bgr);
    QColor sortColor() const { return m_color; }
    void setSwapAllowed(bool on) { m_swap = on; }
    void setReverseAllowed(bool on) { m_reverse = on; }
    void setKeyOrderOnly(bool on) { m_keyOnly = on; }

    // Registers a model column for sorting with the key that serves it ("" when none).
    void addColumn(int column, const QString& keyName = {});

    // Binds the headers, restores the saved settings (order, widths, sort) and reads the list.
    void start();
    void saveState() const;

    // Sorts by the column (-1: the list's own order); false when the column is not registered.
    // An order that needs an index the file does not have yet, over a table of more rows than
    // backgroundIndexRows(), has the index built on a thread of its own first: the list shows
    // "Sorting by <column>..." with Cancel (Esc in the list) and keeps its order until the index is
    // there. Another sort, or closing the window, cancels a build under way. A list whose condition
    // is read off the window thread (or still being read there) has it read there again in the new
    // order, with the same note; it shows the new order when its first page is there. Esc anywhere
    // in the list's window stops any of these readings; with none under way Esc does what it did.
    bool sortBy(int column, bool descending);
    // Sorting: its index being built, or the list's condition being read in the new order.
    bool isSorting() const;
    void cancelSorting();
    // A typed query or the query form's condition on a table of more rows than
    // backgroundIndexRows(): its first page is read off the window thread ("Filtering..." with
    // Cancel, Esc in the list); the list keeps what it shows until then, and a newer condition
    // replaces one still being read.
    void applyFilter(const QString& where, const QVariantList& params);
    bool isFiltering() const;
    void cancelFiltering();
    BusyNote* busyNote() const { return m_busy; }
    // Paging on in a list whose condition is read off the window thread: a move (keys, wheel,
    // scroll bar) that needs rows a read there cannot find within the budget (ms; see
    // BrowseModel::setPageBudgetMs; -1: none) waits for them from a reader of its own, or from the
    // reading ahead under way from the same row ("Reading..." with Cancel, Esc in the list); the
    // keys pressed meanwhile follow in order. Another condition, a sort or closing the window ends
    // it. The server store's lists page at once, as before.
    void setPageBudgetMs(int ms);
    int pageBudgetMs() const { return m_pageBudgetMs; }
    bool isPaging() const;
    void cancelPaging();
    void setBackgroundIndexRows(qint64 rows) { m_backgroundRows = rows; }
    qint64 backgroundIndexRows() const { return m_backgroundRows; }
    // A filter read off the window thread whose whole count is still being made there.
    bool isCounting() const;
    // Record positions one counting statement of the filter's count covers.
    void setCountChunk(qint64 rowids);
    // See BrowseReader::setWalkBudgetMs.
    void setWalkBudgetMs(int ms);
    int sortColumn() const { return m_sortColumn; }
    bool isDescending() const { return m_descending; }
    // The order a click on the column gives, in the given direction.
    KeyOrder orderFor(int column, bool descending) const;
    // The direction of a column's first click.
    bool naturalDescending(int column) const;

    // Moves to the first row at or after the text in the sort column; false when nothing to show.
    // Through a condition read off the window thread, a move under the page budget: its rows (and
    // in a counted list their place) may be waited for from the paging reader.
    bool locate(const QString& text);

    // The list's right-click menu: one entry per visible button, in this order, doing what the
    // button does and enabled as it is (icon buttons are named by their tip).
    void setContextButtons(const QList<QAbstractButton*>& buttons);
    // An entry of the menu that no button has, after the buttons' entries.
    void addContextAction(QAction* action);
    void showContextMenu(const QPoint& globalPos);

signals:
    // The list was re-sorted by a header click, a restore or sortBy().
    void sorted(int column, bool descending);
    // A sort that waited for its index has ended: sorted, cancelled, or failed.
    void sortingEnded(bool sorted);
    // A condition read off the window thread has ended: listed, or cancelled.
    void filteringEnded(bool listed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readAhead();
    BrowseReader* aheadReader();
    void readWanted();
    void takePage(bool ok);
    void stopPager();
    struct SortColumn
    {
        int column = -1;
        int field = -1;
        int key = -1;
    };
    const SortColumn* registered(int column) const;
    // The terms of the dynamic index the column's order needs; empty when a key's index serves.
    std::vector<KeyOrder::Term> dynamicTerms(int column) const;
    bool startIndexBuild(int column, bool descending);
    void applySort(int column, bool descending);
    // A new order whose list is read through its condition off the window thread.
    struct PendingSort
    {
        int column = -1;
        bool descending = false;
        KeyOrder order;
    };
    void startFilterRead(const QString& where, const QVariantList& params, const std::optional<PendingSort>& sort);
    void finishSort(const PendingSort& sort, bool sorted);
    bool holdFilter();
    void cancelFiltering(bool replaced);
    BusyNote* busy();
    void onHeaderClicked(int column);
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    void paintSortColumn();
    std::vector<QueryColumn> queryColumns() const;

    QString m_procedure;
    BrowseModel* m_model;
    BrowseView* m_view;
    QueryBar* m_filter;
    ResizeKeeper* m_sizes = nullptr;
    ColumnSorterControls m_controls;
    std::vector<SortColumn> m_columns;
    QColor m_color;
    bool m_swap = true;
    bool m_reverse = true;
    bool m_keyOnly = false;
    bool m_swapping = false;
    int m_sortColumn = -1;
    bool m_descending = false;
    QList<QPointer<QAbstractButton>> m_contextButtons;
    QList<QPointer<QAction>> m_contextActions;
    IndexBuilder* m_build = nullptr;
    BrowseReader* m_reader = nullptr;
    // Pages a list read through a condition off the window thread onwards as it is paged down.
    BrowseReader* m_ahead = nullptr;
    bool m_readsAhead = false; // the list's condition was read off the window thread
    qint64 m_aheadAfter = 0; // the window's last row the page ahead follows
    quint64 m_aheadTicket = 0; // the model's request the reading ahead answers; 0: just ahead
    // Reads the rows a move waits for, one reading at a time: one for a move since dropped or
    // replaced is cancelled (it would hold a read lock for nothing).
    BrowseReader* m_pager = nullptr;
    bool m_pagerBusy = false;
    quint64 m_pagerTicket = 0;
    std::optional<std::vector<std::unique_ptr<Record>>> m_pagerRows; // a locate's rows, until their count

    QString m_pagerCondition, m_pagerOrder;
    QVariantList m_pagerValues;
    int m_pageBudgetMs = 25; // with the rest of a key's work, well within the 50 ms a key may take
    QString m_aheadCondition, m_aheadOrder;
    QVariantList m_aheadValues;
    quint64 m_countGeneration = 0; // the model's reading the reader's count is for
    qint64 m_countChunk = 0; // 0: the reader's own
    int m_walkBudgetMs = -1; // -1: the reader's own
    std::optional<PendingSort> m_pendingSort; // the order the reader's first page is read in
    PendingSort m_building; // the order whose index is being built
    bool m_filterHeld = false; // a condition not listed yet waits for the new order's index
    bool m_takingPage = false; // the model is being given the reader's first page
    QString m_pendingWhere, m_pendingCondition, m_pendingOrder;
    QVariantList m_pendingParams, m_pendingValues;
    BusyNote* m_busy = nullptr;
    // A build costs a freeze of about a tenth of a second per 20,000 rows on the windows' thread.
    qint64 m_backgroundRows = 20000;
};

} // namespace tbx
