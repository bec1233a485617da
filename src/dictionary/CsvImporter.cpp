/*
 * Turns rows of text into inserted records, using one record object over and over. step() pulls a
 * row from the reader and buildRecord() fills the record. A scan then collects the pick-list
 * values it lacks, while an import passes it through checkRecord() and on to insert() or reject().
 * open() has to succeed first, because preview(), startScan() and startImport() each rewind the
 * same file through reopen(). m_phase decides what step() does, and m_inTransaction tells fail(),
 * cancel() and the destructor whether there is work to roll back.
 */
#include "CsvImporter.h"

#include "CsvFieldText.h"
#include "Database.h"
#include "ErrorManager.h"
#include "FileManager.h"
#include "RelationManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tbx {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("CsvImporter", text);
}

// Keeps the text of what the data layer would have shown, as the reason a row is refused.
struct CapturePresenter : ErrorPresenter
{
    QString text;
    Answer present(Level level, const QString&, const QString& shown, int) override
    {
        // Answering at once keeps a batch of rows from waiting on a user: No to a User level
        // message, Ok to the others.
        text = shown;
        return level == Level::User ? Answer::No : Answer::Ok;
    }
};

// Routes data layer messages into a string for as long as it lives. Scopes may nest, since each
// puts back the presenter it found, so they must end in reverse order of creation, as locals do.
struct CaptureScope
{
    CapturePresenter capture;
    ErrorPresenter* saved;
    CaptureScope() : saved(errors().presenter()) { errors().setPresenter(&capture); }
    ~CaptureScope() { errors().setPresenter(saved); }
    QString take()
    {
        // The text is flattened to one line and then cleared, so a later refusal under the same
        // scope cannot pick up this one's message.
        QString t = capture.text.simplified();
        capture.text.clear();
        return t;
    }
};
} // namespace

CsvImporter::CsvImporter(FileManager& file) : m_file(file)
{}

CsvImporter::~CsvImporter()
{
    // An importer destroyed halfway undoes its inserts first, while the pick-lists that belong to
    // the transaction are still open.
    if (m_inTransaction)
        db().rollback();
    closeLookups();
}

void CsvImporter::openLookups()
{
    if (m_lookupsOpen)
        return;
    // The flag pairs one open() with one close() per lookup, however often knownValue() asks.
    // m_lookups must therefore stay the same until closeLookups() has run.
    m_lookupsOpen = true;
    for (const Lookup& l : m_lookups)
        DataManagers::file(l.tableId).open();
}

void CsvImporter::closeLookups()
{
    if (!m_lookupsOpen)
        return;
    m_lookupsOpen = false;
    for (const Lookup& l : m_lookups)
        DataManagers::file(l.tableId).close();
}

const TableDef& CsvImporter::table() const
{
    return m_file.def();
}

QString CsvImporter::missingKey(int lookup, const QString& value)
{
    // The separator keeps index and value apart: lookup 1 with value "2A" and lookup 12 with value
    // "A" would otherwise both give "12A".
    return QString::number(lookup) + u'\x1f' + value;
}

// Gives one entry per header column, -1 where nothing matches, with no field used twice. For
// fields CODE, NAME and a header "name,Code,name,Other" the result is 1, 0, -1, -1: the third
// column finds NAME taken and the fourth has no candidate.
std::vector<int> CsvImporter::matchHeader(const TableDef& t, const QStringList& header,
                                          const QHash<int, QString>& columnHeaders)
{
    std::vector<int> out;
    QSet<int> taken;
    for (const QString& rawName : header) {
        const QString name = rawName.trimmed();
        // A field's own name as written (an export of every field) is that field. Otherwise the
        // field names in any case and the list's headers are candidates, taken in layout order: the
        // dossier's two "Wrapper" columns fill WRAPPERTYPE and then WRAPPER, as the list shows them.
        int field = -1;
        for (int f = 0; f < int(t.fields.size()) && field < 0; ++f)
            if (!taken.contains(f) && (t.fields[f].name == name || t.qualifiedName(f) == name))
                field = f;
        if (field < 0) {
            std::vector<int> candidates;
            if (const int f = t.fieldIndex(name); f >= 0)
                candidates.push_back(f);
            for (auto it = columnHeaders.begin(); it != columnHeaders.end(); ++it)
                if (it.value().trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    candidates.push_back(it.key());
            // The hash yields its entries in no fixed order, so sorting is what makes equal
            // headers fill the fields in layout order.
            std::sort(candidates.begin(), candidates.end());
            for (int c : candidates)
                if (!taken.contains(c)) {
                    field = c;
                    break;
                }
        }
        if (field >= 0 && taken.contains(field))
            field = -1; // a second column for one field is left out rather than overwriting the first
        if (field >= 0)
            taken.insert(field);
        out.push_back(field);
    }
    return out;
}

bool CsvImporter::open(const QString& path, CsvReader::Encoding encoding)
{
    m_path = path;
    m_error.clear();
    m_phase = Phase::Idle;
    m_in.close();
    m_in.setFileName(path);
    if (!m_in.open(QIODevice::ReadOnly)) {
        m_error = tr("The file %1 cannot be read: %2").arg(QFileInfo(path).fileName(), m_in.errorString());
        return false;
    }
    // The encoding is settled here and reused by reopen(), so later passes read the text the same
    // way without detecting again.
    m_encoding = encoding == CsvReader::Encoding::Automatic ? CsvReader::detect(&m_in) : encoding;
    m_reader = std::make_unique<CsvReader>(&m_in, m_encoding);
    m_header.clear();
    switch (m_reader->next(m_header)) {
    case CsvReader::Status::End:
        m_error = tr("Line 1: the file is empty; it needs a header naming the columns.");
        return false;
    case CsvReader::Status::Error:
        m_error = m_reader->errorText();
        return false;
    case CsvReader::Status::Record:
        break;
    }
    m_mapping = matchHeader(table(), m_header, m_columnHeaders);
    // This single record serves preview, scan and import; buildRecord() clears it for each row.
    m_record = table().create();
    return true;
}

// Starts a new pass: rewinds, takes a fresh reader and reads past the header, so the next record
// is the first data row. On failure the phase is already Failed, and callers just return.
bool CsvImporter::reopen()
{
    if (!m_in.isOpen() || !m_in.seek(0)) {
        fail(tr("The file %1 cannot be read again.").arg(QFileInfo(m_path).fileName()));
        return false;
    }
    m_reader = std::make_unique<CsvReader>(&m_in, m_encoding);
    QStringList header;
    if (m_reader->next(header) != CsvReader::Status::Record) {
        fail(m_reader->errorText());
        return false;
    }
    m_rows = 0;
    return true;
}

bool CsvImporter::buildRecord(const QStringList& fields, Record& r, QString* reason)
{
    const TableDef& t = table();
    r.clear();
    r.rowid = 0;
    r.rowVersion = 0;
    // Defaults go in before the file's values, so a filled column overrides them and an empty or
    // unmapped one leaves them standing.
    if (m_defaults)
        m_defaults(r);
    // A short or long row usually means a stray comma or quote. Filling it by position could put
    // values in the wrong fields, so the whole row is refused.
    if (fields.size() != m_header.size()) {
        *reason = tr("the row has %1 fields where the header has %2").arg(fields.size()).arg(m_header.size());
        return false;
    }
    const KeyDef* numbered = t.autoNumberKey();
    // autoNumber counts components from 1, so 2 picks components.at(1), and 0 falls back to the
    // first component. Without a numbered key, -1 matches no mapped field.
    const int numberField = numbered ? numbered->components.at(std::max(0, numbered->autoNumber - 1)).field : -1;
    QVariant value;
    for (qsizetype c = 0; c < fields.size(); ++c) {
        const int f = c < qsizetype(m_mapping.size()) ? m_mapping[c] : -1;
        if (f < 0 || f == numberField) // the number is the data layer's to give
            continue;
        const FieldDef& fd = t.fields[f];
        // There are three outcomes: a value is set, an empty text with no reason leaves the field
        // alone, and a reason refuses the row. Callers must pass an empty reason, or an empty
        // field would look like a refusal.
        if (parseCsvField(fd, fields.at(c), value, reason))
            fd.set(r, value);
        else if (!reason->isEmpty())
            return false;
    }
    return true;
}

bool CsvImporter::knownValue(int lookup, const QString& value)
{
    openLookups();
    // Held by reference so that the insert below lands in m_known itself.
    auto& known = m_known[m_lookups[lookup].tableId]; // fields sharing a pick-list share what is known
    const auto it = known.constFind(value);
    if (it != known.constEnd())
        return it.value();
    FileManager& list = DataManagers::file(m_lookups[lookup].tableId);
    std::unique_ptr<Record> probe = list.def().create();
    // The search goes by key 0 with just the first field filled, so a pick-list's first key has to
    // be on its value field.
    list.def().fields[0].set(*probe, value);
    const bool found = list.tryFetch(0, *probe) == 0;
    // Past 100000 entries nothing more is remembered, which bounds the memory; further values are
    // still answered, by a fetch each time.
    if (known.size() < 100000)
        known.insert(value, found);
    return found;
}

std::vector<std::pair<int, QString>> CsvImporter::unknownValues(const Record& r)
{
    std::vector<std::pair<int, QString>> out;
    for (int i = 0; i < int(m_lookups.size()); ++i) {
        // Trailing blanks are dropped before the lookup, and a blank field needs no pick-list
        // entry.
        const QString v = rightTrimmed(table().fields[m_lookups[i].field].get(r).toString());
        if (!v.isEmpty() && !knownValue(i, v))
            out.emplace_back(i, v);
    }
    return out;
}

// Runs the checks from cheap to lasting: field rules, then unique keys, then pick-lists, where
// accepted values are inserted. It must run inside the import's transaction, because those inserts
// have to be undone if the import is.
bool CsvImporter::checkRecord(Record& r, QString* reason)
{
    CaptureScope scope;
    const auto refused = [&](const QString& fallback) {
        const QString shown = scope.take();
        *reason = shown.isEmpty() ? fallback : shown;
        return false;
    };
    int failed = 0;
    // failed comes back as a field number counted from 1, hence the minus one.
    if (m_file.validateRecord(r, &failed) != 0)
        return refused(tr("a field rule refuses the value of %1").arg(table().fields[failed - 1].name));
    const TableDef& t = table();
    for (int k = 0; k < int(t.keys.size()); ++k) {
        const KeyDef& key = t.keys[k];
        if (!key.unique || key.autoNumber)
            continue;
        // The fetch works on a copy, so the record about to be inserted keeps the row's values.
        std::unique_ptr<Record> probe = r.clone();
        if (m_file.tryFetch(k, *probe) == 0) {
            errors().setFile(t.messageName);
            // Raised under the capture scope, so the wording the data layer would show becomes the
            // reason, and the fallback text is used when nothing was captured.
            errors().throwMessage(Msg::DuplicateKey, key.description);
            return refused(tr("a record with the same %1 exists").arg(key.description));
        }
    }
    for (const auto& [lookup, value] : unknownValues(r)) {
        // unknownValues() was filled before this loop. When two fields share a pick-list and both
        // hold the new value "Red", it is listed twice; the first pass adds it and the second
        // finds it known here.
        if (knownValue(lookup, value)) // added for another field of this record
            continue;
        const Lookup& l = m_lookups[lookup];
        FileManager& list = DataManagers::file(l.tableId);
        if (!m_addAll && !m_addValues.contains(missingKey(lookup, value))) {
            *reason = tr("%1: \"%2\" is not in the %3 list").arg(t.fields[l.field].name, value, list.def().label);
            return false;
        }
        std::unique_ptr<Record> added = list.def().create();
        list.def().fields[0].set(*added, value);
        if (list.insert(*added) != 0)
            return refused(
                tr("%1: \"%2\" cannot be added to the %3 list").arg(t.fields[l.field].name, value, list.def().label));
        // Replaces the cached false, so later rows with this value pass without another insert.
        m_known[l.tableId].insert(value, true);
    }
    return true;
}

// Checks the layout and the field rules, but not unique keys or pick-lists, so a row shown without
// a reason can still be refused by the import. A row refused in buildRecord() shows the values set
// up to that point.
std::vector<CsvImporter::PreviewRow> CsvImporter::preview(int rows)
{
    std::vector<PreviewRow> out;
    if (!reopen())
        return out;
    const TableDef& t = table();
    QStringList fields;
    for (int i = 0; i < rows; ++i) {
        const CsvReader::Status s = m_reader->next(fields);
        if (s == CsvReader::Status::End)
            break;
        PreviewRow row;
        row.line = m_reader->recordLine();
        if (s == CsvReader::Status::Error) {
            row.reason = m_reader->errorText();
            out.push_back(row);
            // After a reader error the record boundaries are lost, so the error row is the last
            // one.
            break;
        }
        QString reason;
        if (buildRecord(fields, *m_record, &reason)) {
            CaptureScope scope;
            int failed = 0;
            if (m_file.validateRecord(*m_record, &failed) != 0)
                reason = scope.take();
        }
        row.reason = reason;
        for (const FieldDef& f : t.fields)
            row.values << csvFieldText(f, f.get(*m_record));
        out.push_back(row);
    }
    // The reader now stands somewhere in the data; with Idle, step() does nothing until a start
    // call has rewound the file.
    m_phase = Phase::Idle;
    return out;
}

void CsvImporter::startScan()
{
    m_missing.clear();
    m_error.clear();
    {
        CaptureScope scope;
        if (m_file.useFile() != 0) {
            fail(scope.take());
            return;
        }
        openLookups();
    }
    // The phase changes last, so a start that failed leaves Failed and the first step() returns
    // false.
    if (reopen())
        m_phase = Phase::Scanning;
}

void CsvImporter::startImport(Mode mode, const QSet<QString>& addValues, bool addAll)
{
    m_mode = mode;
    m_addValues = addValues;
    m_addAll = addAll;
    m_error.clear();
    m_stored = m_rejectCount = 0;
    m_rejects.clear();
    m_rejectsWriter.reset();
    m_rejectsFile.reset();
    if (std::none_of(m_mapping.begin(), m_mapping.end(), [](int f) { return f >= 0; })) {
        fail(tr("Line 1: no column of the header names a field of %1.").arg(table().messageName));
        return;
    }
    if (!reopen())
        return;
    {
        CaptureScope scope;
        if (m_file.useFile() != 0) {
            fail(scope.take());
            return;
        }
        openLookups();
        std::vector<const TableDef*> tables{&table()};
        for (const Lookup& l : m_lookups) {
            FileManager& list = DataManagers::file(l.tableId);
            if (list.useFile() != 0) {
                fail(scope.take());
                return;
            }
            tables.push_back(&list.def());
        }
        // The transaction names the table and every pick-list up front, because checkRecord() may
        // insert into any of them.
        if (db().begin(tables) != 0) {
            fail(tr("The files are in use by another station; nothing was imported (%1).").arg(db().lastMessage()));
            return;
        }
    }
    // Set once begin() has succeeded, so the failures above do not roll back a transaction that
    // was not begun.
    m_inTransaction = true;
    m_phase = Phase::Importing;
}

void CsvImporter::reject(int line, const QString& reason, const QStringList& fields)
{
    ++m_rejectCount;
    // The count covers all refusals while the list stops at m_rejectsKept: with 1000 kept and 1500
    // refused, rejectedCount() is 1500 and rejects() holds 1000.
    if (int(m_rejects.size()) < m_rejectsKept)
        m_rejects.push_back({line, reason});
    // The file is created at the first refusal. If it cannot be opened the import goes on, and the
    // next refusal tries again.
    if (!m_rejectsWriter) {
        m_rejectsFile = std::make_unique<QFile>(rejectsPath());
        if (m_rejectsFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_rejectsWriter = std::make_unique<CsvWriter>(m_rejectsFile.get());
            m_rejectsWriter->writeRecord(QStringList(m_header) << tr("Line") << tr("Reason"));
        }
    }
    if (m_rejectsWriter)
        m_rejectsWriter->writeRecord(QStringList(fields) << QString::number(line) << reason);
}

QString CsvImporter::rejectsPath() const
{
    const QFileInfo fi(m_path);
    // The last suffix alone is replaced: "prices.old.csv" gives "prices.old.rejects.csv".
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".rejects.csv"));
}

// True means the row budget ran out, not that rows remain. With 200 rows and step(100), the second
// call still returns true and the third meets the end and finishes.
bool CsvImporter::step(int rows)
{
    if (m_phase != Phase::Scanning && m_phase != Phase::Importing)
        return false;
    QStringList fields;
    for (int i = 0; i < rows; ++i) {
        const CsvReader::Status s = m_reader->next(fields);
        if (s == CsvReader::Status::Error) {
            fail(m_reader->errorText() + tr(" Nothing was imported."));
            return false;
        }
        if (s == CsvReader::Status::End) {
            if (m_phase == Phase::Scanning)
                m_phase = Phase::Done;
            else
                finishImport();
            return false;
        }
        // Refused rows count too, so zero at the end means there were no data rows.
        ++m_rows;
        const int line = m_reader->recordLine();
        QString reason;
        const bool built = buildRecord(fields, *m_record, &reason);
        if (m_phase == Phase::Scanning) {
            // A row that cannot be built is passed over here; the import builds it again and
            // rejects it with its reason.
            if (!built)
                continue;
            for (auto& [lookup, value] : unknownValues(*m_record)) {
                // Each lookup and value pair is kept once, with the line where it first appeared.
                // The limit of 10000 also bounds this linear search.
                if (m_missing.size() < 10000 && std::none_of(m_missing.begin(), m_missing.end(), [&](const Missing& m) {
                        return m.lookup == lookup && m.value == value;
                    }))
                    m_missing.push_back({lookup, value, line});
            }
            continue;
        }
        if (!built || !checkRecord(*m_record, &reason)) {
            reject(line, QStringLiteral("Line %1: %2").arg(line).arg(reason), fields);
            continue;
        }
        CaptureScope scope;
        if (m_file.insert(*m_record) != 0) {
            // Checked as far as can be told beforehand: a refusal now is the store's, and the
            // transaction cannot be trusted any more.
            fail(tr("Line %1: %2 Nothing was imported.").arg(line).arg(scope.take()));
            return false;
        }
        ++m_stored;
    }
    return true;
}

void CsvImporter::finishImport()
{
    // The writer goes before the file it writes to, and both before the remove below.
    if (m_rejectsWriter)
        m_rejectsWriter->flush();
    m_rejectsWriter.reset();
    m_rejectsFile.reset();
    if (m_rejectCount == 0)
        QFile::remove(rejectsPath()); // an old list of refusals would mislead
    if (m_rows == 0) {
        // m_inTransaction is still true here, so fail() rolls back.
        fail(tr("Line 1: the file holds the header and no rows; nothing was imported."));
        return;
    }
    // From here the transaction is ended explicitly; clearing the flag first stops fail() from
    // rolling back again after a failed commit.
    m_inTransaction = false;
    if (m_mode == Mode::AllOrNothing && m_rejectCount > 0) {
        db().rollback();
        m_stored = 0;
        // Done does not mean rows were stored: callers tell this outcome by stored() being 0 with
        // rejectedCount() above 0.
        m_phase = Phase::Done;
        return;
    }
    if (db().commit() != 0) {
        m_stored = 0;
        fail(tr("The import could not be stored (%1); nothing was imported.").arg(db().lastMessage()));
        return;
    }
    m_phase = Phase::Done;
}

// A call after the end changes nothing: the phase stays Done or Failed.
void CsvImporter::cancel()
{
    if (m_inTransaction) {
        m_inTransaction = false;
        db().rollback();
        m_stored = 0;
    }
    if (m_phase == Phase::Scanning || m_phase == Phase::Importing)
        m_phase = Phase::Cancelled;
}

// The one way into Failed. Open work is rolled back before the error is set, so stored() is 0
// whenever a transaction was undone here.
void CsvImporter::fail(const QString& text)
{
    if (m_inTransaction) {
        m_inTransaction = false;
        db().rollback();
        m_stored = 0;
    }
    m_error = text;
    m_phase = Phase::Failed;
}

double CsvImporter::progress() const
{
    const qint64 size = m_in.size();
    // Bytes are counted as blocks are loaded, not as rows are handled, so the value moves in jumps
    // and a small file shows 1.0 from its first row.
    return size > 0 && m_reader ? std::min(1.0, double(m_reader->bytesRead()) / double(size)) : 0.0;
}

} // namespace tbx
