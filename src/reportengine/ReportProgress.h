#pragma once
#include <QtGlobal>

namespace tbx {

// How a report run tells its progress and learns of a cancel. The progress window is one; tests
// and batch callers give their own.
class ReportProgress
{
public:
    virtual ~ReportProgress() = default;
    // fraction 0 to 1, or negative when the source cannot estimate; records read so far.
    virtual void setProgress(double fraction, qint64 records) = 0;
    virtual bool isCancelled() const = 0;
};

} // namespace tbx
