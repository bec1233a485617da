#pragma once

namespace tbx {

// Registers the reports the frame starts by name: "PrintDossierSummary" (run modally over the
// frame) and "PrintTastingSheets" (a module window).
void registerReportsWindows();

} // namespace tbx
