/*
 * Runs one PostgreSQL server per test program, on files in a temporary folder. The first request
 * finds the server programs, copies a template cluster shared between runs, starts the server and
 * notes its process number; a failed attempt is remembered and not repeated. That number drives
 * every way of stopping: the orderly stop, the signal handler and, through the server's own pid
 * file, the watcher process. The SQL helpers each open a connection of their own over the unix
 * socket, so they need a running server but keep no session between calls.
 */
#include "PgCluster.h"
#include "dictionary/ServerSql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tbx::test {

namespace {

std::unique_ptr<PgCluster> g_cluster;
// Set before the first attempt, so a failed start is not tried again by every later test.
bool g_tried = false;
QString g_error;
// A copy of the running server's process number that the signal handler can read without touching
// the cluster object; 0 means there is nothing to stop.
volatile long g_postmasterForSignals = 0;

// A fatal signal ends the program without destructors: the server goes down with it.
void stopOnFatalSignal(int sig)
{
    // SIGQUIT makes the server shut down at once. kill() may be called from a signal handler,
    // unlike running pg_ctl.
    if (g_postmasterForSignals > 0)
        ::kill(pid_t(g_postmasterForSignals), SIGQUIT);
    // With the default action back in place, raising the signal again ends the program with the
    // status its caller expects.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installSignalHandlers()
{
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT})
        std::signal(sig, stopOnFatalSignal);
}

// The test environment's tear-down stops the cluster once every test has run.
class ClusterEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { PgCluster::stopShared(); }
};

// Registered before main in every test program that uses the cluster; at exit the static guard
// stops it too (a program that leaves through exit() skips the environment's tear-down).
struct Registration
{
    // gtest takes ownership of the environment, so it is not deleted here.
    Registration() { ::testing::AddGlobalTestEnvironment(new ClusterEnvironment); }
    // Statics of one source file are destroyed in reverse order, so g_cluster, declared earlier,
    // still exists here. If the tear-down has already run, this finds it empty and does nothing.
    ~Registration() { PgCluster::stopShared(); }
} g_registration;

// Binding to port 0 lets the system choose a free port, and getsockname() reads the choice back.
// If a step fails, the fixed number is used instead.
int freePort()
{
    // Only the socket file is named by the port while TCP is off, but a free one keeps a later
    // TCP listener possible.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 54329;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 54329;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Asks pg_config first, but accepts its folder only if initdb is there, since pg_config can be
// installed without the server. Then the version folders are tried from the last name to the
// first, so 16 comes before 15. An empty result means none was found.
QString findBinaries()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (p.waitForFinished(10000) && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    return {};
}

// Closes the connection on every way out of a function. PQfinish() accepts null, so a Conn that
// was never connected is fine.
struct Conn
{
    PGconn* c = nullptr;
    ~Conn() { PQfinish(c); }
};

bool connectAdmin(const PgCluster& cluster, const QString& database, Conn* conn, QString* error)
{
    // These arrays need names: values[] holds pointers into them, which must stay valid until the
    // connect call returns. A host that starts with a slash is taken by libpq as the folder of the
    // unix socket.
    const QByteArray host = QFile::encodeName(cluster.socketDir());
    const QByteArray port = QByteArray::number(cluster.port());
    const QByteArray db = database.toUtf8();
    const QByteArray user = PgCluster::adminUser().toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", nullptr};
    const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
    // The final 0 makes libpq take the database name literally instead of expanding it as a
    // connection string.
    conn->c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn->c) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(conn->c)).trimmed();
        return false;
    }
    // Without this, libpq prints notices to stderr, for example when DROP DATABASE IF EXISTS finds
    // nothing to drop.
    PQsetNoticeProcessor(
        conn->c, [](void*, const char*) {}, nullptr);
    return true;
}

} // namespace

bool PgCluster::switchedOff()
{
    return qEnvironmentVariable("TABACORA_NO_SERVER_TESTS") == QLatin1String("1");
}

// Gives null after a failed start, and also after stopShared(), because g_tried stays set and no
// second cluster is made.
PgCluster* PgCluster::shared()
{
    if (!g_tried) {
        g_tried = true;
        std::unique_ptr<PgCluster> c(new PgCluster);
        // On failure c keeps the half-made cluster, and its destructor removes the folder at the
        // end of this block.
        if (c->start(&g_error))
            g_cluster = std::move(c);
    }
    return g_cluster.get();
}

QString PgCluster::startError()
{
    return g_error;
}

void PgCluster::stopShared()
{
    g_cluster.reset();
}

PgCluster::~PgCluster()
{
    // The server must be down before its files are removed.
    stop();
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

bool PgCluster::runTool(const QString& tool, const QStringList& args, QString* error) const
{
    // initdb and pg_ctl refuse to run as root: then they run as the server's own system user.
    QProcess p;
    const QString exe = m_bin + u'/' + tool;
    if (::geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), exe} + args);
    else
        p.start(exe, args);
    // The limit is longer than the 60 seconds pg_ctl is given to start the server, so pg_ctl
    // reports its own timeout first.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2 %3")
                         .arg(tool, QString::fromLocal8Bit(p.readAllStandardError()).trimmed(), p.errorString());
        return false;
    }
    return true;
}

// Prepares the folder and data files but starts nothing. error must not be null here.
bool PgCluster::initialise(QString* error)
{
    m_bin = findBinaries();
    if (m_bin.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server programs (initdb) installed: run scripts/setup.sh");
        return false;
    }
    // mkdtemp() replaces the X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the real path.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tbx-pg-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("no temporary folder for the cluster");
        return false;
    }
    // Set as soon as the folder exists, so the destructor removes it even if a later step fails.
    m_dir = QFile::decodeName(pattern);
    // mkdtemp() gives access to the owner only, so a folder made by root must be handed to the
    // user the server runs as.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(pattern.constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("no postgres system user to run the test server");
            return false;
        }
    }
    // initdb is most of a test program's start, and every program of a run makes the same files:
    // they are made once into a template and copied (cp -a keeps the server user's ownership).
    const QString made = templateCluster(error);
    if (made.isEmpty())
        return false;
    QProcess cp;
    // The target data folder does not exist yet, so cp creates it under that name instead of
    // nesting a copy inside it.
    cp.start(QStringLiteral("cp"),
             {QStringLiteral("-a"), made + QStringLiteral("/data"), m_dir + QStringLiteral("/data")});
    if (!cp.waitForFinished(60000) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0) {
        *error = QStringLiteral("copying the cluster's files failed: %1")
                     .arg(QString::fromLocal8Bit(cp.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

QString PgCluster::templateCluster(QString* error) const
{
    // One per user and server version, kept in the temporary folder for later runs; made under a
    // lock so that programs starting together make it once.
    const QString folder = QDir::tempPath() +
                           QStringLiteral("/tbx-pg-template-%1-%2").arg(::geteuid()).arg(qHash(m_bin), 0, 16);
    // O_CLOEXEC keeps the tools started below from inheriting the descriptor, which would hold the
    // lock beyond this function.
    const int lock = ::open(QFile::encodeName(folder + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    // Closing the descriptor releases the lock, whichever return is taken.
    const auto unlock = qScopeGuard([lock] {
        if (lock >= 0)
            ::close(lock);
    });
    // The ready file is written last, so a folder without it comes from an attempt that broke off.
    // It is removed and built anew, because initdb refuses a data folder that is not empty.
    if (QFile::exists(folder + QStringLiteral("/ready")))
        return folder;
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("no temporary folder for the cluster's template");
        return {};
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(QFile::encodeName(folder).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("no postgres system user to run the test server");
            return {};
        }
    }
    // Trust on the private socket only; UTF-8 and the C locale, as the server store expects.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), folder + QStringLiteral("/data"), QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), adminUser(), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 error))
        return {};
    QFile ready(folder + QStringLiteral("/ready"));
    if (!ready.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("the cluster's template could not be marked ready");
        return {};
    }
    return folder;
}

// Also used by restart(): the folder and port are chosen only the first time, so settings handed
// out earlier still reach the server afterwards.
bool PgCluster::start(QString* error)
{
    if (m_dir.isEmpty()) {
        if (!initialise(error))
            return false;
        m_port = freePort();
    }
    // Durability is not what these tests check: no fsync keeps the cluster quick.
    const QString options = QStringLiteral("-p %1 -k '%2' -c listen_addresses='' -c fsync=off "
                                           "-c full_page_writes=off -c max_connections=60")
                                .arg(m_port)
                                .arg(m_dir);
    // With -w, pg_ctl returns only once the server accepts connections or the 60 seconds are over,
    // so SQL can be run right after success.
    if (!runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-l"),
                  m_dir + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                  QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")},
                 error))
        return false;
    // The first line of postmaster.pid is the server's process number.
    QFile pid(m_dir + QStringLiteral("/data/postmaster.pid"));
    if (pid.open(QIODevice::ReadOnly))
        m_postmaster = pid.readLine().trimmed().toLong();
    g_postmasterForSignals = m_postmaster;
    installSignalHandlers();
    watchFromOutside();
    return true;
}

void PgCluster::watchFromOutside()
{
    // One watcher is enough for the whole program: a restart keeps the folder, and the script
    // reads the pid file only when the program has gone.
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    // Outlives a program killed outright: once it is gone, the server and its folder go too.
    const QString script = QStringLiteral(
        "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
        "if [ -f \"$2/data/postmaster.pid\" ]; then kill -QUIT \"$(head -n1 \"$2/data/postmaster.pid\")\" "
        "2>/dev/null; sleep 2; fi; rm -rf \"$2\"");
    // setsid gives the watcher its own session, so a Ctrl+C in the terminal does not reach it. The
    // second "sh" fills $0, which makes the process number $1 and the folder $2.
    QProcess::startDetached(QStringLiteral("setsid"), {QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                       QStringLiteral("sh"), QString::number(::getpid()), m_dir});
}

// Does nothing when no server is running, so it can be called repeatedly.
void PgCluster::stop()
{
    if (m_postmaster <= 0)
        return;
    // The fast mode ends open sessions and rolls back their transactions instead of waiting for
    // clients to leave. If pg_ctl fails, the server is signalled directly.
    if (!runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
                  QStringLiteral("-w"), QStringLiteral("stop")},
                 nullptr))
        ::kill(pid_t(m_postmaster), SIGQUIT);
    // Both numbers are cleared so that no later stop or signal hits another process that has been
    // given the same number.
    m_postmaster = 0;
    g_postmasterForSignals = 0;
}

bool PgCluster::restart(QString* error)
{
    stop();
    return start(error);
}

// Each call has its own connection, so temporary tables, session settings and open transactions do
// not carry over to the next.
bool PgCluster::exec(const QString& sql, const QString& database, QString* error) const
{
    Conn conn;
    if (!connectAdmin(*this, database, &conn, error))
        return false;
    PGresult* r = PQexec(conn.c, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    // Statements without rows report COMMAND_OK and queries report TUPLES_OK; both count as
    // success.
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!ok && error)
        *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok;
}

QString PgCluster::value(const QString& sql, const QString& database, QString* error) const
{
    Conn conn;
    if (!connectAdmin(*this, database, &conn, error))
        return {};
    PGresult* r = PQexec(conn.c, sql.toUtf8().constData());
    QString out;
    // PQgetvalue() gives an empty string for NULL, so NULL and empty text look the same to the
    // caller. A query without rows also gives an empty result.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    else if (error)
        *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return out;
}

bool PgCluster::createDatabase(const QString& name, QString* error) const
{
    QString quotedName = name;
    // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
    quotedName.replace(u'"', QStringLiteral("\"\""));
    quotedName = u'"' + quotedName + u'"';
    // Two calls are needed, because statements sent together share a transaction and neither of
    // these may run inside one. FORCE disconnects sessions still using the old database.
    return exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName), QStringLiteral("postgres"),
                error) &&
           exec(QStringLiteral("CREATE DATABASE %1").arg(quotedName), QStringLiteral("postgres"), error);
}

ServerSettings PgCluster::settings(const QString& database, const QString& user) const
{
    ServerSettings s;
    // The socket folder serves as the host, as in connectAdmin().
    s.host = m_dir;
    s.port = m_port;
    s.database = database;
    s.user = user;
    return s;
}

bool PgCluster::createStoreDatabase(const QString& name, QString* error) const
{
    if (!createDatabase(name, error))
        return false;
    // The setup runs inside the new database, one statement at a time, and ends at the first
    // failure.
    for (const QString& sql : ServerSql::databaseSetupSql())
        if (!exec(sql, name, error))
            return false;
    // Roles belong to the cluster, not to one database: made once, granted per database.
    exec(QStringLiteral("DO $$BEGIN CREATE ROLE reader LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"));
    // The result of creating the role is not checked above; if the role is missing, this grant
    // fails and reports it.
    return exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO reader").arg(name), QStringLiteral("postgres"),
                error);
}

} // namespace tbx::test
