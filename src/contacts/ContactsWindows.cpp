#include "ContactsWindows.h"
#include "ContactTree.h"
#include "runtime/WindowRegistry.h"

namespace tbx {

void registerContactsWindows()
{
    WindowRegistry::add(QStringLiteral("ContactTree"), [] { return new ContactTree; });
}

} // namespace tbx
