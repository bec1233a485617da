/*
 * Turns an element's settings into the text it prints. setPicture() parses the display picture
 * once, and displayText() reuses it for each value.
 */
#include "ReportElement.h"
#include "BgrColor.h"
#include "dictionary/Picture.h"

namespace tbx {

ReportElement::ReportElement(Kind kind, const QRect& rect) : m_kind(kind), m_rect(rect)
{}

ReportElement& ReportElement::setPicture(const QString& picture)
{
    m_pictureText = picture;
    // An empty picture drops the parsed one, so displayText() falls back to plain conversion.
    m_picture = picture.isEmpty() ? nullptr : std::make_shared<const Picture>(picture);
    return *this;
}

ReportElement& ReportElement::setColorBgr(qint64 bgr)
{
    m_color = colorFromBgr(bgr);
    return *this;
}

ReportElement& ReportElement::setFillBgr(qint64 bgr)
{
    m_fill = colorFromBgr(bgr);
    return *this;
}

QString ReportElement::displayText(int pageNumber) const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::Field: {
        // A field without a callback formats an invalid QVariant; without a picture that gives an
        // empty string.
        const QVariant value = m_value ? m_value() : QVariant();
        return m_picture ? m_picture->format(value) : value.toString();
    }
    case Kind::PageNumber:
        return m_picture ? m_picture->format(QVariant(qint64(pageNumber))) : QString::number(pageNumber);
    // Captions and image paths are read through text() instead.
    default:
        return {};
    }
}

} // namespace tbx
