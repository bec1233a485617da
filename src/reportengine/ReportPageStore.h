#pragma once
#include <QPicture>
#include <QString>
#include <QTemporaryFile>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;

namespace tbx {

class PagePlayer;

// The laid-out pages of a report while it is previewed. A report of thousands of pages would not
// fit in memory as recorded drawings, so each finished page goes to a temporary spool file and
// only the few pages last asked for are kept decoded. Pages are added by the layout as it goes
// and read by the preview and by a print or PDF job on another thread: every member is safe to
// call from any thread. A page comes as a QPicture or as a PageRecording (what the layout makes):
// a recording plays onto a PDF page without a text layout per text.
class ReportPageStore
{
public:
    explicit ReportPageStore(int cachedPages = 5);
    ~ReportPageStore();
    ReportPageStore(const ReportPageStore&) = delete;
    ReportPageStore& operator=(const ReportPageStore&) = delete;

    // A store holding these pages, laid out already.
    static std::shared_ptr<ReportPageStore> fromPages(std::vector<QPicture> pages);

    // Adds the next page; false (with errorText()) when the spool file cannot be written.
    bool append(const QPicture& page);
    // Adds the next page as PageRecording data.
    bool appendRecording(const QByteArray& recording);
    // The layout has ended: complete, or cut short (cancel, error); no page comes any more.
    void finish(bool complete = true);

    int count() const;
    bool isFinished() const;
    bool isComplete() const;
    QString errorText() const;

    // Page `index` (0-based) for the thread that shows pages: kept among the recent few.
    QPicture page(int index) const;
    // Page `index` decoded afresh, never shared with another thread's copy (a QPicture keeps a
    // read position while it plays, so two threads must not play one).
    QPicture readPage(int index) const;
    // Draws page `index` in the painter's current coordinates (page units), a recording through
    // the player, which may keep what it shaped for the pages after it; false when there is no
    // such page.
    bool playPage(int index, QPainter& painter, PagePlayer& player) const;
    // Blocks until page `index` exists or the layout has ended, or *stop turns true; whether the
    // page exists.
    bool waitForPage(int index, const std::atomic<bool>* stop = nullptr) const;
    // Wakes waiters, for instance after *stop has been set.
    void wake() const;

private:
    bool add(const QByteArray& page, bool recording);
    // The page's bytes, uncompressed, and whether they are a recording.
    QByteArray readLocked(int index, bool* recording) const;
    static QPicture pictureOf(const QByteArray& data, bool recording);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable QTemporaryFile m_spool;
    bool m_spoolOpen = false;
    struct Entry
    {
        qint64 offset;
        qint64 size;
        bool recording;
    };
    std::vector<Entry> m_entries;
    mutable std::deque<std::pair<int, QPicture>> m_cache;
    int m_cachedPages;
    bool m_finished = false;
    bool m_complete = false;
    QString m_error;
};

} // namespace tbx
