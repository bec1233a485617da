/*
 * Maps a window name to a factory, so registering builds no window.
 */
#include "DossierWindows.h"
#include "BrowseCigars.h"
#include "runtime/WindowRegistry.h"

namespace tbx {

void registerDossierWindows()
{
    WindowRegistry::add(QStringLiteral("BrowseCigars"), [] { return new BrowseCigars; });
}

} // namespace tbx
