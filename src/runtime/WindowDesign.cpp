#include "WindowDesign.h"

#include <QBrush>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace tbx::WindowDesign {

void setWallpaper(QWidget* window, const QString& image)
{
    QPalette pal = window->palette();
    pal.setBrush(QPalette::Window, QBrush(QPixmap(image)));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

QToolButton* flatIconButton(QWidget* parent, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setIcon(QIcon(QStringLiteral(":/images/") + icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QPushButton* ballButton(QWidget* parent, const QString& text, const QFont& font)
{
    auto* b = new QPushButton(QIcon(QStringLiteral(":/images/GreenBall.gif")), text, parent);
    b->setFont(font);
    b->setAutoDefault(false);
    return b;
}

} // namespace tbx::WindowDesign
