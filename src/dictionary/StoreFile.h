#pragma once
#include <QString>
#include <QStringList>

struct sqlite3;

namespace tbx {

class Database;

// The life of one storage file outside its records: creating a missing file safely between
// stations, and the layout version kept in the file (PRAGMA user_version) with the conversion of a
// file written by an older layout.
class StoreFile
{
public:
    // Version 0: the first layout. 1: lengths keep three decimals (CIG:LENGTH, CFG:MAXCIGARLENGTH,
    // CFG:DEFAULTLENGTH were stored with one and two).
    static constexpr int kLayoutVersion = 1;

    // Creates the file whole under another name and moves it into place without replacing a file
    // that appeared meanwhile: of several stations creating it at once, one file wins and every
    // station then opens that one. True when the file is there afterwards (made here or not).
    static bool createMissing(const QString& path, const QString& password, QString* error);

    // Stamps a freshly made file (keyed, nothing written yet) with the page size and the layout version.
    static int stamp(sqlite3* handle);

    // The statements that bring the given tables of `schema` from `fromVersion` to the current
    // layout, for the tables the file holds (names as in the file, any case).
    static QStringList upgradeScript(const QString& schema, int fromVersion, const QStringList& tablesInFile);

    // Brings an opened file (`schema` of the connection) to the current layout in one transaction,
    // once, however many stations open it at the same moment. A file of a newer layout, or an older
    // one that cannot be written, is refused rather than misread. False with the connection's error
    // noted when the file cannot be used.
    static bool bringUpToDate(Database& db, const QString& schema, bool readOnly, int waitMs);
};

} // namespace tbx
