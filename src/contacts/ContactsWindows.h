#pragma once

namespace tbx {

// Registers the contacts' windows with the window registry: "ContactTree".
void registerContactsWindows();

} // namespace tbx
