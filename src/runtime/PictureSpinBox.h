#pragma once
#include "FieldEditor.h"
#include "dictionary/Picture.h"

#include <QAbstractSpinBox>

namespace tbx {

// A spin box that shows its value through a display picture ("n-7", "n$8.2", "N3", "D2") and reads
// typed text back through the same picture. A date picture makes it a date spin box over day
// numbers, one day per step, blank for no date.
//
// The range limits what the arrows reach, not what the field may hold: a value set from the record
// is shown as it is even outside the range (a preference of 0 shows 0), and typed values are
// judged by the table's field rules when the record is saved, which name the limits in their message.
class PictureSpinBox : public QAbstractSpinBox, public FieldEditor
{
    Q_OBJECT
public:
    explicit PictureSpinBox(const QString& picture, QWidget* parent = nullptr);

    const Picture& picture() const { return m_picture; }
    bool isDate() const { return m_picture.kind() == Picture::Kind::Date; }
    void setRange(double low, double high);
    double minimum() const { return m_low; }
    double maximum() const { return m_high; }
    void setSingleStep(double step) { m_step = step; }
    double singleStep() const { return m_step; }

    // The value as typed when the text reads, otherwise the last value shown.
    double value() const;
    void setValue(double value);
    // The text field inside, for tests that type into it.
    QLineEdit* editor() const { return lineEdit(); }

    QWidget* editorWidget() override { return this; }
    void showValue(const QVariant& value) override { setValue(value.toDouble()); }
    bool readValue(QVariant* value, QString* error) const override;

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A double click in the field (the date tools open on it).
    void doubleClicked();

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QVariant typed(bool* ok, QString* error) const;
    double rounded(double v) const;

    Picture m_picture;
    double m_value = 0;
    double m_low = -1e15;
    double m_high = 1e15;
    double m_step = 1;
    bool m_edited = false;
};

} // namespace tbx
