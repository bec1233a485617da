/*
 * Builds form controls that are already bound to their fields. Each maker constructs its control,
 * applies the settings it was given and passes it to FormFields::bind() with the index that
 * prepare() returns. As prepare() is called in the argument list, the name and message are in
 * place before bind() runs.
 */
#include "FieldFactory.h"
#include "FileDropCombo.h"
#include "FormFields.h"
#include "MemoEdit.h"
#include "PictureLineEdit.h"
#include "PictureSpinBox.h"

namespace tbx {

// The field name must resolve to an index in the table, since the index is used directly. The
// object name comes from the table, so it is the same however the caller spelled the field.
int FieldFactory::prepare(const QString& field, QWidget* control, const QString& message, bool tip)
{
    const int index = m_fields.fieldIndex(field);
    control->setObjectName(m_fields.table().fields[index].name);
    control->setStatusTip(message);
    if (tip)
        control->setToolTip(message);
    return index;
}

PictureSpinBox* FieldFactory::spin(const QString& field, const QString& picture, double low, double high, double step,
                                   const QString& message, QWidget* parent)
{
    auto* s = new PictureSpinBox(picture, parent);
    s->setRange(low, high);
    s->setSingleStep(step);
    m_fields.bind(prepare(field, s, message, true), s);
    return s;
}

PictureSpinBox* FieldFactory::date(const QString& field, const QString& message, QWidget* parent,
                                   const QString& picture)
{
    auto* s = new PictureSpinBox(picture, parent);
    s->setSingleStep(1);
    m_fields.bind(prepare(field, s, message, true), s);
    return s;
}

PictureLineEdit* FieldFactory::entry(const QString& field, const QString& message, QWidget* parent,
                                     const QString& picture)
{
    const int index = m_fields.fieldIndex(field);
    // A text field of size 30 without a picture gets "s30". The constructor needs the picture, so
    // the index is looked up before prepare() does it again.
    const QString pic = picture.isEmpty() ? QStringLiteral("s%1").arg(m_fields.table().fields[index].size) : picture;
    auto* e = new PictureLineEdit(pic, parent);
    m_fields.bind(prepare(field, e, message, true), e);
    return e;
}

MemoEdit* FieldFactory::memo(const QString& field, const QString& message, QWidget* parent)
{
    const int index = m_fields.fieldIndex(field);
    auto* m = new MemoEdit(m_fields.table().fields[index].size, parent);
    m_fields.bind(prepare(field, m, message, true), m);
    return m;
}

FileDropCombo* FieldFactory::combo(const QString& field, int tableId, const QString& header, int rows,
                                   const QString& message, QWidget* parent)
{
    // The constructor reads no records; the list is filled when reload() runs.
    auto* c = new FileDropCombo(tableId, parent);
    c->setHeader(header);
    c->setDropRows(rows);
    m_fields.bind(prepare(field, c, message, false), c);
    return c;
}

} // namespace tbx
