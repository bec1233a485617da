/*
 * Carries a window's position, size and maximised state between the window and one section of the
 * global INI file. Both directions use the same five keys and expect the same resizable flag, so
 * restore() reads back what save() wrote. Without a window, an INI manager or a section name, both
 * return with nothing done.
 */
#include "WindowPlacement.h"
#include "IniManager.h"

#include <QWidget>

namespace tbx {

namespace {
const QString kMaximize = QStringLiteral("Maximize");
const QString kXPos = QStringLiteral("XPos");
const QString kYPos = QStringLiteral("YPos");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
} // namespace

void WindowPlacement::restore(QWidget* window, const QString& section, bool resizable)
{
    const IniManager* ini = IniManager::global();
    if (!window || !ini || section.isEmpty() || !ini->hasSection(section))
        return;
    // Each coordinate falls back on its own: with only XPos=200 stored, a window at (50, 60) moves
    // to (200, 60).
    QPoint pos = window->pos();
    if (ini->has(section, kXPos))
        pos.setX(ini->fetchInt(section, kXPos, pos.x()));
    if (ini->has(section, kYPos))
        pos.setY(ini->fetchInt(section, kYPos, pos.y()));
    window->move(pos);
    if (resizable) {
        // Width and height are raised to the minimum separately, so a stored 10 by 500 becomes at
        // least 40 by 500.
        QSize size = window->size();
        if (ini->has(section, kWidth))
            size.setWidth(ini->fetchInt(section, kWidth, size.width()));
        if (ini->has(section, kHeight))
            size.setHeight(ini->fetchInt(section, kHeight, size.height()));
        // A hand-edited file must not make a window vanish.
        window->resize(size.expandedTo(window->minimumSizeHint()).expandedTo(QSize(40, 30)));
    }
    // Comes last, so the normal place and size are set before the window is maximised. Any other
    // value leaves the window state as it is.
    if (ini->fetch(section, kMaximize).compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void WindowPlacement::save(const QWidget* window, const QString& section, bool resizable)
{
    IniManager* ini = IniManager::global();
    if (!window || !ini || section.isEmpty())
        return;
    const bool maximized = window->isMaximized();
    // Position with the frame, as move() takes it; a maximised window keeps the place it returns to.
    const QRect r = maximized && window->isWindow() ? window->normalGeometry() : QRect(window->pos(), window->size());
    const IniManager::Batch batch(ini); // one write of the file for the whole placement
    ini->update(section, kMaximize, maximized ? QStringLiteral("Yes") : QStringLiteral("No"));
    ini->update(section, kXPos, r.x());
    ini->update(section, kYPos, r.y());
    if (resizable) {
        ini->update(section, kWidth, r.width());
        ini->update(section, kHeight, r.height());
    }
}

} // namespace tbx
