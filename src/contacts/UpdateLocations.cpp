/*
 * Runs the form that inserts, changes or deletes one location, held in LOC. The constructor builds
 * the entries and binds them to LOC through m_fields; init() then opens the files and prepares LOC
 * for the request, and a deletion is asked and done there without showing the form. For the other
 * requests accept() moves the entries into LOC, checks them, saves, reads the stored record back
 * and emits stored() before closing. closeFiles() undoes the opening and may be reached from
 * init(), kill() and the destructor.
 */
#include "UpdateLocations.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"
#include "runtime/FieldFactory.h"
#include "runtime/FormFields.h"
#include "runtime/HistoryRecord.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureLineEdit.h"
#include "runtime/WindowDesign.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// The buddy makes the & letter of the prompt work: Alt with that letter moves the focus to the
// entry.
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

// Cuts white space at the end only, so "AB  " becomes "AB" and an entry of blanks counts as empty.
QString trimmedRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

UpdateLocations::UpdateLocations() : ProcedureWindow(QStringLiteral("UpdateLocations"))
{
    setWindowTitle(designTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("~UpdateLocations"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));

    // The tab builders and buildCodeEntry() bind their entries through m_fields, so it has to
    // exist before they are called.
    m_fields = new FormFields(LOC, this);
    m_fields->setHistory(&history());

    auto* layout = new QHBoxLayout(this);
    const DialogUnits du = DialogUnits::of(this);
    layout->setContentsMargins(du.toPixelsX(4), du.toPixelsY(4), du.toPixelsX(4), du.toPixelsY(4));
    auto* left = new QVBoxLayout;
    auto* hygro = new QLabel(this);
    hygro->setObjectName(QStringLiteral("hygroPicture"));
    hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif"))
                         .scaled(du.toPixels(QSize(40, 60)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    left->addWidget(hygro, 0, Qt::AlignHCenter);
    m_ok = button(QStringLiteral("&OK"), "okButton", this);
    m_cancel = button(QStringLiteral("&Cancel"), "cancelButton", this);
    left->addWidget(m_ok);
    left->addWidget(m_cancel);
    left->addStretch(1);
    layout->addLayout(left);

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_sheet->addTab(buildGeneralTab(), QStringLiteral("General"));
    m_sheet->addTab(buildNotesTab(), QStringLiteral("&Notes:"));
    // The code stands above the sheet, right of the tab headers.
    m_sheet->setCornerWidget(buildCodeEntry(), Qt::TopRightCorner);
    layout->addWidget(m_sheet, 1);
    setMinimumSize(du.toPixels(QSize(DesignWidth, DesignHeight)));
    resize(minimumSize());

    // The code first (it names the location), then the entries of the sheet, then the buttons.
    QList<QWidget*> order = {control(QStringLiteral("CODE"))};
    // CODE is already at the front of the list and is skipped here; listed twice, it would be
    // moved to a later place in the tab chain.
    for (int f : m_fields->fields())
        if (m_fields->control(f) != order.front())
            order << m_fields->control(f);
    order << m_ok << m_cancel;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_ok, &QPushButton::clicked, this, &UpdateLocations::accept);
    // Cancelling goes past accept(), so the entries are neither taken over nor saved.
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);
}

UpdateLocations::~UpdateLocations()
{
    closeFiles();
}

Location& UpdateLocations::history()
{
    return HistoryRecord::of<Location>(QStringLiteral("UpdateLocations"));
}

QWidget* UpdateLocations::control(const QString& field) const
{
    return m_fields->control(field);
}

// Null when the field's control is not a PictureLineEdit, so callers that ask for another kind of
// field must check.
PictureLineEdit* UpdateLocations::entry(const QString& field) const
{
    return dynamic_cast<PictureLineEdit*>(control(field));
}

QWidget* UpdateLocations::buildCodeEntry()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("codeBox"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 2, 2);
    FieldFactory make(*m_fields);
    PictureLineEdit* code = make.entry(QStringLiteral("CODE"),
                                       QStringLiteral("Enter a 1-5 Character Identification Code"), box);
    code->setToolTip(QStringLiteral("Location Codes..."));
    // Letters typed or pasted come out in upper case. (A validator that changes the text would leave
    // the entry unmodified, and the entry would then hand back the value it showed.)
    connect(code, &QLineEdit::textEdited, code, [code](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText() puts the cursor at the end and clears the modified flag, so both are restored.
        // With "AC" and a b typed between the letters, the cursor stands at 2 in "AbC"; without
        // the restoring it would jump to 3. setText() does not emit textEdited, so this handler
        // does not call itself.
        const int at = code->cursorPosition();
        code->setText(upper);
        code->setCursorPosition(at);
        code->setModified(true);
    });
    code->setFixedWidth(DialogUnits::of(this).toPixelsX(36));
    h->addWidget(prompt(QStringLiteral("CO&DE:"), code, box));
    h->addWidget(code);
    return box;
}

QWidget* UpdateLocations::buildGeneralTab()
{
    // Created without a parent: the addTab() call in the constructor gives the page to the tab
    // widget.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("generalTab"));
    FieldFactory make(*m_fields);
    auto* grid = new QGridLayout(page);
    const DialogUnits du = DialogUnits::of(this);
    grid->setVerticalSpacing(du.toPixelsY(1));
    // Places the prompt in the grid but only returns the entry, because the caller decides the
    // entry's column and how many columns it spans.
    auto line = [&](const char* field, const char* text, const char* message, int row, int column = 0,
                    const QString& picture = {}) {
        PictureLineEdit* e = make.entry(QLatin1String(field), QLatin1String(message), page, picture);
        if (!*message)
            e->setToolTip(QString());
        grid->addWidget(prompt(QLatin1String(text), e, page), row, column);
        return e;
    };
    int row = 0;
    for (const auto& [field, text, message] :
         {std::tuple{"NAME", "&Name:", "Location Name"}, std::tuple{"CONTACT", "&Contact:", "Location Contact..."},
          std::tuple{"ADDRESS1", "&Address1:", "Address Line 1"},
          std::tuple{"ADDRESS2", "&Address2:", "Address Line 2"}, std::tuple{"CITY", "&City:", ""}}) {
        // The entry spans columns 1 to 3, so that its right edge lines up with the rows that hold
        // two prompts and two entries in columns 0 to 3.
        grid->addWidget(line(field, text, message, row), row, 1, 1, 3);
        ++row;
    }
    // ST and Zip on one line, then the country.
    PictureLineEdit* st = line("ST", "&ST:", "", row);
    st->setFixedWidth(du.toPixelsX(20));
    grid->addWidget(st, row, 1);
    grid->addWidget(line("ZIP", "&Zip:", "", row, 2), row, 3);
    ++row;
    grid->addWidget(line("COUNTRY", "&Country:", "", row), row, 1, 1, 3);
    ++row;
    // The phone and fax take the digits into their masks.
    const QString phonePattern = QStringLiteral("K(###) ###-####K");
    for (const auto& [field, text, column] : {std::tuple{"PHONE", "Phone/", 0}, std::tuple{"FAX", "Fax:", 2}}) {
        PictureLineEdit* e = line(field, text, "", row, column, phonePattern);
        // The whole mask in view at the smallest size of the form.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("(888) 888-88888")) + 8);
        // The entry goes right of its prompt: PHONE has its prompt in column 0 and its entry in 1,
        // FAX has them in 2 and 3.
        grid->addWidget(e, row, column + 1);
    }
    ++row;
    grid->addWidget(line("HOURS", "&Hours:", "", row), row, 1, 1, 3);
    ++row;
    grid->addWidget(line("INTERNET", "&Internet:", "", row), row, 1, 1, 3);
    ++row;
    // The fields fill rows 0 to 9, and the empty row 10 takes the spare height, which keeps them
    // together at the top when the form grows.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    return page;
}

QWidget* UpdateLocations::buildNotesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notesTab"));
    FieldFactory make(*m_fields);
    auto* v = new QVBoxLayout(page);
    MemoEdit* memo = make.memo(QStringLiteral("NOTES"), QString(), page);
    v->addWidget(memo);
    return page;
}

bool UpdateLocations::init()
{
    // When the opening fails, m_filesOpen stays false and closeFiles() will not close what was not
    // opened. Past this point each path that returns false closes the files first.
    if (relationsOf<Location>().open() != 0)
        return false;
    m_filesOpen = true;

    switch (request()) {
    case InsertRecord:
        // The record as the caller left it: cleared by the locations browse, a typed name from the
        // purchase browse. It is a new record whatever it was read from.
        LOC.rowid = 0;
        LOC.rowVersion = 0;
        break;
    case ChangeRecord:
        if (!readCurrent()) {
            closeFiles();
            return false;
        }
        break;
    case DeleteRecord: {
        // Not shown: the question, then the deletion along the relations.
        const bool deleted = deleteLocation();
        closeFiles();
        endWithoutShowing(deleted ? RequestCompleted : RequestCancelled);
        return false;
    }
    default:
        errors().throwMessage(Msg::InvalidRequest);
        closeFiles();
        return false;
    }

    // LOC has its final starting values only now, after the request was handled, so the entries
    // are filled here and not in the constructor.
    m_fields->display();
    m_sheet->setCurrentIndex(0);
    control(QLatin1String(request() == InsertRecord ? "CODE" : "NAME"))->setFocus(Qt::OtherFocusReason);
    return true;
}

bool UpdateLocations::readCurrent()
{
    // The location as stored now, not as the caller last listed it: by its record position, or by
    // its code when the caller has only that.
    const TableDef& t = Location::tableDef();
    Location current;
    // Starts as a failure, so a record with neither a position nor a code ends in the same message
    // as one that has gone. LOC is replaced only after a successful read.
    int level = -1;
    if (LOC.rowid > 0) {
        level = fileOf<Location>().fetchPosition(LOC.rowid, current);
    } else if (!trimmedRight(LOC.CODE).isEmpty()) {
        // The key read takes its search value from the record it fills, so the code is put into
        // the empty one first.
        current.CODE = LOC.CODE;
        level = fileOf<Location>().fetch(t.keyIndex(QStringLiteral("CODEKEY")), current);
    }
    if (level != 0) {
        // Gone meanwhile (another station deleted it), or never given.
        errors().throwMessage(Msg::NoRecords);
        return false;
    }
    LOC = current;
    return true;
}

bool UpdateLocations::deleteLocation()
{
    // The read comes before the question, so that LOC holds the stored record and its position
    // when the counts and the deletion use it.
    if (!readCurrent())
        return false;
    // What goes with the location, counted as the relation will delete it: its purchases and their lines.
    const TableDef& loc = Location::tableDef();
    const TableDef& hdr = PurchaseHeader::tableDef();
    const TableDef& dtl = PurchaseLine::tableDef();
    auto col = [](const TableDef& t, const char* field) {
        return u'"' + t.fields[t.fieldIndex(QLatin1String(field))].column() + u'"';
    };
    // Selects the numbers of the purchases whose location code is that of the stored record. The
    // text serves twice: counted by itself it gives the purchases, and inside the second query it
    // picks their lines. With three purchases of two lines each the counts are 3 and 6.
    const QString headers = QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (SELECT %4 FROM %5 WHERE rowid = ?)")
                                .arg(col(hdr, "UPI"), db().qualified(hdr), col(hdr, "LOCATION"), col(loc, "CODE"),
                                     db().qualified(loc));
    qint64 purchases = 0, lines = 0;
    // Both statements live in this block only. A statement left on its row keeps a read lock,
    // which must be gone before the question waits for its answer and before the deletion writes.
    // If either file cannot be used, the counts stay 0 and the plain question is asked.
    if (fileOf<PurchaseHeader>().useFile() == 0 && fileOf<PurchaseLine>().useFile() == 0) {
        Statement h = db().prepare(QStringLiteral("SELECT count(*) FROM (%1)").arg(headers));
        h.bind(1, LOC.rowid);
        if (h.step() == SQLITE_ROW)
            purchases = h.columnInt(0);
        Statement d = db().prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN (%3)")
                                       .arg(db().qualified(dtl), col(dtl, "UPI"), headers));
        d.bind(1, LOC.rowid);
        if (d.step() == SQLITE_ROW)
            lines = d.columnInt(0);
    }
    ErrorManager& em = errors();
    if (purchases == 0) {
        if (em.throwMessage(Msg::ConfirmDelete) != Level::Benign)
            return false;
    } else {
        const Message* m = em.message(Msg::ConfirmDelete);
        // Adds the plural s for all numbers but 1: "1 purchase", "3 purchases", "0 purchase
        // lines".
        auto count = [](qint64 n, const QString& what) {
            return QStringLiteral("%1 %2%3").arg(n).arg(what, n == 1 ? QString() : QStringLiteral("s"));
        };
        const QString text = (m ? m->text : QString()) +
                             QStringLiteral("\n\nThis location has %1 with %2; they will be deleted with it.")
                                 .arg(count(purchases, QStringLiteral("purchase")),
                                      count(lines, QStringLiteral("purchase line")));
        if (em.show(Level::User, m ? m->title : QStringLiteral("Confirm Delete"), text) != Answer::Yes)
            return false;
    }
    // Level 0 means deleted; after another level init() ends the window as cancelled.
    return relationsOf<Location>().deleteRecord(LOC, false) == 0;
}

// Tests the value in LOC and not the text on the screen, so acceptAll() must have run before.
bool UpdateLocations::requireEntry(const QString& field, const QString& what)
{
    const int f = m_fields->fieldIndex(field);
    if (!trimmedRight(LOC.def().fields[f].get(LOC).toString()).isEmpty())
        return true;
    errors().show(Level::Notify, QStringLiteral("Required Entry"),
                  QStringLiteral("Please type the %1 of this location: it cannot be empty.").arg(what));
    m_fields->focusField(f);
    return false;
}

void UpdateLocations::accept()
{
    if (!m_fields->acceptAll())
        return;
    // Typing already gives upper case, but a code that came with the caller's record did not pass
    // through that handler.
    LOC.CODE = LOC.CODE.toUpper();
    // A location is referred to by its code, and found in lists by its name.
    if (!requireEntry(QStringLiteral("CODE"), QStringLiteral("code (1 to 5 characters)")) ||
        !requireEntry(QStringLiteral("NAME"), QStringLiteral("name")))
        return;
    // Kept even when the save below fails, so the entries can be recalled with the ditto key.
    m_fields->remember();
    // A failed save may replace LOC, so the version is noted before. If it is 4 here and 5
    // afterwards, the record was read again and has to be shown; after a refusal that leaves it at
    // 4 the entries stay as typed.
    const qint64 version = LOC.rowVersion;
    // A change goes through the relations, because a new code has to reach the purchases that
    // refer to the old one; a new location has none yet.
    const int level = request() == InsertRecord ? fileOf<Location>().insert(LOC) : relationsOf<Location>().update(LOC);
    if (level != 0) {
        // Another station's change was read back in: show it (the user's own is in the history).
        if (LOC.rowVersion != version)
            m_fields->display();
        control(QStringLiteral("CODE"))->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Receivers of the signal get the record as the store holds it. If this read fails, the
    // location is saved all the same and LOC goes out as it was written.
    Location stored;
    if (fileOf<Location>().fetchPosition(LOC.rowid, stored) == 0)
        LOC = stored;
    // The local variable hides the signal of the same name, hence this->. The signal goes out
    // before the closing so that receivers have the location when the window's response arrives.
    emit this->stored(LOC);
    closeWindow(RequestCompleted);
}

void UpdateLocations::kill()
{
    closeFiles();
}

void UpdateLocations::closeFiles()
{
    // The form may be destroyed after the data managers have gone, and relationsOf() must not be
    // called then. The flag makes a second call do nothing, whichever of kill() and the destructor
    // comes first.
    if (!m_filesOpen || !DataManagers::exists())
        return;
    m_filesOpen = false;
    relationsOf<Location>().close();
}

} // namespace tbx
