#pragma once

namespace tbx {

// Registers the reports the frame starts by name: "PrintDossierSummary", "PrintHumidorList" and
// "PrintContacts" (run modally over the frame), "PurchaseTrackingRpt" and "PrintTastingSheets"
// (module windows: the frame and the other windows stay usable while they run).
void registerReportsWindows();

} // namespace tbx
