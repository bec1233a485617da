#pragma once
#include "PreparedReport.h"

#include <functional>

class QWidget;

namespace tbx {

// "Humidor Tracking Report" (headed "Humidor Tracker"): the contents of every humidor, humidor by
// humidor (HUM:HUMKEY), its lines in cigar order (HDTL:HXREFKEY), each with the brand and name of
// its cigar and the singles and boxes held. The humidor's reference stands on its first line only.
// A humidor without contents prints its reference on a line of its own; a content line whose
// cigar is gone prints with blank brand and name.
PreparedReport humidorList();

// Runs the list with its progress window and preview (see runReport); the frame runs it
// application-modal.
void PrintHumidorList(QWidget* caller = nullptr, std::function<void(int)> done = {},
                      Qt::WindowModality modality = Qt::ApplicationModal);

} // namespace tbx
