#pragma once
#include "reportengine/Report.h"
#include "reportengine/ReportSource.h"

#include <functional>
#include <memory>

class QWidget;

namespace tbx {

class ReportRunner;

// A report ready to run: its layout and the records it reads. The layout's fields and the source
// share the record buffer, so the pair can be moved into a runner and outlive the caller's scope.
struct PreparedReport
{
    Report report;
    std::unique_ptr<ReportSource> source;
    // Nonzero when the file could not be made usable (the error manager has told why): nothing runs.
    int level = 0;
};

// Runs a report the way a window's print procedure does: the progress window while the records
// are read, then the preview; done gets the response (1 completed, 2 cancelled) once the preview
// has closed or the run has ended otherwise ("No Records", Cancel, an error).
//
// The caller is blocked for the run and nothing else is: a caller inside an MDI area has its MDI
// frame disabled and the preview opens in the same area; a top-level caller gets the progress
// window and the preview window-modal over it. With modality Qt::ApplicationModal (the reports the
// frame runs and waits for) the progress window is application-modal instead and the caller stays
// as it is. Whenever the caller's window holds an MDI area (the frame), the preview opens in it,
// so every report has the same kind of preview.
// Returns the runner, which deletes itself after it has finished; nullptr when nothing could run
// (done has then been called with the cancelled response).
ReportRunner* runReport(PreparedReport job, QWidget* caller, std::function<void(int)> done = {},
                        Qt::WindowModality modality = Qt::NonModal);

} // namespace tbx
