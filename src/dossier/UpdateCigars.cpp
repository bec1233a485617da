/*
 * Edits one cigar record, for insert, change or delete, through the global record CIG rather than
 * the caller's own buffer. The constructor copies the buffer into CIG and builds four tabs whose
 * controls m_fields ties to CIG's fields. init() then opens the files and branches on the request:
 * insert primes a new record, change shows the one given, and delete does its work without showing
 * the window. accept() checks, saves and re-reads the record, and copies it to the buffer just
 * before closing. kill() gives back an unused reservation and closes the files, in that order.
 */
#include "UpdateCigars.h"
#include "runtime/WindowDesign.h"

#include "browsetools/CalendarDialog.h"
#include "dictionary/Dates.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"
#include "runtime/FieldFactory.h"
#include "runtime/FileDropCombo.h"
#include "runtime/FormFields.h"
#include "runtime/HelpKey.h"
#include "runtime/HistoryRecord.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureLineEdit.h"
#include "runtime/PictureSpinBox.h"
#include "runtime/WindowKeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tbx {

namespace {
// The reference tables the combos read.
const int kReferenceTables[] = {T_Brands, T_BrandName, T_Countries, T_Wrappers, T_Shape};

// Because of the buddy, the letter after the ampersand in the prompt moves the focus to the
// control beside it.
QLabel* prompt(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    QPushButton* b = WindowDesign::ballButton(parent, text, QFont(QStringLiteral("Arial")));
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

// The buffer is kept for accept() to write the saved cigar into, so it has to outlive the window.
UpdateCigars::UpdateCigars(Cigar& buffer) : ProcedureWindow(QStringLiteral("UpdateCigars")), m_buffer(buffer)
{
    // Editing happens in this copy, so a cancelled form leaves the caller's buffer as it was.
    CIG = buffer;
    setWindowTitle(designTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));

    // Has to exist before the tabs are built: each build function makes its controls through
    // m_fields, which ties them to CIG.
    m_fields = new FormFields(CIG, this);
    m_fields->setHistory(&history());

    auto* layout = new QHBoxLayout(this);
    const DialogUnits du = DialogUnits::of(this);
    layout->setContentsMargins(du.toPixelsX(4), du.toPixelsY(4), du.toPixelsX(4), du.toPixelsY(4));
    auto* left = new QVBoxLayout;
    auto* hygro = new QLabel(this);
    hygro->setObjectName(QStringLiteral("hygroPicture"));
    hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif"))
                         .scaled(du.toPixels(QSize(50, 50)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    left->addWidget(hygro, 0, Qt::AlignHCenter);
    m_ok = button(QStringLiteral("&OK"), "okButton", this);
    m_cancel = button(QStringLiteral("&Cancel"), "cancelButton", this);
    left->addWidget(m_ok);
    left->addWidget(m_cancel);
    left->addStretch(1);
    layout->addLayout(left);

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    // All four tabs in view: the window is as wide as their texts.
    m_sheet->setUsesScrollButtons(false);
    m_sheet->addTab(buildGeneralTab(), QStringLiteral("[F5]    General Info"));
    m_sheet->addTab(buildOriginsTab(), QStringLiteral("[F6] Tobacco Origins "));
    m_sheet->addTab(buildNotesTab(), QStringLiteral("[F7]         Notes: "));
    m_sheet->addTab(buildRatingsTab(), QStringLiteral("[F8]        Ratings"));
    layout->addWidget(m_sheet, 1);
    setMinimumSize(du.toPixels(QSize(366, 148)));

    // A click on OK leaves the focus where it is, so the field being typed in is checked by OK's own
    // pass over the controls: answering No to "Add New Record?" then stops the save there.
    m_ok->setFocusPolicy(Qt::TabFocus);
    connect(m_ok, &QPushButton::clicked, this, &UpdateCigars::accept);
    // Goes past accept() altogether, so nothing is validated or remembered and m_buffer is not
    // written.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);
    // Cancel discards without a question, so taking the focus there checks nothing.
    FileDropCombo::skipChecks(m_cancel);

    auto* keys = new WindowKeys(this);
    // The position in this array is the tab's index, so it must follow the order of the addTab
    // calls above: F7 is entry 2 and opens the notes.
    const Qt::Key tabKeys[] = {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8};
    for (int i = 0; i < 4; ++i) {
        keys->add(QKeySequence(tabKeys[i]), [this, i] {
            m_sheet->setCurrentIndex(i);
            // The tab's first control takes the focus, so typing goes on there.
            QWidget* page = m_sheet->widget(i);
            // The focus chain is a ring through the whole window, so the walk ends when it comes
            // back to the page. Controls of other tabs are passed over by the ancestor test, and
            // hidden ones, such as the prices when they are switched off, by isVisibleTo.
            for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
                if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) &&
                    w->isEnabled()) {
                    w->setFocus(Qt::ShortcutFocusReason);
                    break;
                }
            }
        });
    }
    // The calendar can be reached in two ways: after the ditto key in this field, and by a double
    // click on it.
    const int lastSmoked = m_fields->fieldIndex(QStringLiteral("LASTSMOKED"));
    m_fields->setAfterDitto(lastSmoked, [this] { openCalendar(); });
    connect(m_lastSmoked, &PictureSpinBox::doubleClicked, this, &UpdateCigars::openCalendar);
}

// Covers a window destroyed without kill() having run; after kill() the call finds m_filesOpen
// false and does nothing.
UpdateCigars::~UpdateCigars()
{
    closeFiles();
}

// The constructor hands this record's address to m_fields, so it must live at least as long as the
// form. accept() fills it through remember().
Cigar& UpdateCigars::history()
{
    return HistoryRecord::of<Cigar>(QStringLiteral("UpdateCigars"));
}

QWidget* UpdateCigars::control(const QString& field) const
{
    return m_fields->control(field);
}

// Null when the field's control is of another kind: combo("GAUGE") gives null, as the gauge is a
// spin box.
FileDropCombo* UpdateCigars::combo(const QString& field) const
{
    return qobject_cast<FileDropCombo*>(control(field));
}

PictureSpinBox* UpdateCigars::spin(const QString& field) const
{
    return qobject_cast<PictureSpinBox*>(control(field));
}

// Sets m_lastSmoked, m_priceGroup and the two price prompts, which the constructor and init() use
// later, so this tab cannot be left out or built after them. The page has no parent here; addTab
// takes ownership of it.
QWidget* UpdateCigars::buildGeneralTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("generalTab"));
    FieldFactory make(*m_fields);
    const DialogUnits du = DialogUnits::of(this);
    auto* grid = new QGridLayout(page);
    struct ComboSpec
    {
        const char* field;
        int table;
        const char* header;
        int rows;
        const char* prompt;
        const char* message;
    };
    // A table named here must also stand in kReferenceTables, since init() opens just those before
    // the combos load their lists.
    const ComboSpec combos[] = {
        {"BRAND", T_Brands, "Name", 5, "&Brand:", "Cigar Makers Brand Name"},
        {"NAME", T_BrandName, "Line", 5, "&Name:", "Name/Type of Cigar"},
        {"WRAPPERTYPE", T_Wrappers, "Description", 5, "&Wrapper:", "Type of Wrapper"},
        {"ORIGIN", T_Countries, "Country of Origin", 30, "&Origin:", "Country of Origin"},
        {"SIZE_SHAPE", T_Shape, "Shape Description", 5, "&Shape:", "Size/Shape of Cigar"},
    };
    int row = 0;
    for (const ComboSpec& c : combos) {
        FileDropCombo* box = make.combo(QLatin1String(c.field), c.table, QLatin1String(c.header), c.rows,
                                        QLatin1String(c.message), page);
        box->setMinimumWidth(du.toPixelsX(150));
        grid->addWidget(prompt(QLatin1String(c.prompt), box, page), row, 0);
        grid->addWidget(box, row, 1, 1, 2);
        ++row;
    }
    m_lastSmoked = make.date(QStringLiteral("LASTSMOKED"), QStringLiteral("Date Entered/Last Smoked"), page);
    grid->addWidget(prompt(QStringLiteral("&Last Smoked:"), m_lastSmoked, page), row, 0);
    grid->addWidget(m_lastSmoked, row, 1, Qt::AlignLeft);
    ++row;

    auto* groups = new QHBoxLayout;
    auto* size = new QGroupBox(QStringLiteral("Size Info"), page);
    size->setObjectName(QStringLiteral("sizeGroup"));
    auto* sg = new QGridLayout(size);
    // The gauge runs from 1 to 100 in whole steps, the length from 2 to 20 in tenths.
    PictureSpinBox* gauge = make.spin(QStringLiteral("GAUGE"), QStringLiteral("n-7"), 1, 100, 1,
                                      QStringLiteral("Gauge of Cigar"), size);
    HelpKey::setContext(gauge, QStringLiteral("GaugeHLP"));
    PictureSpinBox* length = make.spin(QStringLiteral("LENGTH"), QStringLiteral("n-6.3"), 2, 20, 0.1,
                                       QStringLiteral("Length of Cigar"), size);
    sg->addWidget(prompt(QStringLiteral("&Gauge:"), gauge, size), 0, 0);
    sg->addWidget(gauge, 0, 1);
    sg->addWidget(prompt(QStringLiteral("&Length:"), length, size), 1, 0);
    sg->addWidget(length, 1, 1);
    groups->addWidget(size);

    m_priceGroup = new QGroupBox(QStringLiteral("Price Info"), page);
    m_priceGroup->setObjectName(QStringLiteral("priceGroup"));
    auto* pg = new QGridLayout(m_priceGroup);
    // Unlike the gauge and length, both prices may be 0. One cigar goes up to 2000 in steps of
    // 0.25, a box up to 10000 in steps of 1.
    PictureSpinBox* each = make.spin(QStringLiteral("PRICEEACH"), QStringLiteral("n$8.2"), 0, 2000, 0.25,
                                     QStringLiteral("Individual Cigar Price"), m_priceGroup);
    PictureSpinBox* box = make.spin(QStringLiteral("PRICEBOX"), QStringLiteral("n$10.2"), 0, 10000, 1,
                                    QStringLiteral("Cigar Price per Box"), m_priceGroup);
    m_eachPrompt = prompt(QStringLiteral("Each:"), each, m_priceGroup);
    m_boxPrompt = prompt(QStringLiteral("Box:"), box, m_priceGroup);
    pg->addWidget(m_eachPrompt, 0, 0);
    pg->addWidget(each, 0, 1);
    pg->addWidget(m_boxPrompt, 1, 0);
    pg->addWidget(box, 1, 1);
    // Hidden as designed; shown when the window opens if the preferences ask for prices.
    m_priceGroup->setVisible(false);
    m_eachPrompt->setVisible(false);
    m_boxPrompt->setVisible(false);
    groups->addWidget(m_priceGroup);
    groups->addStretch(1);
    grid->addLayout(groups, row, 0, 1, 3);
    // Five combos and the date fill rows 0 to 5, so the groups stand in row 6 and the empty row 7
    // takes the spare height.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

// All five combos list the same countries table. WRAPPER here is the country the wrapper comes
// from; the kind of wrapper is WRAPPERTYPE on the general tab.
QWidget* UpdateCigars::buildOriginsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("originsTab"));
    FieldFactory make(*m_fields);
    const DialogUnits du = DialogUnits::of(this);
    auto* grid = new QGridLayout(page);
    struct Spec
    {
        const char* field;
        const char* prompt;
        const char* header;
        const char* message;
    };
    const Spec specs[] = {
        {"FILLER1", "&Filler 1:", "Filler Country", "Origin of Filler"},
        {"FILLER2", " &Filler 2:", "Filler 2 Country", "Origin of Filler"},
        {"FILLER3", "&Filler 3:", "Filler 3 Country", "Origin of Filler"},
        {"BINDER", "&Binder:", "Binder Country", "Origin of Binder"},
        {"WRAPPER", "&Wrapper:", "Wrapper Country", "Origin of Wrapper"},
    };
    int row = 0;
    for (const Spec& s : specs) {
        FileDropCombo* box = make.combo(QLatin1String(s.field), T_Countries, QLatin1String(s.header), 5,
                                        QLatin1String(s.message), page);
        box->setMinimumWidth(du.toPixelsX(150));
        grid->addWidget(prompt(QLatin1String(s.prompt), box, page), row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

// Holds a second tab sheet inside the page: eight one-line comments on the first tab, the free
// text of NOTES on the second.
QWidget* UpdateCigars::buildNotesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notesTab"));
    FieldFactory make(*m_fields);
    auto* v = new QVBoxLayout(page);
    m_notes = new QTabWidget(page);
    m_notes->setObjectName(QStringLiteral("notesSheet"));
    v->addWidget(m_notes);

    auto* specific = new QWidget;
    specific->setObjectName(QStringLiteral("specificTab"));
    auto* grid = new QGridLayout(specific);
    struct Spec
    {
        const char* field;
        const char* prompt;
        const char* message;
    };
    const Spec specs[] = {
        {"FLAVORS", "&Flavors:", "Comments on Flavor"},           {"BURN", "&Burn:", "Comments on Burn"},
        {"AFTERTASTE", "Taste:", "Comments on Aftertaste"},       {"FINISH", "&Finish:", "Comments on Finish"},
        {"STRENGTH", "&Strength:", "Comments on Strength"},       {"AROMA", "&Aroma:", "Comments on Aroma"},
        {"CONSTRUCTION", "&Constr:", "Comments on Construction"}, {"MISC", "&Misc:", "Miscellaneous Comments"},
    };
    int i = 0;
    for (const Spec& s : specs) {
        PictureLineEdit* e = make.entry(QLatin1String(s.field), QLatin1String(s.message), specific);
        // Each comment under its prompt, in two columns.
        const int row = (i % 4) * 2;
        // AROMA is entry 5: 5 % 4 = 1 puts its prompt in row 2 and its entry in row 3, and 5 / 4 =
        // 1 puts both in the second column.
        const int col = i / 4;
        grid->addWidget(prompt(QLatin1String(s.prompt), e, specific), row, col);
        grid->addWidget(e, row + 1, col);
        ++i;
    }
    // Four pairs use rows 0 to 7, so row 8 is empty and pushes them to the top. More than eight
    // comments would start a third column, not a ninth row.
    grid->setRowStretch(8, 1);
    m_notes->addTab(specific, QStringLiteral("&Specific"));

    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("generalNotesTab"));
    auto* gv = new QVBoxLayout(general);
    MemoEdit* memo = make.memo(QStringLiteral("NOTES"), QStringLiteral("General Notes about cigar..."), general);
    gv->addWidget(memo);
    m_notes->addTab(general, QStringLiteral("&General Notes "));
    return page;
}

// All eight ratings share the scale 1 to 100, and in a new cigar they all start from the same
// default rank.
QWidget* UpdateCigars::buildRatingsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ratingsTab"));
    FieldFactory make(*m_fields);
    auto* h = new QHBoxLayout(page);
    auto* grid = new QGridLayout;
    struct Spec
    {
        const char* field;
        const char* picture;
        const char* prompt;
        const char* message;
    };
    const Spec specs[] = {
        {"RANKING", "N3", "O&verall", "Enter Cigar Ranking"},
        {"GAUGESTRENGTH", "n3", "&Strength:", "Cigar Ranking (Strength)"},
        {"GAUGECONSTRUCTION", "n3", "Co&nstruction:", "Cigar Construction Guage"},
        {"GAUGEFLAVOR", "n3", "F&lavor:", "Cigar Flavor Gauge"},
        {"GAUGEBURN", "n3", "&Burn:", "Cigar Burn Gauge"},
        {"GAUGEAROMA", "n3", "&Aroma:", "Cigar Aroma Gauge"},
        {"GAUGEAFTERTASTE", "n3", "After&taste:", "Cigar Aftertaste Gauge"},
        {"GAUGEFINISH", "n3", "&Finish:", "Cigar Finish Gauge"},
    };
    int row = 0;
    for (const Spec& s : specs) {
        PictureSpinBox* b = make.spin(QLatin1String(s.field), QLatin1String(s.picture), 1, 100, 1,
                                      QLatin1String(s.message), page);
        grid->addWidget(prompt(QLatin1String(s.prompt), b, page), row, 0);
        grid->addWidget(b, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    h->addLayout(grid);
    h->addStretch(1);
    auto* picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("cigarPicture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/cigar.gif")));
    h->addWidget(picture, 0, Qt::AlignBottom | Qt::AlignRight);
    return page;
}

// True lets the window appear. Each path that returns false closes the files itself first, which
// does no harm if closeFiles() is called again later.
bool UpdateCigars::init()
{
    relationsOf<Cigar>().open();
    for (int t : kReferenceTables)
        DataManagers::relations(t).open();
    // Set after the opens, so that closeFiles() closes each file once for the one time it was
    // opened here.
    m_filesOpen = true;

    switch (request()) {
    case InsertRecord:
        // A nonzero result means no new record could be primed, so there is nothing to give back
        // and the window does not open.
        if (fileOf<Cigar>().primeRecord(CIG) != 0) {
            closeFiles();
            return false;
        }
        // From here until a successful save, kill() has to cancel the number reserved for this
        // record.
        m_reserved = true;
        primeNewCigar();
        break;
    case ChangeRecord:
        break;
    case DeleteRecord: {
        // Not shown: the question, then the deletion along the relations.
        const int level = relationsOf<Cigar>().deleteRecord(CIG, true);
        // The result is already in level, so the files can be closed before the caller is told.
        // Only level 0 counts as completed; any other outcome is reported as cancelled.
        closeFiles();
        endWithoutShowing(level == 0 ? RequestCompleted : RequestCancelled);
        return false;
    }
    // Any other request, such as SelectRecord, has no meaning for a form and ends with a message.
    default:
        errors().throwMessage(Msg::InvalidRequest);
        closeFiles();
        return false;
    }

    // The lists are loaded first, then the values are shown. Both steps need the files opened
    // above, and display() needs CIG already primed for an insert.
    setUpCombos();
    m_fields->display();
    extendTitle();
    // Only the visibility depends on the preference: the price controls stay tied to CIG, and the
    // fields are saved with the rest of the record.
    const bool prices = GLO.ShowPriceInfo != 0;
    m_priceGroup->setVisible(prices);
    m_eachPrompt->setVisible(prices);
    m_boxPrompt->setVisible(prices);
    m_sheet->setCurrentIndex(0);
    control(QStringLiteral("BRAND"))->setFocus(Qt::OtherFocusReason);
    return true;
}

// Works on whichever record is passed and touches only the gauge, the length and the eight
// ratings; other fields keep what they had.
void UpdateCigars::primeDefaults(Cigar& c)
{
    c.GAUGE = qint16(GLO.DefaultGauge);
    // For example, 6.12345 becomes 6123.45, rounds to 6123 and is kept as 6.123.
    c.LENGTH = std::round(GLO.DefaultLength * 1000) / 1000; // the three places a length keeps
    c.RANKING = c.GAUGESTRENGTH = c.GAUGECONSTRUCTION = c.GAUGEFLAVOR = c.GAUGEBURN = c.GAUGEAROMA = c.GAUGEAFTERTASTE =
        c.GAUGEFINISH = GLO.DefaultRank;
}

// Called after primeRecord() has succeeded, so the defaults are laid over the primed record. The
// user can still change today's date in the form.
void UpdateCigars::primeNewCigar()
{
    primeDefaults(CIG);
    CIG.LASTSMOKED = Clock::today();
}

// Builds on designTitle() rather than the current title, so a second call would not add a second
// suffix. The names are those in CIG when init() runs; later typing does not change the title.
void UpdateCigars::extendTitle()
{
    // Cuts blanks at the end only, so a brand of "Alpha   " and a name of "One  " give "(Alpha /
    // One)".
    auto trimmed = [](QString s) {
        while (!s.isEmpty() && s.back().isSpace())
            s.chop(1);
        return s;
    };
    if (request() == InsertRecord)
        setWindowTitle(designTitle() + QStringLiteral("  (New)"));
    else
        setWindowTitle(designTitle() + QStringLiteral("  (") + trimmed(CIG.BRAND) + QStringLiteral(" / ") +
                       trimmed(CIG.NAME) + u')');
}

// Goes by the kind of control, not by a list of names, so a combo added to any tab is loaded too;
// for other controls the cast gives null and they are skipped.
void UpdateCigars::setUpCombos()
{
    for (int f : m_fields->fields())
        if (auto* c = qobject_cast<FileDropCombo*>(m_fields->control(f)))
            c->reload();
}

// Does nothing before the window is open or while it is blocked, since a key or a double click may
// arrive at such a moment.
void UpdateCigars::openCalendar()
{
    if (!isOpen() || isBlocked())
        return;
    CalendarDialog::pick(this, m_lastSmoked, QStringLiteral("Last Smoked Date..."));
}

// Each early return leaves the window open with m_reserved unchanged, so the user can correct and
// press OK again, or cancel and have the number given back.
void UpdateCigars::accept()
{
    if (!m_fields->acceptAll())
        return;
    // Kept even when the save below fails, so the user's input can be recalled with the ditto key.
    m_fields->remember();
    FileManager& fm = fileOf<Cigar>();
    int failed = 0;
    // failed counts fields from 1, while focusField() counts from 0: a 3 moves the focus to field
    // 2. It stays 0 when no single field is to blame, and the focus is then left alone.
    if (fm.validateRecord(CIG, &failed) != 0) {
        if (failed > 0)
            m_fields->focusField(failed - 1);
        return;
    }
    // Taken before the save, because a refused save may replace CIG with the stored record; a
    // differing version afterwards is how that is noticed.
    const qint64 version = CIG.rowVersion;
    // An insert goes straight to the file, while a change goes through the relation manager.
    const int level = request() == InsertRecord ? fm.insert(CIG) : relationsOf<Cigar>().update(CIG);
    if (level != 0) {
        // Another station's change was read back in: show it (the user's own is in the history).
        if (CIG.rowVersion != version)
            m_fields->display();
        return;
    }
    // The number now belongs to a stored cigar; left set, the flag would make kill() cancel it.
    m_reserved = false;
    // The caller gets the cigar as stored (texts cut to their widths).
    Cigar stored;
    // If the re-read fails, CIG stays as it was after the save and the form still completes, since
    // the cigar is already stored.
    if (fm.fetchPosition(CIG.rowid, stored) == 0)
        CIG = stored;
    // The one place where the caller's buffer is written, and it comes before closeWindow() so
    // that the result is there when the caller learns of completion.
    m_buffer = CIG;
    closeWindow(RequestCompleted);
}

// The reservation is cancelled while the cigar file is still open, so closeFiles() has to come
// last. After a successful save the flag is false and only the closing remains.
void UpdateCigars::kill()
{
    if (m_reserved) {
        fileOf<Cigar>().cancelAutoInc(CIG);
        m_reserved = false;
    }
    closeFiles();
}

// May be called any number of times: from init(), kill() and the destructor. The second test
// covers a window destroyed after the data managers are gone, when there is nothing left to close.
void UpdateCigars::closeFiles()
{
    if (!m_filesOpen || !DataManagers::exists())
        return;
    // Cleared before the closing starts, so a repeated call returns at once and no file is closed
    // twice.
    m_filesOpen = false;
    for (int t : kReferenceTables)
        DataManagers::relations(t).close();
    relationsOf<Cigar>().close();
}

} // namespace tbx
