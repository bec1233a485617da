#pragma once
#include "PreparedReport.h"

#include <QtGlobal>
#include <functional>

class QWidget;

namespace tbx {

// "Dossier Sheet": one full page for one cigar, read through CIG:UCIKEY limited to that UCI.
//
// The sheet is designed 9000 high on a page whose body is 7594 high, and its notes block
// (designed 4760 to 8750 down the sheet) would run past the page frame. The sheet keeps its
// designed top, just under the heading, and every item its designed place; the body runs down to
// the frame's bottom edge and the notes block ends inside the frame (see kNotesHeight), so the
// whole sheet, notes included, prints on its one page.
PreparedReport dossierSheet(qint32 uci);

// Prints the sheet of the cigar with this UCI (the one highlighted in the caller's list) through
// the progress window and preview; the caller is blocked until the preview closes and done then
// gets the response (see runReport).
void PrintDossierSheets(qint32 uci, QWidget* caller = nullptr, std::function<void(int)> done = {});

} // namespace tbx
