#pragma once
#include "ReferenceBrowse.h"

namespace tbx {

// The cigar shapes ("Cigar Shapes"), listed in the order they were added: by record position, not
// by their description. A renamed shape keeps its place.
class BrowseShape : public ReferenceBrowse
{
    Q_OBJECT
public:
    BrowseShape();
    static ReferenceBrowseDesign designOf();
};

} // namespace tbx
