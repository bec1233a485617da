#include "ContactTreeList.h"
#include "ContactTreeDelegate.h"
#include "ContactTreeModel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tbx {

ContactTreeList::ContactTreeList(QWidget* parent) : QListView(parent), m_delegate(new ContactTreeDelegate(this))
{
    setItemDelegate(m_delegate);
    // Rows of one size, laid out in one pass: a tree of a hundred thousand lines scrolls at once.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setDragEnabled(false);
}

QRect ContactTreeList::expandBoxRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    const QModelIndex index = model()->index(row, 0);
    if (index.data(ContactTreeModel::ExpandBoxRole).toInt() == 0)
        return {};
    return m_delegate->boxRect(visualRect(index), index.data(ContactTreeModel::LevelRole).toInt());
}

void ContactTreeList::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

bool ContactTreeList::onExpandBox(const QPoint& pos, int* row, int* box) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    *row = index.row();
    *box = index.data(ContactTreeModel::ExpandBoxRole).toInt();
    // A little room around the box, as small as it is.
    return *box != 0 && expandBoxRect(*row).adjusted(-3, -3, 3, 3).contains(pos);
}

void ContactTreeList::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        const int row = currentRow();
        if (row >= 0) {
            if (event->key() == Qt::Key_Right)
                emit expandRequested(row);
            else
                emit contractRequested(row);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ContactTreeList::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    int box = 0;
    if (event->button() == Qt::LeftButton && onExpandBox(event->position().toPoint(), &row, &box)) {
        // The box's row becomes the current one, then opens or closes.
        selectRow(row);
        if (box == 1)
            emit expandRequested(row);
        else
            emit contractRequested(row);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ContactTreeList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click on a box is a second click on the box, not a double click on the row.
    int row = -1;
    int box = 0;
    if (event->button() == Qt::LeftButton && onExpandBox(event->position().toPoint(), &row, &box)) {
        mousePressEvent(event);
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

} // namespace tbx
