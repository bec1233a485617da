#pragma once
#include "PreparedReport.h"

#include <functional>

class QWidget;

namespace tbx {

// "Cigar Related Contacts" (headed "Cigar Contacts"): the address card of every location in
// LOC:NAMEKEY order (code, then name), with the date and time the report was opened in its header.
PreparedReport contactsList();

// Runs the list with its progress window and preview (see runReport); the frame runs it
// application-modal.
void PrintContacts(QWidget* caller = nullptr, std::function<void(int)> done = {},
                   Qt::WindowModality modality = Qt::ApplicationModal);

} // namespace tbx
