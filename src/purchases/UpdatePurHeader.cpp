/*
 * Runs the form that adds, changes or deletes one purchase header together with its lines. init()
 * opens the files and sorts out the request: a delete is done without showing the form, while an
 * insert works on a record already reserved in the store, so lines can be attached to it before
 * OK. Typed values reach PUR through acceptAll(), and accept() stores PUR and passes it to
 * m_buffer. While m_reserved is set, kill() removes the purchase again, and m_primed is what
 * okToClose() has the entries compared with.
 */
#include "UpdatePurHeader.h"
#include "PurchaseChangeNotice.h"
#include "PurchaseLineList.h"
#include "PurchaseLines.h"
#include "SelectCigarsForPurchase.h"

#include "browsetools/CalendarDialog.h"
#include "dictionary/Dates.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/FieldFactory.h"
#include "runtime/FormFields.h"
#include "runtime/HelpWindow.h"
#include "runtime/HistoryRecord.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureSpinBox.h"
#include "runtime/WindowDesign.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tbx {

namespace {

QPushButton* button(QWidget* parent, const QString& text, const char* name, bool visible = true)
{
    QPushButton* b = WindowDesign::ballButton(parent, text, QFont(QStringLiteral("Arial")));
    b->setObjectName(QLatin1String(name));
    b->setVisible(visible);
    return b;
}

const Picture& dateD2()
{
    static const Picture d2(QStringLiteral("d2"));
    return d2;
}

} // namespace

UpdatePurHeader::UpdatePurHeader(PurchaseHeader& buffer)
    : ProcedureWindow(QStringLiteral("UpdatePurHeader")), m_buffer(buffer)
{
    // The form works on this copy; m_buffer receives the record in accept() after a successful
    // store, so a cancelled form hands nothing back.
    PUR = buffer;
    setWindowTitle(designTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("UpdatePurHeader"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));

    m_fields = new FormFields(PUR, this);
    m_fields->setHistory(&history());

    const DialogUnits du = DialogUnits::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du.toPixelsX(4), du.toPixelsY(4), du.toPixelsX(4), 0);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // Left: the picture, the date and the shop; right: the lines and the notes.
    // The shop's side keeps its width; the lines take what the window gives.
    auto* leftPanel = new QWidget(this);
    leftPanel->setObjectName(QStringLiteral("shopPanel"));
    leftPanel->setFixedWidth(du.toPixelsX(150));
    auto* left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* hygro = new QLabel(this);
    hygro->setObjectName(QStringLiteral("hygroPicture"));
    hygro->setPixmap(QPixmap(QStringLiteral(":/images/hygro.gif"))
                         .scaled(du.toPixels(QSize(24, 28)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    top->addWidget(hygro, 0, Qt::AlignTop);
    auto* dateBox = new QVBoxLayout;
    FieldFactory make(*m_fields);
    m_date = make.date(QStringLiteral("PURCHASDATE"), QStringLiteral("Date of Purchase"), this, QStringLiteral("d2"));
    auto* datePrompt = new QLabel(QStringLiteral("Date of Purchase:"), this);
    datePrompt->setBuddy(m_date);
    dateBox->addWidget(datePrompt);
    dateBox->addWidget(m_date, 0, Qt::AlignLeft);
    top->addLayout(dateBox);
    top->addStretch(1);
    left->addLayout(top);
    left->addWidget(buildShopDetails());
    left->addStretch(1);
    body->addWidget(leftPanel);

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_sheet->addTab(buildLinesTab(), QStringLiteral("Cigars Purchased"));
    m_sheet->addTab(buildNotesTab(), QStringLiteral("Transaction Notes"));
    body->addWidget(m_sheet, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = button(this, QStringLiteral("OK"), "okButton");
    m_cancel = button(this, QStringLiteral("Cancel"), "cancelButton");
    m_help = button(this, QStringLiteral("Help"), "helpButton");
    for (QPushButton* b : {m_ok, m_cancel, m_help}) {
        b->setMinimumWidth(du.toPixelsX(45));
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    // Zone 1 tells what OK will do; zone 2 shows the message of the control with the focus.
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    m_modeZone = new QLabel(m_status);
    m_modeZone->setObjectName(QStringLiteral("modeZone"));
    m_modeZone->setMinimumWidth(du.toPixelsX(90));
    m_tipZone = new QLabel(m_status);
    m_status->addWidget(m_modeZone);
    m_status->addWidget(m_tipZone, 1);
    outer->addWidget(m_status);

    setMinimumSize(du.toPixels(QSize(545, 200)));
    resize(minimumSize());

    // A click on OK leaves the focus where it is, so the entry being typed in is read by OK itself.
    m_ok->setFocusPolicy(Qt::TabFocus);
    connect(m_ok, &QPushButton::clicked, this, &UpdatePurHeader::accept);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(helpContext());
    });
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);
    connect(m_date, &PictureSpinBox::doubleClicked, this, &UpdatePurHeader::openCalendar);
}

UpdatePurHeader::~UpdatePurHeader()
{
    closeFiles();
}

PurchaseHeader& UpdatePurHeader::history()
{
    return HistoryRecord::of<PurchaseHeader>(QStringLiteral("UpdatePurHeader"));
}

QWidget* UpdatePurHeader::buildLinesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("linesTab"));
    auto* v = new QVBoxLayout(page);
    m_lines = new PurchaseLineList(PurchaseLineList::FormLayout, page);
    m_lines->list()->table()->setToolTip(
        QStringLiteral("Press \"Add to Purchase\" to add the cigars bought, then type their quantities and prices"));
    v->addWidget(m_lines, 1);
    auto* row = new QHBoxLayout;
    m_insert = button(page, QStringLiteral("&Insert"), "insertButton", false);
    m_add = button(page, QStringLiteral("Add to Purchase"), "addButton");
    m_change = button(page, QStringLiteral("&Change"), "changeButton");
    m_delete = button(page, QStringLiteral("&Delete"), "deleteButton");
    row->addWidget(m_add);
    row->addStretch(1);
    row->addWidget(m_change);
    row->addWidget(m_delete);
    v->addLayout(row);

    connect(m_insert, &QPushButton::clicked, this, &UpdatePurHeader::addToPurchase);
    connect(m_add, &QPushButton::clicked, this, &UpdatePurHeader::addToPurchase);
    connect(m_lines, &PurchaseLineList::insertRequested, this, &UpdatePurHeader::addToPurchase);
    connect(m_lines, &PurchaseLineList::linesChanged, this, &UpdatePurHeader::updateButtons);
    // The header's entries are taken first; if one cannot be read, the line action does not run.
    // Delete below follows the same rule.
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (m_fields->acceptAll())
            m_lines->changeLine();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_fields->acceptAll())
            m_lines->deleteLine();
    });
    return page;
}

QWidget* UpdatePurHeader::buildNotesTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notesTab"));
    auto* v = new QVBoxLayout(page);
    FieldFactory make(*m_fields);
    m_notes = make.memo(QStringLiteral("NOTES"), QStringLiteral("Transaction Notes"), page);
    auto* prompt = new QLabel(QStringLiteral("&Notes:"), page);
    prompt->setBuddy(m_notes);
    v->addWidget(prompt);
    v->addWidget(m_notes, 1);
    return page;
}

QWidget* UpdatePurHeader::buildShopDetails()
{
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    const DialogUnits du = DialogUnits::of(this);
    // Makes a label and enters it in m_details under its field name. showShop() fills whatever
    // that map holds by looking the name up in the Location table, so a name used here must be a
    // field of that table.
    auto detail = [this, &du](const char* field, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(field));
        l->setMinimumWidth(du.toPixelsX(60));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_details[QLatin1String(field)] = l;
        return l;
    };
    auto* address = new QGroupBox(QStringLiteral("Address"), box);
    address->setObjectName(QStringLiteral("addressGroup"));
    auto* av = new QVBoxLayout(address);
    for (const char* f : {"CONTACT", "ADDRESS1", "ADDRESS2"})
        av->addWidget(detail(f, address));
    auto* cityLine = new QHBoxLayout;
    cityLine->addWidget(detail("CITY", address), 1);
    QLabel* st = detail("ST", address);
    st->setMinimumWidth(du.toPixelsX(12));
    cityLine->addWidget(st);
    QLabel* zip = detail("ZIP", address);
    zip->setMinimumWidth(du.toPixelsX(40));
    cityLine->addWidget(zip);
    av->addLayout(cityLine);
    v->addWidget(address);

    auto* store = new QGroupBox(QStringLiteral("Store Info:"), box);
    store->setObjectName(QStringLiteral("storeGroup"));
    auto* grid = new QGridLayout(store);
    int row = 0;
    for (const auto& [prompt, field] : {std::pair{"Phone:", "PHONE"}, {"FAX:", "FAX"}, {"Hours:", "HOURS"}}) {
        grid->addWidget(new QLabel(QLatin1String(prompt), store), row, 0);
        grid->addWidget(detail(field, store), row, 1);
        ++row;
    }
    // The loop leaves row at 3, the fourth grid line. The URL has a text box instead of a label,
    // so it is not in m_details and showShop() and shownDetail() handle it separately.
    grid->addWidget(new QLabel(QStringLiteral("URL:"), store), row, 0, Qt::AlignTop);
    m_url = new QPlainTextEdit(store);
    m_url->setObjectName(QStringLiteral("INTERNET"));
    m_url->setReadOnly(true);
    m_url->setFixedHeight(du.toPixelsY(22));
    grid->addWidget(m_url, row, 1);
    v->addWidget(store);
    return box;
}

// Gives the text now shown for a shop field, with or without its prefix: "LOC:Phone" loses its
// first four characters, becomes "PHONE" and finds that label. INTERNET is answered from the text
// box, and an unknown name gives an empty string.
QString UpdatePurHeader::shownDetail(const QString& field) const
{
    QString name = field;
    if (name.startsWith(QLatin1String("LOC:"), Qt::CaseInsensitive))
        name = name.mid(4);
    name = name.toUpper();
    if (name == QLatin1String("INTERNET"))
        return m_url->toPlainText();
    auto it = m_details.find(name);
    return it == m_details.end() ? QString() : it->second->text();
}

// Returns false when there is no form to show: a refused or unknown request, or a delete, which is
// finished right here. Each of those paths closes the files itself. For an insert or a change the
// rest fills the window from PUR.
bool UpdatePurHeader::init()
{
    relationsOf<PurchaseHeader>().open();
    relationsOf<PurchaseLine>().open();
    fileOf<Location>().open();
    fileOf<Cigar>().open();
    m_filesOpen = true;

    switch (request()) {
    case InsertRecord:
        // The caller reserved the purchase with its shop; an insert without one is refused.
        if (PUR.rowid == 0) {
            errors().throwMessage(Msg::InvalidRequest);
            closeFiles();
            return false;
        }
        // From here on the purchase is in the store without having been confirmed, so kill() takes
        // it back unless accept() clears this flag.
        m_reserved = true;
        PUR.PURCHASDATE = Clock::today();
        break;
    case ChangeRecord:
        break;
    case DeleteRecord: {
        // Not shown: the question, then the purchase with its lines.
        const int level = relationsOf<PurchaseHeader>().deleteRecord(PUR, true);
        if (level == 0)
            PurchaseChangeNotice::bump();
        closeFiles();
        endWithoutShowing(level == 0 ? RequestCompleted : RequestCancelled);
        return false;
    }
    default:
        errors().throwMessage(Msg::InvalidRequest);
        closeFiles();
        return false;
    }
    // Taken after today's date is filled in, so a new purchase that nobody has touched compares as
    // unchanged in headerChanged().
    m_primed = PUR;
    m_fields->display();
    // The shop is read before the title is extended, since the title shows m_loc.NAME.
    showShop();
    extendTitle();
    m_modeZone->setText(request() == InsertRecord ? QStringLiteral("Record Will Be Added")
                                                  : QStringLiteral("Record Will Be Changed"));
    m_lines->showPurchase(PUR.UPI);
    updateButtons();
    m_sheet->setCurrentIndex(0);
    m_date->setFocus(Qt::OtherFocusReason);
    return true;
}

void UpdatePurHeader::showShop()
{
    // The form's own copy of the shop: the browse's current location stays as it is.
    m_loc = Location();
    m_loc.CODE = PUR.LOCATION;
    const TableDef& t = Location::tableDef();
    // A code that is not on file gives blank details instead of a refusal, and just the code is
    // kept. The second reset drops whatever the failed read may have left behind.
    if (fileOf<Location>().tryFetch(t.keyIndex(QStringLiteral("CODEKEY")), m_loc) != 0) {
        m_loc = Location();
        m_loc.CODE = PUR.LOCATION;
    }
    static const Picture phone(QStringLiteral("p(###) ###-####p"));
    static const Picture fax(QStringLiteral("K(###) ###-####K"));
    for (auto& [field, label] : m_details) {
        const QString value = rightTrimmed(t.fields[t.fieldIndex(field)].get(m_loc).toString());
        if (field == QLatin1String("PHONE"))
            label->setText(value.isEmpty() ? QString() : phone.format(value));
        else if (field == QLatin1String("FAX"))
            label->setText(value.isEmpty() ? QString() : fax.format(value));
        else
            label->setText(value);
    }
    m_url->setPlainText(rightTrimmed(m_loc.INTERNET));
}

// The title is built from designTitle() and not from the current title, so repeated calls do not
// pile up suffixes. An existing purchase shows its shop's name and its date.
void UpdatePurHeader::extendTitle()
{
    if (request() == InsertRecord)
        setWindowTitle(designTitle() + QStringLiteral("  (New)"));
    else
        setWindowTitle(designTitle() + QStringLiteral("  (") + rightTrimmed(m_loc.NAME) + QStringLiteral(" / ") +
                       dateD2().format(PUR.PURCHASDATE) + u')');
}

void UpdatePurHeader::updateButtons()
{
    if (!m_delete)
        return;
    const bool any = !m_lines->isEmpty();
    m_change->setEnabled(any);
    m_delete->setEnabled(any);
}

// A double click on the date does nothing while the form is not open or is blocked.
void UpdatePurHeader::openCalendar()
{
    if (!isOpen() || isBlocked())
        return;
    CalendarDialog::pick(this, m_date, QStringLiteral("Purchase Date..."));
}

// Opens the cigar selection; true means that it was started, not that lines were added. An open
// line edit is stored first, then the header's entries are taken, because the selection is built
// from PUR's date and shop. A refusal on the way opens nothing.
bool UpdatePurHeader::addToPurchase()
{
    if (!isOpen() || isBlocked() || !m_lines->finish())
        return false;
    // The date as typed: the controls go into the record first.
    if (!m_fields->acceptAll())
        return false;
    if (PUR.PURCHASDATE == 0) {
        errors().show(Level::Notify, QStringLiteral("Data Input Error!"),
                      QStringLiteral("You MUST ENTER a Purchase DATE PRIOR\n to Selecting Cigars!"));
        m_sheet->setCurrentIndex(0);
        m_date->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The callback runs when the selection ends and ignores its response, because earlier presses
    // of Select may have added lines even if the window was then cancelled.
    runChild(new SelectCigarsForPurchase(PUR.UPI, PUR.PURCHASDATE, PUR.LOCATION), SelectRecord, [this](Response) {
        showShop();
        m_lines->reread();
        updateButtons();
        PurchaseChangeNotice::bump();
        m_sheet->setCurrentIndex(0);
        m_lines->list()->table()->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

// Works in a fixed order: finish the line edit, take the header's entries, write PUR, then pass
// the result to m_buffer and close. A refusal at one of these steps returns with the form still
// open.
void UpdatePurHeader::accept()
{
    if (isBlocked() || !m_lines->finish() || !m_fields->acceptAll())
        return;
    // Kept even when the store below fails, so the typed values can be recalled with the ditto key.
    m_fields->remember();
    // Kept to tell two kinds of failure apart: if rowVersion has moved after a failed store, PUR
    // holds the record as read back and the controls no longer match it.
    const qint64 version = PUR.rowVersion;
    // The shop stays the one the purchase was made at.
    PUR.LOCATION = m_primed.LOCATION;
    const int level = request() == InsertRecord ? fileOf<PurchaseHeader>().insert(PUR)
                                                : relationsOf<PurchaseHeader>().update(PUR);
    if (level != 0) {
        // Another station's change was read back in: show it.
        if (PUR.rowVersion != version)
            m_fields->display();
        return;
    }
    // Must be cleared before the window closes, or kill() would remove the purchase just stored.
    m_reserved = false;
    // The record is read back by its row id so that m_buffer gets it as stored; if that read
    // fails, PUR is passed on as written.
    PurchaseHeader stored;
    if (fileOf<PurchaseHeader>().fetchPosition(PUR.rowid, stored) == 0)
        PUR = stored;
    m_buffer = PUR;
    PurchaseChangeNotice::bump();
    m_cancelAsked = true; // nothing left to ask about
    closeWindow(RequestCompleted);
}

// Tells whether the entries differ from m_primed. An entry that cannot be read counts as changed,
// so half-typed text is not thrown away without a question.
bool UpdatePurHeader::headerChanged() const
{
    // The controls as they read now, without taking them into the record.
    for (int field : m_fields->fields()) {
        FieldEditor* e = m_fields->editor(field);
        QVariant v;
        QString error;
        if (!e || !e->readValue(&v, &error))
            return true;
        const FieldDef& f = PUR.def().fields[field];
        const QVariant primed = f.get(m_primed);
        // Text is compared without trailing blanks: "Abc" and "Abc  " are the same. The other
        // fields, such as the date, are compared as whole numbers.
        if (f.type == FieldType::String || f.type == FieldType::Memo) {
            if (rightTrimmed(v.toString()) != rightTrimmed(primed.toString()))
                return true;
        } else if (v.toLongLong() != primed.toLongLong()) {
            return true;
        }
    }
    return false;
}

// Decides whether the window may close. Once the user has said Yes, or accept() has stored the
// record, m_cancelAsked lets it pass without asking again. A blocked form stays open.
bool UpdatePurHeader::okToClose()
{
    if (m_cancelAsked || !isOpen())
        return true;
    if (isBlocked())
        return false;
    // A new purchase with lines would lose them: that is asked about too, not only a changed header.
    const bool losesLines = request() == InsertRecord && PurchaseLines::countLines(PUR.UPI) > 0;
    // With two lines added and the header untouched, headerChanged() is false but losesLines is
    // true, so the question still comes. For a change losesLines stays false, since its lines
    // remain in the store.
    if (headerChanged() || losesLines) {
        if (errors().show(Level::User, QStringLiteral("Changes will be lost!"),
                          QStringLiteral("Are you sure you want to cancel?")) != Answer::Yes)
            return false;
    }
    m_cancelAsked = true;
    return true;
}

// m_reserved is still set here when a new purchase was not stored. Removing it needs the open
// files, so closeFiles() comes last; the notice lets the lists drop the purchase.
void UpdatePurHeader::kill()
{
    if (m_reserved) {
        // The new purchase goes, and its lines with it through the relation.
        fileOf<PurchaseHeader>().cancelAutoInc(PUR);
        m_reserved = false;
        PurchaseChangeNotice::bump();
    }
    closeFiles();
}

// Reached from init(), kill() and the destructor; the flag lets the first of them do the work and
// the others return. Nothing is closed when the data managers no longer exist. The files are
// closed in the reverse of the order in which init() opened them.
void UpdatePurHeader::closeFiles()
{
    if (!m_filesOpen || !DataManagers::exists())
        return;
    m_filesOpen = false;
    fileOf<Cigar>().close();
    fileOf<Location>().close();
    relationsOf<PurchaseLine>().close();
    relationsOf<PurchaseHeader>().close();
}

// Qt passes status tips from a child widget up to its parents; they end here in the second zone.
// Returning true keeps them from going further up to another window's status bar.
bool UpdatePurHeader::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        m_tipZone->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return ProcedureWindow::event(e);
}

} // namespace tbx
