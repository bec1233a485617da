#pragma once

namespace tbx {

// Registers the statistics window with the window registry: "CollectionStatistics".
void registerStatisticsWindows();

} // namespace tbx
