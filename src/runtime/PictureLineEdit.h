#pragma once
#include "FieldEditor.h"
#include "dictionary/Picture.h"

#include <QLineEdit>

namespace tbx {

// An entry field with a display picture: text ("s30") limited to its width, or a key-in pattern
// ("K(###) ###-####K") in which the user types only the digits and the field shows them in the
// pattern when it is left.
class PictureLineEdit : public QLineEdit, public FieldEditor
{
    Q_OBJECT
public:
    explicit PictureLineEdit(const QString& picture, QWidget* parent = nullptr);

    const Picture& picture() const { return m_picture; }

    QWidget* editorWidget() override { return this; }
    void showValue(const QVariant& value) override;
    bool readValue(QVariant* value, QString* error) const override;

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    Picture m_picture;
    QString m_shown;
};

} // namespace tbx
