/*
 * Shows a number or day number as picture-formatted text and reads typed text back through the
 * same picture. m_value holds the last value set, and m_edited tells whether the text has since
 * become the user's input. While it is false, reads return m_value and ignore the text. setValue()
 * clears the flag, so code that reformats the user's own input must set it again afterwards.
 */
#include "PictureSpinBox.h"

#include "dictionary/Dates.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <cmath>

namespace tbx {

PictureSpinBox::PictureSpinBox(const QString& picture, QWidget* parent) : QAbstractSpinBox(parent), m_picture(picture)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(false);
    lineEdit()->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so setValue() does not mark
    // its own text as edited.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_edited = true; });
    setValue(0);
}

void PictureSpinBox::setRange(double low, double high)
{
    m_low = low;
    m_high = high;
}

double PictureSpinBox::rounded(double v) const
{
    const double scale = std::pow(10.0, isDate() ? 0 : m_picture.decimals());
    // With two decimals the scale is 100, so 3.14159 becomes 314 and then 3.14; this also keeps
    // repeated fractional steps from drifting.
    return std::round(v * scale) / scale;
}

void PictureSpinBox::setValue(double value)
{
    m_value = value;
    m_edited = false;
    QVariant shown = value;
    if (isDate() || m_picture.decimals() == 0)
        shown = qint64(std::llround(value));
    lineEdit()->setText(m_picture.format(shown));
    update();
}

QVariant PictureSpinBox::typed(bool* ok, QString* error) const
{
    QVariant v;
    *ok = m_picture.parse(lineEdit()->text(), &v, error);
    return v;
}

double PictureSpinBox::value() const
{
    // An untouched value keeps digits the picture may not show, because it is not read back from
    // the text.
    if (!m_edited)
        return m_value;
    bool ok = false;
    const QVariant v = typed(&ok, nullptr);
    return ok ? v.toDouble() : m_value;
}

bool PictureSpinBox::readValue(QVariant* value, QString* error) const
{
    double v = m_value;
    if (m_edited) {
        bool ok = false;
        const QVariant t = typed(&ok, error);
        // On unreadable text the caller's value is left alone and the picture's parse has been
        // given the error string to fill.
        if (!ok)
            return false;
        v = t.toDouble();
    }
    if (isDate() || m_picture.decimals() == 0)
        *value = qint64(std::llround(v));
    else
        *value = v;
    return true;
}

void PictureSpinBox::stepBy(int steps)
{
    double v = value();
    // Taking the steps off first makes the move land on today with a step of one: one step up
    // gives today - 1 + 1.
    if (isDate() && v == 0)
        v = Clock::today() - steps; // a blank date steps from today
    v = rounded(v + steps * m_step);
    // A value set outside the range is pulled in by the first step: 0 in a range of 5 to 10 goes
    // to 5.
    v = std::clamp(v, m_low, m_high);
    setValue(v);
    m_edited = true; // a stepped value is the user's input
    m_value = v;
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled PictureSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const double v = value();
    StepEnabled e = StepNone;
    // A blank date is 0, which may lie outside the range, so both arrows stay enabled to let
    // either one start from today.
    if (v < m_high || (isDate() && v == 0))
        e |= StepUpEnabled;
    if (v > m_low || (isDate() && v == 0))
        e |= StepDownEnabled;
    return e;
}

QValidator::State PictureSpinBox::validate(QString& input, int&) const
{
    QVariant v;
    // Never answers Invalid, so half-typed text is not blocked key by key.
    return m_picture.parse(input, &v) ? QValidator::Acceptable : QValidator::Intermediate;
}

bool PictureSpinBox::eventFilter(QObject* watched, QEvent* e)
{
    // The double click lands on the inner line edit, hence the filter; returning true keeps it
    // from selecting a word there.
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonDblClick) {
        emit doubleClicked();
        return true;
    }
    return QAbstractSpinBox::eventFilter(watched, e);
}

void PictureSpinBox::focusOutEvent(QFocusEvent* e)
{
    // A readable entry is shown the way the picture shows it; an unreadable one stays for the form
    // to report, so nothing typed is lost.
    if (m_edited) {
        bool ok = false;
        const QVariant v = typed(&ok, nullptr);
        if (ok) {
            setValue(v.toDouble());
            m_edited = true;
        }
    }
    QAbstractSpinBox::focusOutEvent(e);
}

QSize PictureSpinBox::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    // Leaves room for at least three characters plus one spare: a width of 7 gives eight zeros.
    const int chars = std::max(m_picture.width(), 3) + 1;
    QStyleOptionSpinBox opt;
    initStyleOption(&opt);
    const QSize text(fm.horizontalAdvance(QLatin1Char('0')) * chars + 6, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &opt, text, this);
}

} // namespace tbx
