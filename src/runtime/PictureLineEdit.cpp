/*
 * Edits text through a picture, which limits its length or formats and parses it. The line edit's
 * modified flag decides what readValue() returns: an untouched field gives back m_shown exactly as
 * it was set, and only typed text is parsed.
 */
#include "PictureLineEdit.h"

namespace tbx {

PictureLineEdit::PictureLineEdit(const QString& picture, QWidget* parent) : QLineEdit(parent), m_picture(picture)
{
    if (m_picture.kind() == Picture::Kind::String && m_picture.width() > 0)
        setMaxLength(m_picture.width());
}

void PictureLineEdit::showValue(const QVariant& value)
{
    m_shown = value.toString();
    if (m_picture.kind() == Picture::Kind::Pattern && !m_shown.trimmed().isEmpty())
        setText(m_picture.format(m_shown));
    else
        setText(m_shown);
    setModified(false);
}

bool PictureLineEdit::readValue(QVariant* value, QString* error) const
{
    if (!isModified()) {
        *value = m_shown;
        return true;
    }
    if (m_picture.kind() == Picture::Kind::Pattern) {
        if (text().trimmed().isEmpty()) {
            *value = QString();
            return true;
        }
        return m_picture.parse(text(), value, error);
    }
    *value = text();
    return true;
}

void PictureLineEdit::focusOutEvent(QFocusEvent* e)
{
    if (m_picture.kind() == Picture::Kind::Pattern && isModified() && !text().trimmed().isEmpty()) {
        QVariant v;
        if (m_picture.parse(text(), &v)) {
            setText(v.toString());
            // setText() clears the modified flag; without setting it again readValue() would
            // return the old m_shown and lose the entry.
            setModified(true);
        }
    }
    QLineEdit::focusOutEvent(e);
}

} // namespace tbx
