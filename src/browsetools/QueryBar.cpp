/*
 * Turns the text of a query combo into a condition on a list and keeps a file of saved queries.
 * Enter, a pick from the drop list and loss of focus meet in accept(), which calls applyQuery();
 * that parses the text and hands the condition to the applier set from outside, or to the model
 * when there is none. Once a query is accepted and storing is on, storeQuery() writes it and
 * refreshSavedQueries() rebuilds the drop list. The last accepted and last refused texts are
 * remembered, so leaving the combo unchanged does nothing.
 */
#include "QueryBar.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/FileManager.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"
#include "runtime/DialogUnits.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace tbx {

namespace {
constexpr int kEntryChars = 255;
// Characters of a saved query shown in the drop list; the full text travels with the item as its
// user data and tooltip.
constexpr int kListChars = 100;
constexpr int kListWidth = 56; // dialog units
// Records read at a time by savedQueries(), which takes a shorter page as the end of the file.
constexpr int kPageRows = 200;
} // namespace

QueryBar::QueryBar(BrowseModel* model, const QString& queryFile, QObject* parent)
    : QObject(parent), m_model(model), m_queryFile(queryFile)
{
    // Without a file name m_file stays null, openFile() returns false, and storing, removing and
    // listing then do nothing.
    if (!queryFile.isEmpty())
        m_file = std::make_unique<FileManager>(savedQueryDef(queryFile));
}

QueryBar::~QueryBar()
{
    if (m_fileOpen)
        m_file->close();
}

// Opens the file on first need and keeps it open until the destructor. A failed open leaves
// m_fileOpen false, so the next call tries again; useFile() runs on each call once the file is
// open.
bool QueryBar::openFile()
{
    if (!m_file)
        return false;
    if (!m_fileOpen)
        m_fileOpen = m_file->open() == 0;
    return m_fileOpen && m_file->useFile() == 0;
}

void QueryBar::setControls(QComboBox* query, QCheckBox* store, QAbstractButton* clear, QAbstractButton* remove)
{
    m_combo = query;
    m_comboObject = query;
    m_store = store;
    if (query) {
        query->setEditable(true);
        query->setInsertPolicy(QComboBox::NoInsert);
        query->setDuplicatesEnabled(false);
        query->lineEdit()->setMaxLength(kEntryChars);
        // The drop list: one column headed "Filter".
        auto* items = new QStandardItemModel(0, 1, query);
        items->setHorizontalHeaderLabels({QStringLiteral("Filter")});
        auto* list = new QTreeView(query);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->header()->setStretchLastSection(true);
        // The model must be a QStandardItemModel, since refreshSavedQueries() casts to it and
        // gives up on another type.
        query->setModel(items);
        query->setView(list);
        list->setMinimumWidth(DialogUnits::of(query).toPixelsX(kListWidth));
        // Both objects are watched: key presses are taken from either, but the loss of focus from
        // the line edit alone.
        query->lineEdit()->installEventFilter(this);
        query->installEventFilter(this);
        connect(query, &QComboBox::activated, this, [this](int index) {
            if (!m_combo || index < 0)
                return;
            // The item's own text may be cut, so the full query comes from the user data. It is
            // copied before accept(), which can store the query and so rebuild the items.
            const QString full = m_combo->itemData(index, Qt::UserRole).toString();
            m_combo->setCurrentIndex(-1);
            m_combo->setEditText(full);
            accept(true);
        });
        // Fills the list now, which opens the saved-query file if there is one.
        refreshSavedQueries();
    }
    if (clear)
        connect(clear, &QAbstractButton::clicked, this, &QueryBar::clearQuery);
    if (remove)
        connect(remove, &QAbstractButton::clicked, this, [this] {
            if (m_combo)
                removeSavedQuery(m_combo->currentText());
        });
}

bool QueryBar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusOut)
        return QObject::eventFilter(watched, event);
    // A combo being destroyed (its line edit goes first and loses the focus) is no longer a combo:
    // asked through its meta-object, it is not one, and nothing here touches it.
    QObject* comboObject = m_comboObject.data();
    if (!comboObject || !qobject_cast<QComboBox*>(comboObject))
        return QObject::eventFilter(watched, event);
    if (watched == m_combo->lineEdit() || watched == m_combo) {
        if (type == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            // With the drop list open, Enter is left to the list, whose pick arrives through
            // activated.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_combo->view()->isVisible()) {
                accept(true);
                return true; // Enter posts the query; it does not press the window's default button
            }
        } else if (type == QEvent::FocusOut && watched == m_combo->lineEdit()) {
            const auto* f = static_cast<QFocusEvent*>(event);
            // Leaving the combo posts a changed query; opening its own drop list does not.
            if (f->reason() != Qt::PopupFocusReason && !m_reporting)
                accept(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

// With always set (Enter or a pick) the text is applied even if unchanged. Otherwise a text equal
// to the one in force or to the last one refused is passed over, so tabbing out of the combo
// neither reads the list again nor repeats an error message.
void QueryBar::accept(bool always)
{
    if (!m_combo)
        return;
    const QString text = m_combo->currentText();
    if (!always && (text == m_applied || text == m_refused))
        return;
    if (applyQuery(text)) {
        if (isStoring() && !text.trimmed().isEmpty())
            storeQuery(text);
    }
}

bool QueryBar::check(const QString& text, QString* error) const
{
    // Without a source for the sort column the first column, index 0, stands in.
    const int sort = m_sortColumn ? m_sortColumn() : 0;
    QueryFilter f;
    return m_parse.parse(text, m_columns, sort, &f, error);
}

// The parse comes first and nothing of the filter changes until it succeeds, so a refused text
// leaves m_applied and the list's condition as they were. An accepted text is recorded before the
// condition is passed on, and queryApplied follows; with an applier that reads later, the signal
// can come before the list shows the result.
bool QueryBar::applyQuery(const QString& text)
{
    const int sort = m_sortColumn ? m_sortColumn() : 0;
    QueryFilter filter;
    QString error;
    if (!m_parse.parse(text, m_columns, sort, &filter, &error)) {
        m_refused = text;
        // The message window takes the focus from the line edit; the flag makes eventFilter()
        // ignore that loss while the message is up.
        m_reporting = true;
        errors().throwMessage(int(Msg::QueryError), error);
        m_reporting = false;
        if (m_combo) {
            // Back into the combo once the message has gone, with the text kept for correcting.
            QPointer<QComboBox> combo = m_combo;
            QTimer::singleShot(0, this, [combo] {
                if (combo)
                    combo->setFocus(Qt::OtherFocusReason);
            });
        }
        emit queryRefused(text, error);
        return false;
    }
    m_refused.clear();
    m_applied = text;
    if (m_combo && m_combo->currentText() != text)
        m_combo->setEditText(text);
    if (m_apply)
        m_apply(filter.where, filter.params);
    else if (m_model)
        m_model->setFilter(filter.where, filter.params);
    emit queryApplied(text);
    return true;
}

void QueryBar::clearQuery()
{
    if (m_combo) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(QString());
    }
    // With both texts emptied, leaving the blank combo afterwards matches m_applied and applies
    // nothing a second time.
    m_refused.clear();
    m_applied.clear();
    if (m_apply)
        m_apply(QString(), {});
    else if (m_model)
        m_model->setFilter(QString());
    emit queryApplied(QString());
}

bool QueryBar::isStoring() const
{
    return m_store && m_store->isChecked();
}

void QueryBar::setStoring(bool on)
{
    if (m_store)
        m_store->setChecked(on);
}

// A text already in the file counts as success. The second count, after a failed insert, tells a
// duplicate that arrived in between from a real failure; only the latter returns false.
bool QueryBar::storeQuery(const QString& text)
{
    if (text.trimmed().isEmpty() || !openFile())
        return false;
    SavedQuery q;
    q.QUERY = text;
    // Already there: the unique key keeps it once.
    if (m_file->countRecords(QStringLiteral("\"QUERY\" = ?"), {text}) == 0 && m_file->tryInsert(q) != 0 &&
        m_file->countRecords(QStringLiteral("\"QUERY\" = ?"), {text}) == 0)
        return false;
    refreshSavedQueries();
    return true;
}

bool QueryBar::removeSavedQuery(const QString& text)
{
    if (text.isEmpty() || !openFile())
        return false;
    const int key = m_file->def().keyIndex(QStringLiteral("KEYQUERY"));
    SavedQuery q;
    q.QUERY = text;
    // The record is fetched by its key first, so a text that is not in the file ends here and
    // deleteRecord() gets a record that was read.
    if (m_file->tryFetch(key, q) != 0)
        return false;
    const bool done = m_file->deleteRecord(q) == 0;
    refreshSavedQueries();
    return done;
}

// Reads the file in key order page by page, each page starting after the last record of the one
// before. With 450 queries the pages hold 200, 200 and 50, and the short one ends the loop; with
// 400 a third, empty page ends it. A read error also ends it, returning what was gathered so far.
QStringList QueryBar::savedQueries() const
{
    QStringList out;
    // Opening the file on demand changes members, hence the cast in a const method.
    auto* self = const_cast<QueryBar*>(this);
    if (!self->openFile())
        return out;
    const KeyOrder order = KeyOrder::forKey(m_file->def(), m_file->def().keyIndex(QStringLiteral("KEYQUERY")));
    std::unique_ptr<Record> after;
    for (;;) {
        std::vector<std::unique_ptr<Record>> page;
        if (m_file->readPage(order, after.get(), kPageRows, {}, {}, page) != 0 || page.empty())
            break;
        for (const auto& r : page)
            out << static_cast<const SavedQuery&>(*r).QUERY;
        if (int(page.size()) < kPageRows)
            break;
        // The record is moved out only after the page's texts were copied, and it must outlive the
        // page because the next read starts from it.
        after = std::move(page.back());
    }
    return out;
}

void QueryBar::refreshSavedQueries()
{
    if (!m_combo)
        return;
    auto* items = qobject_cast<QStandardItemModel*>(m_combo->model());
    if (!items)
        return;
    // Removing and adding rows can change the combo's current item and with it the edit text, so
    // what the user typed is saved here and put back at the end.
    const QString text = m_combo->currentText();
    {
        const QSignalBlocker block(m_combo);
        items->removeRows(0, items->rowCount());
        for (const QString& q : savedQueries()) {
            auto* item = new QStandardItem(q.left(kListChars));
            item->setData(q, Qt::UserRole);
            item->setToolTip(q);
            items->appendRow(item);
        }
        // A combo that was empty selects its first new row by itself; this undoes that.
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(text);
    }
}

} // namespace tbx
