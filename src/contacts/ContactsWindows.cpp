#include "ContactsWindows.h"
#include "BrowseLocations.h"
#include "ContactTree.h"
#include "UpdateLocations.h"
#include "runtime/WindowRegistry.h"

namespace tbx {

void registerContactsWindows()
{
    WindowRegistry::add(QStringLiteral("BrowseLocations"), [] { return new BrowseLocations; });
    WindowRegistry::add(QStringLiteral("UpdateLocations"), [] { return new UpdateLocations; });
    // Started on a caller's record by windows that do not link this library (the purchase browse's
    // location selector): the form starts from the buffer and leaves the stored location in it.
    WindowRegistry::addForm(QStringLiteral("UpdateLocations"), [](Record& buffer) -> ProcedureWindow* {
        auto& location = static_cast<Location&>(buffer);
        auto* form = new UpdateLocations;
        form->setRecord(location);
        QObject::connect(form, &UpdateLocations::stored, form, [&location](const Location& l) { location = l; });
        return form;
    });
    WindowRegistry::add(QStringLiteral("ContactTree"), [] { return new ContactTree; });
}

} // namespace tbx
