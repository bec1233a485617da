#pragma once
#include "PreparedReport.h"

#include <functional>

class QWidget;

namespace tbx {

// "Cigar Dossier Summary": every cigar as a two-line row of a ruled table, in brand order
// (CIG:BRANDKEY: brand, name, wrapper type, ring gauge, length), with the date and time the report
// was opened in its header. The date and time are taken when this is called.
PreparedReport dossierSummary();

// Runs the summary with its progress window and preview (see runReport); the frame runs it
// application-modal.
void PrintDossierSummary(QWidget* caller = nullptr, std::function<void(int)> done = {},
                         Qt::WindowModality modality = Qt::ApplicationModal);

} // namespace tbx
