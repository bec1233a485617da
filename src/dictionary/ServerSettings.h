#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tbx {

// Where a data folder's records live when they are on a PostgreSQL server: a small INI file beside
// the configuration file names the server, the database and the user. A folder without one uses the
// file store. The password is never part of it: it is asked at start-up or found by the client
// library in the user's own pgpass file.
//
//   [Server]
//   Host=shop-server.lan        a host name, an address, or a unix socket folder (an absolute path)
//   Port=5432
//   Database=tabacora
//   User=anna
//   TLS=require                 require (the least off this machine), verify-ca or verify-full
//   RootCertificate=...         the authority that signed the server's certificate (verify-*)
struct ServerSettings
{
    static QString fileName() { return QStringLiteral("Tabacora.Server"); }

    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString tls; // as written; tlsMode() is what the connection uses
    QString rootCertificate;

    // Whether the folder has a connection file (then it uses the server store).
    static bool existsIn(const QString& folder);
    // Reads the folder's connection file; false with *error when it is unreadable or incomplete.
    static bool read(const QString& folder, ServerSettings* out, QString* error);
    // Writes it (the way a data folder is pointed at a server); there is no password to write.
    bool write(const QString& folder, QString* error) const;

    // This machine: a unix socket folder, localhost or a loopback address.
    bool isLocal() const;
    // The client library's sslmode: any host but the local one gets TLS, whatever the file asks.
    QString tlsMode() const;
    // The keywords and values the connection is opened with (each value passed on its own, so that
    // nothing in the file can add a keyword of its own). The password only when one was typed.
    QList<QPair<QByteArray, QByteArray>> connectionParameters(const QByteArray& password = {}) const;
};

} // namespace tbx
