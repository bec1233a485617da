#pragma once
#include "CsvReader.h"
#include "CsvWriter.h"
#include "Records.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace tbx {

class FileManager;

// Imports a comma-separated file into one table, generic over its layout. The file's header names
// the columns; each is matched to a field by the field's name or by a list column's header, in any
// case, and the caller may change the matching. Every row becomes a record as a typed one would:
// primed (numbering and defaults through the data layer), its texts checked against the layout, the
// field rules and the unique keys applied, its reference values looked up in their pick-lists.
//
// The work is done in steps so the caller's window stays live:
//   open() -> header(), mapping(), preview()
//   startScan() + step() until done -> missingValues(): reference values the pick-lists lack
//   startImport(mode, values to add) + step() until done; cancel() at any time
// The import is one transaction over the table and its pick-lists: with AllOrNothing one refused row
// stores nothing, with AcceptedOnly the accepted rows are stored. A cancel, a failure or the process
// ending before the commit leaves the tables as they were. Refused rows are listed with their line
// and reason and written to a rejects file beside the input ("NAME.rejects.csv").
class CsvImporter
{
public:
    enum class Mode { AllOrNothing, AcceptedOnly };
    enum class Phase { Idle, Scanning, Importing, Done, Failed, Cancelled };

    // A field whose values must be in a pick-list: the pick-list's table holds the value in its
    // first field.
    struct Lookup
    {
        int field = -1;
        int tableId = -1;
    };
    struct Reject
    {
        int line = 0;
        QString reason;
    };
    struct Missing
    {
        int lookup = 0; // index into lookups()
        QString value;
        int firstLine = 0;
    };
    struct PreviewRow
    {
        int line = 0;
        QStringList values; // per field of the table, as they will be stored
        QString reason; // why the row would be refused (empty when accepted as far as can be told)
    };

    explicit CsvImporter(FileManager& file);
    ~CsvImporter();

    FileManager& file() const { return m_file; }
    const TableDef& table() const;

    void setLookups(const std::vector<Lookup>& lookups) { m_lookups = lookups; }
    const std::vector<Lookup>& lookups() const { return m_lookups; }
    // Headers of the list's columns per field, matched as well as the field names.
    void setColumnHeaders(const QHash<int, QString>& headers) { m_columnHeaders = headers; }
    // Sets a new record's defaults after it is primed (what a form puts in a new record).
    void setDefaults(std::function<void(Record&)> defaults) { m_defaults = std::move(defaults); }
    // Most rejects kept in memory for the window (all of them go to the rejects file).
    void setRejectsKept(int n) { m_rejectsKept = n; }

    // Opens the file and reads its header; false with errorText() when it cannot be used.
    bool open(const QString& path, CsvReader::Encoding encoding = CsvReader::Encoding::Automatic);
    QString path() const { return m_path; }
    CsvReader::Encoding encoding() const { return m_encoding; }
    QStringList header() const { return m_header; }
    // Per column of the file: the field it fills, -1 for none.
    const std::vector<int>& mapping() const { return m_mapping; }
    void setMapping(const std::vector<int>& mapping) { m_mapping = mapping; }
    static std::vector<int> matchHeader(const TableDef& t, const QStringList& header,
                                        const QHash<int, QString>& columnHeaders = {});
    std::vector<PreviewRow> preview(int rows);

    void startScan();
    void startImport(Mode mode, const QSet<QString>& addValues = {}, bool addAll = false);
    // Handles up to `rows` rows of the running phase; false once it has ended.
    bool step(int rows);
    void cancel();

    Phase phase() const { return m_phase; }
    double progress() const; // 0..1 through the file
    QString errorText() const { return m_error; }
    const std::vector<Missing>& missingValues() const { return m_missing; }
    // "lookup index \x1f value" keys of the values the user accepts to add
    static QString missingKey(int lookup, const QString& value);
    qint64 stored() const { return m_stored; }
    qint64 rejectedCount() const { return m_rejectCount; }
    qint64 rowsRead() const { return m_rows; }
    const std::vector<Reject>& rejects() const { return m_rejects; }
    QString rejectsPath() const;

private:
    bool reopen();
    // Builds the record of a row; false with the reason it is refused.
    bool buildRecord(const QStringList& fields, Record& r, QString* reason);
    // The unknown reference values of a record: pairs of lookup index and value.
    std::vector<std::pair<int, QString>> unknownValues(const Record& r);
    bool knownValue(int lookup, const QString& value);
    bool checkRecord(Record& r, QString* reason);
    void reject(int line, const QString& reason, const QStringList& fields);
    void finishImport();
    void fail(const QString& text);
    void openLookups();
    void closeLookups();

    FileManager& m_file;
    std::vector<Lookup> m_lookups;
    QHash<int, QString> m_columnHeaders;
    std::function<void(Record&)> m_defaults;
    int m_rejectsKept = 1000;

    QString m_path;
    CsvReader::Encoding m_encoding = CsvReader::Encoding::Automatic;
    QFile m_in;
    std::unique_ptr<CsvReader> m_reader;
    QStringList m_header;
    std::vector<int> m_mapping;
    std::unique_ptr<Record> m_record;

    Phase m_phase = Phase::Idle;
    Mode m_mode = Mode::AllOrNothing;
    bool m_inTransaction = false;
    bool m_lookupsOpen = false;
    QString m_error;
    QHash<int, QHash<QString, bool>> m_known; // per pick-list table: value -> in the pick-list
    std::vector<Missing> m_missing;
    QSet<QString> m_addValues;
    bool m_addAll = false;
    qint64 m_stored = 0, m_rejectCount = 0, m_rows = 0;
    std::vector<Reject> m_rejects;
    std::unique_ptr<QFile> m_rejectsFile;
    std::unique_ptr<CsvWriter> m_rejectsWriter;
};

} // namespace tbx
