/*
 * Spools compressed pages to one temporary file and hands them back by index, as decoded pictures
 * or played straight onto a painter. add() appends a page's bytes at the end of the file and notes
 * offset, size and kind; readLocked() reverses that for page(), readPage() and playPage(). One
 * mutex guards the file, its position, the entries, the cache and the error, and a condition
 * variable wakes waitForPage() when a page, the end or an error arrives. The first error is final:
 * no page is added after it.
 */
#include "ReportPageStore.h"
#include "PageRecording.h"
#include "RecordedPageSink.h"
#include <QDir>
#include <QPainter>

namespace tbx {

namespace {
// Recorded pages are long runs of alike drawing commands; the fastest level already shrinks them
// several times over, at a small share of the cost of drawing them.
constexpr int kCompression = 1;
} // namespace

ReportPageStore::ReportPageStore(int cachedPages)
    : m_spool(QDir::tempPath() + QStringLiteral("/tabacora-pages-XXXXXX.spool")), m_cachedPages(qMax(1, cachedPages))
{}

ReportPageStore::~ReportPageStore() = default;

std::shared_ptr<ReportPageStore> ReportPageStore::fromPages(std::vector<QPicture> pages)
{
    auto store = std::make_shared<ReportPageStore>();
    for (const QPicture& page : pages)
        store->append(page);
    store->finish(true);
    return store;
}

bool ReportPageStore::append(const QPicture& page)
{
    // The array only borrows the picture's bytes, which is enough because add() compresses them
    // before it returns.
    return add(QByteArray::fromRawData(page.data(), qsizetype(page.size())), false);
}

bool ReportPageStore::appendRecording(const QByteArray& recording)
{
    return add(recording, true);
}

bool ReportPageStore::add(const QByteArray& page, bool recording)
{
    // Compressing before the lock is taken keeps readers from waiting on it.
    const QByteArray data = qCompress(page, kCompression);
    std::lock_guard lock(m_mutex);
    if (!m_error.isEmpty())
        return false;
    if (!m_spoolOpen) {
        m_spoolOpen = m_spool.open();
        if (!m_spoolOpen) {
            m_error = QStringLiteral("The pages could not be kept: no room for the temporary file in %1.")
                          .arg(QDir::toNativeSeparators(QDir::tempPath()));
            m_changed.notify_all();
            return false;
        }
    }
    // Reads move the shared file position, so each write first goes back to the end; with 300
    // bytes spooled the next page starts at offset 300.
    const qint64 offset = m_spool.size();
    if (!m_spool.seek(offset) || m_spool.write(data) != data.size()) {
        m_error = QStringLiteral("The pages could not be kept: the temporary file could not be written.");
        m_changed.notify_all();
        return false;
    }
    // The entry comes only after a full write, so count() and waitForPage() do not announce a page
    // that failed to reach the file.
    m_entries.push_back({offset, data.size(), recording});
    m_changed.notify_all();
    return true;
}

void ReportPageStore::finish(bool complete)
{
    std::lock_guard lock(m_mutex);
    // The first call settles the outcome; a later finish(true) cannot turn a cut-short report into
    // a complete one.
    if (m_finished)
        return;
    m_finished = true;
    m_complete = complete && m_error.isEmpty();
    m_changed.notify_all();
}

int ReportPageStore::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

bool ReportPageStore::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished || !m_error.isEmpty();
}

bool ReportPageStore::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

QString ReportPageStore::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// The caller must hold m_mutex, since this moves the file position. An index out of range or a
// failed seek gives an empty array.
QByteArray ReportPageStore::readLocked(int index, bool* recording) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    const Entry& e = m_entries[size_t(index)];
    *recording = e.recording;
    if (!m_spool.seek(e.offset))
        return {};
    return qUncompress(m_spool.read(e.size));
}

QPicture ReportPageStore::pictureOf(const QByteArray& data, bool recording)
{
    QPicture picture;
    if (data.isEmpty())
        return picture;
    if (!recording) {
        picture.setData(data.constData(), uint(data.size()));
        return picture;
    }
    // The screen shows a page as a picture of it; it is drawn in page units like the layout's.
    QPainter painter(&picture);
    PageRecording::play(painter, data);
    painter.end();
    return picture;
}

QPicture ReportPageStore::page(int index) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == index) {
            // A hit moves to the front, so the back is the page unused for longest; with room for
            // 3, asking for 0, 1, 2, 0, 3 drops page 1.
            if (it != m_cache.begin()) {
                auto entry = *it;
                m_cache.erase(it);
                m_cache.push_front(entry);
            }
            return m_cache.front().second;
        }
    }
    bool recording = false;
    const QByteArray data = readLocked(index, &recording);
    if (data.isEmpty())
        return QPicture();
    const QPicture picture = pictureOf(data, recording);
    m_cache.emplace_front(index, picture);
    while (int(m_cache.size()) > m_cachedPages)
        m_cache.pop_back();
    return picture;
}

QPicture ReportPageStore::readPage(int index) const
{
    QByteArray data;
    bool recording = false;
    {
        std::lock_guard lock(m_mutex);
        data = readLocked(index, &recording);
    }
    return pictureOf(data, recording);
}

bool ReportPageStore::playPage(int index, QPainter& painter, PagePlayer& player) const
{
    QByteArray data;
    bool recording = false;
    {
        std::lock_guard lock(m_mutex);
        data = readLocked(index, &recording);
    }
    if (data.isEmpty())
        return false;
    if (recording)
        player.play(painter, data);
    else
        RecordedPageSink::play(painter, pictureOf(data, false));
    return true;
}

bool ReportPageStore::waitForPage(int index, const std::atomic<bool>* stop) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return index < int(m_entries.size()) || m_finished || !m_error.isEmpty() || (stop && stop->load());
    });
    return index < int(m_entries.size());
}

void ReportPageStore::wake() const
{
    // With the lock held, a waiter has either not yet tested *stop or is already asleep; a bare
    // notify could fall between the two and be lost.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

} // namespace tbx
