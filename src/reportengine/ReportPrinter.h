#pragma once
#include <QString>

namespace tbx {

// What a report's record handler may do while a record is current: print bands in the body.
// A band that does not fit in what is left of the body starts a new page first.
class ReportPrinter
{
public:
    virtual ~ReportPrinter() = default;
    // Prints the flowing band with this index (Report::addBand's order) or name.
    virtual void printBand(int index) = 0;
    virtual void printBand(const QString& name) = 0;
    // Ends the current page; the next band starts a new one.
    virtual void breakPage() = 0;
    // The page being filled (1-based; 0 before the first band).
    virtual int pageNumber() const = 0;
    // What is left of the body for flowing bands on the page being filled: the whole body before
    // the first band and after a page break. A band taller than this starts a new page.
    virtual int roomLeft() const = 0;
};

} // namespace tbx
