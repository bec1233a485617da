#pragma once
#include "EditInPlaceConfig.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPixmap>
#include <memory>

class QKeyEvent;
class QTableView;

namespace tbx {

class BrowseModel;
class BrowseView;
class EditInPlaceRow;

// Editing the rows of a list in place, for every list of the program that has no form (the
// reference lists, the humidors and their contents, the purchase lines). Built on a BrowseView
// and its BrowseModel; configured per list by an EditInPlaceConfig:
//
//     EditInPlaceConfig cfg;
//     cfg.columns = {EditInPlaceColumn::integer(colSingles), EditInPlaceColumn::integer(colBoxes)};
//     cfg.enterAction = EditAction::Save;
//     cfg.tabAction = EditAction::Save;          // past "Qty Boxes"
//     cfg.focusLossAction = EditAction::Discard;
//     cfg.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
//     cfg.allowInsert = false;
//     m_edit = new EditInPlace(view, cfg, this);
//     connect(changeButton, &QPushButton::clicked, m_edit, [this] { m_edit->changeRow(); });
//
// Starting: insertRow() (the Insert button, the Insert key) opens an empty row just below the column
// headers, the rows of the list moving down to make room; changeRow() (the Change button, Ctrl+Enter,
// a double click, which starts in the clicked column) opens entries over the highlighted row. While
// editing, Tab and Shift+Tab move between the editable columns; Tab past the last (Shift+Tab before
// the first), Enter, Up and Down, and the focus going to another control of the window end the row
// by their codes (Esc discards); a click on another row of the list or on its scroll bar ends it like
// an arrow, without going on.
//
// Saving stores at once: a new record through its file manager, a change through its relation
// manager, so that a renamed key reaches the related records (or through config.store). A store
// that fails (a duplicate key, a field rule, another station's change) has shown its message; the
// row stays in edit with the values as typed and nothing goes on. A stored row is read back and
// highlighted at its place in the list's order; a discarded new row disappears.
//
// Keys on the list when not editing: Insert, Ctrl+Enter, and Delete (reported by deleteRequested,
// since deleting is the window's: it asks and goes through the relation manager).
class EditInPlace : public QObject
{
    Q_OBJECT
public:
    EditInPlace(BrowseView* view, EditInPlaceConfig config, QObject* parent = nullptr);
    ~EditInPlace() override;

    const EditInPlaceConfig& config() const { return m_config; }
    BrowseView* view() const { return m_view; }

    // Each returns false when nothing was opened (no insert here, an empty list, a row that could
    // not be ended first, a record that is gone).
    bool insertRow();
    // column: the model column to start in; -1 the first editable one.
    bool changeRow(int column = -1);

    bool isEditing() const;
    bool isInserting() const;
    // The record being edited (as read, before the typed values), nullptr when not editing.
    const Record* record() const { return m_record.get(); }
    // The entry of a model column in the row being edited, nullptr when none.
    QWidget* editor(int column) const;
    // The model column whose entry has the focus, -1 when none.
    int currentColumn() const;

    // Ends the row as the code says (EditAction); false when a save failed and the row stays in edit.
    bool end(int action);
    // What a window does before it closes or starts something else: ends an open row as leaving the
    // list would; false when the row stays in edit.
    bool finish();

signals:
    void editingStarted(bool isNew);
    void editingEnded();
    // A row was written; rowid is its record position.
    void stored(qint64 rowid, bool wasNew);
    void deleteRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool open(bool isNew, int column);
    // direction: the neighbouring row for a code that goes on (1 down, -1 up, 0 none); toList: the
    // focus goes back to the list.
    bool endRow(int action, int direction, bool toList);
    void close(bool toList);
    bool save();
    void placeRow();
    void focusEditor(int index);
    bool keyInEditor(QKeyEvent* e, int index);
    bool keyInList(QKeyEvent* e);
    void onFocusChanged(QWidget* old, QWidget* now);
    QWidget* scope() const;
    void reserveTopRow(bool on);

    BrowseView* m_view = nullptr;
    BrowseModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    EditInPlaceConfig m_config;

    QPointer<EditInPlaceRow> m_row;
    QPointer<QObject> m_rowObject; // the same, looked at without assuming it is still a row
    std::unique_ptr<Record> m_record;
    bool m_isNew = false;
    bool m_busy = false; // ending a row: focus moves are ours
    QPoint m_lastClick; // in the list's viewport, for a double click on a second-line column
    int m_headerMinimum = -1; // the header's own minimum height while a new row is shown
    std::unique_ptr<QPixmap> m_headerImage;
};

} // namespace tbx
