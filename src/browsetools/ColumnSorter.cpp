#include "ColumnSorter.h"
#include "BusyNote.h"
#include "ResizeKeeper.h"
#include "dictionary/FileManager.h"
#include "dictionary/IndexBuilder.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseReader.h"
#include "runtime/BrowseView.h"
#include "dictionary/ReadConnection.h"
#include "runtime/IniManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QCoreApplication>
#include <functional>
#include <utility>

namespace tbx {

namespace {

// Red is the lowest byte: 255 gives pure red and 0xFF0000 pure blue. A negative value gives an
// invalid colour, which paintSortColumn() takes as no colouring.
QColor fromBgr(qint32 bgr)
{
    if (bgr < 0)
        return {};
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Esc anywhere in the list's window (the query box, a button) stops the reading under way there;
// with none under way it does what it did. The key's shortcut is held back for the same reason.
class EscapeWatch : public QObject
{
public:
    EscapeWatch(QWidget* view, std::function<bool()> busy, std::function<void()> stop, QObject* parent)
        : QObject(parent), m_view(view), m_busy(std::move(busy)), m_stop(std::move(stop))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !m_view || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != m_view->window() || !m_busy())
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_stop();
        return true;
    }

private:
    QPointer<QWidget> m_view;
    std::function<bool()> m_busy;
    std::function<void()> m_stop;
};

} // namespace

ColumnSorter::ColumnSorter(const QString& procedure, const QString& queryFile, BrowseModel* model, BrowseView* view,
                           QObject* parent)
    : QObject(parent), m_procedure(procedure), m_model(model), m_view(view),
      m_filter(new QueryBar(model, queryFile, this)), m_color(fromBgr(255))
{
    m_filter->setSortColumnSource([this] { return qMax(0, m_sortColumn); });
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new EscapeWatch(
            m_view, [this] { return m_build || isFiltering() || isPaging(); },
            [this] {
                cancelSorting();
                cancelFiltering();
                cancelPaging();
            },
            this));
    m_filter->setFilterApplier(
        [this](const QString& where, const QVariantList& params) { applyFilter(where, params); });
    // Paged down, a list read through a condition off the window thread reads its next rows there.
    connect(m_model, &BrowseModel::windowMoved, this, &ColumnSorter::readAhead);
    connect(m_model, &BrowseModel::rowsWanted, this, &ColumnSorter::readWanted);
    connect(m_model, &BrowseModel::waitingChanged, this, [this](bool waiting) {
        if (waiting) {
            busy()->showText(QStringLiteral("Reading..."));
            return;
        }
        m_aheadTicket = 0; // a reading ahead for them lands as one again
        if (m_busy && !m_build && !isFiltering())
            m_busy->hide();
        // What the moves done have left to read ahead, once the turn that ended the wait (which
        // may be a reading of the list anew) is over.
        QMetaObject::invokeMethod(this, &ColumnSorter::readAhead, Qt::QueuedConnection);
    });
    connect(m_model, &BrowseModel::reloaded, this, [this] {
        if (m_ahead)
            m_ahead->cancel();
        stopPager();
        m_aheadTicket = 0;
        // Read anew some other way (order, range, reload): the count under way is for a list gone.
        if (!m_takingPage && isCounting())
            m_reader->cancel();
    });
}

ColumnSorter::~ColumnSorter()
{
    delete m_build; // cancels a build under way and waits for its thread
    delete m_reader; // likewise a reading
    delete m_ahead;
    delete m_pager;
}

void ColumnSorter::readAhead()
{
    if (!m_readsAhead || isFiltering() || (m_reader && m_reader->isReadingFollowing()) || !m_model->isLoaded() ||
        m_model->isReading() || m_model->isWaitingForRows() || m_model->filterWhere().isEmpty() ||
        m_model->windowReachesEnd())
        return;
    const int wanted = m_model->rowsKeptAfterScreen() - m_model->rowsAfterScreen();
    const Record* last = m_model->lastWindowRecord();
    if (wanted <= 0 || !last || (m_ahead && m_ahead->isReading()))
        return;
    BrowseReader* ahead = aheadReader();
    m_aheadCondition = m_model->readingWhere(m_model->filterWhere(), m_model->filterParams(), &m_aheadValues);
    m_aheadOrder = m_model->order().orderBy();
    m_aheadAfter = last->rowid;
    m_aheadTicket = 0;
    ahead->readAfter(m_model->order(), m_aheadCondition, m_aheadValues, m_model->order().termValues(*last), wanted);
}

BrowseReader* ColumnSorter::aheadReader()
{
    if (m_ahead)
        return m_ahead;
    m_ahead = new BrowseReader(m_model->file(), this);
    connect(m_ahead, &BrowseReader::firstPageRead, this, [this](bool ok, const QString&) {
        // Rows read for another list (order, condition, values) are not this one's.
        QVariantList values;
        const bool same = m_model->order().orderBy() == m_aheadOrder &&
                          m_model->readingWhere(m_model->filterWhere(), m_model->filterParams(), &values) ==
                              m_aheadCondition &&
                          values == m_aheadValues;
        const quint64 ticket = std::exchange(m_aheadTicket, 0);
        if (ticket != 0) {
            // For a move that waits (a late answer, for a list read anew or a move dropped, is
            // not taken).
            if (same && ok)
                m_model->takeWantedRows(ticket, m_ahead->takeRows(), m_ahead->isComplete());
            else if (same && m_model->isWaitingForRows() && m_model->wantedRows().ticket == ticket)
                readWanted(); // the pager reads them then
            return;
        }
        if (ok && same)
            m_model->appendFollowing(m_aheadAfter, m_ahead->takeRows(), m_ahead->isComplete());
    });
    return m_ahead;
}

// The rows a move waits for: after (or before, in the reversed order) the window's edge, or from an
// end of the list. A reading ahead from the same row, under way, brings the first of them.
void ColumnSorter::readWanted()
{
    if (!m_model->isWaitingForRows())
        return;
    const BrowseModel::WantedRows& wanted = m_model->wantedRows();
    using At = BrowseModel::WantedRows::At;
    if (wanted.ticket == 0 ||
        ((wanted.at == At::After || wanted.at == At::Before || wanted.at == At::From) && !wanted.edge))
        return m_model->finishWaitingHere();
    QVariantList values;
    const QString condition = m_model->readingWhere(m_model->filterWhere(), m_model->filterParams(), &values);
    const KeyOrder& order = m_model->order();
    if (wanted.at == At::After && m_ahead && m_ahead->isReading() && m_aheadTicket == 0 &&
        m_aheadAfter == wanted.edge->rowid && m_aheadOrder == order.orderBy() && m_aheadCondition == condition &&
        m_aheadValues == values) {
        m_aheadTicket = wanted.ticket;
        return;
    }
    if (m_pagerBusy) {
        if (m_pagerTicket == wanted.ticket)
            return; // under way already
        stopPager(); // for a move since dropped or replaced: its answer would not be taken
    }
    if (!m_pager) {
        m_pager = new BrowseReader(m_model->file(), this);
        m_pager->setReadsLastRow(false); // a move's rows place nothing
        connect(m_pager, &BrowseReader::firstPageRead, this, [this](bool ok, const QString&) { takePage(ok); });
        // The count a locate in a counted list waits for with its rows.
        connect(m_pager, &BrowseReader::countRead, this, [this](qint64 count) {
            if (!m_pagerRows)
                return;
            m_pagerBusy = false;
            BrowseReader::Rows rows = std::move(*m_pagerRows);
            m_pagerRows.reset();
            if (m_model->isWaitingForRows() && m_model->wantedRows().ticket == m_pagerTicket)
                m_model->takeWantedRows(m_pagerTicket, std::move(rows), false, count);
            else
                readWanted();
        });
    }
    m_pagerCondition = condition;
    m_pagerValues = values;
    m_pagerOrder = order.orderBy();
    m_pagerTicket = wanted.ticket;
    m_pagerBusy = true;
    m_pagerRows.reset();
    switch (wanted.at) {
    case At::After:
        m_pager->readAfter(order, condition, values, order.termValues(*wanted.edge), wanted.count);
        break;
    case At::From:
        m_pager->readAfter(order, condition, values, order.termValues(*wanted.edge), wanted.count, true);
        break;
    case At::Before: {
        const KeyOrder back = order.reversed();
        m_pager->readAfter(back, condition, values, back.termValues(*wanted.edge), wanted.count);
        break;
    }
    case At::Start:
        m_pager->read(order, condition, values, wanted.count);
        break;
    case At::End:
        m_pager->read(order.reversed(), condition, values, wanted.count);
        break;
    case At::Index: {
        // The rows from the one at the index on, as the condition's rows in the list's order picked
        // from there. One more asked for than they can be: the reading then ends with them, without
        // looking for the last row of a list that goes on.
        const QString table = ReadConnection::recipeFor(m_model->table()).table;
        const QString from = QStringLiteral("rowid IN (SELECT rowid FROM %1%2 ORDER BY %3 LIMIT ? OFFSET ?)")
                                 .arg(table, condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition,
                                      order.orderBy());
        QVariantList fromValues = values;
        fromValues << wanted.count << wanted.index;
        m_pager->read(order, from, fromValues, wanted.count + 1);
        break;
    }
    case At::Locate:
    case At::Seek: {
        const QString where = condition.isEmpty() ? wanted.predicate
                                                  : u'(' + condition + QStringLiteral(") AND ") + wanted.predicate;
        QVariantList whereValues = values;
        whereValues << wanted.predicateValues;
        m_pager->read(order, where, whereValues, wanted.count, wanted.countFollowing);
        break;
    }
    }
}

void ColumnSorter::takePage(bool ok)
{
    m_pagerBusy = false;
    // Rows read for another list (order, condition, values) or a move dropped are not taken.
    QVariantList values;
    const bool same = m_model->order().orderBy() == m_pagerOrder &&
                      m_model->readingWhere(m_model->filterWhere(), m_model->filterParams(), &values) ==
                          m_pagerCondition &&
                      values == m_pagerValues;
    const bool current = same && m_model->isWaitingForRows() && m_model->wantedRows().ticket == m_pagerTicket;
    if (current && ok) {
        BrowseReader::Rows rows = m_pager->takeRows();
        // Rows from an index: the list ends with them when fewer came than were picked.
        const BrowseModel::WantedRows& wanted = m_model->wantedRows();
        const bool complete = wanted.at == BrowseModel::WantedRows::At::Index ? int(rows.size()) < wanted.count
                                                                              : m_pager->isComplete();
        if (wanted.at == BrowseModel::WantedRows::At::Locate && wanted.countFollowing) {
            if (!complete) {
                // The count follows on the same reader.
                m_pagerRows = std::move(rows);
                m_pagerBusy = true;
                return;
            }
            const qint64 following = qint64(rows.size());
            m_model->takeWantedRows(m_pagerTicket, std::move(rows), complete, following);
            return;
        }
        m_model->takeWantedRows(m_pagerTicket, std::move(rows), complete);
    } else if (current)
        m_model->finishWaitingHere(); // the window thread's own reading tells what failed
    else
        readWanted(); // the request that came while this one was read
}

void ColumnSorter::setPageBudgetMs(int ms)
{
    m_pageBudgetMs = ms;
    if (m_readsAhead)
        m_model->setPageBudgetMs(ms);
}

bool ColumnSorter::isPaging() const
{
    return m_model->isWaitingForRows();
}

void ColumnSorter::cancelPaging()
{
    stopPager();
    m_model->cancelWaiting(); // hides the note and lets go of the reading
}

void ColumnSorter::stopPager()
{
    if (m_pagerBusy) {
        m_pager->cancel();
        m_pagerBusy = false;
    }
    m_pagerRows.reset();
}

BusyNote* ColumnSorter::busy()
{
    if (!m_busy) {
        m_busy = new BusyNote(m_view);
        connect(m_busy, &BusyNote::cancelRequested, this, [this] {
            cancelSorting();
            cancelFiltering();
            cancelPaging();
        });
        m_view->installEventFilter(this);
    }
    return m_busy;
}

void ColumnSorter::applyFilter(const QString& where, const QVariantList& params)
{
    // A re-sort still being read goes on with the newer condition: the click stands.
    const std::optional<PendingSort> sort = isFiltering() ? m_pendingSort : std::nullopt;
    cancelFiltering(sort.has_value()); // a newer condition replaces one still being read
    cancelPaging(); // and the moves waiting through the old one
    if (m_ahead)
        m_ahead->cancel();
    m_aheadTicket = 0;
    FileManager& file = m_model->file();
    // Without a condition, or on a small table, the reading is short: at once, as before.
    m_readsAhead = false;
    if (where.isEmpty() || !m_model->isLoaded() || file.rowidBound() < m_backgroundRows) {
        m_model->setPageBudgetMs(-1);
        if (sort) {
            m_model->setOrderAndFilter(sort->order, where, params);
            finishSort(*sort, true);
        } else {
            m_model->setFilter(where, params);
        }
        return;
    }
    startFilterRead(where, params, sort);
}

void ColumnSorter::startFilterRead(const QString& where, const QVariantList& params,
                                   const std::optional<PendingSort>& sort)
{
    FileManager& file = m_model->file();
    m_readsAhead = true;
    m_model->setPageBudgetMs(m_pageBudgetMs);
    if (!m_reader) {
        m_reader = new BrowseReader(file, this);
        connect(m_reader, &BrowseReader::firstPageRead, this, [this](bool ok, const QString&) {
            busy()->hide();
            const std::optional<PendingSort> sort = std::exchange(m_pendingSort, std::nullopt);
            m_filterHeld = false;
            // Rows read for another order or range would be listed out of place.
            QVariantList values;
            const QString order = sort ? sort->order.orderBy() : m_model->order().orderBy();
            const bool same = order == m_pendingOrder &&
                              m_model->readingWhere(m_pendingWhere, m_pendingParams, &values) == m_pendingCondition &&
                              values == m_pendingValues;
            if (ok && same) {
                m_takingPage = true;
                const bool lastFollows = m_reader->isReadingLastRow();
                m_model->primeFollowing(m_reader->isReadingFollowing());
                if (sort)
                    m_model->setOrderWithFirstPage(sort->order, m_pendingWhere, m_pendingParams, m_reader->takeRows(),
                                                   m_reader->isComplete(), nullptr, lastFollows);
                else
                    m_model->setFilterWithFirstPage(m_pendingWhere, m_pendingParams, m_reader->takeRows(),
                                                    m_reader->isComplete(), nullptr, lastFollows);
                m_takingPage = false;
                m_countGeneration = m_model->readingGeneration();
            } else {
                m_reader->cancel(); // its count would be for another list
                // The usual way tells what failed.
                if (sort)
                    m_model->setOrderAndFilter(sort->order, m_pendingWhere, m_pendingParams);
                else
                    m_model->setFilter(m_pendingWhere, m_pendingParams);
            }
            if (sort)
                finishSort(*sort, ok && same);
            emit filteringEnded(true);
        });
        // The whole count follows from the same connection; a late one (the list read again since)
        // is not taken.
        connect(m_reader, &BrowseReader::countRead, this,
                [this](qint64 count) { m_model->takeExactCount(count, m_countGeneration); });
        connect(m_reader, &BrowseReader::lastRowRead, this,
                [this] { m_model->takeLastRow(m_reader->takeLastRow(), m_countGeneration); });
        // The rest of the first page after its first screen; not taken when the list was read
        // again or has moved off that screen's last row since.
        connect(m_reader, &BrowseReader::followingRowsRead, this, [this](bool ok) {
            if (ok && m_model->readingGeneration() == m_countGeneration)
                m_model->appendFollowing(m_reader->followingAfter(), m_reader->takeRows(), m_reader->isComplete());
            readAhead();
        });
        if (m_countChunk > 0)
            m_reader->setCountChunk(m_countChunk);
        if (m_walkBudgetMs >= 0)
            m_reader->setWalkBudgetMs(m_walkBudgetMs);
    }
    m_pendingWhere = where;
    m_pendingParams = params;
    m_pendingCondition = m_model->readingWhere(where, params, &m_pendingValues);
    m_pendingSort = sort;
    const KeyOrder& order = sort ? sort->order : m_model->order();
    m_pendingOrder = order.orderBy();
    if (sort && sort->column >= 0)
        busy()->showText(QStringLiteral("Sorting by %1...").arg(m_model->columnAt(sort->column).header));
    else
        busy()->showText(sort ? QStringLiteral("Sorting...") : QStringLiteral("Filtering..."));
    // A screen is what the user waits for; the rest of the page comes after it.
    m_reader->setEarlyRows(m_model->visibleRows());
    m_reader->read(order, m_pendingCondition, m_pendingValues, m_model->firstReadingSize(), true);
}

void ColumnSorter::finishSort(const PendingSort& sort, bool sorted)
{
    m_sortColumn = sort.column;
    m_descending = sort.descending;
    paintSortColumn();
    emit this->sorted(m_sortColumn, m_descending);
    emit sortingEnded(sorted);
}

bool ColumnSorter::isCounting() const
{
    return m_reader && m_reader->isCounting();
}

// May be called before there is a reader; the value is kept and given to the reader when
// applyFilter() creates it.
void ColumnSorter::setCountChunk(qint64 rowids)
{
    m_countChunk = rowids;
    if (m_reader)
        m_reader->setCountChunk(rowids);
}

void ColumnSorter::setWalkBudgetMs(int ms)
{
    m_walkBudgetMs = ms;
    if (m_reader)
        m_reader->setWalkBudgetMs(ms);
}

bool ColumnSorter::isFiltering() const
{
    return m_reader && m_reader->isReading();
}

bool ColumnSorter::isSorting() const
{
    return m_build != nullptr || (m_pendingSort && isFiltering());
}

void ColumnSorter::cancelFiltering()
{
    cancelFiltering(false);
}

void ColumnSorter::cancelFiltering(bool replaced)
{
    // A condition held back while the index of a new order is built ends with it.
    const bool held = std::exchange(m_filterHeld, false);
    if (!isFiltering()) {
        if (held)
            emit filteringEnded(false);
        return;
    }
    m_reader->cancel();
    if (m_busy)
        m_busy->hide();
    // A re-sort cancelled leaves the list in the order it has (one replaced goes on).
    if (std::exchange(m_pendingSort, std::nullopt) && !replaced)
        emit sortingEnded(false);
    emit filteringEnded(false);
}

void ColumnSorter::setControls(const ColumnSorterControls& controls)
{
    m_controls = controls;
    m_filter->setControls(controls.query, controls.storeQuery, controls.clearQuery, controls.removeQuery);
    if (controls.search) {
        controls.search->setMaxLength(30);
        controls.search->installEventFilter(this);
    }
    if (controls.clearSearch && controls.search) {
        // The button may outlive the search field, so the click handler holds a guarded pointer.
        QPointer<QLineEdit> search = controls.search;
        connect(controls.clearSearch, &QAbstractButton::clicked, this, [search] {
            if (search)
                search->clear();
        });
    }
}

void ColumnSorter::setColorValue(qint32 bgr)
{
    m_color = fromBgr(bgr);
    paintSortColumn();
}

// Makes a column sortable. A key of -1 means it belongs to no key and is sorted through a dynamic
// index on its field alone.
void ColumnSorter::addColumn(int column, const QString& keyName)
{
    SortColumn c;
    c.column = column;
    c.field = m_model->columnField(column);
    c.key = keyName.isEmpty() ? -1 : m_model->table().keyIndex(keyName);
    m_columns.push_back(c);
}

void ColumnSorter::setContextButtons(const QList<QAbstractButton*>& buttons)
{
    m_contextButtons.clear();
    for (QAbstractButton* b : buttons)
        m_contextButtons << QPointer<QAbstractButton>(b);
}

void ColumnSorter::addContextAction(QAction* action)
{
    m_contextActions << QPointer<QAction>(action);
}

// nullptr means the column cannot be sorted. If a column was added twice, the first entry counts.
const ColumnSorter::SortColumn* ColumnSorter::registered(int column) const
{
    for (const SortColumn& c : m_columns)
        if (c.column == column)
            return &c;
    return nullptr;
}

std::vector<QueryColumn> ColumnSorter::queryColumns() const
{
    std::vector<QueryColumn> out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out.emplace_back(m_model->columnAt(c).header, m_model->table(), m_model->columnField(c));
    return out;
}

// Call once, after the columns are added, because the connections are made here and the saved sort
// column must already be registered to be accepted.
void ColumnSorter::start()
{
    m_filter->setColumns(queryColumns());
    QTableView* table = m_view->table();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsMovable(m_swap);
    connect(m_view, &BrowseView::headerClicked, this, &ColumnSorter::onHeaderClicked);
    connect(header, &QHeaderView::sectionMoved, this, &ColumnSorter::onSectionMoved);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this, table](const QPoint& pos) { showContextMenu(table->viewport()->mapToGlobal(pos)); });

    BrowseState state;
    if (IniManager* ini = IniManager::global())
        state = m_view->restoreState(*ini, m_procedure);
    // A saved column that is not registered is ignored and the list opens without a column sort.
    // The order is set directly, not through sortBy(), so no background build starts here, and it
    // precedes reload() so that the first load already uses it.
    if (state.sortColumn >= 0 && registered(state.sortColumn)) {
        m_sortColumn = state.sortColumn;
        m_descending = state.sortDescending;
        m_model->setOrder(orderFor(m_sortColumn, m_descending));
    } else {
        m_view->clearSortIndicator();
    }
    m_model->reload();
    paintSortColumn();
}

void ColumnSorter::saveState() const
{
    IniManager* ini = IniManager::global();
    if (!ini)
        return;
    BrowseState s = m_view->state();
    s.sortColumn = m_sortColumn;
    s.sortDescending = m_descending;
    // A filter lasts while its window is open.
    s.filter.clear();
    s.save(*ini, m_procedure);
}

// The direction of a first click follows the column's place in its key: with a key of date
// descending and number ascending, the date column starts descending. A column without a key
// starts ascending.
bool ColumnSorter::naturalDescending(int column) const
{
    const SortColumn* c = registered(column);
    if (!c || c->key < 0)
        return false;
    const KeyDef& k = m_model->table().keys[c->key];
    for (const KeyComponent& kc : k.components)
        if (kc.field == c->field)
            return kc.descending;
    return false;
}

// Gives the terms of the dynamic index a column needs, or an empty list when its key serves
// instead or it cannot be sorted. City in a key of name, city and id gives city, name, id.
std::vector<KeyOrder::Term> ColumnSorter::dynamicTerms(int column) const
{
    const TableDef& t = m_model->table();
    const SortColumn* c = registered(column);
    if (!c || c->field < 0)
        return {};
    if (c->key >= 0) {
        const KeyDef& k = t.keys[c->key];
        const bool leads = !k.components.empty() && k.components.front().field == c->field;
        // A key that begins with the column already sorts by it. In key-only mode the key's own
        // order is used even when the column stands further back in it.
        if (leads || m_keyOnly)
            return {};
        // The column first, then the key it shares, on the dynamic index.
        // Built ascending and walked backwards for the other direction: one index serves both.
        std::vector<KeyOrder::Term> terms{{c->field, false}};
        for (const KeyComponent& kc : k.components)
            if (kc.field != c->field)
                terms.push_back({kc.field, kc.descending});
        return terms;
    }
    return {{c->field, false}};
}

KeyOrder ColumnSorter::orderFor(int column, bool descending) const
{
    const TableDef& t = m_model->table();
    const SortColumn* c = registered(column);
    if (!c || c->field < 0)
        return KeyOrder::forKey(t, -1);
    const std::vector<KeyOrder::Term> terms = dynamicTerms(column);
    // The column is known to have a field here, so empty terms can only come from the key branch
    // of dynamicTerms(), and c->key is a valid index to use.
    if (terms.empty()) {
        const KeyDef& k = t.keys[c->key];
        const KeyOrder order = KeyOrder::forKey(t, c->key);
        const bool keyDescending = !k.components.empty() && k.components.front().descending;
        // The key is walked backwards only if its first component runs the other way: a descending
        // key serves a descending request as it is, and is reversed for an ascending one.
        return keyDescending == descending ? order : order.reversed();
    }
    const KeyOrder order = m_model->file().dynamicOrder(terms);
    return descending ? order.reversed() : order;
}

bool ColumnSorter::sortBy(int column, bool descending)
{
    if (column >= 0 && !registered(column))
        return false;
    // A new request ends the one under way: its index is not wanted any more. A first page being
    // read in the old order would not fit the new one either: its condition is read again in the
    // new order, once the order's index is there.
    const bool held = m_filterHeld;
    m_filterHeld = false;
    cancelSorting();
    cancelPaging();
    m_filterHeld = held || holdFilter();
    if (column >= 0 && startIndexBuild(column, descending))
        return true;
    applySort(column, descending);
    return true;
}

// Stops the reading of a condition not listed yet, keeping it to read again in another order.
bool ColumnSorter::holdFilter()
{
    if (!isFiltering())
        return false;
    // Its first page answers a request that stands: the condition, now in the new order.
    m_reader->cancel();
    if (m_pendingSort) {
        m_pendingSort.reset();
        emit sortingEnded(false);
    }
    return true;
}

void ColumnSorter::applySort(int column, bool descending)
{
    const PendingSort sort{column, column >= 0 && descending, orderFor(column, column >= 0 && descending)};
    m_filterHeld = holdFilter() || m_filterHeld;
    // A list whose condition is read off the window thread (or one still being read) is read in
    // the new order there too: a sparse condition costs a scan wherever it is read.
    const bool held = std::exchange(m_filterHeld, false);
    if (held || (m_readsAhead && !m_model->filterWhere().isEmpty() && m_model->isLoaded())) {
        const QString where = held ? m_pendingWhere : m_model->filterWhere();
        const QVariantList params = held ? m_pendingParams : m_model->filterParams();
        if (m_ahead)
            m_ahead->cancel();
        m_aheadTicket = 0;
        startFilterRead(where, params, sort);
        return;
    }
    m_sortColumn = sort.column;
    m_descending = sort.descending;
    m_model->setOrder(sort.order);
    paintSortColumn();
    emit sorted(m_sortColumn, m_descending);
}

bool ColumnSorter::startIndexBuild(int column, bool descending)
{
    const std::vector<KeyOrder::Term> terms = dynamicTerms(column);
    if (terms.empty())
        return false;
    FileManager& file = m_model->file();
    if (db().isReadOnly(file.def()))
        return false;
    const FileManager::DynamicIndex index = file.dynamicIndex(terms);
    if (index.name.isEmpty() || index.exists || file.rowidBound() < m_backgroundRows)
        return false;
    busy();
    m_build = new IndexBuilder(file.def(), index.createSql, this);
    m_building = PendingSort{column, descending, {}};
    connect(m_build, &IndexBuilder::finished, this,
            [this, column, descending](bool ok, bool cancelled, const QString&) {
                m_build->deleteLater();
                m_build = nullptr;
                m_busy->hide();
                // A build that failed for another reason leaves the index to the usual way.
                if (!cancelled)
                    applySort(column, descending);
                if (!m_pendingSort) // else it ends when its rows are read
                    emit sortingEnded(!cancelled && ok);
            });
    m_busy->showText(QStringLiteral("Sorting by %1...").arg(m_model->columnAt(column).header));
    m_build->start();
    return true;
}

void ColumnSorter::cancelSorting()
{
    if (!m_build)
        return;
    // Its answer no longer counts: the list keeps the order it has.
    IndexBuilder* build = m_build;
    m_build = nullptr;
    disconnect(build, nullptr, this, nullptr);
    build->cancel();
    connect(build, &IndexBuilder::finished, build, &QObject::deleteLater);
    m_busy->hide();
    emit sortingEnded(false);
    if (std::exchange(m_filterHeld, false))
        emit filteringEnded(false); // the condition held for the new order is not listed either
}

void ColumnSorter::onHeaderClicked(int column)
{
    if (!registered(column))
        return;
    bool descending = naturalDescending(column);
    // A second click while the first's list is read reverses the order that click asked for.
    std::optional<PendingSort> pending = m_pendingSort && isFiltering() ? m_pendingSort : std::nullopt;
    if (m_build)
        pending = m_building;
    const int sortColumn = pending ? pending->column : m_sortColumn;
    if (column == sortColumn && m_reverse)
        descending = pending ? !pending->descending : !m_descending;
    sortBy(column, descending);
    m_view->setFocus(Qt::OtherFocusReason);
}

// Qt moves a dragged section in between the others; the tool swaps the two columns instead.
void ColumnSorter::onSectionMoved(int, int oldVisual, int newVisual)
{
    if (m_swapping)
        return;
    QHeaderView* header = m_view->table()->horizontalHeader();
    m_swapping = true;
    {
        // Keeps the two moves below from being reported as further drags.
        const QSignalBlocker block(header);
        header->moveSection(newVisual, oldVisual);
        // From A B C D, dragging A to the third place gives B C A D; the move back restores A B C
        // D, and the swap makes it C B A D.
        header->swapSections(oldVisual, newVisual);
    }
    m_swapping = false;
    header->viewport()->update();
    saveState();
}

// Clears every column first, so that the former sort column loses its colour. With an invalid
// colour only the arrow marks the column.
void ColumnSorter::paintSortColumn()
{
    m_model->clearColumnColors();
    if (m_sortColumn >= 0) {
        if (m_color.isValid())
            m_model->setColumnColors(m_sortColumn, m_color);
        m_view->setSortIndicator(m_sortColumn, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else {
        m_view->clearSortIndicator();
    }
}

bool ColumnSorter::locate(const QString& text)
{
    if (text.isEmpty())
        return false;
    QVariant value = text;
    const int column = m_sortColumn;
    if (column >= 0) {
        const BrowseModel::Column& c = m_model->columnAt(column);
        if (c.picture && c.picture->isValid() && c.picture->kind() != Picture::Kind::String) {
            QVariant parsed;
            if (!c.picture->parse(text.trimmed(), &parsed))
                return false;
            value = parsed;
        }
    } else {
        bool ok = false;
        value = text.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
    }
    if (m_readsAhead) {
        // Through a condition read off the window thread: its rows may take long to find there too.
        m_model->requestLocate(value);
        return !m_model->isEmpty();
    }
    return m_model->locate(value);
}

void ColumnSorter::showContextMenu(const QPoint& globalPos)
{
    QMenu* menu = new QMenu(m_view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QPointer<QAbstractButton>& b : std::as_const(m_contextButtons)) {
        // isHidden() is true only for a button hidden itself, not for one whose parent is not
        // showing.
        if (!b || b->isHidden())
            continue;
        // A button with only an icon takes its tool tip as the menu text.
        const QString text = b->text().trimmed().isEmpty() ? b->toolTip() : b->text().trimmed();
        QAction* a = menu->addAction(b->icon(), text);
        a->setEnabled(b->isEnabled());
        // The menu stays open while the program runs on, so the button is checked again when the
        // entry is chosen.
        QPointer<QAbstractButton> button = b;
        connect(a, &QAction::triggered, this, [button] {
            if (button && button->isEnabled())
                button->click();
        });
    }
    // Starts as true when no button made an entry, so the menu never opens with a separator;
    // otherwise one goes before the first action still alive.
    bool separated = menu->isEmpty();
    for (const QPointer<QAction>& a : std::as_const(m_contextActions)) {
        if (!a)
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(a);
    }
    m_view->addListActions(menu);
    // popup() returns at once and closing deletes the menu. An empty one is never shown, so never
    // closed, and has to be deleted here.
    if (!menu->isEmpty())
        menu->popup(globalPos);
    else
        menu->deleteLater();
}

bool ColumnSorter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (m_build || isFiltering() || isPaging()) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelSorting();
        cancelFiltering();
        cancelPaging();
        return true;
    }
    if (watched == m_controls.search && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab)
            locate(m_controls.search->text()); // and the focus moves on as Tab does
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tbx
