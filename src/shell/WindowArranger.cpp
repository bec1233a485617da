#include "WindowArranger.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tbx {

namespace {

QList<QMdiSubWindow*> windows(QMdiArea* area, bool minimized)
{
    QList<QMdiSubWindow*> list;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::StackingOrder))
        if (w->isVisible() && w->isMinimized() == minimized)
            list.append(w);
    return list;
}

// Leaves a row at the bottom for the minimised windows, when there are any.
QRect tileRect(QMdiArea* area)
{
    QRect r = area->viewport()->rect();
    const QList<QMdiSubWindow*> icons = windows(area, true);
    if (!icons.isEmpty())
        r.setBottom(r.bottom() - icons.first()->height());
    return r;
}

void tile(QMdiArea* area, Qt::Orientation stacking)
{
    const QList<QMdiSubWindow*> list = windows(area, false);
    if (list.isEmpty())
        return;
    const QRect r = tileRect(area);
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = list.at(i);
        if (w->isMaximized())
            w->showNormal();
        QRect cell;
        if (stacking == Qt::Vertical) {
            const int h = r.height() / n;
            cell = QRect(r.left(), r.top() + i * h, r.width(), i == n - 1 ? r.height() - i * h : h);
        } else {
            const int wd = r.width() / n;
            cell = QRect(r.left() + i * wd, r.top(), i == n - 1 ? r.width() - i * wd : wd, r.height());
        }
        // A window of fixed size keeps it and only takes the cell's corner.
        if (w->minimumSize() == w->maximumSize())
            w->move(cell.topLeft());
        else
            w->setGeometry(cell);
    }
}

} // namespace

void WindowArranger::tileHorizontal(QMdiArea* area)
{
    tile(area, Qt::Vertical);
}

void WindowArranger::tileVertical(QMdiArea* area)
{
    tile(area, Qt::Horizontal);
}

void WindowArranger::arrangeIcons(QMdiArea* area)
{
    const QRect r = area->viewport()->rect();
    int x = r.left();
    int y = r.bottom();
    int rowHeight = 0;
    for (QMdiSubWindow* w : windows(area, true)) {
        if (x > r.left() && x + w->width() > r.right()) {
            x = r.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, w->height());
        w->move(x, y - w->height() + 1);
        x += w->width();
    }
}

} // namespace tbx
