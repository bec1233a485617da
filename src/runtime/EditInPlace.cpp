#include "EditInPlace.h"
#include "BrowseModel.h"
#include "BrowseView.h"
#include "EditInPlaceRow.h"
#include "ProcedureWindow.h"

#include "dictionary/RelationManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTableView>

namespace tbx {

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The keys an open row takes for itself, before the window's shortcuts or default buttons see them.
bool isRowKey(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return !(e->modifiers() & Qt::AltModifier);
    default:
        return false;
    }
}

} // namespace

EditInPlace::EditInPlace(BrowseView* view, EditInPlaceConfig config, QObject* parent)
    : QObject(parent), m_view(view), m_model(view->model()), m_table(view->table()), m_config(std::move(config))
{
    Q_ASSERT(m_model);
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_view->scrollBar()->installEventFilter(this);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid() || isEditing())
            return;
        // On a two-line list the click may have been on a second-line column of that cell.
        const int column = m_view->twoLineLayout() ? m_view->columnAt(m_lastClick) : -1;
        changeRow(column >= 0 ? column : index.column());
    });
    connect(qApp, &QApplication::focusChanged, this, &EditInPlace::onFocusChanged);
}

EditInPlace::~EditInPlace()
{
    if (m_row)
        delete m_row.data();
}

bool EditInPlace::isEditing() const
{
    return m_row != nullptr;
}
bool EditInPlace::isInserting() const
{
    return m_row && m_isNew;
}

QWidget* EditInPlace::editor(int column) const
{
    if (!m_row)
        return nullptr;
    const int i = m_row->indexOfColumn(column);
    return i >= 0 ? m_row->editor(i) : nullptr;
}

int EditInPlace::currentColumn() const
{
    if (!m_row)
        return -1;
    const int i = m_row->indexOf(QApplication::focusWidget());
    return i >= 0 ? m_row->columnOf(i) : -1;
}

QWidget* EditInPlace::scope() const
{
    for (QWidget* w = m_view; w; w = w->parentWidget())
        if (qobject_cast<ProcedureWindow*>(w) || w->isWindow())
            return w;
    return m_view->window();
}

// -- opening ----------------------------------------------------------------------------------

bool EditInPlace::insertRow()
{
    if (!m_config.allowInsert || m_config.columns.empty())
        return false;
    return open(true, -1);
}

bool EditInPlace::changeRow(int column)
{
    if (m_config.columns.empty())
        return false;
    return open(false, column);
}

bool EditInPlace::open(bool isNew, int column)
{
    if (!finish())
        return false;
    const TableDef& t = m_model->table();
    std::unique_ptr<Record> r = t.create();
    if (isNew) {
        r->clear();
        if (m_config.primeNew)
            m_config.primeNew(*r);
    } else {
        if (!m_model->currentRecord())
            return false;
        // The highlighted record may have been scrolled out of sight: edit it where it can be seen.
        if (m_model->currentRow() < 0 && !m_model->selectRowid(m_model->currentRowid()))
            return false;
        // Read afresh: the rewrite is checked against what another station may have written since.
        if (m_model->file().fetchPosition(m_model->currentRowid(), *r) != 0) {
            m_model->reload();
            return false;
        }
    }
    m_record = std::move(r);
    m_isNew = isNew;
    if (isNew)
        reserveTopRow(true);

    m_row = new EditInPlaceRow(m_table, m_model, m_config.columns, this);
    m_rowObject = m_row.data();
    m_row->setTwoLineLayout(m_view->twoLineLayout());
    if (isNew && m_headerImage)
        m_row->setHeaderImage(*m_headerImage);
    QStringList texts;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const BrowseModel::Column& col = m_model->columnAt(c);
        const QVariant v = col.value ? col.value(*m_record)
                                     : (col.field >= 0 ? t.fields[col.field].get(*m_record) : QVariant());
        texts << (col.picture && col.picture->isValid() ? col.picture->format(v) : v.toString());
    }
    m_row->setShownTexts(isNew ? QStringList() : texts);
    for (int i = 0; i < m_row->editorCount(); ++i) {
        const int field = m_model->columnField(m_row->columnOf(i));
        m_row->setValue(i, field >= 0 ? t.fields[field].get(*m_record) : QVariant());
    }
    connect(m_model, &BrowseModel::windowMoved, m_row, [this] { placeRow(); });
    placeRow();
    m_row->show();
    int start = column >= 0 ? m_row->indexOfColumn(column) : 0;
    focusEditor(start >= 0 ? start : 0);
    emit editingStarted(isNew);
    return true;
}

void EditInPlace::reserveTopRow(bool on)
{
    QHeaderView* h = m_table->horizontalHeader();
    if (h->isHidden())
        return;
    if (on) {
        // The header takes one row more, so the list shows one row fewer below it; the new row
        // stands in that room with the headers' picture above it.
        m_headerMinimum = h->minimumHeight();
        m_headerImage = std::make_unique<QPixmap>(h->grab());
        h->setMinimumHeight(h->height() + m_table->verticalHeader()->defaultSectionSize());
    } else if (m_headerMinimum >= 0) {
        h->setMinimumHeight(m_headerMinimum);
        m_headerMinimum = -1;
        m_headerImage.reset();
    }
    QMetaObject::invokeMethod(m_table, "updateGeometries", Qt::DirectConnection);
}

void EditInPlace::placeRow()
{
    if (!m_row)
        return;
    const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
    const QRect vp = m_table->viewport()->geometry();
    if (m_isNew) {
        m_row->place(vp.top() - rowHeight, rowHeight);
        return;
    }
    const int row = m_model->rowOfRowid(m_record->rowid);
    if (row < 0) {
        // Out of sight (the list moved under it): the row is still open, shown again when it returns.
        m_row->move(m_row->x(), -m_row->height() - 10);
        return;
    }
    const QRect r = m_table->visualRect(m_model->index(row, 0));
    m_row->place(vp.top() + r.top(), r.height());
}

void EditInPlace::focusEditor(int index)
{
    if (!m_row || index < 0 || index >= m_row->editorCount())
        return;
    m_row->editor(index)->setFocus(Qt::TabFocusReason);
}

// -- ending -----------------------------------------------------------------------------------

bool EditInPlace::end(int action)
{
    return endRow(action, 1, true);
}

bool EditInPlace::finish()
{
    return !m_row || endRow(m_config.focusLossAction & 7, 0, false);
}

bool EditInPlace::endRow(int action, int direction, bool toList)
{
    if (!m_row)
        return true;
    int column = currentColumn();
    if (column < 0)
        column = m_row->columnOf(0);
    qint64 rowid = m_record->rowid;
    const bool wasNew = m_isNew;
    if (!EditAction::discards(action)) {
        if (!save()) {
            // Stays in edit with what was typed; the focus back where it was.
            const int i = m_row ? m_row->indexOfColumn(column) : -1;
            focusEditor(i >= 0 ? i : 0);
            return false;
        }
        rowid = m_record->rowid;
    }
    const bool saved = !EditAction::discards(action);
    close(toList);
    if (saved) {
        m_model->reload();
        m_model->selectRowid(rowid);
        emit stored(rowid, wasNew);
    }
    if (EditAction::continues(action) && direction != 0) {
        const qint64 before = m_model->currentRowid();
        m_model->moveCurrent(direction);
        if (m_model->currentRowid() != before) {
            int next = -1;
            if (EditAction::keepsColumn(action))
                next = column;
            else if (direction < 0)
                next = m_config.columns.back().column;
            changeRow(next);
        }
    }
    return true;
}

bool EditInPlace::save()
{
    std::unique_ptr<Record> work = m_record->clone();
    const TableDef& t = m_model->table();
    for (int i = 0; i < m_row->editorCount(); ++i) {
        const int field = m_model->columnField(m_row->columnOf(i));
        if (field >= 0)
            t.fields[field].set(*work, m_row->value(i));
    }
    // Messages of the store take the focus for a moment; that is not the user leaving the row.
    m_busy = true;
    int level;
    if (m_config.store)
        level = m_config.store(*work, m_isNew);
    else if (m_isNew)
        level = m_model->file().insert(*work);
    else if (RelationManager* rm = m_model->file().relations())
        level = rm->update(*work);
    else
        level = m_model->file().update(*work);
    m_busy = false;
    // After a refused change the buffer holds what is stored now (another station's values, the
    // watch renewed), so that saving the typed values again can succeed.
    if (level == 0 || !m_isNew)
        m_record = std::move(work);
    return level == 0;
}

void EditInPlace::close(bool toList)
{
    if (!m_row)
        return;
    m_busy = true;
    EditInPlaceRow* row = m_row;
    m_row = nullptr;
    m_rowObject = nullptr;
    if (toList || row->isAncestorOf(QApplication::focusWidget()))
        m_table->setFocus(Qt::OtherFocusReason);
    row->hide();
    // Deleted later: the key that ends the row is still being delivered to one of its entries.
    row->deleteLater();
    if (m_isNew)
        reserveTopRow(false);
    m_record.reset();
    m_isNew = false;
    m_busy = false;
    emit editingEnded();
}

// -- events -----------------------------------------------------------------------------------

bool EditInPlace::keyInEditor(QKeyEvent* e, int index)
{
    const int last = m_row->editorCount() - 1;
    switch (e->key()) {
    case Qt::Key_Escape:
        endRow(EditAction::Discard, 0, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endRow(m_config.enterAction, 1, true);
        return true;
    case Qt::Key_Backtab:
        break;
    case Qt::Key_Tab:
        if (!(e->modifiers() & Qt::ShiftModifier)) {
            if (index < last)
                focusEditor(index + 1);
            else
                endRow(m_config.tabAction, 1, true);
            return true;
        }
        break;
    case Qt::Key_Up:
        endRow(m_config.arrowAction, -1, true);
        return true;
    case Qt::Key_Down:
        endRow(m_config.arrowAction, 1, true);
        return true;
    default:
        return false;
    }
    // Shift+Tab.
    if (index > 0)
        focusEditor(index - 1);
    else
        endRow(m_config.shiftTabAction >= 0 ? m_config.shiftTabAction : m_config.tabAction, -1, true);
    return true;
}

bool EditInPlace::keyInList(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier && m_config.allowInsert) {
        insertRow();
        return true;
    }
    if (isEnter(e->key()) && mods == Qt::ControlModifier) {
        changeRow();
        return true;
    }
    if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier &&
        isSignalConnected(QMetaMethod::fromSignal(&EditInPlace::deleteRequested))) {
        emit deleteRequested();
        return true;
    }
    return false;
}

bool EditInPlace::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The row as a row: while it is being taken down it no longer is one, and its events are not ours.
    EditInPlaceRow* row = qobject_cast<EditInPlaceRow*>(m_rowObject.data());
    if (row && watched->isWidgetType() && row->isAncestorOf(static_cast<QWidget*>(watched))) {
        const int index = row->indexOf(static_cast<QWidget*>(watched));
        if (type == QEvent::ShortcutOverride && isRowKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress && index >= 0 && isRowKey(static_cast<QKeyEvent*>(event)))
            return keyInEditor(static_cast<QKeyEvent*>(event), index);
        if (type == QEvent::Wheel)
            return true; // no stepping of numbers, no scrolling away from the row
        return false;
    }
    // The type first: the list being destroyed sends other events, and is then no longer a list.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched == m_table->viewport())
        m_lastClick = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (type == QEvent::KeyPress && watched == m_table && !row)
        return keyInList(static_cast<QKeyEvent*>(event));
    if (type == QEvent::MouseButtonPress && row && watched == m_view->scrollBar()) {
        // Scrolling the list ends the row like moving in it, without going on; a refused save keeps it.
        return !endRow(m_config.arrowAction & 7, 0, true);
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel) && row &&
        watched == m_table->viewport()) {
        // A row that could not be ended keeps the highlight where it is.
        return true;
    }
    return false;
}

void EditInPlace::onFocusChanged(QWidget*, QWidget* now)
{
    if (!m_row || m_busy || !now || m_row->isAncestorOf(now))
        return;
    QWidget* s = scope();
    if (now != s && !s->isAncestorOf(now))
        return; // another window (a message, another list window): the row waits
    if (now == m_table || m_view->isAncestorOf(now)) {
        // A click on another row of the list: the row ends as moving in the list ends it.
        endRow(m_config.arrowAction & 7, 0, true);
        return;
    }
    endRow(m_config.focusLossAction & 7, 0, false);
}

} // namespace tbx
