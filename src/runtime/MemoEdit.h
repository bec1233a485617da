#pragma once
#include "FieldEditor.h"

#include <QPlainTextEdit>

namespace tbx {

// A multi-line text box on a memo field, holding at most the memo's width in characters.
class MemoEdit : public QPlainTextEdit, public FieldEditor
{
    Q_OBJECT
public:
    explicit MemoEdit(int maxLength, QWidget* parent = nullptr);

    int maxLength() const { return m_maxLength; }

    QWidget* editorWidget() override { return this; }
    void showValue(const QVariant& value) override { setPlainText(value.toString()); }
    bool readValue(QVariant* value, QString* error) const override;

private:
    void keepWithinLength();
    int m_maxLength;
};

} // namespace tbx
