#include "BrowseReader.h"
#include "dictionary/Soundex.h"

#include <sqlcipher/sqlite3.h>

namespace tbx {

BrowseReader::BrowseReader(FileManager& file, QObject* parent)
    : QObject(parent), m_file(file), m_connection(db().ownConnection(file.def()))
{}

BrowseReader::~BrowseReader()
{
    cancel();
    join();
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

void BrowseReader::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BrowseReader::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    ++m_request; // an answer on its way no longer counts
    if (m_running)
        sqlite3_interrupt(m_running);
    m_reading = false;
}

void BrowseReader::read(const KeyOrder& order, const QString& where, const QVariantList& params, int count)
{
    cancel();
    join(); // the interrupted statement ends within one step
    int request = 0;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = false;
        request = ++m_request;
    }
    m_reading = true;
    QVariantList values = params;
    values << count;
    const QString sql = m_file.firstPageSqlForOwnConnection(order, where);
    const QString lastSql = m_file.firstPageSqlForOwnConnection(order.reversed(), where);
    QVariantList lastValues = params;
    lastValues << 1;
    m_thread = std::thread([this, sql, values, lastSql, lastValues, count, request] {
        QString error;
        auto rows = std::make_shared<Rows>();
        auto last = std::make_shared<std::unique_ptr<Record>>();
        bool complete = false;
        bool ok = false;
        sqlite3* handle = nullptr;
        {
            std::lock_guard lock(m_mutex);
            handle = m_handle;
        }
        if (!handle) {
            handle = m_connection.open(&error);
            if (handle)
                registerSoundexFunction(handle); // a typed query may say "sounds like"
        }
        if (handle) {
            {
                std::lock_guard lock(m_mutex);
                m_handle = handle;
                m_running = m_cancelled ? nullptr : handle;
            }
            sqlite3_stmt* raw = nullptr;
            const QByteArray text = sql.toUtf8();
            if (m_running &&
                sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr) == SQLITE_OK) {
                Statement st(raw, true, nullptr);
                st.bindAll(values);
                int rc;
                while ((rc = st.step()) == SQLITE_ROW) {
                    auto rec = m_file.def().create();
                    m_file.readRow(st, *rec);
                    rows->push_back(std::move(rec));
                }
                ok = rc == SQLITE_DONE;
                if (!ok && rc != SQLITE_INTERRUPT)
                    error = QString::fromUtf8(sqlite3_errmsg(handle));
                complete = ok && int(rows->size()) < count;
            } else if (m_running) {
                error = QString::fromUtf8(sqlite3_errmsg(handle));
            }
            // The list goes on: its last row, from the other end (where the estimate of the
            // scroll bar's position starts).
            sqlite3_stmt* rawLast = nullptr;
            const QByteArray lastText = lastSql.toUtf8();
            if (ok && !complete && m_running &&
                sqlite3_prepare_v2(handle, lastText.constData(), int(lastText.size()), &rawLast, nullptr) ==
                    SQLITE_OK) {
                Statement st(rawLast, true, nullptr);
                st.bindAll(lastValues);
                if (st.step() == SQLITE_ROW) {
                    *last = m_file.def().create();
                    m_file.readRow(st, **last);
                }
            }
            std::lock_guard lock(m_mutex);
            m_running = nullptr;
        }
        QMetaObject::invokeMethod(
            this,
            [this, rows, last, complete, ok, error, request] {
                join();
                if (request != m_request)
                    return; // a newer request, or a cancel, came after this one
                m_reading = false;
                m_rows = std::move(*rows);
                m_complete = complete;
                m_last = std::move(*last);
                emit firstPageRead(ok, error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tbx
