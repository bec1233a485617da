#pragma once
#include "Database.h"
#include "ReadConnection.h"

#include <QObject>
#include <QString>
#include <mutex>
#include <thread>

namespace tbx {

// Builds an index over a table on a connection of its own, on a thread of its own, so that the
// windows stay live while a large table is read for it (seconds on a million records). Cancel
// interrupts the build at once; an interrupted build leaves no part of the index behind.
// finished() arrives on the thread that made the builder. Destroying the builder cancels a build
// still running and waits for its thread.
class IndexBuilder : public QObject
{
    Q_OBJECT
public:
    // createSql builds the index with the table's file as the connection's main database
    // (FileManager::DynamicIndex::createSql).
    IndexBuilder(const TableDef& table, const QString& createSql, QObject* parent = nullptr);
    ~IndexBuilder() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(bool ok, bool cancelled, const QString& error);

private:
    void run();

    ReadConnection::Recipe m_recipe;
    QString m_sql;
    std::thread m_thread;
    std::mutex m_mutex; // guards m_connection against an interrupt while it opens and closes
    ReadConnection m_connection;
    bool m_open = false;
    bool m_cancelled = false;
    bool m_running = false;
};

} // namespace tbx
