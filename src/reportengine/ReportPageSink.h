#pragma once
#include <QString>

class QPainter;

namespace tbx {

// Where rendered pages go, one at a time. beginPage() hands a painter whose coordinates are
// thousandths of an inch on a letter page (0..8500, 0..11000); endPage() finishes that page.
class ReportPageSink
{
public:
    virtual ~ReportPageSink() = default;
    // nullptr when the page cannot be started (the device failed); the run then stops.
    virtual QPainter* beginPage() = 0;
    virtual void endPage() = 0;
    // Closes the device after the last page.
    virtual void finish() {}
    // Why beginPage() failed, for the user.
    virtual QString errorText() const { return {}; }
};

} // namespace tbx
