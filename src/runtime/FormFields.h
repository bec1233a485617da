#pragma once
#include "FieldEditor.h"
#include "dictionary/TableDef.h"

#include <QKeySequence>
#include <QObject>
#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace tbx {

class WindowKeys;

// The data controls of one form, each bound to a field of the form's record buffer: shows the record
// in them, accepts them back into it (as leaving each control in turn does), puts the focus on a
// field (bringing its tab forward), and runs the ditto key against the form's history record.
//
//     FormFields fields(CIG, this);
//     FieldFactory make(fields);
//     make.combo("BRAND", T_Brands, "Name", 5, "Cigar Makers Brand Name", page);
//     ...
//     fields.setHistory(&HistoryRecord::of<Cigar>("UpdateCigars"));
//     fields.display();
//     ... on OK: if (!fields.acceptAll()) return;   // the focus is on the refused control
//
// Fields are the indexes of TableDef::fields (the field number less one).
class FormFields : public QObject
{
    Q_OBJECT
public:
    FormFields(Record& record, QWidget* form);
    ~FormFields() override;

    Record& record() const { return m_record; }
    const TableDef& table() const { return m_record.def(); }
    QWidget* form() const { return m_form; }

    void bind(int field, FieldEditor* editor);
    // The field index of a name ("BRAND" or "CIG:BRAND"); asserts that it exists.
    int fieldIndex(const QString& name) const;
    FieldEditor* editor(int field) const;
    QWidget* control(int field) const;
    QWidget* control(const QString& name) const { return control(fieldIndex(name)); }
    // The field whose control is w or holds it; -1 when w is no data control.
    int fieldOf(const QWidget* w) const;
    std::vector<int> fields() const { return m_order; }

    // Record -> controls.
    void display();
    void display(int field);
    // Control -> record, after the control's own check; false (with the message shown and the focus
    // left in the control) when the check refused or the text cannot be read.
    bool accept(int field);
    // Every control in the order bound, as if the user left each one; stops at the first refusal.
    // A control the form hid (a group the preferences switch off) is not accepted, so its field keeps
    // its value exactly; controls on tabs not shown are.
    bool acceptAll();
    bool isAccepted(int field) const;
    // Puts the focus on the field's control, bringing forward the tabs that hold it.
    void focusField(int field);

    // Ditto: the key (Ctrl+' unless set) copies into the focused control's field its value in the
    // history record. `after` runs after a ditto of that field (a date field opens its calendar).
    void setHistory(Record* history) { m_history = history; }
    Record* history() const { return m_history; }
    void setDittoKey(const QKeySequence& key);
    QKeySequence dittoKey() const { return m_dittoKey; }
    bool ditto(int field);
    void setAfterDitto(int field, std::function<void()> after) { m_afterDitto[field] = std::move(after); }
    // Copies the record into the history (OK does, also when the save then fails).
    void remember();

private:
    void dittoFocused();

    Record& m_record;
    QWidget* m_form;
    std::map<int, FieldEditor*> m_editors;
    std::vector<int> m_order;
    Record* m_history = nullptr;
    QKeySequence m_dittoKey;
    WindowKeys* m_keys = nullptr;
    std::map<int, std::function<void()>> m_afterDitto;
};

} // namespace tbx
