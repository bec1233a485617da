/*
 * Keeps a flat list of slots in the order they were added and computes from it where each column
 * stands in a cell. place() adds up the widths of the slots before the wanted one, so the order of
 * addSecondLine() calls decides the order on screen. columnAt() goes the other way, from a point
 * to a column, by testing the rectangles place() returns.
 */
#include "TwoLineLayout.h"
#include "DialogUnits.h"

#include <QFontMetrics>

namespace tbx {

namespace {
constexpr int kMargin = 2; // pixels above the first line and below the second
}

void TwoLineLayout::addSecondLine(int section, int column, int width)
{
    // A negative width becomes 0 and so fills the rest of the cell.
    m_slots.push_back({section, {column, qMax(0, width)}});
}

bool TwoLineLayout::isOnSecondLine(int column) const
{
    for (const Placed& p : m_slots)
        if (p.slot.column == column)
            return true;
    return false;
}

int TwoLineLayout::sectionOf(int column) const
{
    for (const Placed& p : m_slots)
        if (p.slot.column == column)
            return p.section;
    return column;
}

std::vector<TwoLineLayout::Slot> TwoLineLayout::secondLine(int section) const
{
    std::vector<Slot> out;
    for (const Placed& p : m_slots)
        if (p.section == section)
            out.push_back(p.slot);
    return out;
}

bool TwoLineLayout::hasSecondLine(int section) const
{
    for (const Placed& p : m_slots)
        if (p.section == section)
            return true;
    return false;
}

std::vector<int> TwoLineLayout::secondLineColumns() const
{
    std::vector<int> out;
    for (const Placed& p : m_slots)
        out.push_back(p.slot.column);
    return out;
}

QRect TwoLineLayout::firstLine(const QRect& cell)
{
    // The reverse of rowHeight(): a font 15 high gives rows of 34, and (34 - 4) / 2 is 15 again.
    // At least 1, so a very low cell still gets a valid line.
    const int line = qMax(1, (cell.height() - 2 * kMargin) / 2);
    return QRect(cell.x(), cell.y() + kMargin, cell.width(), line);
}

QRect TwoLineLayout::secondLine(const QRect& cell)
{
    const int line = qMax(1, (cell.height() - 2 * kMargin) / 2);
    return QRect(cell.x(), cell.y() + kMargin + line, cell.width(), line);
}

QRect TwoLineLayout::place(int column, int section, const QRect& cell, const DialogUnits& du) const
{
    if (column == section && !isOnSecondLine(column))
        return firstLine(cell);
    const QRect line = secondLine(cell);
    int x = line.x();
    for (const Placed& p : m_slots) {
        if (p.section != section)
            continue;
        // QRect::right() is the last pixel inside, hence the + 1: in a cell at x 10, 100 wide, a
        // zero-width slot starting at 50 gets 109 + 1 - 50 = 60.
        const int width = p.slot.width > 0 ? du.toPixelsX(p.slot.width) : qMax(0, line.right() + 1 - x);
        if (p.slot.column == column)
            return QRect(x, line.y(), width, line.height());
        x += width;
    }
    return {};
}

int TwoLineLayout::columnAt(int section, const QRect& cell, const QPoint& pos, const DialogUnits& du) const
{
    // The margin above the first line counts as the first line.
    if (pos.y() < secondLine(cell).top())
        return section;
    for (const Slot& s : secondLine(section)) {
        const QRect r = place(s.column, section, cell, du);
        if (pos.x() >= r.left() && pos.x() <= r.right())
            return s.column;
    }
    return section;
}

int TwoLineLayout::rowHeight(const QFontMetrics& fm)
{
    return 2 * fm.height() + 2 * kMargin;
}

} // namespace tbx
