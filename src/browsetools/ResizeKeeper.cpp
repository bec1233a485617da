/*
 * Moves and stretches a window's direct child controls as the window is resized, working each time
 * from a recorded design layout. Controls that stretch are registered with setGrowing(); capture()
 * then records every place, and decideFollowing() gives the remaining controls flags for moving or
 * growing. The event filter calls apply() on each resize, which adds the window's growth to the
 * design rectangles as the flags say. Growers are registered before capture(), since that is when
 * the controls are divided into growing and placed ones. Until capture() has run the design size
 * is invalid and apply() does nothing.
 */
#include "ResizeKeeper.h"

#include <QEvent>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace tbx {

namespace {

// Negative when the spans lie apart: 0..10 against 15..20 gives 10 - 15 = -5. Callers ask for more
// than `tol`, so edges that touch or barely cross don't count as overlapping.
int overlap(int a0, int a1, int b0, int b1)
{
    return qMin(a1, b1) - qMax(a0, b0);
}

// Splits the controls, ordered along one axis, into groups wherever the gap between one and the next
// is wider than `gap`; returns the group that ends furthest along, when it ends within `tol` of `end`.
template<class Begin, class End>
std::vector<size_t> lastGroupFlushWith(std::vector<size_t> members, Begin begin, End finish, int end, int gap, int tol)
{
    if (members.empty())
        return {};
    std::sort(members.begin(), members.end(), [&](size_t a, size_t b) { return begin(a) < begin(b); });
    std::vector<size_t> group;
    int reach = 0;
    for (size_t m : members) {
        // With a gap of 9, buttons at 0..40, 44..84 and 200..240 split before the third, as 200 -
        // 84 is more than 9; the first two are dropped and only the last group goes on.
        if (!group.empty() && begin(m) - reach > gap)
            group.clear();
        // The furthest end so far, not the last one's end: a control that starts later may still
        // end earlier than its neighbour.
        reach = group.empty() ? finish(m) : qMax(reach, finish(m));
        group.push_back(m);
    }
    if (reach < end - tol)
        return {};
    return group;
}

} // namespace

ResizeKeeper::ResizeKeeper(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (window)
        window->installEventFilter(this);
}

void ResizeKeeper::setGrowing(QWidget* control, Qt::Orientations directions)
{
    if (!control)
        return;
    for (Grower& g : m_growers)
        if (g.control == control) {
            // Registering a control again changes only its directions; its design rectangle stays
            // until the next capture().
            g.directions = directions;
            return;
        }
    m_growers.push_back({control, directions, control->geometry()});
}

void ResizeKeeper::capture()
{
    if (!m_window)
        return;
    m_design = m_window->size();
    m_placed.clear();
    for (Grower& g : m_growers)
        if (g.control)
            g.design = g.control->geometry();
    for (QWidget* w : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Dialogs and other top-level children have their own place on the screen, so they are
        // left out.
        if (w->isWindow())
            continue;
        const bool grows = std::any_of(m_growers.begin(), m_growers.end(),
                                       [w](const Grower& g) { return g.control == w; });
        if (!grows)
            m_placed.push_back({w, w->geometry()});
    }
    decideFollowing();
}

void ResizeKeeper::decideFollowing()
{
    const QFontMetrics fm(m_window->font());
    // Design units of a quarter character across and an eighth of a line down: groups of buttons
    // sit a few units apart, separate groups further.
    const int tol = qMax(2, fm.averageCharWidth() / 2);
    const int gapX = fm.averageCharWidth() * 3 / 2;
    const int gapY = fm.height() * 3 / 4;
    auto rect = [this](size_t i) -> const QRect& { return m_placed[i].design; };

    for (const Grower& g : m_growers) {
        if (!g.control)
            continue;
        const QRect& l = g.design;
        // x plus width, not QRect::right(), which is one less; two controls that touch then have
        // equal edges.
        const int right = l.x() + l.width();
        const int bottom = l.y() + l.height();
        std::vector<size_t> above, below, beside;
        for (size_t i = 0; i < m_placed.size(); ++i) {
            const QRect& r = rect(i);
            const int r1 = r.x() + r.width();
            const int b1 = r.y() + r.height();
            const bool acrossOverlap = overlap(r.x(), r1, l.x(), right) > tol;
            const bool downOverlap = overlap(r.y(), b1, l.y(), bottom) > tol;
            // Above or below the list with both ends matching within tol, such as a title over it.
            // Such a control widens instead of moving.
            const bool spansAcross = !downOverlap && qAbs(r.x() - l.x()) <= tol && qAbs(r1 - right) <= tol;
            const bool spansDown = !acrossOverlap && qAbs(r.y() - l.y()) <= tol && qAbs(b1 - bottom) <= tol;
            if (g.directions & Qt::Horizontal) {
                // Flags are only set here, not cleared, so with several growers a control follows
                // each one that claims it. The fresh entries made by capture() start with no
                // flags.
                if (downOverlap && r.x() >= right - tol)
                    m_placed[i].moveRight = true;
                if (spansAcross)
                    m_placed[i].growWidth = true;
            }
            if (g.directions & Qt::Vertical) {
                if (acrossOverlap && r.y() >= bottom - tol)
                    m_placed[i].moveDown = true;
                if (spansDown)
                    m_placed[i].growHeight = true;
            }
            // What spans the list is no part of a group at one of its ends.
            if (acrossOverlap && !downOverlap && !spansAcross)
                (r.y() < l.y() ? above : below).push_back(i);
            else if (downOverlap && !acrossOverlap && !spansDown && r.x() >= right - tol)
                beside.push_back(i);
        }
        auto begin = [&](size_t i) { return rect(i).x(); };
        auto finish = [&](size_t i) { return rect(i).x() + rect(i).width(); };
        auto top = [&](size_t i) { return rect(i).y(); };
        auto end = [&](size_t i) { return rect(i).y() + rect(i).height(); };
        if (g.directions & Qt::Horizontal)
            for (const std::vector<size_t>* side : {&above, &below})
                for (size_t i : lastGroupFlushWith(*side, begin, finish, right, gapX, tol))
                    m_placed[i].moveRight = true;
        if (g.directions & Qt::Vertical)
            for (size_t i : lastGroupFlushWith(beside, top, end, bottom, gapY, tol))
                m_placed[i].moveDown = true;
    }
}

void ResizeKeeper::apply()
{
    if (!m_window || !m_design.isValid())
        return;
    const QSize now = m_window->size();
    // A window below its design size counts as no growth, so nothing shrinks under its design
    // rectangle. Design 400 and now 460 wide gives dx = 60.
    const int dx = qMax(0, now.width() - m_design.width());
    const int dy = qMax(0, now.height() - m_design.height());
    for (const Grower& g : m_growers) {
        if (!g.control)
            continue;
        QRect r = g.design;
        if (g.directions & Qt::Horizontal)
            r.setWidth(r.width() + dx);
        if (g.directions & Qt::Vertical)
            r.setHeight(r.height() + dy);
        g.control->setGeometry(r);
    }
    for (const Placed& p : m_placed) {
        if (!p.control)
            continue;
        // Starting from the design rectangle, not the current one, keeps repeated resizes from
        // adding up.
        QRect r = p.design;
        r.translate(p.moveRight ? dx : 0, p.moveDown ? dy : 0);
        if (p.growWidth)
            r.setWidth(r.width() + dx);
        if (p.growHeight)
            r.setHeight(r.height() + dy);
        if (r != p.control->geometry())
            p.control->setGeometry(r);
    }
}

bool ResizeKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the window has taken its new size, so apply() can read that
    // size from the window. The event still goes on to the window itself.
    if (watched == m_window && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace tbx
