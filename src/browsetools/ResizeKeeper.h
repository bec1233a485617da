#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace tbx {

// Keeps a window's controls along its edges when the window is resized from its design size: the
// lists grow with the window, and every other control follows the edge it belongs to.
//   - A control right of a list that grows across moves with the right edge; one below a list that
//     grows down moves with the bottom edge.
//   - Above or below a list, the group of controls flush with the list's right end (a row of
//     buttons ending where the list ends: Select, Close, Help) moves right with it; to the right of
//     a list, the group flush with its bottom moves down.
//   - A control spanning exactly a list's width (a title over it) grows across with it.
//   - The rest keeps its place from the top left corner.
// The window places its controls at the design size; capture() takes those places, after which the
// window's resizes move only what follows an edge. A window never smaller than its design size.
class ResizeKeeper : public QObject
{
    Q_OBJECT
public:
    explicit ResizeKeeper(QWidget* window, QObject* parent = nullptr);

    // A control that grows with the window (the list), across, down or both.
    void setGrowing(QWidget* control, Qt::Orientations directions = Qt::Horizontal | Qt::Vertical);
    QWidget* growing() const { return m_growers.empty() ? nullptr : m_growers.front().control.data(); }
    // Takes the current places of the window's controls and the window's size as the design.
    void capture();
    // Places the controls for the window's current size.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Grower
    {
        QPointer<QWidget> control;
        Qt::Orientations directions;
        QRect design;
    };
    struct Placed
    {
        QPointer<QWidget> control;
        QRect design;
        bool moveRight = false;
        bool moveDown = false;
        bool growWidth = false;
        bool growHeight = false;
    };
    void decideFollowing();

    QPointer<QWidget> m_window;
    std::vector<Grower> m_growers;
    std::vector<Placed> m_placed;
    QSize m_design;
};

} // namespace tbx
