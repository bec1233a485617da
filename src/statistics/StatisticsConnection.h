#pragma once
#include "StatisticsQueries.h"
#include "StatisticsTable.h"
#include "dictionary/Database.h"

#include <QSet>
#include <QString>
#include <atomic>

struct sqlite3;

namespace tbx {

// The statistics reader's own connection, used only on the reader's thread: an in-memory main
// database with the data files attached read-only under their key, each the first time a query
// needs it. A file that does not exist yet is left out and looked for again at the next query.
class StatisticsConnection
{
public:
    // The data layer's settings, copied: the folder (absolute) and how each file is keyed.
    explicit StatisticsConnection(const DataSettings& settings);
    ~StatisticsConnection();
    StatisticsConnection(const StatisticsConnection&) = delete;
    StatisticsConnection& operator=(const StatisticsConnection&) = delete;

    // Runs the page's query; the table says why when it is empty or failed.
    StatisticsTable run(StatisticsPage page, int rating, const QueryFilter& filter, bool purchaseWindowsExist);
    // Whether another connection committed to a file read so far, or a missing file appeared,
    // since the last run().
    bool hasChanged();
    // Stops a running query (from any thread).
    void interrupt();

private:
    bool open(QString* error);
    bool attach(const QString& storage, QString* error);
    QString fileOf(const QString& storage) const;

    DataSettings m_settings;
    sqlite3* m_db = nullptr;
    std::atomic<sqlite3*> m_interruptible{nullptr};
    qint64 changeMark();

    QSet<QString> m_attached;
    qint64 m_mark = -1; // changeMark() after the last run
};

} // namespace tbx
