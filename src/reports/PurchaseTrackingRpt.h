#pragma once
#include "PreparedReport.h"

#include <functional>

class QWidget;

namespace tbx {

// "Cigar Purchase Tracking Report": location by location (LOC:CODEKEY), its purchases newest
// first (PUR:LOCKEY) and their lines in sequence order (PDTL:PRIMEKEY), each line with its cigar
// (CIG:UCIKEY) as the 66-character cigar line.
//
// Each location prints its band (name, city, state, internet address and the column captions)
// before its first line; a location without purchases, or whose purchases have no lines, prints
// its band and nothing under it. A line whose cigar is gone prints with blank brand and name.
// A line's date shows on the first line of a run of equal dates, and again on the first line of
// each location and of each page, so that no line stands under a date of another shop or page.
PreparedReport purchaseTracking();

// Runs the report with its progress window and preview (see runReport).
void PurchaseTrackingRpt(QWidget* caller = nullptr, std::function<void(int)> done = {},
                         Qt::WindowModality modality = Qt::NonModal);

namespace purchasetracking {
// Where the cigar line stands in the detail band, and the font that lets all of its 66 fixed
// columns fit the field's width.
constexpr int kLineX = 688;
constexpr int kLineWidth = 6563;
ReportFont lineFont();
} // namespace purchasetracking

} // namespace tbx
