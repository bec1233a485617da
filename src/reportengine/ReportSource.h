#pragma once
#include <QString>
#include <QtGlobal>

namespace tbx {

// The records a report prints, read one at a time in the report's order. The current record's
// values are what the field callbacks of the layout read (usually the record buffer the source
// fills). Nothing here keeps records: a source streams them.
class ReportSource
{
public:
    virtual ~ReportSource() = default;

    // Makes the next record current; false when there are no more.
    virtual bool next() = 0;
    // How far the reading has come, 0 to 1, for the progress bar; negative when unknown.
    virtual double progress() const { return -1; }
    // Records made current so far.
    qint64 position() const { return m_position; }

    // Progress estimates for key-ordered reads: where a text lies between "" and "zzz" by its
    // first letters, and where a number lies within [low, high].
    static double alphabeticPosition(const QString& text);
    static double numericPosition(double value, double low, double high);

protected:
    // Sources call this from next() for every record they make current.
    void advancePosition() { ++m_position; }
    void resetPosition() { m_position = 0; }

private:
    qint64 m_position = 0;
};

} // namespace tbx
