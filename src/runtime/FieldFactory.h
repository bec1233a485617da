#pragma once
#include <QString>

class QWidget;

namespace tbx {

class FileDropCombo;
class FormFields;
class MemoEdit;
class PictureLineEdit;
class PictureSpinBox;

// Makes a form's data controls from the dictionary: each control is bound to its field in the
// form's FormFields, takes the field's width, its picture, range and step, shows its message in the
// status bar while it has the focus (and, for spin boxes and text boxes, as its tool tip), and
// answers the ditto key. Every form gets these the same way.
//
// Fields are named as the dictionary names them ("GAUGE" or "CIG:GAUGE"); the control's object
// name is the field's name.
class FieldFactory
{
public:
    explicit FieldFactory(FormFields& fields) : m_fields(fields) {}

    // A spin box through a number picture ("n-7", "n$8.2", "N3"); the range bounds the arrows.
    PictureSpinBox* spin(const QString& field, const QString& picture, double low, double high, double step,
                         const QString& message, QWidget* parent);
    // A date spin box (day numbers, one day per step) through a date picture, "D2" by default.
    PictureSpinBox* date(const QString& field, const QString& message, QWidget* parent,
                         const QString& picture = QStringLiteral("D2"));
    // An entry field; without a picture, text of the field's width ("s30"). Key-in patterns
    // ("K(###) ###-####K") take the digits only.
    PictureLineEdit* entry(const QString& field, const QString& message, QWidget* parent,
                           const QString& picture = QString());
    // A multi-line text box on a memo (or long text) field, limited to its width.
    MemoEdit* memo(const QString& field, const QString& message, QWidget* parent);
    // A drop-down combo over the single text field of reference table `tableId`, whose list has the
    // given header and drops down `rows` rows. Its message shows in the status bar only.
    FileDropCombo* combo(const QString& field, int tableId, const QString& header, int rows, const QString& message,
                         QWidget* parent);

private:
    int prepare(const QString& field, QWidget* control, const QString& message, bool tip);
    FormFields& m_fields;
};

} // namespace tbx
