/*
 * Keeps an editable combo box in step with the stored locations and turns what the user picks or
 * types into a location code. reload() fills the two-column model, and the lookups search its
 * rows, not the table. Picking a row and typing a known name both end in choose() and
 * locationChosen(), while an unknown name goes out through missingName(). m_code holds the choice
 * apart from the visible text, so abandoned typing can be undone.
 */
#include "LocationSelector.h"

#include "dictionary/RelationManager.h"
#include "runtime/DialogUnits.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace tbx {

LocationSelector::LocationSelector(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Without a completer the typed text stays as typed, so a new name that begins like a known
    // one is not completed to it.
    setCompleter(nullptr);
    // The entry takes no more characters than the NAME field's size.
    lineEdit()->setMaxLength(Location::tableDef().fields[Location::tableDef().fieldIndex(QStringLiteral("NAME"))].size);
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("CODE")});
    m_view = new QTreeView(this);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->header()->setStretchLastSection(false);
    setModel(m_model);
    setView(m_view);
    setModelColumn(0);
    const DialogUnits du = DialogUnits::of(this);
    m_view->setColumnWidth(0, du.toPixelsX(200));
    m_view->setColumnWidth(1, du.toPixelsX(20) + 12);
    m_view->setMinimumWidth(du.toPixelsX(220) + 24);
    setMaxVisibleItems(10);
    // The activated signal comes from the user's choice only, so setting the index in code does
    // not report a location.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        choose(row);
        emit locationChosen(m_code);
    });
}

void LocationSelector::reload()
{
    // Changing rows can move the combo's current index, so the code is kept here and shown again
    // at the end. If its location is gone, showCode() leaves nothing chosen.
    const QString keep = m_code;
    const bool blocked = blockSignals(true);
    FileManager& fm = fileOf<Location>();
    const TableDef& t = Location::tableDef();
    const KeyOrder order = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("NAMEKEY")));
    std::unique_ptr<Record> after;
    int row = 0;
    // Reads pages of 500, each starting after the last record of the one before. With 1200
    // locations the pages hold 500, 500 and 200, and the short one ends the loop; with exactly
    // 1000 a third, empty page does.
    for (;;) {
        std::vector<std::unique_ptr<Record>> page;
        if (fm.readPage(order, after.get(), 500, {}, {}, page) != 0 || page.empty())
            break;
        for (const auto& r : page) {
            const auto& loc = static_cast<const Location&>(*r);
            putRow(row++, rightTrimmed(loc.NAME), rightTrimmed(loc.CODE));
        }
        if (page.size() < 500)
            break;
        // Cloned because the page and its records are destroyed at the end of this pass.
        after = page.back()->clone();
    }
    // Rows left over from a longer earlier list are cut off.
    if (m_model->rowCount() > row)
        m_model->removeRows(row, m_model->rowCount() - row);
    // The earlier state is put back instead of simply unblocking, so a caller's own blocking stays
    // in force.
    blockSignals(blocked);
    showCode(keep);
}

// Rows already held are changed in place, and only where they differ: the list read again is
// mostly the same, and each change of the drop list makes the combo lay out its entry's text anew.
void LocationSelector::putRow(int row, const QString& name, const QString& code)
{
    if (row < m_model->rowCount()) {
        for (const auto& [column, text] : {std::pair{0, name}, std::pair{1, code}}) {
            QStandardItem* item = m_model->item(row, column);
            if (item->text() != text)
                item->setText(text);
        }
        return;
    }
    auto* nameItem = new QStandardItem(name);
    auto* codeItem = new QStandardItem(code);
    nameItem->setEditable(false);
    codeItem->setEditable(false);
    m_model->appendRow({nameItem, codeItem});
}

int LocationSelector::locationCount() const
{
    return m_model->rowCount();
}

QString LocationSelector::codeAt(int row) const
{
    // A row outside the model, such as -1, gives an empty string.
    return m_model->item(row, 1) ? m_model->item(row, 1)->text() : QString();
}

QString LocationSelector::nameAt(int row) const
{
    return m_model->item(row, 0) ? m_model->item(row, 0)->text() : QString();
}

int LocationSelector::rowOfCode(const QString& code) const
{
    // Codes are compared as the key compares them: without regard to case or trailing blanks.
    const QString c = rightTrimmed(code);
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (codeAt(r).compare(c, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

int LocationSelector::rowOfName(const QString& name) const
{
    const QString n = name.trimmed();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (nameAt(r).trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

void LocationSelector::showCode(const QString& code)
{
    const bool blocked = blockSignals(true);
    const int row = code.isEmpty() ? -1 : rowOfCode(code);
    // Only what differs is set: setting the entry's text, even the same text, lays it out again.
    if (currentIndex() != row)
        setCurrentIndex(row);
    const QString name = row >= 0 ? nameAt(row) : QString();
    if (currentText() != name)
        setEditText(name);
    // The code is taken from the row, so m_code has the stored spelling even if the caller's
    // differed in case.
    m_code = row >= 0 ? codeAt(row) : QString();
    blockSignals(blocked);
}

void LocationSelector::choose(int row)
{
    showCode(codeAt(row));
}

void LocationSelector::takeTypedText()
{
    // Handling the signals below can move the focus, which would judge the same text a second
    // time.
    if (m_judging)
        return;
    const QString typed = currentText().trimmed();
    const int shown = rowOfCode(m_code);
    // Returning here matters when two locations share a name: the second stays chosen, where
    // rowOfName() would switch to the first. The comparison respects case, so "smith" typed over
    // "Smith" goes on to the lookup and gets the stored spelling back.
    if (shown >= 0 && nameAt(shown).compare(typed, Qt::CaseSensitive) == 0)
        return; // unchanged
    m_judging = true;
    const int row = rowOfName(typed);
    if (row >= 0) {
        choose(row);
        emit locationChosen(m_code);
    } else if (!typed.isEmpty()) {
        emit missingName(typed);
    } else {
        // An emptied entry shows the chosen location again.
        showCode(m_code);
    }
    m_judging = false;
}

void LocationSelector::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // Dropping the list down or a message box is not leaving the entry.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        takeTypedText();
}

void LocationSelector::keyPressEvent(QKeyEvent* e)
{
    // With the drop list open, Enter is left to the combo box. Otherwise it is accepted here, so
    // it does not travel on to the parent window.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !view()->isVisible()) {
        takeTypedText();
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

} // namespace tbx
