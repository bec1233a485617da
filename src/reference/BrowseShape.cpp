/*
 * Configures the list of shapes for ReferenceBrowse, with neither a sort key nor a locator.
 */
#include "BrowseShape.h"

#include "dictionary/Records.h"

namespace tbx {

ReferenceBrowseDesign BrowseShape::designOf()
{
    ReferenceBrowseDesign d;
    d.title = QStringLiteral("Cigar Shapes");
    d.icon = QStringLiteral("Cigar1.ico");
    d.designSize = QSize(216, 91);
    d.table = &Shape::tableDef();
    d.field = QStringLiteral("DESCRIPTION");
    // build() turns an empty key into key number -1 and does not look the name up in the table.
    d.key = QString(); // the order of the records in the file
    d.header = QStringLiteral("Description");
    d.indent = 0;
    d.locator = ReferenceBrowseDesign::Locator::None;
    d.tabAction = EditAction::Save;
    d.enterAction = EditAction::Save;
    d.focusLossAction = EditAction::Discard;
    d.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    return d;
}

BrowseShape::BrowseShape() : ReferenceBrowse(QStringLiteral("BrowseShape"), designOf())
{}

} // namespace tbx
