#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace tbx {

// Keeps a browse window's controls in place when the window is resized: the list grows with the
// window, keeping its right and bottom margins; every other control keeps its size and its place
// from the top left corner (the query combo thus keeps its height). Controls are placed by the
// window at its design size; capture() takes those places, after which the window's resizes move
// only what grows.
class ResizeKeeper : public QObject
{
    Q_OBJECT
public:
    explicit ResizeKeeper(QWidget* window, QObject* parent = nullptr);

    // The control that grows in both directions (the list).
    void setGrowing(QWidget* control);
    QWidget* growing() const { return m_growing; }
    // A control that keeps its distance from the bottom instead (the buttons under a list), and with
    // `right` from the right edge too (Close and Help at the right).
    void addBottom(QWidget* control, bool right = false);
    // Takes the current places and the window's size as the design.
    void capture();
    // Places the controls for the window's current size.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_growing;
    QSize m_design;
    QRect m_growingDesign;
    struct Follower
    {
        QPointer<QWidget> control;
        QRect design;
        bool right = false;
    };
    std::vector<Follower> m_bottom;
};

} // namespace tbx
