#pragma once
#include "ReportSource.h"

#include "dictionary/FileManager.h"
#include "dictionary/KeyOrder.h"

#include <memory>
#include <vector>

struct sqlite3;

namespace tbx {

// Streams a table's records in a key's order into a record buffer, a page at a time: nothing is
// sorted in memory and nothing grows with the table. Range limits and filters are SQL over the
// dictionary's own column names with bound values.
class TableReportSource : public ReportSource
{
public:
    using Page = std::vector<std::unique_ptr<Record>>;
    // Reads a page through a connection of someone else's (a view's own, on the thread that calls
    // next()): the records of `order` after `after` (from the start when empty), limited by where.
    // Returns 0, or nonzero when the reading failed or was interrupted.
    class PageReader
    {
    public:
        virtual ~PageReader() = default;
        virtual int readPage(const FileManager& file, const KeyOrder& order, const QVariantList& after, int count,
                             const QString& where, const QVariantList& params, Page& out) = 0;
    };

    // The buffer is the record the report's field callbacks read; it must outlive the source.
    TableReportSource(FileManager& file, Record& buffer, int keyIndex);
    TableReportSource(FileManager& file, Record& buffer, KeyOrder order);
    ~TableReportSource() override;

    // Only records whose leading key components equal these values (a range limit).
    void setRange(const QVariantList& leadingValues);
    void setFilter(const QString& where, const QVariantList& params);
    void setPageSize(int n) { m_pageSize = n; }

    bool next() override;
    double progress() const override;
    // Pages are read ahead on a connection of its own to the table's store (opened on the reader
    // thread: the file with its key derived, or a second session on the server). Not while a write
    // transaction is open on the data layer's connection (the other connection would not see its
    // records), nor with a filter (it may call functions only the data layer's connection knows),
    // nor for a small table (read sooner than the other connection opens).
    bool readAhead() override;
    // The smallest table read ahead: a smaller one is read in less time than a connection of its
    // own takes to open (on the file store its key is derived anew, some 50 to 100 ms).
    void setReadAheadFrom(qint64 rows) { m_readAheadFrom = rows; }
    bool readsOffThread() const override { return m_ahead != nullptr || m_reader != nullptr; }
    // Pages are read through this reader from now on instead of the data layer's connection (the
    // reader outlives the source); a source read ahead keeps its own reader thread.
    void setPageReader(PageReader* reader) { m_reader = reader; }
    void interrupt() override;
    QString errorText() const override;
    // Starts again before the first record.
    void rewind();
    // True when the table (with the range and filter) holds no record; reads one page to know.
    bool isEmpty();
    int lastLevel() const { return m_level; }
    // The page the current record came from, and how many pages have been read since the source
    // was made: a caller can look up what the page's records refer to in one reading per page.
    const std::vector<std::unique_ptr<Record>>& page() const { return m_page; }
    qint64 pagesRead() const { return m_pagesRead; }

private:
    struct ReadAhead;
    bool fetchPage();
    bool takeReadPage();
    void stopReadAhead();
    QVariantList rangeParams() const;
    QString where() const;

    FileManager& m_file;
    Record& m_buffer;
    KeyOrder m_order;
    QString m_filter;
    QVariantList m_filterParams, m_range;
    std::vector<std::unique_ptr<Record>> m_page;
    std::unique_ptr<Record> m_last;
    size_t m_next = 0;
    bool m_exhausted = false;
    int m_pageSize = 200;
    int m_level = 0;
    qint64 m_total = -1;
    qint64 m_pagesRead = 0;
    std::unique_ptr<ReadAhead> m_ahead;
    qint64 m_readAheadFrom = 5000;
    PageReader* m_reader = nullptr;
};

} // namespace tbx
