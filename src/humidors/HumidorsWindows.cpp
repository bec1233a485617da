/*
 * Makes the humidor window creatable by name, building a new one per request.
 */
#include "HumidorsWindows.h"
#include "BrowseHumidor.h"

#include "runtime/WindowRegistry.h"

namespace tbx {

void registerHumidorsWindows()
{
    WindowRegistry::add(QStringLiteral("BrowseHumidor"), [] { return new BrowseHumidor; });
}

} // namespace tbx
