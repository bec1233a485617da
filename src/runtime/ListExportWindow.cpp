/*
 * Exports a list's rows to a CSV file from a dialog that stays responsive while it works. start()
 * checks the list and the path, then builds a CsvExporter from the model's current filter, order
 * and chosen columns. A timer then calls runSlice() until the exporter has no more to write, and
 * finish() reports the result. The exporter's phase tells whether a run is on: it blocks a second
 * start, and makes reject() cancel the run instead of closing the window.
 */
#include "ListExportWindow.h"

#include "BrowseModel.h"
#include "BrowseView.h"
#include "dictionary/CsvFieldText.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tbx {

namespace {
// A computed column's value as export text: dates and numbers as the fields' rules write them.
QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Double:
    case QMetaType::Float:
        // The 'f' format rules out exponents and the shortest precision keeps just the digits
        // needed to read the same double back, so 0.1 is written as 0.1. QString::number() ignores
        // the user's locale, so the decimal sign is a dot.
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}
// The time one slice may take, in milliseconds. It is checked between steps, so a slice can
// overrun by the length of its last step.
constexpr int kSliceMs = 40;
} // namespace

std::vector<CsvExporter::Column> ListExportWindow::listColumns(BrowseView* list)
{
    std::vector<CsvExporter::Column> out;
    BrowseModel* model = list->model();
    const QHeaderView* header = list->table()->horizontalHeader();
    // Walks the positions on screen and maps each to its model column, so columns the user has
    // dragged are exported where they now stand.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (c < 0 || c >= model->columnCount() || header->isSectionHidden(c))
            continue;
        const BrowseModel::Column& col = model->columnAt(c);
        CsvExporter::Column e;
        e.header = col.header;
        e.field = col.field;
        // A negative field marks a column with no stored field behind it. Its function is captured
        // by value, so the export does not refer back to the model's column.
        if (col.field < 0 && col.value) {
            const BrowseModel::ValueFunction value = col.value;
            e.text = [value](const Record& r) { return valueText(value(r)); };
        } else if (col.field < 0) {
            // A column with neither field nor function still gets an empty text, which keeps its
            // header and the cells after it in line.
            e.text = [](const Record&) { return QString(); };
        }
        out.push_back(std::move(e));
    }
    return out;
}

ListExportWindow* ListExportWindow::openFor(BrowseView* list)
{
    auto* w = new ListExportWindow(list, list->window());
    // The dialog deletes itself when closed and open() returns at once, so a caller must not keep
    // the returned pointer beyond that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->open();
    return w;
}

ListExportWindow::ListExportWindow(BrowseView* list, QWidget* parent) : QDialog(parent), m_list(list)
{
    setWindowTitle(tr("Export"));
    setObjectName(QStringLiteral("ListExport"));
    auto* layout = new QVBoxLayout(this);

    auto* what = new QGroupBox(tr("Columns"), this);
    auto* whatLayout = new QVBoxLayout(what);
    m_listColumns = new QRadioButton(tr("The list's &columns, as shown"), what);
    m_allFields = new QRadioButton(tr("&Every field of the record"), what);
    m_listColumns->setChecked(true);
    whatLayout->addWidget(m_listColumns);
    whatLayout->addWidget(m_allFields);
    layout->addWidget(what);

    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(tr("&File:"), this);
    m_file = new QLineEdit(this);
    fileLabel->setBuddy(m_file);
    m_browse = new QPushButton(tr("..."), this);
    m_browse->setToolTip(tr("Choose the file"));
    // Buttons in a dialog otherwise become the default when focused; this leaves Enter to Export.
    m_browse->setAutoDefault(false);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);

    const QString table = list && list->model() ? list->model()->table().label : QStringLiteral("list");
    m_file->setText(QDir(QDir::homePath()).filePath(table + QStringLiteral(".csv")));

    auto* note = new QLabel(tr("The rows of the list as it is filtered and sorted now. CSV in UTF-8 with a header "
                               "row; dates yyyy-mm-dd, decimals with a dot."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setVisible(false);
    layout->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    // Only the button's click is connected, not the box's accepted signal, so Export starts the
    // run without closing the dialog.
    m_export = buttons->addButton(tr("&Export"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_export->setDefault(true);
    layout->addWidget(buttons);

    m_slice = new QTimer(this);
    // A zero interval fires once per turn of the event loop, after waiting events are handled;
    // that is what lets Cancel in between slices.
    m_slice->setInterval(0);
    connect(m_slice, &QTimer::timeout, this, &ListExportWindow::runSlice);
    connect(m_browse, &QPushButton::clicked, this, &ListExportWindow::chooseFile);
    connect(m_export, &QPushButton::clicked, this, &ListExportWindow::start);
    connect(m_cancel, &QPushButton::clicked, this, &ListExportWindow::reject);
    setMinimumSize(460, 300);
}

ListExportWindow::~ListExportWindow() = default;

bool ListExportWindow::isRunning() const
{
    return m_exporter && m_exporter->phase() == CsvExporter::Phase::Writing;
}

void ListExportWindow::chooseFile()
{
    // Only fills in the file field; nothing is written until Export is pressed.
    auto* dialog = new QFileDialog(this, tr("Export to"), m_file->text(), tr("CSV files (*.csv);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::fileSelected, m_file, &QLineEdit::setText);
    dialog->open();
}

void ListExportWindow::start()
{
    if (isRunning())
        return;
    // The guarded pointer turns null if the list is deleted while this window is open.
    if (!m_list || !m_list->model()) {
        m_status->setText(tr("The list is closed."));
        return;
    }
    const QString path = m_file->text().trimmed();
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        m_status->setText(tr("Name the file to write."));
        m_file->setFocus();
        return;
    }
    BrowseModel* model = m_list->model();
    QVariantList params;
    const QString where = model->listedWhere(&params);
    // The columns are collected once here, so moving or hiding a column during the run does not
    // change the file.
    std::vector<CsvExporter::Column> columns = m_allFields->isChecked() ? CsvExporter::allFields(model->table())
                                                                        : listColumns(m_list);
    m_exporter = std::make_unique<CsvExporter>(model->file(), model->order(), where, params, std::move(columns));
    // A failed start returns before any control is disabled, so the user can correct the path and
    // try again.
    if (!m_exporter->start(path)) {
        m_status->setText(m_exporter->errorText());
        return;
    }
    // -1 stands for an unknown total. Without a positive total the bar keeps the range 0 to 0,
    // which Qt draws as a busy indicator.
    m_expected = model->isPositionExact() ? model->exactCount() : -1;
    m_progress->setRange(0, m_expected > 0 ? 1000 : 0);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_export->setEnabled(false);
    m_listColumns->setEnabled(false);
    m_allFields->setEnabled(false);
    m_status->setText(tr("Writing..."));
    m_slice->start();
}

void ListExportWindow::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    // The clock starts near zero, so a turn normally gets at least one step done, and further
    // steps follow until the time is used up.
    while (more && clock.elapsed() < kSliceMs)
        more = m_exporter->step(1);
    const qint64 rows = m_exporter->rowsWritten();
    // Progress is in thousandths: 500 rows of 2000 give 250. The cap holds the bar at its end if
    // more rows are written than were counted at the start.
    if (m_expected > 0)
        m_progress->setValue(int(std::min<qint64>(1000, rows * 1000 / m_expected)));
    m_status->setText(tr("%1 rows written...").arg(QLocale().toString(rows)));
    if (!more)
        finish();
}

void ListExportWindow::finish()
{
    m_slice->stop();
    m_progress->setVisible(false);
    m_export->setEnabled(true);
    m_listColumns->setEnabled(true);
    m_allFields->setEnabled(true);
    // Phase Done alone counts as success; a run that ended in another phase shows the exporter's
    // error text.
    const bool written = m_exporter->phase() == CsvExporter::Phase::Done;
    if (written) {
        m_status->setText(
            tr("%1 rows written to %2.")
                .arg(QLocale().toString(m_exporter->rowsWritten()), QDir::toNativeSeparators(m_exporter->path())));
        m_cancel->setText(tr("Close"));
    } else {
        m_status->setText(m_exporter->errorText());
    }
    // Marks the end of a run, not of the window, which stays open with its result on show.
    emit finished(written);
}

// Cancel, Escape and the title bar's close button all arrive here, so none of them can close the
// window in the middle of a run.
void ListExportWindow::reject()
{
    if (isRunning()) {
        // A cancel removes the partial file; the window stays for another try.
        m_exporter->cancel();
        // Without this the timer would go on calling step() on the cancelled exporter.
        m_slice->stop();
        m_progress->setVisible(false);
        m_export->setEnabled(true);
        m_listColumns->setEnabled(true);
        m_allFields->setEnabled(true);
        m_status->setText(tr("Cancelled; no file was written."));
        emit finished(false);
        return;
    }
    QDialog::reject();
}

} // namespace tbx
