/*
 * Gives the window registry a factory that makes a new CollectionStatistics on each call.
 */
#include "StatisticsWindows.h"
#include "CollectionStatistics.h"
#include "runtime/WindowRegistry.h"

namespace tbx {

void registerStatisticsWindows()
{
    WindowRegistry::add(QStringLiteral("CollectionStatistics"), [] { return new CollectionStatistics; });
}

} // namespace tbx
