#pragma once

namespace tbx {

// Registers the five reference list windows the frame's "Maintenance" items start: "BrowseBrands",
// "BrowseBrandNames", "BrowseCountries", "BrowseShape" and "BrowseWrappers".
void registerReferenceWindows();

} // namespace tbx
