#pragma once
#include <QString>

class QFont;
class QPushButton;
class QToolButton;
class QWidget;

namespace tbx {

// The pieces the program's windows are dressed in, in one place: the tiled wallpaper, the flat icon
// buttons of the query and search rows, and the push buttons with the green ball.
namespace WindowDesign {

// Tiles the image (":/images/woodback.gif") behind the window's controls.
void setWallpaper(QWidget* window, const QString& image);
// A flat button showing only an icon from the images, with its tip; reached by Tab, not by a click.
QToolButton* flatIconButton(QWidget* parent, const QString& icon, const QString& tip);
// A push button with the green ball icon, in the given font; never the default button by itself.
QPushButton* ballButton(QWidget* parent, const QString& text, const QFont& font);

} // namespace WindowDesign
} // namespace tbx
