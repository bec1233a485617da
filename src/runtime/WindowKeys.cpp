/*
 * Runs actions for keys pressed anywhere inside one window, through a filter on the whole
 * application that sees a key before the focused control does.
 */
#include "WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tbx {

WindowKeys::WindowKeys(QWidget* window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

WindowKeys::~WindowKeys()
{
    qApp->removeEventFilter(this);
}

void WindowKeys::add(const QKeySequence& key, std::function<void()> action)
{
    // Only the first combination of a multi-key sequence is used.
    if (!key.isEmpty())
        m_keys.emplace_back(key[0], std::move(action));
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != m_window && !m_window->isAncestorOf(w))
        return false;
    if (!m_window->isEnabled() || !m_window->isVisible())
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Without the keypad flag, a key on the numeric pad matches the same key registered plainly.
    const QKeyCombination pressed(k->modifiers() & ~Qt::KeypadModifier, Qt::Key(k->key()));
    for (const auto& [key, action] : m_keys) {
        if (key == pressed) {
            action();
            // Consumes the key, so the control never receives it.
            return true;
        }
    }
    return false;
}

} // namespace tbx
