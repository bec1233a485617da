/*
 * An editable combo that completes typed text from a reference table and can add a missing entry
 * to it. Keys arrive through keyPressEvent() or the line edit's event filter, and both lead to
 * handleKey() and on to complete(). Leaving by Tab or by a focus change leads to checkValue(),
 * which accepts a match, or asks and calls addEntry(). The live combos share one set, through
 * which a new entry reaches the lists of the others over that table. The list stays empty until
 * reload() has run.
 */
#include "FileDropCombo.h"
#include "DialogUnits.h"
#include "ProcedureWindow.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>

namespace tbx {

namespace {
// Name of the dynamic property that skipChecks() sets and the two ways of leaving read, so a
// control needs no special class to be marked.
const char* const kSkipsChecks = "tbxSkipsChecks";

// Every live combo, so that an entry added from one reaches the others over the same table.
QSet<FileDropCombo*>& liveCombos()
{
    static QSet<FileDropCombo*> combos;
    return combos;
}

// Leading blanks stay, as they are part of the entry; "Bolt  " becomes "Bolt".
QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Climbs to the nearest procedure window or top-level window. Two controls belong to the same form
// when this gives the same widget for both.
const QWidget* formOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const ProcedureWindow*>(p) || p->isWindow())
            return p;
    return nullptr;
}
} // namespace

FileDropCombo::FileDropCombo(int tableId, QWidget* parent) : QComboBox(parent), m_table(tableId)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The completion is ours: case-insensitive, with the stored form of the entry.
    setCompleter(nullptr);
    setMaxVisibleItems(5);
    // The line edit exists only once the combo is editable, so this has to follow setEditable().
    lineEdit()->setMaxLength(tableDef(tableId).fields.at(0).size);
    lineEdit()->installEventFilter(this);

    m_model = new QStandardItemModel(0, 1, this);
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setItemsExpandable(false);
    m_view->setAllColumnsShowFocus(true);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setSectionsClickable(false);
    setModel(m_model);
    setView(m_view);
    m_view->setHeaderHidden(false);
    setHeader(tableDef(tableId).fields.at(0).name);
    setColumnWidthUnits(120);
    liveCombos().insert(this);
}

FileDropCombo::~FileDropCombo()
{
    liveCombos().remove(this);
}

void FileDropCombo::setHeader(const QString& header)
{
    m_model->setHorizontalHeaderLabels({header});
}

QString FileDropCombo::header() const
{
    return m_model->headerData(0, Qt::Horizontal).toString();
}

void FileDropCombo::setColumnWidthUnits(int units)
{
    m_columnUnits = units;
    const int px = DialogUnits::of(this).toPixelsX(units);
    m_view->setColumnWidth(0, px);
    m_view->setMinimumWidth(px + 2 * m_view->frameWidth());
}

void FileDropCombo::reload()
{
    // Clearing the model disturbs the edit text, so it is kept here and put back by setText() at
    // the end.
    const QString typed = text();
    const TableDef& def = tableDef(m_table);
    FileManager& fm = DataManagers::file(m_table);
    QStringList items;
    // Reference lists are short; they are read in pages all the same.
    const KeyOrder order = KeyOrder::forKey(def, def.keys.empty() ? -1 : 0);
    std::unique_ptr<Record> last;
    for (;;) {
        std::vector<std::unique_ptr<Record>> page;
        // A failed read ends the loop with the entries read so far. The last record of a page is
        // where the next read goes on: 1200 records come as 500, 500 and 200, and the short page
        // ends the loop; after exactly 1000 an empty page does.
        if (fm.readPage(order, last.get(), 500, {}, {}, page) != 0 || page.empty())
            break;
        for (const auto& r : page)
            items << def.fields.at(0).get(*r).toString();
        const bool full = page.size() == 500;
        last = std::move(page.back());
        if (!full)
            break;
    }
    const QSignalBlocker block(this);
    // clear() also drops the header labels and the column, so the heading is saved first and the
    // column width is set again afterwards.
    const QString head = header();
    m_model->clear();
    m_model->setColumnCount(1);
    m_model->setHorizontalHeaderLabels({head});
    for (const QString& s : items)
        m_model->appendRow(new QStandardItem(s));
    m_view->setColumnWidth(0, DialogUnits::of(this).toPixelsX(m_columnUnits));
    setText(typed);
}

QStringList FileDropCombo::entries() const
{
    QStringList list;
    for (int i = 0; i < m_model->rowCount(); ++i)
        list << m_model->item(i)->text();
    return list;
}

int FileDropCombo::findEntry(const QString& text) const
{
    const QString t = trimRight(text);
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (trimRight(m_model->item(i)->text()).compare(t, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void FileDropCombo::setText(const QString& text)
{
    const QString t = trimRight(text);
    const int row = t.isEmpty() ? -1 : findEntry(t);
    const QSignalBlocker block(this);
    // Only an exact match selects the row. For the entry "Steel" the text "steel" leaves the index
    // at -1 and stays as given, so a value that was merely shown reads back in its own case.
    if (row >= 0 && m_model->item(row)->text() == t)
        setCurrentIndex(row);
    else
        setCurrentIndex(-1);
    // This comes last because setting the index to -1 empties the edit text.
    setEditText(t);
}

bool FileDropCombo::readValue(QVariant* value, QString*) const
{
    *value = text();
    return true;
}

// Puts the first entry beginning with the typed text into the field and selects the part not
// typed. For "ste" and the entry "Steel" the field shows "Steel" with 2 characters selected from
// position 3, so the next key replaces "el".
void FileDropCombo::complete(const QString& typed)
{
    QLineEdit* edit = lineEdit();
    if (typed.isEmpty()) {
        edit->clear();
        return;
    }
    int row = -1;
    for (int i = 0; i < m_model->rowCount() && row < 0; ++i)
        if (m_model->item(i)->text().startsWith(typed, Qt::CaseInsensitive))
            row = i;
    if (row < 0) {
        edit->setText(typed);
        return;
    }
    const QString entry = m_model->item(row)->text();
    {
        const QSignalBlocker block(this);
        setCurrentIndex(row);
    }
    m_view->setCurrentIndex(m_model->index(row, 0));
    // Set explicitly, because setCurrentIndex() does nothing when the row is already current.
    edit->setText(entry);
    edit->setSelection(int(typed.size()), int(entry.size() - typed.size()));
}

// Returns true when the key has been dealt with here; false leaves it to the normal handling of
// the combo or the line edit.
bool FileDropCombo::handleKey(QKeyEvent* e)
{
    QLineEdit* edit = lineEdit();
    // Shift and the keypad flag are ignored, so capitals and keypad digits count as plain typing,
    // while Ctrl and Alt combinations pass through.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (e->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
        const QString t = edit->text();
        // Holds only for a selection that runs to the end and has text before it. With "Steel"
        // completed from "ste", Backspace completes "st" anew; without this it would merely remove
        // the selected tail.
        if (edit->hasSelectedText() && edit->selectionStart() > 0 &&
            edit->selectionStart() + edit->selectedText().size() == t.size()) {
            // The completed tail goes, and with it the last character the user typed.
            complete(t.left(edit->selectionStart() - 1));
            return true;
        }
        static_cast<QObject*>(edit)->event(e);
        return true;
    }
    const QString typedText = e->text();
    if (mods == Qt::NoModifier && !typedText.isEmpty() && typedText.at(0).isPrint()) {
        // Calling event() directly bypasses event filters, so the key does not come back into
        // eventFilter().
        static_cast<QObject*>(edit)->event(e);
        // Completion waits until the cursor is at the end; a character inserted in the middle
        // leaves the rest of the text as it is.
        if (!edit->hasSelectedText() && edit->cursorPosition() == edit->text().size())
            complete(edit->text());
        return true;
    }
    return false;
}

void FileDropCombo::keyPressEvent(QKeyEvent* e)
{
    if (!handleKey(e))
        QComboBox::keyPressEvent(e);
}

bool FileDropCombo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QComboBox::eventFilter(watched, e);
}

void FileDropCombo::skipChecks(QWidget* control)
{
    if (control)
        control->setProperty(kSkipsChecks, true);
}

bool FileDropCombo::leavesUnchecked(Qt::FocusReason reason) const
{
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !isVisible())
        return true;
    // Qt has already set the new focus widget when the focus-out event arrives, so this is where
    // the focus is going. The combo's own children do not count as leaving.
    const QWidget* next = QApplication::focusWidget();
    if (!next || next == this || isAncestorOf(next))
        return true;
    if (next->property(kSkipsChecks).toBool())
        return true;
    return formOf(next) != formOf(this);
}

// Walks the circular focus chain until it is back at this combo, passing over its own children,
// other windows and whatever is disabled, hidden or not reachable by Tab. Null means there is
// nowhere to go.
QWidget* FileDropCombo::tabTarget(bool next) const
{
    const QWidget* top = window();
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != top)
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(top))
            return w;
    }
    return nullptr;
}

bool FileDropCombo::focusNextPrevChild(bool next)
{
    // Tab asks before it moves on: from the last field of a page the focus passes through the MDI
    // frame on its way to OK, which is another window's as far as the focus is concerned. Towards
    // Cancel it asks nothing, as a click there asks nothing.
    const QWidget* target = tabTarget(next);
    const bool skips = target && target->property(kSkipsChecks).toBool();
    // Returning true tells Qt that the key was handled, which keeps the focus here after a refused
    // value. After an accepted one the focus-out check runs again and finds the entry.
    if (!skips && !checkValue())
        return true;
    return QComboBox::focusNextPrevChild(next);
}

void FileDropCombo::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    if (!leavesUnchecked(e->reason()))
        checkValue();
}

// An empty field passes. A match in another case is replaced by the entry's form; other text leads
// to the question, and a refusal leaves the field empty, so it can be left next time.
bool FileDropCombo::checkValue()
{
    const QString t = trimRight(text());
    if (t.isEmpty())
        return true;
    const int row = findEntry(t);
    if (row >= 0) {
        const QSignalBlocker block(this);
        setCurrentIndex(row);
        setEditText(m_model->item(row)->text());
        return true;
    }
    // The question or an error message can itself move the focus and bring this check in again;
    // the flag keeps a second question from opening.
    if (m_checking)
        return false;
    m_checking = true;
    const bool add = errors().throwMessage(Msg::AddNewRecord) == Level::Benign;
    const bool added = add && addEntry(t);
    m_checking = false;
    if (added)
        return true;
    setText(QString());
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool FileDropCombo::addEntry(const QString& text)
{
    const TableDef& def = tableDef(m_table);
    FileManager& fm = DataManagers::file(m_table);
    std::unique_ptr<Record> rec = def.create();
    // Priming comes before the text is set, so that it cannot overwrite the text.
    if (fm.primeRecord(*rec) != 0)
        return false;
    def.fields.at(0).set(*rec, text);
    // The table's own rules judge it (a unique key refuses a second entry); the message is its.
    if (fm.insert(*rec) != 0)
        return false;
    // Read back from the record, since the field may hold the text in a different form from the
    // one typed.
    const QString stored = def.fields.at(0).storedValue(*rec).toString();
    // This combo is in the set too, and its list must hold the new entry before setText() can
    // select it. The signal goes out last, when the lists are up to date.
    for (FileDropCombo* c : liveCombos())
        if (c->m_table == m_table)
            c->reload();
    setText(stored);
    emit entryAdded(stored);
    return true;
}

} // namespace tbx
