#pragma once
#include <QString>
#include <QVariant>

class QWidget;

namespace tbx {

// What a form needs of a control that edits one field of its record: show a value, read back what
// the user typed, and run what leaving the control runs. The form's field list (FormFields) talks to
// every control through this, whatever widget it is.
class FieldEditor
{
public:
    virtual ~FieldEditor() = default;

    virtual QWidget* editorWidget() = 0;
    // Shows the field's value (as the record holds it); the control is then unchanged.
    virtual void showValue(const QVariant& value) = 0;
    // The value to store. An untouched control gives back exactly what it was shown. False, with a
    // message for the user in *error, when the typed text cannot be read.
    virtual bool readValue(QVariant* value, QString* error) const = 0;
    // Runs the control's own check, as leaving it does (a drop combo's question for a missing
    // value); false keeps the focus in the control.
    virtual bool acceptInput() { return true; }
};

} // namespace tbx
