#pragma once
#include "ReferenceBrowse.h"

namespace tbx {

// The wrapper types ("Cigar Wrapper Types") offered by the cigar form.
class BrowseWrappers : public ReferenceBrowse
{
    Q_OBJECT
public:
    BrowseWrappers();
    static ReferenceBrowseDesign designOf();
};

} // namespace tbx
