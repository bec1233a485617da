/*
 * Imports a CSV file into one table through a dialog: the user picks a file, matches its columns
 * to fields, sees the first rows and stores them. loadFile() makes a CsvImporter that the mapping
 * boxes and the preview are filled from, and a changed box goes back to it through applyMapping().
 * startImport() first scans for values the pick-lists lack, if there are lookups, and then
 * imports. Both passes run in short slices on m_slice: runSlice() steps the importer, then hands
 * over to scanDone() or importDone(). imported() is emitted when an import ends or a run is
 * cancelled.
 */
#include "CsvImportWindow.h"

#include "dictionary/FileManager.h"
#include "dictionary/RelationManager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tbx {

namespace {
// The time is looked at between steps, so a slice can overrun by one step. With steps of 15 ms,
// the checks at 0, 15 and 30 ms let three steps run and the one at 45 ms ends the slice.
constexpr int kSliceMs = 40;
constexpr int kPreviewRows = 5;
constexpr int kRowsPerStep = 200;
} // namespace

// Builds the widgets and connects them last, so filling the encoding box does not set off a load.
// The FileManager is held by reference and has to outlive the window.
CsvImportWindow::CsvImportWindow(FileManager& file, const CsvImportSetup& setup, QWidget* parent)
    : QDialog(parent), m_fileManager(file), m_setup(setup)
{
    setWindowTitle(tr("Import"));
    setObjectName(QStringLiteral("CsvImport"));
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(tr("&File:"), this);
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    fileLabel->setBuddy(m_file);
    m_browse = new QPushButton(tr("&Choose..."), this);
    // Without auto-default, Enter on this button goes to the dialog's default button, Import,
    // rather than opening the file dialog.
    m_browse->setAutoDefault(false);
    auto* encodingLabel = new QLabel(tr("&Encoding:"), this);
    m_encoding = new QComboBox(this);
    for (CsvReader::Encoding e : {CsvReader::Encoding::Automatic, CsvReader::Encoding::Utf8,
                                  CsvReader::Encoding::Windows1252, CsvReader::Encoding::Latin1})
        m_encoding->addItem(CsvReader::encodingName(e), int(e));
    encodingLabel->setBuddy(m_encoding);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    fileRow->addSpacing(8);
    fileRow->addWidget(encodingLabel);
    fileRow->addWidget(m_encoding);
    layout->addLayout(fileRow);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* mapBox = new QGroupBox(tr("Columns of the file and the fields they fill"), split);
    auto* mapLayout = new QVBoxLayout(mapBox);
    m_mapping = new QTableWidget(0, 2, mapBox);
    m_mapping->setHorizontalHeaderLabels({tr("Column"), tr("Field")});
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    m_mapping->verticalHeader()->hide();
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mapLayout->addWidget(m_mapping);
    auto* previewBox = new QGroupBox(tr("The first rows as they will be stored"), split);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_preview = new QTableWidget(0, 0, previewBox);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(false);
    previewLayout->addWidget(m_preview);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 3);

    auto* lower = new QHBoxLayout;
    auto* missingBox = new QGroupBox(tr("Values not in the pick-lists (the ticked ones are added)"), this);
    auto* missingLayout = new QGridLayout(missingBox);
    m_missing = new QListWidget(missingBox);
    m_addAll = new QPushButton(tr("Add &all"), missingBox);
    m_addNone = new QPushButton(tr("Add &none"), missingBox);
    m_addAll->setAutoDefault(false);
    m_addNone->setAutoDefault(false);
    // The list spans three rows and the empty third one takes the spare height, which keeps the
    // two buttons at the top.
    missingLayout->addWidget(m_missing, 0, 0, 3, 1);
    missingLayout->addWidget(m_addAll, 0, 1);
    missingLayout->addWidget(m_addNone, 1, 1);
    missingLayout->setRowStretch(2, 1);
    lower->addWidget(missingBox, 3);
    auto* modeBox = new QGroupBox(tr("Store"), this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    m_allOrNothing = new QRadioButton(tr("All or &nothing"), modeBox);
    m_acceptedOnly = new QRadioButton(tr("&Only the accepted rows"), modeBox);
    m_allOrNothing->setChecked(true);
    modeLayout->addWidget(m_allOrNothing);
    modeLayout->addWidget(m_acceptedOnly);
    modeLayout->addStretch(1);
    lower->addWidget(modeBox, 1);
    layout->addLayout(lower, 2);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setVisible(false);
    layout->addWidget(m_progress);
    m_status = new QLabel(tr("Choose the CSV file to import; its first line names the columns."), this);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    auto* refusedLabel = new QLabel(tr("&Refused rows:"), this);
    m_refused = new QListWidget(this);
    refusedLabel->setBuddy(m_refused);
    layout->addWidget(refusedLabel);
    layout->addWidget(m_refused, 2);

    auto* buttons = new QDialogButtonBox(this);
    // The button box's accepted() is not connected, so pressing Import starts a run without
    // closing the window, and the outcome can be read there.
    m_import = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    m_import->setEnabled(false);
    m_import->setDefault(true);
    layout->addWidget(buttons);

    m_slice = new QTimer(this);
    // An interval of 0 fires each time the event loop has dealt with its waiting events, so
    // painting and the Cancel button get their turn between slices.
    m_slice->setInterval(0);
    connect(m_slice, &QTimer::timeout, this, &CsvImportWindow::runSlice);
    connect(m_browse, &QPushButton::clicked, this, &CsvImportWindow::chooseFile);
    // Another encoding means reading the file anew. That makes a new importer, so fields chosen by
    // hand are replaced by the mapping it starts with.
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_file->text().isEmpty())
            loadFile(m_file->text());
    });
    connect(m_addAll, &QPushButton::clicked, this, [this] { setMissingChecked(true); });
    connect(m_addNone, &QPushButton::clicked, this, [this] { setMissingChecked(false); });
    connect(m_import, &QPushButton::clicked, this, &CsvImportWindow::startImport);
    connect(m_cancel, &QPushButton::clicked, this, &CsvImportWindow::reject);
    setMinimumSize(760, 600);
}

CsvImportWindow::~CsvImportWindow() = default;

// Goes by the importer's phase, not by the timer or the buttons. Before the first file is loaded
// there is no importer, and the answer is false.
bool CsvImportWindow::isRunning() const
{
    return m_importer && (m_importer->phase() == CsvImporter::Phase::Scanning ||
                          m_importer->phase() == CsvImporter::Phase::Importing);
}

// A row of the mapping table is a column of the file, so the column number serves as the row. Null
// where the row holds no box.
QComboBox* CsvImportWindow::mappingBox(int column) const
{
    return qobject_cast<QComboBox*>(m_mapping->cellWidget(column, 1));
}

// open() does not block; the path arrives later through fileSelected, and a cancelled dialog
// leaves the loaded file as it was. It starts at the current file, or in the home folder when
// there is none.
void CsvImportWindow::chooseFile()
{
    auto* dialog = new QFileDialog(this, tr("Import from"),
                                   m_file->text().isEmpty() ? QDir::homePath() : m_file->text(),
                                   tr("CSV files (*.csv *.txt);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { loadFile(path); });
    dialog->open();
}

bool CsvImportWindow::loadFile(const QString& path)
{
    m_file->setText(path);
    m_scanned = false;
    m_missing->clear();
    m_refused->clear();
    // A new importer for each load, so no phase, mapping or refused rows carry over. It is kept
    // when open() fails too, because the error text is read from it.
    m_importer = std::make_unique<CsvImporter>(m_fileManager);
    m_importer->setLookups(m_setup.lookups);
    m_importer->setColumnHeaders(m_setup.columnHeaders);
    m_importer->setDefaults(m_setup.defaults);
    const auto encoding = CsvReader::Encoding(m_encoding->currentData().toInt());
    const bool ok = m_importer->open(path, encoding);
    m_import->setEnabled(ok);
    if (!ok) {
        m_mapping->setRowCount(0);
        m_preview->clear();
        // clear() empties the cells but keeps the table's size, so the rows and columns are taken
        // away separately.
        m_preview->setRowCount(0);
        m_preview->setColumnCount(0);
        m_status->setText(m_importer->errorText());
        return false;
    }
    fillMapping();
    fillPreview();
    return true;
}

// Gives each column of the file a box with all the table's fields. The item data is the field's
// index, or -1 for a column left out, which is the form the importer's mapping has.
void CsvImportWindow::fillMapping()
{
    const TableDef& t = m_fileManager.def();
    const QStringList header = m_importer->header();
    m_mapping->setRowCount(int(header.size()));
    for (int c = 0; c < header.size(); ++c) {
        m_mapping->setItem(c, 0, new QTableWidgetItem(header.at(c)));
        auto* box = new QComboBox(m_mapping);
        box->addItem(tr("(not imported)"), -1);
        for (int f = 0; f < int(t.fields.size()); ++f) {
            const QString shown = m_setup.columnHeaders.value(f);
            // The list's heading follows the field name only where it says something else: a field
            // NAME headed "Customer" shows as "NAME (Customer)", one headed "Name" just as "NAME".
            box->addItem(shown.isEmpty() || shown.compare(t.fields[f].name, Qt::CaseInsensitive) == 0
                             ? t.fields[f].name
                             : QStringLiteral("%1 (%2)").arg(t.fields[f].name, shown),
                         f);
        }
        box->setCurrentIndex(box->findData(m_importer->mapping().at(c)));
        // Connected after the index is set: otherwise the first box would call applyMapping()
        // while the rows below have no boxes yet, and their columns would be set to -1.
        connect(box, &QComboBox::currentIndexChanged, this, &CsvImportWindow::applyMapping);
        m_mapping->setCellWidget(c, 1, box);
    }
    m_mapping->resizeColumnToContents(0);
}

// Reads all the boxes again and hands the importer a whole new mapping. The earlier scan was made
// for other fields, so its result is dropped and the next Import scans again.
void CsvImportWindow::applyMapping()
{
    std::vector<int> mapping;
    for (int c = 0; c < m_mapping->rowCount(); ++c)
        mapping.push_back(mappingBox(c) ? mappingBox(c)->currentData().toInt() : -1);
    m_importer->setMapping(mapping);
    m_scanned = false;
    m_missing->clear();
    fillPreview();
}

void CsvImportWindow::fillPreview()
{
    const TableDef& t = m_fileManager.def();
    // Fields in the order of the file's columns, without the columns left out. A mapping of 3, -1,
    // 0 gives fields 3 and 0, so four table columns, with field 0 in the last.
    std::vector<int> fields;
    for (int f : m_importer->mapping())
        if (f >= 0)
            fields.push_back(f);
    const std::vector<CsvImporter::PreviewRow> rows = m_importer->preview(kPreviewRows);
    m_preview->clear();
    // The reason comes first: a refused row shows why without scrolling across the fields.
    m_preview->setColumnCount(int(fields.size()) + 2);
    QStringList headers{tr("Line"), tr("Refused because")};
    for (int f : fields)
        headers << t.fields[f].name;
    m_preview->setHorizontalHeaderLabels(headers);
    m_preview->verticalHeader()->hide();
    m_preview->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        m_preview->setItem(r, 0, new QTableWidgetItem(QString::number(rows[r].line)));
        m_preview->setItem(r, 1, new QTableWidgetItem(rows[r].reason));
        for (int i = 0; i < int(fields.size()); ++i) {
            // One line per cell: a memo shows its first line.
            const QString v = rows[r].values.value(fields[i]);
            m_preview->setItem(r, i + 2, new QTableWidgetItem(v.section(u'\n', 0, 0)));
        }
    }
    m_preview->resizeColumnsToContents();
    // Asked of the importer rather than the box, which may stand on Automatic.
    const QString encoding = CsvReader::encodingName(m_importer->encoding());
    if (fields.empty())
        m_status->setText(tr("No column is matched to a field: choose the fields the columns fill."));
    else
        m_status->setText(tr("%1 of %2 columns matched (text read as %3). Numbers are given by the program.")
                              .arg(fields.size())
                              .arg(m_importer->header().size())
                              .arg(encoding));
}

void CsvImportWindow::setMissingChecked(bool checked)
{
    for (int i = 0; i < m_missing->count(); ++i)
        m_missing->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Switches the window between idle and running, and starts or stops the timer that drives the
// work. The file, encoding and mapping controls are locked during a run, since using them would
// replace or change the importer between two slices.
void CsvImportWindow::setRunning(bool running)
{
    m_browse->setEnabled(!running);
    m_encoding->setEnabled(!running);
    m_mapping->setEnabled(!running);
    m_allOrNothing->setEnabled(!running);
    m_acceptedOnly->setEnabled(!running);
    m_addAll->setEnabled(!running);
    m_addNone->setEnabled(!running);
    m_import->setEnabled(!running);
    m_progress->setVisible(running);
    m_progress->setValue(0);
    m_cancel->setText(running ? tr("Cancel") : tr("Close"));
    if (running)
        m_slice->start();
    else
        m_slice->stop();
}

// May be entered twice for one import. With lookups and no valid scan it only starts the scan and
// returns; scanDone() then calls it again, or the user presses Import once more after looking over
// the missing values. Without lookups it goes straight to the import.
void CsvImportWindow::startImport()
{
    if (!m_importer || isRunning())
        return;
    m_refused->clear();
    if (!m_scanned && !m_setup.lookups.empty()) {
        m_importer->startScan();
        // A scan that could not start shows in the phase; the timer is then left alone and the
        // window stays idle.
        if (m_importer->phase() != CsvImporter::Phase::Scanning) {
            m_status->setText(m_importer->errorText());
            return;
        }
        m_status->setText(tr("Looking for values the pick-lists lack..."));
        m_scanning = true;
        setRunning(true);
        return;
    }
    // The ticked values travel as the keys scanDone() stored in the items. The set is gathered
    // once, so ticks changed during the import have no effect on it.
    QSet<QString> add;
    for (int i = 0; i < m_missing->count(); ++i) {
        const QListWidgetItem* item = m_missing->item(i);
        if (item->checkState() == Qt::Checked)
            add.insert(item->data(Qt::UserRole).toString());
    }
    m_importer->startImport(
        m_acceptedOnly->isChecked() ? CsvImporter::Mode::AcceptedOnly : CsvImporter::Mode::AllOrNothing, add);
    if (m_importer->phase() != CsvImporter::Phase::Importing) {
        m_status->setText(m_importer->errorText());
        return;
    }
    m_status->setText(tr("Importing..."));
    setRunning(true);
}

void CsvImportWindow::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    while (more && clock.elapsed() < kSliceMs)
        more = m_importer->step(kRowsPerStep);
    // The bar runs from 0 to 1000, so a progress of 0.25 stands at 250.
    m_progress->setValue(int(m_importer->progress() * 1000));
    if (more) {
        if (m_importer->phase() == CsvImporter::Phase::Importing)
            m_status->setText(tr("%1 rows read, %2 refused...")
                                  .arg(QLocale().toString(m_importer->rowsRead()))
                                  .arg(QLocale().toString(m_importer->rejectedCount())));
        return;
    }
    // Has to come before the hand-over: scanDone() may start the import at once, and stopping the
    // timer after that would leave the import standing still.
    setRunning(false);
    if (!m_scanning) {
        importDone();
    } else {
        // Cleared before scanDone() for the same reason; the end of an import started there would
        // otherwise be taken for the end of a scan.
        m_scanning = false;
        if (m_importer->phase() == CsvImporter::Phase::Failed)
            m_status->setText(m_importer->errorText());
        else
            scanDone();
    }
}

// Lists the missing values, ticked to begin with, and waits for the user. With an empty list there
// is nothing to decide, so the import follows without a second press.
void CsvImportWindow::scanDone()
{
    // Set before startImport() is called below, which would otherwise scan again instead of
    // importing.
    m_scanned = true;
    const TableDef& t = m_fileManager.def();
    for (const CsvImporter::Missing& m : m_importer->missingValues()) {
        const CsvImporter::Lookup& l = m_setup.lookups.at(m.lookup);
        auto* item = new QListWidgetItem(tr("%1: %2 (line %3, to %4)")
                                             .arg(t.fields[l.field].name, m.value)
                                             .arg(m.firstLine)
                                             .arg(DataManagers::file(l.tableId).def().label),
                                         m_missing);
        item->setData(Qt::UserRole, CsvImporter::missingKey(m.lookup, m.value));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (m_missing->count() > 0) {
        m_status->setText(tr("%1 values are not in the pick-lists. The ticked ones will be added; rows with the "
                             "others are refused. Press Import to go on.")
                              .arg(m_missing->count()));
        return;
    }
    startImport();
}

// Runs after an import that finished or failed, not after a cancelled one, which reject() deals
// with.
void CsvImportWindow::importDone()
{
    for (const CsvImporter::Reject& r : m_importer->rejects())
        m_refused->addItem(r.reason);
    const qint64 refused = m_importer->rejectedCount();
    const QString rejects = QDir::toNativeSeparators(m_importer->rejectsPath());
    switch (m_importer->phase()) {
    case CsvImporter::Phase::Failed:
        m_status->setText(m_importer->errorText());
        break;
    case CsvImporter::Phase::Done:
        if (m_importer->stored() == 0 && refused > 0)
            m_status->setText(tr("Nothing was stored: %1 rows were refused (all or nothing). They are listed below "
                                 "and in %2.")
                                  .arg(QLocale().toString(refused), rejects));
        else if (refused > 0)
            m_status->setText(tr("%1 rows stored; %2 refused, listed below and in %3.")
                                  .arg(QLocale().toString(m_importer->stored()), QLocale().toString(refused), rejects));
        else
            m_status->setText(tr("%1 rows stored.").arg(QLocale().toString(m_importer->stored())));
        break;
    default:
        break;
    }
    // The import may have added values to the pick-lists, so the next one needs a new scan.
    m_scanned = false;
    m_missing->clear();
    m_import->setEnabled(true);
    emit imported(m_importer->stored());
}

// Close, Escape and the title bar's close button all end up here. During a run the first request
// only cancels the work and leaves the window open.
void CsvImportWindow::reject()
{
    if (isRunning()) {
        m_importer->cancel();
        setRunning(false);
        // m_scanning is cleared as well, since a run cancelled in the scan never reaches the place
        // in runSlice() that does it.
        m_scanned = m_scanning = false;
        m_status->setText(tr("Cancelled; nothing was stored."));
        // Zero tells listeners that the run is over with no rows to show; the list's own handler
        // reloads only for a count above zero.
        emit imported(0);
        return;
    }
    QDialog::reject();
}

} // namespace tbx
