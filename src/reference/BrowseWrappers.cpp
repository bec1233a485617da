#include "BrowseWrappers.h"

#include "dictionary/Records.h"

namespace tbx {

ReferenceBrowseDesign BrowseWrappers::designOf()
{
    ReferenceBrowseDesign d;
    d.title = QStringLiteral("Cigar Wrapper Types");
    d.icon = QStringLiteral("cigar1.ico");
    d.designSize = QSize(208, 105);
    d.table = &Wrapper::tableDef();
    d.field = QStringLiteral("DESCRIPTION");
    d.key = QStringLiteral("KEYDESC");
    d.header = QStringLiteral("Description");
    d.indent = 2;
    d.locator = ReferenceBrowseDesign::Locator::Entry;
    d.prompt = QStringLiteral("&Wrapper:");
    d.entryMessage = QStringLiteral("Wrapper Description...");
    // Saved like the brand names: Tab past the column and Enter store, an arrow stores and goes on,
    // leaving the list discards. (Set up to discard on every ending, Insert and Change here would
    // store nothing, which a user can only take for a fault.)
    d.tabAction = EditAction::Save;
    d.enterAction = EditAction::Save;
    d.focusLossAction = EditAction::Discard;
    d.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    return d;
}

BrowseWrappers::BrowseWrappers() : ReferenceBrowse(QStringLiteral("BrowseWrappers"), designOf())
{}

} // namespace tbx
