#pragma once
#include "dictionary/ServerSettings.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace tbx::test {

// A throwaway PostgreSQL cluster for the tests of the server store. It is made in a temporary folder
// the first time a test of the program asks for it (about a second), listens on a unix socket in
// that folder only, and is stopped when the program ends: by the test environment's tear-down, by a
// scope guard at exit, by a handler of the fatal signals, and, should the program be killed
// outright, by a small watcher process that outlives it.
class PgCluster
{
public:
    // The program's cluster, started on first use; nullptr when it could not start (startError()).
    static PgCluster* shared();
    static QString startError();
    static void stopShared();
    // A developer without a server sets TABACORA_NO_SERVER_TESTS=1; anywhere else (CI) a server that
    // cannot start fails the server tests instead of skipping them.
    static bool switchedOff();

    QString socketDir() const { return m_dir; }
    int port() const { return m_port; }
    static QString adminUser() { return QStringLiteral("tester"); }

    // Runs SQL as the cluster's superuser in `database`.
    bool exec(const QString& sql, const QString& database = QStringLiteral("postgres"), QString* error = nullptr) const;
    // The first value the query returns, as text (empty on failure, with *error).
    QString value(const QString& sql, const QString& database = QStringLiteral("postgres"),
                  QString* error = nullptr) const;
    // A fresh, empty database of that name (an older one of the name is dropped first).
    bool createDatabase(const QString& name, QString* error = nullptr) const;

    // A connection file's settings for `database` as `user` over the cluster's socket.
    ServerSettings settings(const QString& database, const QString& user = adminUser()) const;
    // A fresh database set up for the server store (its extension and functions), with a login
    // role "reader" that may read every table and write none.
    bool createStoreDatabase(const QString& name, QString* error = nullptr) const;

    // Stops the server and starts it again on the same files: a restart during a session.
    bool restart(QString* error);
    bool isRunning() const { return m_postmaster > 0; }
    // The server down for a while (stop(), then start()): what the program does meanwhile.
    void stop();
    bool start(QString* error);

    ~PgCluster();

private:
    PgCluster() = default;
    bool initialise(QString* error);
    QString templateCluster(QString* error) const;
    bool runTool(const QString& tool, const QStringList& args, QString* error) const;
    void watchFromOutside();

    QString m_dir; // the cluster's folder: data/, the log and the socket
    QString m_bin;
    int m_port = 0;
    long m_postmaster = 0;
};

// The first statement of a server test (or of its fixture's SetUp): skips only when switched off.
#define TBX_REQUIRE_SERVER()                                                                                           \
    do {                                                                                                               \
        if (::tbx::test::PgCluster::switchedOff())                                                                     \
            GTEST_SKIP() << "server tests switched off (TABACORA_NO_SERVER_TESTS=1)";                                  \
        ASSERT_NE(::tbx::test::PgCluster::shared(), nullptr)                                                           \
            << "the test server did not start: " << qPrintable(::tbx::test::PgCluster::startError());                  \
    } while (false)

// The two stores every data-layer test runs on, as a test parameter.
enum class Store { File, Server };
inline std::string storeName(const ::testing::TestParamInfo<Store>& info)
{
    return info.param == Store::File ? "FileStore" : "ServerStore";
}

} // namespace tbx::test
