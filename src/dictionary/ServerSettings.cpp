/*
 * Loads and saves the INI description of a server connection and turns it into keyword and value
 * pairs for the client library. Reading checks every required entry before the caller's struct is
 * touched, while writing stores the fields as they stand. The TLS text is kept as the file has it,
 * and its effective strength is worked out from the host each time the connection parameters are
 * built.
 */
#include "ServerSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace tbx {

namespace {

const QStringList& encryptedModes()
{
    static const QStringList modes{QStringLiteral("require"), QStringLiteral("verify-ca"),
                                   QStringLiteral("verify-full")};
    return modes;
}

// Weakest first, with the encrypted modes appended, so the error text in read() lists all six in
// that order. A mode added to encryptedModes() is accepted here too.
const QStringList& knownModes()
{
    static const QStringList modes =
        QStringList{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer")} + encryptedModes();
    return modes;
}

} // namespace

bool ServerSettings::existsIn(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(fileName()));
}

bool ServerSettings::read(const QString& folder, ServerSettings* out, QString* error)
{
    // The lambda returns false so that each check can report and leave in one statement; error may
    // be null, but out must not be.
    const QString path = QDir(folder).filePath(fileName());
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName(), why);
        return false;
    };
    // Checked before QSettings opens the file, because QSettings takes a missing file for an empty
    // one and reports no error.
    if (!QFileInfo(path).isReadable())
        return fail(QStringLiteral("cannot be read"));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("is not an INI file"));
    ini.beginGroup(QStringLiteral("Server"));
    // Filled in a local copy, so a failure halfway leaves *out as it was.
    ServerSettings s;
    s.host = ini.value(QStringLiteral("Host")).toString().trimmed();
    // Kept as text so that toInt() can tell a bad number from a real one. The default applies only
    // when the key is absent: "Port=" with nothing after it is refused.
    const QString port = ini.value(QStringLiteral("Port"), QStringLiteral("5432")).toString().trimmed();
    s.database = ini.value(QStringLiteral("Database")).toString().trimmed();
    s.user = ini.value(QStringLiteral("User")).toString().trimmed();
    // Lower case here lets "Require" match the mode lists, which are compared exactly.
    s.tls = ini.value(QStringLiteral("TLS")).toString().trimmed().toLower();
    s.rootCertificate = ini.value(QStringLiteral("RootCertificate")).toString().trimmed();
    // The key's presence is enough to refuse the file, even with an empty value.
    if (ini.contains(QStringLiteral("Password")))
        return fail(QStringLiteral("holds a password; remove it (the program asks for it, or the user's pgpass "
                                   "file gives it)"));
    bool ok = false;
    s.port = port.toInt(&ok);
    if (!ok || s.port < 1 || s.port > 65535)
        return fail(QStringLiteral("Port must be a number from 1 to 65535"));
    if (s.host.isEmpty())
        return fail(QStringLiteral("Host is missing"));
    if (s.database.isEmpty())
        return fail(QStringLiteral("Database is missing"));
    if (s.user.isEmpty())
        return fail(QStringLiteral("User is missing"));
    // An empty mode passes, since tlsMode() picks one for it.
    if (!s.tls.isEmpty() && !knownModes().contains(s.tls))
        return fail(QStringLiteral("TLS must be one of %1").arg(knownModes().join(QStringLiteral(", "))));
    *out = s;
    return true;
}

bool ServerSettings::write(const QString& folder, QString* error) const
{
    const QString path = QDir(folder).filePath(fileName());
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Server"));
    ini.setValue(QStringLiteral("Host"), host);
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("Database"), database);
    ini.setValue(QStringLiteral("User"), user);
    if (!tls.isEmpty())
        ini.setValue(QStringLiteral("TLS"), tls);
    if (!rootCertificate.isEmpty())
        ini.setValue(QStringLiteral("RootCertificate"), rootCertificate);
    ini.endGroup();
    // setValue() only changes memory; sync() writes the file, so a failure shows in status() only
    // after it.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("%1 cannot be written").arg(fileName());
        return false;
    }
    return true;
}

bool ServerSettings::isLocal() const
{
    if (host.startsWith(u'/') || host.startsWith(u'@'))
        return true; // a unix socket: never leaves this machine
    const QString h = host.toLower();
    return h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1");
}

QString ServerSettings::tlsMode() const
{
    // A local host keeps whatever mode was written, even "disable". Elsewhere "prefer" or an empty
    // entry becomes "require", while "verify-full" stays.
    if (isLocal())
        return tls.isEmpty() ? QStringLiteral("prefer") : tls;
    // Passwords and records cross the network: never in the clear, and never silently weaker.
    return encryptedModes().contains(tls) ? tls : QStringLiteral("require");
}

QList<QPair<QByteArray, QByteArray>> ServerSettings::connectionParameters(const QByteArray& password) const
{
    QList<QPair<QByteArray, QByteArray>> p;
    // Unix sockets take the host keyword too; a name or address goes to the same keyword.
    p << qMakePair(QByteArray("host"), QFile::encodeName(host));
    p << qMakePair(QByteArray("port"), QByteArray::number(port));
    p << qMakePair(QByteArray("dbname"), database.toUtf8());
    p << qMakePair(QByteArray("user"), user.toUtf8());
    p << qMakePair(QByteArray("sslmode"), tlsMode().toLatin1());
    if (!rootCertificate.isEmpty())
        p << qMakePair(QByteArray("sslrootcert"), QFile::encodeName(rootCertificate));
    p << qMakePair(QByteArray("application_name"), QByteArray("Tabacora"));
    // Matches the toUtf8() conversions above, so text is exchanged in one encoding whatever the
    // server's default.
    p << qMakePair(QByteArray("client_encoding"), QByteArray("UTF8"));
    p << qMakePair(QByteArray("connect_timeout"), QByteArray("10"));
    // With no password keyword the library looks for one itself, for example in the pgpass file.
    if (!password.isEmpty())
        p << qMakePair(QByteArray("password"), password);
    return p;
}

} // namespace tbx
