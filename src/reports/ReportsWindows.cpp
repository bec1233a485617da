/*
 * Maps report names to factories that build a new window per call, so registering creates no
 * window and prepares no report.
 */
#include "ReportsWindows.h"
#include "PrintContacts.h"
#include "PrintDossierSummary.h"
#include "PrintHumidorList.h"
#include "PrintTastingSheets.h"
#include "PurchaseTrackingRpt.h"
#include "ReportProcedure.h"

#include "runtime/WindowRegistry.h"

namespace tbx {

void registerReportsWindows()
{
    // The name appears twice, as registry key and as the procedure's own; change both together.
    // The prepare function is passed uncalled.
    WindowRegistry::add(QStringLiteral("PrintDossierSummary"),
                        [] { return new ReportProcedure(QStringLiteral("PrintDossierSummary"), &dossierSummary); });
    WindowRegistry::add(QStringLiteral("PrintHumidorList"),
                        [] { return new ReportProcedure(QStringLiteral("PrintHumidorList"), &humidorList); });
    WindowRegistry::add(QStringLiteral("PrintContacts"),
                        [] { return new ReportProcedure(QStringLiteral("PrintContacts"), &contactsList); });
    // Nothing here makes this one modeless: modality depends on how the window is opened.
    WindowRegistry::add(QStringLiteral("PurchaseTrackingRpt"),
                        [] { return new ReportProcedure(QStringLiteral("PurchaseTrackingRpt"), &purchaseTracking); });
    // Has its own window class, so no prepare function is passed.
    WindowRegistry::add(QStringLiteral("PrintTastingSheets"), [] { return new PrintTastingSheets; });
}

} // namespace tbx
