#pragma once

namespace tbx {

// Registers the contacts windows with the window registry: "BrowseLocations", which the frame's
// "Cigar Contact List" item and button start (and the start-up preference for the contacts window);
// the location form "UpdateLocations", which other windows may start by name (cast to
// UpdateLocations to set its record); and "ContactTree".
void registerContactsWindows();

} // namespace tbx
