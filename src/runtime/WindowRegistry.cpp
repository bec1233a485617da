/*
 * Keeps two separate maps from a name to a factory, one for windows and one for forms, in a single
 * registry built on first use. The static methods all work on that instance, and a name in one map
 * is unknown to the other. Changes to the window map emit changed(); changes to the form map are
 * silent.
 */
#include "WindowRegistry.h"
#include "ProcedureWindow.h"

namespace tbx {

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(const QString& name, Factory factory)
{
    if (!factory)
        return;
    // A second registration under the same name replaces the first and is announced too.
    instance().m_factories[name] = std::move(factory);
    emit instance().changed(name);
}

void WindowRegistry::remove(const QString& name)
{
    // erase() returns 0 for an unknown name, so removing one emits nothing.
    if (instance().m_factories.erase(name))
        emit instance().changed(name);
}

bool WindowRegistry::has(const QString& name)
{
    return instance().m_factories.count(name) > 0;
}

QStringList WindowRegistry::names()
{
    QStringList list;
    for (const auto& [name, factory] : instance().m_factories)
        list.append(name);
    return list;
}

ProcedureWindow* WindowRegistry::create(const QString& name)
{
    const auto it = instance().m_factories.find(name);
    return it == instance().m_factories.end() ? nullptr : it->second();
}

void WindowRegistry::addForm(const QString& name, FormFactory factory)
{
    if (factory)
        instance().m_forms[name] = std::move(factory);
}

void WindowRegistry::removeForm(const QString& name)
{
    instance().m_forms.erase(name);
}

bool WindowRegistry::hasForm(const QString& name)
{
    return instance().m_forms.count(name) > 0;
}

ProcedureWindow* WindowRegistry::createForm(const QString& name, Record& buffer)
{
    const auto it = instance().m_forms.find(name);
    return it == instance().m_forms.end() ? nullptr : it->second(buffer);
}

} // namespace tbx
