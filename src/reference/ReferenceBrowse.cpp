/*
 * Runs a list window over one table, driven wholly by the design it is given. The constructor
 * builds the model, view, buttons and in-place editor, but records are loaded only in init(), once
 * the table's relations are open; kill() closes them again. Insert and Change go to the editor,
 * while both ways of deleting meet in deleteCurrent(). Whenever the model reloads or moves its
 * window, the buttons are set again to match whether the list has entries.
 */
#include "ReferenceBrowse.h"

#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/EditInPlace.h"
#include "runtime/HelpWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tbx {

namespace {

QPushButton* button(const QString& text, const QString& image, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    if (!image.isEmpty())
        b->setIcon(QIcon(QStringLiteral(":/images/") + image));
    // Push buttons in a dialog are auto-default, so Enter pressed elsewhere could click one; here
    // Enter has to stay with the search entry and the edit in place.
    b->setAutoDefault(false);
    return b;
}

} // namespace

ReferenceBrowse::ReferenceBrowse(const QString& procedure, const ReferenceBrowseDesign& design)
    : ProcedureWindow(procedure), m_design(design)
{
    Q_ASSERT(m_design.table);
    // Must be set before build(), which uses it for the list column and for the size of the
    // editor.
    m_field = m_design.table->fieldIndex(m_design.field);
    setWindowTitle(m_design.title);
    setWindowIcon(QIcon(QStringLiteral(":/images/") + m_design.icon));
    if (!m_design.helpContext.isEmpty())
        setHelpContext(m_design.helpContext);
    setResizable(true);
    build();
}

ReferenceBrowse::~ReferenceBrowse() = default;

void ReferenceBrowse::build()
{
    const TableDef& t = *m_design.table;
    m_model = new BrowseModel(DataManagers::file(t.id), this);
    m_model->addColumn(m_design.header, m_field, QStringLiteral("s30"), 80, Qt::AlignLeft, m_design.indent);
    // Key number -1 stands for record order. A design with key NAMEKEY gets that key's index in
    // the table, while the shapes list, whose key is empty, gets -1.
    m_model->setOrder(KeyOrder::forKey(t, m_design.key.isEmpty() ? -1 : t.keyIndex(m_design.key)));

    auto* layout = new QVBoxLayout(this);
    const DialogUnits du(font());
    layout->setContentsMargins(du.toPixelsX(4), du.toPixelsY(4), du.toPixelsX(4), du.toPixelsY(4));
    layout->setSpacing(du.toPixelsY(3));

    // The controls are made in their design order, which is also the Tab order.
    if (m_design.globeButton || m_design.locator == ReferenceBrowseDesign::Locator::Entry) {
        auto* top = new QHBoxLayout;
        if (m_design.globeButton) {
            m_globe = new QToolButton(this);
            m_globe->setIcon(QIcon(QStringLiteral(":/images/spinwrld.gif")));
            m_globe->setIconSize(QSize(24, 24));
            m_globe->setAutoRaise(true);
            m_globe->setFocusPolicy(Qt::NoFocus);
            top->addWidget(m_globe);
        }
        if (m_design.locator == ReferenceBrowseDesign::Locator::Entry) {
            m_prompt = new QLabel(m_design.prompt, this);
            m_entry = new QLineEdit(this);
            m_entry->setObjectName(QStringLiteral("locator"));
            m_entry->setMaxLength(30);
            m_entry->setStatusTip(m_design.entryMessage);
            m_prompt->setBuddy(m_entry);
            top->addWidget(m_prompt);
            top->addWidget(m_entry, 1);
            // Qt emits this signal on Enter as well as when the entry loses focus, so either one
            // starts the search.
            connect(m_entry, &QLineEdit::editingFinished, this, &ReferenceBrowse::locateEntry);
        }
        layout->addLayout(top);
    }

    auto* middle = new QHBoxLayout;
    m_view = new BrowseView(this);
    m_view->setObjectName(QStringLiteral("list"));
    m_view->setMarkingByClicks(false);
    m_view->setModel(m_model);
    // The one column takes the list's width, as the list takes the window's.
    m_view->table()->horizontalHeader()->setStretchLastSection(true);
    if (!m_design.listMessage.isEmpty())
        m_view->table()->setStatusTip(m_design.listMessage);
    middle->addWidget(m_view, 1);

    auto* buttons = new QVBoxLayout;
    m_insert = button(QStringLiteral("&Insert"), QStringLiteral("Insert.gif"), this);
    m_change = button(QStringLiteral("&Change"), QStringLiteral("Edit.gif"), this);
    m_delete = button(QStringLiteral("&Delete"), QStringLiteral("Delete.gif"), this);
    buttons->addWidget(m_insert);
    buttons->addWidget(m_change);
    buttons->addWidget(m_delete);
    if (m_design.toolboxButton) {
        m_toolbox = button(QStringLiteral("&Toolbox"), {}, this);
        m_toolbox->hide();
        buttons->addWidget(m_toolbox);
    }
    buttons->addStretch(1);
    m_close = button(m_design.closeText, QStringLiteral("Exit.gif"), this);
    buttons->addWidget(m_close);
    if (m_design.helpButton) {
        m_help = button(QStringLiteral("Help"), {}, this);
        m_help->hide();
        buttons->addWidget(m_help);
        connect(m_help, &QPushButton::clicked, this, [this] {
            if (HelpWindow* w = HelpWindow::instance())
                w->showContext(helpContext());
        });
    }
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    EditInPlaceConfig edit;
    // Column 0 is the single column added to the model above. The size is read from the table
    // definition, so a change of the field's length there carries over to the editor.
    edit.columns = {EditInPlaceColumn::text(0, t.fields[m_field].size)};
    edit.tabAction = m_design.tabAction;
    edit.enterAction = m_design.enterAction;
    edit.focusLossAction = m_design.focusLossAction;
    edit.arrowAction = m_design.arrowAction;
    m_edit = new EditInPlace(m_view, edit, this);

    connect(m_insert, &QPushButton::clicked, this, [this] { m_edit->insertRow(); });
    connect(m_change, &QPushButton::clicked, this, [this] { m_edit->changeRow(); });
    connect(m_delete, &QPushButton::clicked, this, &ReferenceBrowse::deleteCurrent);
    connect(m_edit, &EditInPlace::deleteRequested, this, &ReferenceBrowse::deleteCurrent);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_model, &BrowseModel::reloaded, this, &ReferenceBrowse::updateButtons);
    connect(m_model, &BrowseModel::windowMoved, this, &ReferenceBrowse::updateButtons);
    // The filter goes on the inner table because that is the object eventFilter() compares with;
    // with the other locators it is not installed and typed letters take their normal course.
    if (m_design.locator == ReferenceBrowseDesign::Locator::FirstLetter)
        m_view->table()->installEventFilter(this);

    const QSize design = du.toPixels(m_design.designSize);
    setMinimumSize(design);
    resize(design);
    // Nothing has been loaded yet, so the buttons need a first state here; the reload in init()
    // can then set them again through the signal.
    updateButtons();
}

// The relations must be open before the model reads. On failure the flag stays false, so kill()
// will not close what was never opened.
bool ReferenceBrowse::init()
{
    RelationManager& rm = DataManagers::relations(m_design.table->id);
    if (rm.open() != 0)
        return false;
    m_tablesOpen = true;
    m_model->reload();
    m_view->setFocus();
    return true;
}

// Closes only after a successful open, and clearing the flag makes a second call do nothing.
void ReferenceBrowse::kill()
{
    if (m_tablesOpen)
        DataManagers::relations(m_design.table->id).close();
    m_tablesOpen = false;
}

// An edit still in progress is ended first, and the result of finish() is the answer.
bool ReferenceBrowse::okToClose()
{
    return m_edit->finish();
}

void ReferenceBrowse::updateButtons()
{
    const bool any = !m_model->isEmpty();
    m_change->setEnabled(any);
    m_delete->setEnabled(any);
}

void ReferenceBrowse::locateEntry()
{
    if (!m_model->isEmpty())
        m_model->locate(m_entry->text());
}

// Ends an edit in progress before anything else and gives up if that fails or no row is current.
// The record is then read again from the file by its row id, so the relation manager works on the
// stored values and not on the list's copy. A failed read or a nonzero result from deleteRecord()
// gives false.
bool ReferenceBrowse::deleteCurrent()
{
    if (!m_edit->finish() || !m_model->currentRecord())
        return false;
    FileManager& file = DataManagers::file(m_design.table->id);
    std::unique_ptr<Record> r = m_design.table->create();
    bool deleted = false;
    if (file.fetchPosition(m_model->currentRowid(), *r) == 0)
        deleted = DataManagers::relations(m_design.table->id).deleteRecord(*r, true) == 0;
    // Done after a failure too, so that the list shows what the file now holds.
    m_model->reload();
    m_view->setFocus();
    return deleted;
}

bool ReferenceBrowse::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->table() && event->type() == QEvent::KeyPress && !m_edit->isEditing()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Takes a single printable character without Ctrl or Alt: "m" is searched for, while an
        // arrow key, whose text is empty, and Space go on to the table. During an edit the outer
        // test lets every key through.
        if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The first entry beginning with the letter; the key's collation ignores case.
            if (!m_model->isEmpty())
                m_model->locate(text);
            // The key is consumed even when the list is empty; otherwise Qt's own keyboard search
            // in the table would act on it as well.
            return true;
        }
    }
    return ProcedureWindow::eventFilter(watched, event);
}

} // namespace tbx
