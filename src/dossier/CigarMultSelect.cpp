#include "CigarMultSelect.h"
#include "runtime/WindowDesign.h"
#include "browsetools/BusyNote.h"
#include "browsetools/ColumnSorter.h"
#include "browsetools/RowMarker.h"
#include "browsetools/ResizeKeeper.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/HelpWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <chrono>
#include <memory>

namespace tbx {

// Builds the setup for adding to one humidor. The functions in it capture the reference by value,
// so they stay valid after the caller's string is gone.
CigarMultSelectSetup CigarMultSelect::humidorSetup(const QString& humidorReference)
{
    CigarMultSelectSetup s;
    s.procedure = QStringLiteral("CigarMultSelect");
    s.title = QStringLiteral("Select Cigars to ADD to your Humidor...");
    s.tables = {&HumidorLine::tableDef()};
    // The reference is kept as the humidor list holds it: the width of the field.
    const QString reference = humidorReference.left(HumidorLine::tableDef().fields[0].size);
    s.select = [reference](const QList<qint32>& cigars, QWidget*) {
        // Closes even when the store refused: the message has been shown and nothing half-written stays.
        addToHumidor(reference, cigars);
        return true;
    };
    // Called for each set-wise Select, so every run gets a fresh prototype line. The prototype
    // carries the humidor reference and valueField names the field that takes the cigar: reference
    // H1 with cigars 4 and 9 gives the lines H1/4 and H1/9.
    s.batchTarget = [reference] {
        auto line = std::make_shared<HumidorLine>();
        line->HUMIDORREF = reference;
        BatchInserter::Target t;
        t.table = &HumidorLine::tableDef();
        t.prototype = line;
        t.valueField = t.table->fieldIndex(QStringLiteral("UCI"));
        t.skipExisting = true; // a cigar already in the humidor keeps its line
        return t;
    };
    // Cancelled is tested first, so a cancelled run shows no failure message. A failed run closes
    // the window after its message, just as the direct path does.
    s.selected = [](const BatchInserter::Result& r, QWidget*) {
        if (r.cancelled)
            return false; // open with its marks: nothing was added
        if (!r.ok)
            reportSelectFailure(HumidorLine::tableDef(), r);
        return true;
    };
    return s;
}

// The failure happened on the inserter's own connection, so its code and text are first noted in
// db(); the report and the message below are drawn from there. The file name has to be set before
// the message is thrown.
void CigarMultSelect::reportSelectFailure(const TableDef& table, const BatchInserter::Result& result)
{
    db().noteFailure(result.code, result.error);
    db().reportError();
    errors().setFile(table.messageName);
    errors().throwMessage(db().writeFailureMessage(Msg::TransactionCancelled));
}

// Adds the lines in one transaction on the calling thread and returns how many are new, or -1 when
// it failed. With cigars 4, 7 and 9 and 7 already in the humidor the result is 2; an empty list
// gives 0 without opening the file. The reference is used as given: humidorSetup() has already cut
// it to the field's width.
int CigarMultSelect::addToHumidor(const QString& humidorReference, const QList<qint32>& cigars)
{
    if (cigars.isEmpty())
        return 0;
    FileManager& lines = fileOf<HumidorLine>();
    if (lines.open() != 0)
        return -1;
    // Another station holding the file a moment is waited out for the lock-recover time; only then
    // is the user told, and then nothing of the batch is written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(db().settings().recoverSeconds);
    // Stays -1 when begin() fails, so a transaction that never started counts as a failure like
    // any other.
    int added = -1;
    for (;;) {
        if (db().begin({&HumidorLine::tableDef()}) == 0) {
            // Counted anew in each try, since the lines of a try that was rolled back are gone.
            added = 0;
            for (qint32 uci : cigars) {
                HumidorLine line;
                line.HUMIDORREF = humidorReference;
                line.UCI = uci;
                // A cigar already in the humidor is simply left out; any other refusal stops the batch.
                HumidorLine held = line;
                // The lookup gets a copy, so that the line reaches tryInsert() as it was built.
                if (lines.tryFetch(0, held) == 0)
                    continue;
                if (lines.tryInsert(line) != 0) {
                    added = -1;
                    break;
                }
                ++added;
            }
            // Takes back the lines this try has already inserted, so a refusal at the third cigar
            // leaves none of the first two.
            if (added < 0)
                db().rollback();
            else if (db().commit() != 0)
                added = -1;
        }
        // Ends on success, on any error other than a busy file, or when the time is up. The clock
        // is read only after a try, so there is at least one try even with a recover time of 0.
        if (added >= 0 || !Database::isBusy(db().lastCode()) || std::chrono::steady_clock::now() >= until)
            break;
    }
    // Reported once after the last try; the busy tries before it pass without a message.
    if (added < 0) {
        db().reportError();
        errors().setFile(HumidorLine::tableDef().messageName);
        errors().throwMessage(db().writeFailureMessage(Msg::TransactionCancelled));
    }
    lines.close();
    return added;
}

CigarMultSelect::CigarMultSelect(const QString& humidorReference) : CigarMultSelect(humidorSetup(humidorReference))
{}

// The base class is initialised before m_setup, so the procedure name is read before the setup is
// moved away. The body must use m_setup, because the parameter is moved from by then.
CigarMultSelect::CigarMultSelect(CigarMultSelectSetup setup)
    : ProcedureWindow(setup.procedure), m_setup(std::move(setup))
{
    setWindowTitle(m_setup.title);
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(m_setup.helpContext);
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));
    buildControls();
}

CigarMultSelect::~CigarMultSelect()
{
    // The tools watch the window's controls: they go first, so that no control's own destruction
    // (its entry losing the focus) reaches a tool whose control is half gone.
    delete m_marks;
    m_marks = nullptr;
    delete m_tools;
    m_tools = nullptr;
}

void CigarMultSelect::buildControls()
{
    const DialogUnits du = DialogUnits::of(this);
    auto place = [&du](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(du.toPixels(QRect(x, y, width, height)));
    };
    auto iconButton = [this](const char* icon, const char* tip) {
        return WindowDesign::flatIconButton(this, QString::fromLatin1(icon), QString::fromLatin1(tip));
    };
    // The setup may name a font family for the buttons; without one they keep the window's own
    // font.
    QFont buttonFont = font();
    if (!m_setup.buttonFont.isEmpty()) {
        buttonFont.setFamily(m_setup.buttonFont);
        buttonFont.setStyleHint(QFont::SansSerif);
    }
    auto button = [this, &buttonFont](const char* text) {
        return WindowDesign::ballButton(this, QString::fromLatin1(text), buttonFont);
    };

    // Every control but the list sits above it, so that the list can grow with the window while the
    // others keep their places. The Tab order follows creation.
    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/hygro.gif")));
    m_hygro->setScaledContents(true);
    place(m_hygro, 3, 3, 24, 28);
    m_clearQuery = iconButton("Clear.Gif", "Clear Filter");
    place(m_clearQuery, 210, 3, 14, 13);
    m_removeQuery = iconButton("Delete.gif", "Remove filter");
    place(m_removeQuery, 225, 3, 14, 13);
    m_store = new QCheckBox(this);
    m_store->setToolTip(QStringLiteral("Toggle to Store Filters."));
    place(m_store, 241, 4, 12, 11);
    m_queryPrompt = new QLabel(QStringLiteral("&Query:"), this);
    place(m_queryPrompt, 30, 5, 27, 10);
    m_clearSearch = iconButton("Clear.gif", "Clear Locator Value");
    place(m_clearSearch, 180, 19, 14, 13);
    m_searchPrompt = new QLabel(QStringLiteral("&Search:"), this);
    place(m_searchPrompt, 30, 21, 27, 10);
    m_queryBox = new QComboBox(this);
    place(m_queryBox, 58, 3, 150, 13);
    m_queryPrompt->setBuddy(m_queryBox);
    m_search = new QLineEdit(this);
    m_search->setStatusTip(QStringLiteral("Enter search data and press tab..."));
    m_search->setMaxLength(30);
    place(m_search, 58, 19, 120, 13);
    m_searchPrompt->setBuddy(m_search);
    m_selectAll = new QCheckBox(QStringLiteral(" Select &all"), this);
    m_selectAll->setFont(buttonFont);
    place(m_selectAll, 58, 35, 70, 11);
    // Creates m_list, which has to exist before it is placed, put into the tab order and named as
    // the growing control.
    buildList();
    place(m_list, 3, 50, 317, 116);
    m_select = button("&Select");
    place(m_select, 262, 3, 58, 14);
    m_close = button("Close");
    place(m_close, 262, 18, 58, 14);
    m_help = button("Help");
    place(m_help, 262, 33, 58, 14);

    // Sets the tab order outright: the query box is created after the Clear Locator button but
    // comes before it here.
    const QList<QWidget*> order = {m_clearQuery, m_removeQuery, m_store,  m_queryBox, m_search, m_clearSearch,
                                   m_selectAll,  m_list,        m_select, m_close,    m_help};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    setMinimumSize(du.toPixels(QSize(DesignWidth, DesignHeight)));
    resize(minimumSize());
    // Captured only after every control is placed and the window has its design size.
    m_sizes = new ResizeKeeper(this, this);
    m_sizes->setGrowing(m_list);
    m_sizes->capture();

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_select, &QPushButton::clicked, this, &CigarMultSelect::selectMarked);
    // Without a help window the button does nothing.
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(helpContext());
    });
}

void CigarMultSelect::buildList()
{
    m_model = new BrowseModel(fileOf<Cigar>(), this);
    const TableDef& t = Cigar::tableDef();
    // The rows follow the column order that the sort keys in init() rely on, so both tables must
    // be changed together.
    const struct
    {
        const char* header;
        const char* field;
        const char* picture;
        int width;
        Qt::Alignment alignment;
    } columns[ColumnCount] = {
        {"Brand", "BRAND", "s30", 80, Qt::AlignLeft},
        {"Name", "NAME", "s20", 80, Qt::AlignLeft},
        {"Size Shape", "SIZE_SHAPE", "s30", 80, Qt::AlignLeft},
        {"Wrapper Type", "WRAPPERTYPE", "s30", 80, Qt::AlignLeft},
        {"Origin", "ORIGIN", "s30", 80, Qt::AlignLeft},
        {"Ranking", "RANKING", "N3", 32, Qt::AlignRight},
    };
    // The bitwise test binds tighter than the conditional, so the whole alignment check decides
    // the last argument; only Ranking is aligned right.
    for (const auto& c : columns)
        m_model->addColumn(QString::fromLatin1(c.header), t.fieldIndex(QString::fromLatin1(c.field)),
                           QString::fromLatin1(c.picture), c.width, c.alignment, c.alignment & Qt::AlignRight ? 1 : 2);
    m_list = new BrowseView(this);
    m_list->setModel(m_model);
    m_list->table()->setStatusTip(QStringLiteral("Browsing Records"));
}

// Each table enters m_opened only once it is open, so kill() closes exactly what was opened. If
// the brands fail, nothing is open yet and a plain return is enough.
bool CigarMultSelect::init()
{
    // The brands with their relations reach the dossier; the countries and wrapper types are the
    // other tables the cigars name. Then the tables the Select action writes to.
    if (relationsOf<Brand>().open() != 0)
        return false;
    m_opened.push_back(&Brand::tableDef());
    std::vector<const TableDef*> files = {&Cigar::tableDef(), &Country::tableDef(), &Wrapper::tableDef()};
    // The tables of the setup are appended, so they open last and close first.
    files.insert(files.end(), m_setup.tables.begin(), m_setup.tables.end());
    for (const TableDef* t : files) {
        // If the countries fail to open, the cigars and then the brands are closed again. The
        // tools do not exist yet at this point, so kill() saves no state.
        if (DataManagers::file(t->id).open() != 0) {
            kill();
            return false;
        }
        m_opened.push_back(t);
    }

    m_tools = new ColumnSorter(procedure(), m_setup.queryFile, m_model, m_list, this);
    m_tools->setSizes(m_sizes);
    m_tools->setColorValue(255);
    m_tools->setControls(
        {m_clearQuery, m_removeQuery, m_store, m_searchPrompt, m_search, m_queryPrompt, m_queryBox, m_clearSearch});
    // One key per column, by index; name and wrapper type share the brand's key.
    const char* const keys[ColumnCount] = {"BRANDKEY", "BRANDKEY", "SHAPEKEY", "BRANDKEY", "ORIGINKEY", "RANKKEY"};
    for (int c = 0; c < ColumnCount; ++c)
        m_tools->addColumn(c, QString::fromLatin1(keys[c]));
    m_tools->setContextButtons({m_select, m_clearQuery, m_removeQuery});
    m_marks = new RowMarker(m_model, m_list, m_selectAll, this);
    m_marks->setMarkPassedRows(true);

    // Select shows only when the window is run to select.
    m_select->setVisible(request() == SelectRecord);
    connect(m_model, &BrowseModel::reloaded, this, &CigarMultSelect::updateButtons);
    connect(m_model, &BrowseModel::windowMoved, this, &CigarMultSelect::updateButtons);
    // Runs after the model's signals are connected, so the first load already reaches
    // updateButtons().
    m_tools->start();
    updateButtons();
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

// Also serves as the clean-up of an init() that failed halfway, which is why each tool is tested
// before use.
void CigarMultSelect::kill()
{
    // A set-wise Select still running is cancelled and rolled back before the files close.
    delete m_inserter;
    m_inserter = nullptr;
    if (m_busy)
        m_busy->hide();
    // Saved before the files close, while the sorter can still rely on them.
    if (m_tools)
        m_tools->saveState();
    // Brands were opened through their relations and have to be closed the same way; the other
    // tables go through their own file manager.
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
        if (*it == &Brand::tableDef())
            relationsOf<Brand>().close();
        else
            DataManagers::file((*it)->id).close();
    }
    // Emptied so that a second call does not close the files again.
    m_opened.clear();
}

// Depends on m_inserter as well as on the rows, so it has to be called whenever a run starts or
// ends.
void CigarMultSelect::updateButtons()
{
    m_select->setEnabled(m_model && !m_model->isEmpty() && !m_inserter);
}

// Collects the identifiers in memory, which suits the short selections of the direct path. A list
// not loaded yet gives an empty result.
QList<qint32> CigarMultSelect::markedCigars()
{
    QList<qint32> cigars;
    if (!m_model || !m_model->isLoaded())
        return cigars;
    m_model->forEachMarked([&cigars](const Record& r) {
        cigars << static_cast<const Cigar&>(r).UCI;
        return true;
    });
    return cigars;
}

// Does nothing while a child window or a run is active, or when the window was not opened to
// select.
void CigarMultSelect::selectMarked()
{
    if (isBlocked() || m_inserter || m_select->isHidden() || !m_select->isEnabled())
        return;
    if (selectsSetWise()) {
        startSelecting();
        return;
    }
    // The list may be empty: the action is still called, and for a humidor it adds nothing and the
    // window closes.
    const QList<qint32> cigars = markedCigars();
    const bool close = m_setup.select ? m_setup.select(cigars, this) : true;
    if (close)
        closeWindow(RequestCompleted);
    else
        m_list->setFocus(Qt::OtherFocusReason);
}

} // namespace tbx

namespace tbx {

// Chooses the path by the number of cigars to add. Without a batch target, or before the list is
// loaded, the answer is the direct path.
bool CigarMultSelect::selectsSetWise() const
{
    if (!m_setup.batchTarget || !m_model || !m_model->isLoaded())
        return false;
    // The mark set has two meanings: the marked rows as a rule, but the rows left out once all are
    // marked. With 1000 cigars listed, all marked and 990 taken out again, 10 are compared with
    // the limit.
    const qint64 exceptions = m_model->markSet().size();
    if (!m_model->isAllMarked())
        return exceptions > DirectSelectLimit;
    // All of a list counted exactly and short enough: the direct path. A longer list is not
    // counted (that would scan it here): it is read off the window thread.
    const qint64 listed = m_model->exactCount();
    // A negative count means the list was not counted, and it is then treated as long.
    return listed < 0 || listed - exceptions > DirectSelectLimit;
}

// Describes the selection by the list's order, condition and marks instead of collecting the
// cigars first, then starts the inserter on it.
void CigarMultSelect::startSelecting()
{
    BatchInserter::Source source;
    source.table = &Cigar::tableDef();
    source.order = m_model->order();
    // Fills source.params along with the condition; the two belong together and must come from the
    // same call.
    source.where = m_model->listedWhere(&source.params);
    // Taken along with the all-marked flag, which tells whether these rows are the ones to add or
    // the ones to leave out.
    source.marked = m_model->markSet();
    source.allMarked = m_model->isAllMarked();
    source.valueField = Cigar::tableDef().fieldIndex(QStringLiteral("UCI"));
    BatchInserter::Target target = m_setup.batchTarget();
    // The lines' table made usable here (created where it is missing): the inserter's own
    // connection only writes to it.
    if (DataManagers::file(target.table->id).useFile() != 0)
        return;
    m_inserter = new BatchInserter(std::move(source), std::move(target), this);
    // Zero or less keeps the inserter's own batch size.
    if (m_batchRows > 0)
        m_inserter->setBatchRows(m_batchRows);
    m_inserter->setBatchHook(m_batchHook);
    // Made once and kept for later runs, so the cancel signal is connected only once.
    if (!m_busy) {
        m_busy = new BusyNote(m_list);
        connect(m_busy, &BusyNote::cancelRequested, this, &CigarMultSelect::cancelSelecting);
    }
    m_busy->showText(QStringLiteral("Reading the marked cigars..."));
    connect(m_inserter, &BatchInserter::progress, this, [this](qint64 done, qint64 total) {
        // Guards against progress arriving after the run has ended and the pointer has been
        // cleared.
        if (!m_inserter || !m_busy)
            return;
        // No total is known while the marks are still being read, so only the running count is
        // shown. The L in the placeholders groups digits by locale, as in 12,500.
        if (total <= 0) {
            m_busy->showText(QStringLiteral("Reading the marked cigars... %L1").arg(done));
            return;
        }
        m_busy->showText(QStringLiteral("Adding the cigars... %L1 of %L2").arg(done).arg(total));
        m_busy->setProgress(done, total);
    });
    connect(m_inserter, &BatchInserter::finished, this, &CigarMultSelect::selectingFinished);
    // With m_inserter set this disables Select, so no second run can begin beside the first.
    updateButtons();
    m_inserter->start();
}

// Only asks the run to stop. m_inserter stays set until selectingFinished(), so the note remains
// and Select stays disabled in the meantime.
void CigarMultSelect::cancelSelecting()
{
    if (!m_inserter)
        return;
    m_inserter->cancel();
    if (m_busy)
        m_busy->showText(QStringLiteral("Cancelling..."));
}

// Ends a run, whether it succeeded, failed or was cancelled. Without an inserter there is nothing
// left to end, as after kill().
void CigarMultSelect::selectingFinished()
{
    if (!m_inserter)
        return;
    // Copied first, because the inserter that holds it is given up next.
    const BatchInserter::Result result = m_inserter->result();
    // Deleted later, not at once, because this slot is called from the inserter's own signal.
    m_inserter->deleteLater();
    m_inserter = nullptr;
    if (m_busy)
        m_busy->hide();
    updateButtons();
    // A setup without its own handler closes the window unless the run was cancelled. Staying open
    // keeps the marks for another try.
    const bool close = m_setup.selected ? m_setup.selected(result, this) : !result.cancelled;
    // Sent before the window closes, so listeners still find it open.
    emit selectingEnded(result.ok, result.cancelled);
    if (close)
        closeWindow(RequestCompleted);
    else
        m_list->setFocus(Qt::OtherFocusReason);
}

// Only Esc during a run is caught here; every other key goes on to the base class.
void CigarMultSelect::keyPressEvent(QKeyEvent* e)
{
    // Esc cancels a Select under way; the window closes only on the next. (A sort or a filter
    // being read is stopped by the list's tools, wherever the focus is in the window.)
    if (m_inserter && e->key() == Qt::Key_Escape) {
        cancelSelecting();
        return;
    }
    ProcedureWindow::keyPressEvent(e);
}

} // namespace tbx
