#pragma once
#include "DataFixture.h"
#include "PgCluster.h"
#include "dictionary/ServerSql.h"

namespace tbx::test {

// A data-layer test on either store: the data folder of DataTest, and for the server store a fresh
// database on the test cluster named by the folder's connection file. The same test body then
// runs on both (INSTANTIATE_TEST_SUITE_P(Stores, Fixture, ::testing::Values(Store::File,
// Store::Server), storeName)).
class StoreTest : public DataTest, public ::testing::WithParamInterface<Store>
{
public:
    void SetUp() override
    {
        DataTest::SetUp();
        if (GetParam() == Store::Server)
            useServer();
    }
    bool onServer() const { return GetParam() == Store::Server; }

private:
    void useServer()
    {
        TBX_REQUIRE_SERVER();
        PgCluster* cluster = PgCluster::shared();
        QString error;
        if (!cluster->isRunning()) {
            ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
        }
        ASSERT_TRUE(cluster->createStoreDatabase(QStringLiteral("store"), &error)) << qPrintable(error);
        ASSERT_TRUE(cluster->settings(QStringLiteral("store")).write(folder->path(), &error)) << qPrintable(error);
        // The configuration the folder was delivered with, on the server as the transfer would put it.
        const TableDef& cfg = tableDef(T_Config);
        QStringList script{ServerSql::createSchemaSql(QStringLiteral("main")),
                           ServerSql::createTableSql(cfg, QStringLiteral("main"))};
        script << ServerSql::createIndexSql(cfg, QStringLiteral("main"));
        for (const QString& sql : script)
            ASSERT_TRUE(cluster->exec(sql, QStringLiteral("store"), &error)) << qPrintable(error);
        FileManager& fm = DataManagers::file(T_Config);
        fm.open();
        ConfigRecord delivered = ConfigurationFile::deliveredRecord();
        ASSERT_EQ(fm.insert(delivered), 0) << qPrintable(presenter().lastText());
        fm.close();
        presenter().clear();
    }
};

} // namespace tbx::test
