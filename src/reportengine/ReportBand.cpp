/*
 * Builds a band's elements in the order they are added. Each typed method makes an element of its
 * kind, passes it to add(), which stores a copy, and then applies the remaining settings to that
 * stored copy. The returned reference is therefore the band's own element, and chained setters
 * change what the band holds.
 */
#include "ReportBand.h"

namespace tbx {

using Kind = ReportElement::Kind;

ReportElement& ReportBand::add(const ReportElement& element)
{
    // A deque keeps references to its elements valid when it grows at the end; a vector would not.
    m_elements.push_back(element);
    return m_elements.back();
}

ReportElement& ReportBand::addText(const QRect& rect, const QString& text)
{
    return add(ReportElement(Kind::Text, rect)).setText(text);
}

ReportElement& ReportBand::addField(const QRect& rect, ReportElement::ValueFn value, const QString& picture)
{
    // The callback is only stored here; displayText() calls it each time the text is needed.
    return add(ReportElement(Kind::Field, rect)).setValue(std::move(value)).setPicture(picture);
}

ReportElement& ReportBand::addPageNumber(const QRect& rect, const QString& picture)
{
    return add(ReportElement(Kind::PageNumber, rect)).setPicture(picture);
}

ReportElement& ReportBand::addBox(const QRect& rect, const QColor& border, int lineWidth)
{
    return add(ReportElement(Kind::Box, rect)).setColor(border).setLineWidth(lineWidth);
}

ReportElement& ReportBand::addFilledRect(const QRect& rect, const QColor& fill)
{
    return add(ReportElement(Kind::FilledRect, rect)).setFill(fill);
}

ReportElement& ReportBand::addLine(int x, int y, int width, int height, const QColor& color, int lineWidth)
{
    return add(ReportElement(Kind::Line, QRect(x, y, width, height))).setColor(color).setLineWidth(lineWidth);
}

ReportElement& ReportBand::addImage(const QRect& rect, const QString& path)
{
    return add(ReportElement(Kind::Image, rect)).setText(path);
}

ReportElement& ReportBand::addGroupFrame(const QRect& rect, const QString& caption)
{
    return add(ReportElement(Kind::GroupFrame, rect)).setText(caption);
}

} // namespace tbx
