#pragma once
#include "ReferenceBrowse.h"

namespace tbx {

// The line names of cigars ("Cigar Brand Names"); a letter typed in the list finds the first name
// beginning with it.
class BrowseBrandNames : public ReferenceBrowse
{
    Q_OBJECT
public:
    BrowseBrandNames();
    static ReferenceBrowseDesign designOf();
};

} // namespace tbx
