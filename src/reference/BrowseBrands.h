#pragma once
#include "ReferenceBrowse.h"

namespace tbx {

// The makers of cigars ("Cigar Makers"): the brands offered by the cigar form. The only list that
// stores a row being edited when the user clicks elsewhere in the window.
class BrowseBrands : public ReferenceBrowse
{
    Q_OBJECT
public:
    BrowseBrands();
    static ReferenceBrowseDesign designOf();
};

} // namespace tbx
