#include "WindowArranger.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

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

// The least size a window may be given: its own minimum with the frame around it.
QSize leastSize(const QMdiSubWindow* w)
{
    if (w->minimumSize() == w->maximumSize())
        return w->size();
    QSize s = w->minimumSize().expandedTo(w->minimumSizeHint());
    if (const QWidget* inner = w->widget()) {
        const QSize frame = w->size() - inner->size();
        s = s.expandedTo(inner->minimumSize().expandedTo(inner->minimumSizeHint()) + frame);
    }
    return s;
}

// Shares `room` among windows that need at least `least` each: equal shares where they fit, the
// windows that need more than a share get what they need and the others share the rest.
std::vector<int> share(int room, const std::vector<int>& least)
{
    const size_t n = least.size();
    std::vector<int> out(n, 0);
    std::vector<bool> fixed(n, false);
    int left = room;
    size_t open = n;
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        const int each = left / int(open);
        for (size_t i = 0; i < n; ++i)
            if (!fixed[i] && least[i] > each) {
                fixed[i] = true;
                out[i] = least[i];
                left -= least[i];
                --open;
                changed = true;
            }
    }
    // The last open one takes what the division leaves over.
    size_t last = n;
    for (size_t i = 0; i < n; ++i)
        if (!fixed[i]) {
            out[i] = open ? qMax(0, left) / int(open) : 0;
            last = i;
        }
    if (last < n)
        out[last] += qMax(0, left) - (qMax(0, left) / int(open)) * int(open);
    return out;
}

// Stacks the windows along one axis ("along": down for Tile Horizontal, across for Tile Vertical),
// starting a new line beside the last whenever the next window's minimum no longer fits.
void tile(QMdiArea* area, Qt::Orientation stacking)
{
    const QList<QMdiSubWindow*> list = windows(area, false);
    if (list.isEmpty())
        return;
    const QRect r = tileRect(area);
    const bool down = stacking == Qt::Vertical;
    auto along = [down](const QSize& s) { return down ? s.height() : s.width(); };
    auto across = [down](const QSize& s) { return down ? s.width() : s.height(); };
    const int room = along(r.size());

    std::vector<std::vector<QMdiSubWindow*>> lines(1);
    int used = 0;
    for (QMdiSubWindow* w : list) {
        if (w->isMaximized())
            w->showNormal();
        const int need = along(leastSize(w));
        if (!lines.back().empty() && used + need > room) {
            lines.emplace_back();
            used = 0;
        }
        lines.back().push_back(w);
        used += need;
    }
    // Each line as wide as its widest minimum needs, the room shared out beyond that.
    std::vector<int> lineLeast;
    for (const auto& line : lines) {
        int need = 0;
        for (QMdiSubWindow* w : line)
            need = qMax(need, across(leastSize(w)));
        lineLeast.push_back(need);
    }
    const std::vector<int> lineSizes = share(across(r.size()), lineLeast);
    int lineStart = down ? r.left() : r.top();
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<int> least;
        for (QMdiSubWindow* w : lines[l])
            least.push_back(along(leastSize(w)));
        const std::vector<int> sizes = share(room, least);
        int start = down ? r.top() : r.left();
        for (size_t i = 0; i < lines[l].size(); ++i) {
            QMdiSubWindow* w = lines[l][i];
            const QRect cell = down ? QRect(lineStart, start, lineSizes[l], sizes[i])
                                    : QRect(start, lineStart, sizes[i], lineSizes[l]);
            start += sizes[i];
            // A window of fixed size keeps it and only takes the cell's corner.
            if (w->minimumSize() == w->maximumSize())
                w->move(cell.topLeft());
            else
                w->setGeometry(cell);
        }
        lineStart += lineSizes[l];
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
