#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace tbx {

class ProcedureWindow;
struct Record;

// The windows the frame can start, by procedure name. A window that lands registers itself with a
// factory, and the frame's menu items and toolbar buttons for it enable themselves:
//
//     WindowRegistry::add(QStringLiteral("BrowseCigars"), [] { return new BrowseCigars; });
//
// A subsystem does its registrations in one function, `void tbx::register<Folder>Windows()`,
// declared in `src/<folder>/<Folder>Windows.h` (for example dossier/DossierWindows.h declaring
// registerDossierWindows()); the shell finds these headers when it is configured and calls each
// function at start-up, so no shell file changes when a subsystem adds a window.
// How the frame shows a window (an MDI child, or modal over the frame) is the frame's business.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<ProcedureWindow*()>;

    static WindowRegistry& instance();

    static void add(const QString& name, Factory factory);
    static void remove(const QString& name);
    static bool has(const QString& name);
    static QStringList names();
    // A new window of that name, not yet opened; nullptr when none is registered.
    static ProcedureWindow* create(const QString& name);

    // Forms that other subsystems start on a record buffer of their own, without linking the form's
    // library: the form works on `buffer` and leaves the stored record there when it completes.
    //
    //     WindowRegistry::addForm(QStringLiteral("UpdateLocations"),
    //                             [](Record& r) { return new UpdateLocations(static_cast<Location&>(r)); });
    //     ProcedureWindow* w = WindowRegistry::createForm(QStringLiteral("UpdateLocations"), LOC);
    using FormFactory = std::function<ProcedureWindow*(Record& buffer)>;
    static void addForm(const QString& name, FormFactory factory);
    static void removeForm(const QString& name);
    static bool hasForm(const QString& name);
    static ProcedureWindow* createForm(const QString& name, Record& buffer);

signals:
    // A window was added or removed.
    void changed(const QString& name);

private:
    WindowRegistry() = default;
    std::map<QString, Factory> m_factories;
    std::map<QString, FormFactory> m_forms;
};

} // namespace tbx
