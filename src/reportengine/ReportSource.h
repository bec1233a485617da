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

    // Reads from now on through a connection of its own, the next records read ahead on a thread
    // of its own while the current ones print, so that next() never waits for the file; the
    // records still become current on the thread that calls next(). Called on the data layer's
    // thread before the first next(). False when this source cannot (the default): it goes on
    // reading through the data layer's connection, on the thread that calls next().
    virtual bool readAhead() { return false; }
    // Whether next() may be called on another thread than the data layer's: true once the source
    // reads through a connection of its own.
    virtual bool readsOffThread() const { return false; }
    // Stops the reading at once; safe from any thread. next() then returns false.
    virtual void interrupt() {}
    // Why the reading stopped early, when it failed (empty when it ended or was interrupted).
    virtual QString errorText() const { return {}; }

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
