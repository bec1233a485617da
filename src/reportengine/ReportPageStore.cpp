/*
 * Spools compressed pages to one temporary file and reads them back by index. append() writes at
 * the end of the file and records offset and size; page() and readPage() use that entry to fetch
 * and unpack the data. One mutex guards the file, entries, cache and end state, and each change
 * that can release a waiter notifies the condition variable. The first error sticks: later appends
 * are refused and the store counts as finished.
 */
#include "ReportPageStore.h"
#include <QDir>

namespace tbx {

namespace {
// Recorded pages are long runs of alike drawing commands; the fastest level already shrinks them
// several times over, at a small share of the cost of drawing them.
constexpr int kCompression = 1;
} // namespace

// At least one page is cached, even when zero or less is asked for.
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
    // Compressed before locking, so readers are not held up by it.
    const QByteArray data = qCompress(reinterpret_cast<const uchar*>(page.data()), int(page.size()), kCompression);
    std::lock_guard lock(m_mutex);
    if (!m_error.isEmpty())
        return false;
    // The file is created on the first append, so a store without pages makes none.
    if (!m_spoolOpen) {
        m_spoolOpen = m_spool.open();
        if (!m_spoolOpen) {
            m_error = QStringLiteral("The pages could not be kept: no room for the temporary file in %1.")
                          .arg(QDir::toNativeSeparators(QDir::tempPath()));
            m_changed.notify_all();
            return false;
        }
    }
    // Reads move the shared file position, so each write seeks to the end first. Pages of 300 and
    // 200 compressed bytes get offsets 0 and 300.
    const qint64 offset = m_spool.size();
    if (!m_spool.seek(offset) || m_spool.write(data) != data.size()) {
        m_error = QStringLiteral("The pages could not be kept: the temporary file could not be written.");
        m_changed.notify_all();
        return false;
    }
    // Recorded only after a full write, so an entry never points at a partial page.
    m_entries.push_back({offset, data.size()});
    m_changed.notify_all();
    return true;
}

void ReportPageStore::finish(bool complete)
{
    std::lock_guard lock(m_mutex);
    // The first call decides; a later finish(true) cannot turn a cancelled layout into a complete
    // one.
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

// The caller must hold m_mutex: seek and read are two steps on one file position. Empty for an
// index out of range or a failed seek.
QByteArray ReportPageStore::readLocked(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    const Entry& e = m_entries[size_t(index)];
    if (!m_spool.seek(e.offset))
        return {};
    return qUncompress(m_spool.read(e.size));
}

QPicture ReportPageStore::page(int index) const
{
    std::lock_guard lock(m_mutex);
    // Most recently used first: with 3, 2, 1 cached, asking for 1 leaves 1, 3, 2.
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == index) {
            if (it != m_cache.begin()) {
                // Copied first, because erase() destroys the element and invalidates the iterator.
                auto entry = *it;
                m_cache.erase(it);
                m_cache.push_front(entry);
            }
            return m_cache.front().second;
        }
    }
    QPicture picture;
    const QByteArray data = readLocked(index);
    // A failed read is not cached, so a page asked for too early can be found later.
    if (data.isEmpty())
        return picture;
    picture.setData(data.constData(), uint(data.size()));
    m_cache.emplace_front(index, picture);
    while (int(m_cache.size()) > m_cachedPages)
        m_cache.pop_back();
    return picture;
}

QPicture ReportPageStore::readPage(int index) const
{
    QByteArray data;
    {
        // The lock covers only the file read and unpacking; the picture is built outside it.
        std::lock_guard lock(m_mutex);
        data = readLocked(index);
    }
    QPicture picture;
    if (!data.isEmpty())
        picture.setData(data.constData(), uint(data.size()));
    return picture;
}

bool ReportPageStore::waitForPage(int index, const std::atomic<bool>* stop) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return index < int(m_entries.size()) || m_finished || !m_error.isEmpty() || (stop && stop->load());
    });
    // Tested again because an end, an error or a stop also ends the wait.
    return index < int(m_entries.size());
}

void ReportPageStore::wake() const
{
    // Holding the mutex keeps the notice from falling between a waiter's test of *stop and its
    // sleep, where it would be lost.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

} // namespace tbx
