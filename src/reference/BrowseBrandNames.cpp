/*
 * Fills in a design for the brand name table and hands it to the ReferenceBrowse constructor,
 * which builds and runs the window from it.
 */
#include "BrowseBrandNames.h"

#include "dictionary/Records.h"

namespace tbx {

ReferenceBrowseDesign BrowseBrandNames::designOf()
{
    ReferenceBrowseDesign d;
    d.title = QStringLiteral("Cigar Brand Names");
    d.icon = QStringLiteral("cigar1.ico");
    d.helpContext = QStringLiteral("BrowseBrandNames");
    d.designSize = QSize(198, 147);
    d.table = &BrandName::tableDef();
    d.field = QStringLiteral("NAME");
    d.key = QStringLiteral("NAMEKEY");
    d.header = QStringLiteral("Name");
    d.indent = 2;
    // With FirstLetter the base class builds no search entry; it filters the key presses of the
    // list instead, so prompt and entryMessage can stay empty.
    d.locator = ReferenceBrowseDesign::Locator::FirstLetter;
    d.listMessage = QStringLiteral("Browsing Records");
    d.toolboxButton = false;
    d.helpButton = true;
    d.closeText = QStringLiteral("Close");
    d.tabAction = EditAction::Save;
    d.enterAction = EditAction::Save;
    d.focusLossAction = EditAction::Discard;
    d.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    return d;
}

BrowseBrandNames::BrowseBrandNames() : ReferenceBrowse(QStringLiteral("BrowseBrandNames"), designOf())
{}

} // namespace tbx
