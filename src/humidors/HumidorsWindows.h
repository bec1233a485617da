#pragma once

namespace tbx {

// Registers the humidor window, "BrowseHumidor", which the frame's "Humidors" item and button start.
void registerHumidorsWindows();

} // namespace tbx
