#pragma once
#include "ServerSettings.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tbx {

// Copies a data folder's records between the file store and a server database, table by table with
// their record positions and row versions, in one transaction on the receiving side, and checks
// each copy by its number of rows and a checksum of them read back from where they landed.
class StoreTransfer
{
public:
    struct Table
    {
        QString name; // "CIGARS.CIGARS"
        qint64 rows = 0;
        QByteArray checksum; // SHA-256 of the rows in record-position order, hex
        bool verified = false; // read back from the receiving side with the same count and checksum
    };

    // The folder's files into the database: its tables must be missing or empty.
    static bool toServer(const QString& folder, const ServerSettings& server, const QByteArray& password,
                         std::vector<Table>* tables, QString* error);
    // The database into the folder's files (made when missing): they must hold no records.
    static bool toFolder(const ServerSettings& server, const QByteArray& password, const QString& folder,
                         std::vector<Table>* tables, QString* error);
};

} // namespace tbx
