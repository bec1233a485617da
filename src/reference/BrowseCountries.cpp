/*
 * Sets up the country list through a design passed to ReferenceBrowse, where all the window's
 * behaviour lies.
 */
#include "BrowseCountries.h"

#include "dictionary/Records.h"

namespace tbx {

ReferenceBrowseDesign BrowseCountries::designOf()
{
    ReferenceBrowseDesign d;
    d.title = QStringLiteral("Countries of Origin");
    d.icon = QStringLiteral("Cigar1.ico");
    d.designSize = QSize(208, 102);
    d.table = &Country::tableDef();
    d.field = QStringLiteral("NAME");
    d.key = QStringLiteral("NAMEKEY");
    d.header = QStringLiteral("Name");
    d.indent = 2;
    d.locator = ReferenceBrowseDesign::Locator::Entry;
    d.prompt = QStringLiteral("&Name:");
    d.entryMessage = QStringLiteral("Country Name");
    // The picture shares the top row with the search entry. It takes no focus, so the Tab order
    // still starts at the entry.
    d.globeButton = true;
    d.tabAction = EditAction::Save;
    d.enterAction = EditAction::Save;
    d.focusLossAction = EditAction::Discard;
    d.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    return d;
}

BrowseCountries::BrowseCountries() : ReferenceBrowse(QStringLiteral("BrowseCountries"), designOf())
{}

} // namespace tbx
