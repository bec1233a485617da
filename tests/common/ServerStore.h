#pragma once
#include "DataFixture.h"
#include "PgCluster.h"
#include "dictionary/ServerSql.h"

namespace tbx::test {

// Puts a fresh data folder on the server store before anything of it is opened: a fresh database
// on the test cluster, named by the folder's connection file, with the delivered configuration, as
// StoreTest does for the data layer with it. For the fixtures of windows that run on either store
// (their SetUp calls it between the folder's making and the first record); skips where server tests
// are switched off, so the caller returns when IsSkipped() or HasFatalFailure().
inline void putOnServerStore(DataFolder& folder)
{
    TBX_REQUIRE_SERVER();
    PgCluster* cluster = PgCluster::shared();
    QString error;
    if (!cluster->isRunning()) {
        ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
    }
    ASSERT_TRUE(cluster->createStoreDatabase(QStringLiteral("store"), &error)) << qPrintable(error);
    ASSERT_TRUE(cluster->settings(QStringLiteral("store")).write(folder.path(), &error)) << qPrintable(error);
    const TableDef& cfg = tableDef(T_Config);
    QStringList script{ServerSql::createSchemaSql(QStringLiteral("main")),
                       ServerSql::createTableSql(cfg, QStringLiteral("main"))};
    script << ServerSql::createIndexSql(cfg, QStringLiteral("main"));
    for (const QString& sql : script)
        ASSERT_TRUE(cluster->exec(sql, QStringLiteral("store"), &error)) << qPrintable(error);
    FileManager& fm = DataManagers::file(T_Config);
    fm.open();
    ConfigRecord delivered = ConfigurationFile::deliveredRecord();
    ASSERT_EQ(fm.insert(delivered), 0) << qPrintable(folder.presenter.lastText());
    fm.close();
    folder.presenter.clear();
}

// Whether a session of the test store's database waits for a lock (another station's, say).
inline bool aSessionWaitsForALock()
{
    return PgCluster::shared()->value(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted"),
                                      QStringLiteral("store")) != QStringLiteral("0");
}

} // namespace tbx::test
