#pragma once

class QMdiArea;

namespace tbx {

// The Window menu's arrangements of the frame's child windows.
class WindowArranger
{
public:
    // One above another, each the full width of the area ("Tile Horizontal").
    static void tileHorizontal(QMdiArea* area);
    // Side by side, each the full height of the area ("Tile Vertical").
    static void tileVertical(QMdiArea* area);
    // The minimised windows in a row along the bottom of the area ("Arrange Icons").
    static void arrangeIcons(QMdiArea* area);
};

} // namespace tbx
