/*
 * Registers the purchase browse by name, with a factory making a new window.
 */
#include "PurchasesWindows.h"
#include "BrowsePurchase.h"

#include "runtime/WindowRegistry.h"

namespace tbx {

void registerPurchasesWindows()
{
    WindowRegistry::add(QStringLiteral("BrowsePurchase"), [] { return new BrowsePurchase; });
}

} // namespace tbx
