/*
 * Keeps a list's marks in step with its highlight, its mouse clicks and the select-all box. The
 * event filter sees a mouse press before the table does and notes a Ctrl or Shift click in
 * m_markClick; onCurrentChanged() then leaves that click to the view and otherwise marks the new
 * row itself. A reload clears both the marks and the box.
 */
#include "RowMarker.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QTableView>

namespace tbx {

RowMarker::RowMarker(BrowseModel* model, BrowseView* view, QCheckBox* selectAll, QObject* parent)
    : QObject(parent), m_model(model), m_view(view), m_selectAll(selectAll)
{
    model->setClearMarksOnReload(true);
    view->setMarkingByClicks(true);
    // In a scroll area the mouse events go to the viewport, not to the table widget.
    view->table()->viewport()->installEventFilter(this);
    connect(model, &BrowseModel::currentChanged, this, &RowMarker::onCurrentChanged);
    connect(model, &BrowseModel::reloaded, this, &RowMarker::onReloaded);
    connect(model, &BrowseModel::marksChanged, this, &RowMarker::marksChanged);
    connect(view, &BrowseView::marksClicked, this, [this] { m_markClick = false; });
    if (selectAll)
        connect(selectAll, &QCheckBox::toggled, this, &RowMarker::selectAll);
}

void RowMarker::selectAll(bool on)
{
    // Reached from the box's own signal and from direct calls. In a direct call the box is behind,
    // and blocking its signals keeps setChecked() from calling this again.
    if (m_selectAll && m_selectAll->isChecked() != on) {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(on);
    }
    m_model->setAllMarked(on);
}

void RowMarker::onCurrentChanged(qint64 rowid)
{
    // A reading of the list moves the highlight too; its rows start unmarked (onReloaded).
    if (m_markClick || rowid <= 0 || m_model->isReading())
        return;
    // When all rows are marked, moving the highlight keeps them marked.
    if (!m_markPassed && !m_model->isAllMarked())
        m_model->clearMarks();
    m_model->setMarked(rowid, true);
}

// Rows read anew start unmarked, the highlighted one included.
void RowMarker::onReloaded()
{
    if (m_model->hasMarks())
        m_model->clearMarks();
    if (m_selectAll && m_selectAll->isChecked()) {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
}

bool RowMarker::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a list being destroyed sends other events, and is then no longer a list.
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && m_view &&
        watched == m_view->table()->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            const auto* m = static_cast<QMouseEvent*>(event);
            m_markClick = m->button() == Qt::LeftButton && (m->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
        } else {
            m_markClick = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tbx
