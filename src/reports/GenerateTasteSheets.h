#pragma once
#include "PreparedReport.h"

#include <functional>

class QWidget;

namespace tbx {

// Makes the work file hold exactly `count` records, "1" to "count", one per tasting sheet: what it
// held before is removed and the new records are added in one transaction, so a failure leaves the
// file as it was. A count below 1 leaves it empty. Returns 0 or the level of the message shown.
int rebuildTasteSheetWork(int count);

// "Cigar Tasting Sheets": one blank sheet per work-file record, in file order, two to a page.
PreparedReport tasteSheets();

// Prints the sheets the work file calls for (see runReport); "No Records" when it holds none.
void GenerateTasteSheets(QWidget* caller = nullptr, std::function<void(int)> done = {});

} // namespace tbx
