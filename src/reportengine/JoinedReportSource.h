#pragma once
#include "ReportSource.h"
#include "TableReportSource.h"

#include <QVariantList>
#include <atomic>
#include <functional>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <vector>

namespace tbx {

// Streams a view of tables joined by key: a primary table read in a key's order and, under each
// of its records, the records of child tables in their own keys' order (location -> purchases ->
// lines), with single records looked up by a unique key on the way (a line's cigar). Every level
// is read a page at a time through a TableReportSource limited to its parent's values, so the
// rows come out in key order without anything being sorted in memory, and nothing grows with the
// tables but the one page each level holds.
//
// The joins are outer: a parent without children still makes one row, with the child levels'
// buffers cleared and has() false for them; a lookup that finds nothing leaves its buffer cleared.
// Nothing is dropped from the view silently.
//
//   JoinedReportSource view(locations, *loc, locCodeKey);
//   view.addChildren(purchases, *pur, purLocKey, [loc] { return QVariantList{loc->CODE}; });
//   view.addChildren(lines, *dtl, dtlPrimeKey, [pur] { return QVariantList{pur->UPI}; });
//   view.addLookup(cigars, *cig, cigUciKey, [](const Record& line) {
//       return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });
//
// A lookup by a unique key of one field reads the records of a whole page of its parent level at
// once: one reading per page instead of one per row, each holding the files' locks once.
//
// Read ahead, the view reads every level through connections of its own (one per file on the file
// store, one for all its tables on the server; opened on threads of their own as the run starts),
// the primary's pages read ahead on a reader thread: the whole view may then be read on another
// thread than the data layer's.
class JoinedReportSource : public ReportSource
{
public:
    // The values of the leading key components of a child, read from the buffers above.
    using Link = std::function<QVariantList()>;
    // The values of a lookup's key components, read from a record of the level it reads with.
    using LookupLink = std::function<QVariantList(const Record& parentRow)>;

    // Buffers must outlive the source.
    JoinedReportSource(FileManager& primary, Record& buffer, int keyIndex);
    ~JoinedReportSource() override;

    // Adds a level under the last one added: the records of `file` in the key's order whose leading
    // key components equal link(). Returns the new level's number (the primary is 0).
    int addChildren(FileManager& file, Record& buffer, int keyIndex, Link link);
    // Adds the first record of `file` in the key's order whose leading key components equal
    // link(row) for the row of the level above; cleared when there is none. A lookup never adds
    // rows. Returns its level number.
    int addLookup(FileManager& file, Record& buffer, int keyIndex, LookupLink link);
    // Records each level reads at once (default 200).
    void setPageSize(int n);

    bool next() override;
    // The primary's share read, or the estimate when one is set.
    double progress() const override;
    void setEstimate(std::function<double()> estimate) { m_estimate = std::move(estimate); }

    // Not while a write transaction is open on the data layer's connection (the other connections
    // would not see its records), nor over plain files (work files: small, read where they were).
    bool readAhead() override;
    bool readsOffThread() const override { return m_ownReading; }
    void interrupt() override;
    QString errorText() const override;

    int levelCount() const { return int(m_levels.size()); }
    // Whether the current row holds a record of this level (false where an outer join left it blank).
    bool has(int level) const;
    // Nonzero when a read failed (the error manager has told the user); the view then ends.
    int lastLevel() const { return m_level; }

private:
    class OwnReader;
    struct Level
    {
        FileManager* file = nullptr;
        Record* buffer = nullptr;
        int keyIndex = -1;
        Link link;
        LookupLink lookupLink;
        bool lookup = false;
        // A lookup's records for the parent's current page, by key value.
        bool batched = false;
        qint64 batchedPage = -1;
        std::unordered_map<QString, std::unique_ptr<Record>> batch;
        int parent = -1; // the row level a lookup reads with
        std::unique_ptr<TableReportSource> table;
        OwnReader* reader = nullptr; // read ahead: the connection of the view's own to its store
        bool present = false;
    };

    bool advance(int level);
    // Positions every row level from `from` down on its first record; a level without any is blank.
    void descend(int from);
    void lookUp(Level& level);
    void readBatch(Level& level, const Level& parent);
    QString batchKey(const Level& level, const QVariant& value) const;
    int deepestRow() const;
    int readRecords(Level& level, int count, const QString& where, const QVariantList& params,
                    std::vector<std::unique_ptr<Record>>& rows);
    void readFailed(const QString& failure);

    // Declared before the levels, whose tables read through them: they are closed after the tables.
    std::vector<std::unique_ptr<OwnReader>> m_readers;
    bool m_ownReading = false;
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
    std::vector<Level> m_levels;
    std::function<double()> m_estimate;
    int m_pageSize = 200;
    int m_level = 0;
    bool m_started = false;
    bool m_ended = false;
};

} // namespace tbx
