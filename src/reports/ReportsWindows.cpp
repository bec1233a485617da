#include "ReportsWindows.h"
#include "PrintDossierSummary.h"
#include "PrintTastingSheets.h"
#include "ReportProcedure.h"

#include "runtime/WindowRegistry.h"

namespace tbx {

void registerReportsWindows()
{
    WindowRegistry::add(QStringLiteral("PrintDossierSummary"),
                        [] { return new ReportProcedure(QStringLiteral("PrintDossierSummary"), &dossierSummary); });
    WindowRegistry::add(QStringLiteral("PrintTastingSheets"), [] { return new PrintTastingSheets; });
}

} // namespace tbx
