#pragma once
#include <QString>

class QWidget;

namespace tbx {

// A window's placement in its INI section: "Maximize" ("Yes"/"No"), "XPos", "YPos", and for a
// resizable window "Width" and "Height". A missing file, section or key leaves the window as designed.
// The widget is the one that carries the geometry: a top-level window, or the QMdiSubWindow that
// frames an MDI child.
class WindowPlacement
{
public:
    static void restore(QWidget* window, const QString& section, bool resizable);
    static void save(const QWidget* window, const QString& section, bool resizable);
};

} // namespace tbx
