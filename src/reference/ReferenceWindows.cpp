/*
 * Hands WindowRegistry a name and a factory for each of five browse windows; a window's
 * constructor runs when its lambda is called, so registering builds no window, and each call makes
 * a new one.
 */
#include "ReferenceWindows.h"
#include "BrowseBrandNames.h"
#include "BrowseBrands.h"
#include "BrowseCountries.h"
#include "BrowseShape.h"
#include "BrowseWrappers.h"

#include "runtime/WindowRegistry.h"

namespace tbx {

void registerReferenceWindows()
{
    WindowRegistry::add(QStringLiteral("BrowseBrands"), [] { return new BrowseBrands; });
    WindowRegistry::add(QStringLiteral("BrowseBrandNames"), [] { return new BrowseBrandNames; });
    WindowRegistry::add(QStringLiteral("BrowseCountries"), [] { return new BrowseCountries; });
    WindowRegistry::add(QStringLiteral("BrowseShape"), [] { return new BrowseShape; });
    WindowRegistry::add(QStringLiteral("BrowseWrappers"), [] { return new BrowseWrappers; });
}

} // namespace tbx
