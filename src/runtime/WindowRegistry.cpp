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
    instance().m_factories[name] = std::move(factory);
    emit instance().changed(name);
}

void WindowRegistry::remove(const QString& name)
{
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

} // namespace tbx
