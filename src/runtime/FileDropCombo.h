#pragma once
#include "FieldEditor.h"

#include <QComboBox>

class QStandardItemModel;
class QTreeView;

namespace tbx {

// A drop-down combo over one reference table's single text field, in the order of that table's
// first key, as one column with a header.
//
// Typing completes the entry: after each typed character the first entry that begins with the typed
// text (without regard to case) is put into the field with the completed tail selected, so further
// typing overwrites it, and the list follows the match; Backspace takes back the last typed character.
// An empty field stays empty.
//
// Leaving the field with a text that matches no entry asks "Add New Record?" through the error
// manager: Yes adds the text through the table's file manager (its rules apply), reloads the list of
// every combo over that table and selects the new entry; No, or an add the table refuses, clears
// the field and keeps the focus in it. A text matching an entry in another case takes the entry's form.
//
// Leaving towards a control marked with skipChecks() (a Cancel button), to a popup or to another
// window asks nothing; Tab and Shift+Tab ask wherever they go but to such a control.
class FileDropCombo : public QComboBox, public FieldEditor
{
    Q_OBJECT
public:
    explicit FileDropCombo(int tableId, QWidget* parent = nullptr);
    ~FileDropCombo() override;

    int tableId() const { return m_table; }
    void setHeader(const QString& header);
    QString header() const;
    // Rows the list shows when dropped down.
    void setDropRows(int rows) { setMaxVisibleItems(rows); }
    int dropRows() const { return maxVisibleItems(); }
    // The list's column width in dialog units.
    void setColumnWidthUnits(int units);
    QTreeView* listView() const { return m_view; }

    // Reads the list again from the table, keeping the typed text.
    void reload();
    QStringList entries() const;
    // The row of the entry equal to text without regard to case (trailing blanks ignored); -1 if none.
    int findEntry(const QString& text) const;
    QString text() const { return currentText(); }
    void setText(const QString& text);

    // The check that leaving the field runs; true when the field may be left.
    bool checkValue();

    QWidget* editorWidget() override { return this; }
    void showValue(const QVariant& value) override { setText(value.toString()); }
    bool readValue(QVariant* value, QString* error) const override;
    bool acceptInput() override { return checkValue(); }

    // Marks a control whose taking of the focus does not check the field being left.
    static void skipChecks(QWidget* control);

signals:
    // A value was added to the reference table from this combo.
    void entryAdded(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool handleKey(QKeyEvent* e);
    void complete(const QString& typed);
    bool addEntry(const QString& text);
    bool leavesUnchecked(Qt::FocusReason reason) const;
    // The control Tab (or Shift+Tab) moves to from here, as far as it can be told beforehand.
    QWidget* tabTarget(bool next) const;

    int m_table;
    int m_columnUnits = 120;
    QStandardItemModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    bool m_checking = false;
};

} // namespace tbx
