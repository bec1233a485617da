#pragma once
#include "dictionary/Database.h"
#include "dictionary/FileManager.h"
#include "dictionary/ReadConnection.h"

#include <QObject>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tbx {

// Reads the first page of a list on a connection of its own, on a thread of its own, for readings
// that may scan a large table (a filter no key serves). The connection is opened (its key derived)
// once and kept for the next reading. A new reading, cancel() or the end of the reader interrupts
// the one under way at once; only the answer to the latest request is ever delivered. It reads
// committed data only and holds its read lock no longer than the statement runs.
class BrowseReader : public QObject
{
    Q_OBJECT
public:
    using Rows = std::vector<std::unique_ptr<Record>>;

    explicit BrowseReader(FileManager& file, QObject* parent = nullptr);
    ~BrowseReader() override;

    // Starts reading `count` rows in the order with the condition; firstPageRead() follows. Where
    // the list goes on past them, the last row of the list is read next (in the reversed order, one
    // row), so that the window's thread need not look for it through the condition; lastRowRead()
    // follows, after the count where there is one. Through a condition that lets few rows through
    // near the list's end that read can take a scan, so neither the first page nor the count waits
    // for it.
    // countAll: where the list goes on past those rows, count it whole afterwards on the same
    // thread and connection, and post countRead(). The count runs in statements over ranges of
    // record positions, each its own read transaction, so that no writer waits on it longer than
    // one such range takes to read.
    void read(const KeyOrder& order, const QString& where, const QVariantList& params, int count,
              bool countAll = false);
    // Reads `count` rows after the row with those values of the order's terms (the rows a list
    // shows next when it is paged on), or from it on when `inclusive` (a list read again where it
    // was); firstPageRead() follows the same way.
    void readAfter(const KeyOrder& order, const QString& where, const QVariantList& params,
                   const QVariantList& termValues, int count, bool inclusive = false);
    void cancel();
    bool isReading() const { return m_reading; }
    // With a count (countAll), firstPageRead() may come with the first `rows` only, as soon as they
    // are found; followingRowsRead() then brings the rest of the page (0: the whole page at once).
    void setEarlyRows(int rows) { m_earlyRows = qMax(0, rows); }
    // After such a first screen: the rest of its page is still being read.
    bool isReadingFollowing() const { return m_readingFollowing; }
    // After the first page of a read(): its list's last row is still being read.
    bool isReadingLastRow() const { return m_readingLast; }
    // Whether read() looks for the list's last row (a reader of rows for moves has no use for it).
    void setReadsLastRow(bool reads) { m_readsLast = reads; }
    // A count under way after the first page was posted.
    bool isCounting() const { return m_counting; }
    // Record positions one counting statement covers.
    void setCountChunk(qint64 rowids) { m_countChunk = qMax<qint64>(1, rowids); }
    // How long the first page's walk in the list's order may take before a condition an index
    // holds is counted there first (and, when it lets few rows through, they are read by position).
    void setWalkBudgetMs(int ms) { m_walkBudgetMs = qMax(0, ms); }
    qint64 countChunk() const { return m_countChunk; }
    // How long one range of a count through an index may take before the count goes on in
    // ranges whose length it finds first (0: none may take any; for tests).
    void setRangeLimitMs(int ms) { m_rangeLimitMs = qMax(0, ms); }
    // The longest one statement of the last reading's count held its read lock (what a writer may
    // have waited for), in microseconds.
    qint64 longestCountLockUs() const { return m_longestLockUs.load(); }
    // Whether a condition an index holds lets few rows through is guessed from the pace of the walk
    // in the list's order (where it finds rows well below the pace that fills the page in its time,
    // it stops there), or taken as so (no walk) or as not (the walk for all its time) (tests).
    enum class Guess { Probe, Few, Many };
    void setGuess(Guess g) { m_guess = g; }
    // The index the last count went through (a key's or a dynamic one), empty when none; and
    // whether the last first page was read by position without the walk in the list's order (or
    // with the walk cut short after its first stretch).
    QString countIndex() const;
    bool skippedWalk() const { return m_skippedWalk.load(); }

signals:
    // ok false when the reading failed (error) or was interrupted.
    void firstPageRead(bool ok, const QString& error);
    // The rest of the page after an early first screen (takeRows(), isComplete(), following the
    // row at followingAfter()); ok false when that reading failed or was interrupted.
    void followingRowsRead(bool ok);
    // The list's last row of the last read() is there (takeLastRow(); null when it could not be
    // read). Comes after countRead().
    void lastRowRead();
    // The whole count of the rows through the condition of the last read(countAll).
    void countRead(qint64 count);

public:
    // The rows of the last answer, taken once; whether they are the whole list; after
    // lastRowRead(), its last row (null when it could not be read).
    Rows takeRows() { return std::move(m_rows); }
    bool isComplete() const { return m_complete; }
    qint64 followingAfter() const { return m_followingAfter; }
    std::unique_ptr<Record> takeLastRow() { return std::move(m_last); }

private:
    struct Step
    {
        QString sql; // its last placeholder is the row limit
        QVariantList values;
    };
    // A condition that an index may hold: its few rows read by position (see read()).
    struct FewRows
    {
        bool possible = false;
        Step page, lastRow;
    };
    void start(std::vector<Step> steps, int count, Step lastRow, QString countWhere = {}, QVariantList countParams = {},
               bool countAll = false, const FewRows* few = nullptr);
    void join();
    // `counts`, `last`: the count, the list's last row follow from this thread.
    // `following`: the rest of the page follows (postFollowing(); `more`: anything else does).
    void post(const std::shared_ptr<Rows>& rows, bool complete, bool ok, const QString& error, int request, bool last,
              bool counts, bool following = false);
    void postFollowing(const std::shared_ptr<Rows>& rows, qint64 after, bool complete, bool ok, int request, bool more);
    // The narrowest key of the table whose index holds every column the condition names, or -1.
    int coveringKey(const QString& where) const;
    // The narrowest index the file has now (a key's, or a dynamic one that the connection finds in
    // the file) that holds every column the condition names: its order (its columns, then the
    // record position) and name.
    struct Cover
    {
        KeyOrder order;
        QString index;
    };
    std::optional<Cover> coveringIndex(ReadConnection& conn, const QString& where) const;
    qint64 countRows(ReadConnection& conn, const QString& where, const QVariantList& params, qint64 chunk,
                     int rangeLimitMs, const std::optional<Cover>& cover);
    // The fields the condition reads; none when it names a column this table does not have.
    std::optional<QSet<int>> conditionFields(const QString& where) const;
    qint64 countThroughKey(ReadConnection& conn, const KeyOrder& order, const QString& where,
                           const QVariantList& params, qint64 chunk, int rangeLimitMs,
                           std::vector<qint64>* positions = nullptr, qint64 positionLimit = 0);

    // Puts the positions in the connection's own table that the few rows are read through.
    static bool keepPositions(ReadConnection& conn, const std::vector<qint64>& positions, QString* error);

    FileManager& m_file;
    ReadConnection::Recipe m_recipe;
    std::thread m_thread;
    std::mutex m_mutex; // guards m_running against an interrupt while the thread changes it
    ReadConnection m_connection; // opened once and kept; used by one thread at a time
    ReadConnection* m_running = nullptr; // the connection while a statement runs on it
    bool m_cancelled = false;
    bool m_reading = false;
    bool m_counting = false;
    bool m_readingLast = false;
    bool m_readsLast = true;
    bool m_readingFollowing = false;
    int m_earlyRows = 0;
    qint64 m_followingAfter = 0;
    qint64 m_countChunk = 8192; // about a page's time of reading on a large enciphered file
    int m_walkBudgetMs = 50; // a page's walk through a table of 100,000 takes some 20 ms
    std::atomic<qint64> m_longestLockUs{0};
    int m_rangeLimitMs = 15; // a range takes some 5 ms; a writer waits no longer than this
    Guess m_guess = Guess::Probe;
    std::atomic<bool> m_skippedWalk{false};
    mutable std::mutex m_indexMutex; // guards m_countIndex
    QString m_countIndex;
    int m_request = 0;
    Rows m_rows;
    bool m_complete = false;
    std::unique_ptr<Record> m_last;
};

} // namespace tbx
