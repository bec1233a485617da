/*
 * Describes the list of cigar makers as a design value, which the ReferenceBrowse constructor
 * turns into a working window.
 */
#include "BrowseBrands.h"

#include "dictionary/Records.h"

namespace tbx {

ReferenceBrowseDesign BrowseBrands::designOf()
{
    ReferenceBrowseDesign d;
    d.title = QStringLiteral("Cigar Makers");
    d.icon = QStringLiteral("Cigar1.ico");
    d.designSize = QSize(208, 104);
    d.table = &Brand::tableDef();
    d.field = QStringLiteral("NAME");
    d.key = QStringLiteral("NAMEKEY");
    d.header = QStringLiteral("Name");
    d.indent = 2;
    d.locator = ReferenceBrowseDesign::Locator::Entry;
    d.prompt = QStringLiteral("&Name:");
    d.entryMessage = QStringLiteral("Brand Name of Cigar Maker...");
    d.tabAction = EditAction::Save;
    d.enterAction = EditAction::Save;
    // Has to be set here, because the design's default for leaving the list is Discard and an edit
    // in progress would then be dropped.
    d.focusLossAction = EditAction::Save;
    d.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    return d;
}

BrowseBrands::BrowseBrands() : ReferenceBrowse(QStringLiteral("BrowseBrands"), designOf())
{}

} // namespace tbx
