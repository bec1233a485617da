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
    WindowRegistry::add(QStringLiteral("ContactTree"), [] { return new ContactTree; });
}

} // namespace tbx
