/*
 * Turns F1 into a help request through an event filter on the application. Contexts are stored as
 * a dynamic property on widgets, and the filter searches from the widget that got the key outwards
 * through its parents.
 */
#include "HelpKey.h"
#include "HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tbx {

namespace {
constexpr const char* kContextProperty = "tbxHelpContext";
QPointer<HelpKey> g_key;
} // namespace

void HelpKey::install()
{
    // The application owns the key object, and the QPointer turns null when that is destroyed.
    if (g_key || !qApp)
        return;
    g_key = new HelpKey(qApp);
    qApp->installEventFilter(g_key);
}

void HelpKey::setContext(QWidget* widget, const QString& context)
{
    if (widget)
        widget->setProperty(kContextProperty, context);
}

QString HelpKey::contextFor(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString context = w->property(kContextProperty).toString();
        if (!context.isEmpty())
            return context;
    }
    return {};
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    const QString context = contextFor(static_cast<QWidget*>(watched));
    if (context.isEmpty())
        return false;
    HelpWindow::instance()->showContext(context);
    // Returning true stops the key here; without a context it goes on to the widget as usual.
    return true;
}

} // namespace tbx
