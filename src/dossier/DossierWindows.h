#pragma once

namespace tbx {

// Registers the dossier's windows with the window registry: "BrowseCigars".
void registerDossierWindows();

} // namespace tbx
