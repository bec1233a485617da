#pragma once
#include "ReferenceBrowse.h"

namespace tbx {

// The countries of origin ("Countries of Origin") offered by the cigar form.
class BrowseCountries : public ReferenceBrowse
{
    Q_OBJECT
public:
    BrowseCountries();
    static ReferenceBrowseDesign designOf();
};

} // namespace tbx
