#pragma once
#include "ReportFont.h"
#include <QColor>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace tbx {

class Picture;

// One item of a band. Geometry is in thousandths of an inch relative to the band's top left.
// A zero width or height means "as wide / as high as the text needs" for texts and fields.
// Colours: an invalid QColor is the default (black ink, no fill).
class ReportElement
{
public:
    enum class Kind {
        Text, // a fixed string
        Field, // a value from a callback, formatted with a display picture
        PageNumber, // the current page number, formatted with a display picture
        Box, // a rectangle: border, optional fill, optionally rounded
        FilledRect, // a rectangle of fill colour without border
        Line, // a rule from the top left to the bottom right of its rectangle
        Image, // an image file or Qt resource, scaled into the rectangle
        GroupFrame, // a box whose caption is set into its top edge
    };
    using ValueFn = std::function<QVariant()>;

    ReportElement(Kind kind, const QRect& rect);

    Kind kind() const { return m_kind; }
    QRect rect() const { return m_rect; }
    // Text: the string; GroupFrame: the caption; Image: the file or resource path.
    QString text() const { return m_text; }
    QString pictureText() const { return m_pictureText; }
    const Picture* picture() const { return m_picture.get(); }
    const ValueFn& valueFn() const { return m_value; }
    const std::optional<ReportFont>& font() const { return m_font; }
    QColor color() const { return m_color; }
    QColor fill() const { return m_fill; }
    int lineWidth() const { return m_lineWidth; }
    bool isRounded() const { return m_rounded; }
    Qt::Alignment alignment() const { return m_alignment; }
    bool wraps() const { return m_wrap; }
    bool clips() const { return m_clip; }

    // Fluent setters, so that a layout reads as one statement per item:
    //   band.addField({906, 0, 3000, 0}, [&] { return CIG.BRAND; }, "s30").setFont({"Times New Roman", 18, true});
    ReportElement& setRect(const QRect& rect)
    {
        m_rect = rect;
        return *this;
    }
    ReportElement& setText(const QString& text)
    {
        m_text = text;
        return *this;
    }
    ReportElement& setPicture(const QString& picture);
    ReportElement& setValue(ValueFn value)
    {
        m_value = std::move(value);
        return *this;
    }
    ReportElement& setFont(const ReportFont& font)
    {
        m_font = font;
        return *this;
    }
    ReportElement& setColor(const QColor& color)
    {
        m_color = color;
        return *this;
    }
    ReportElement& setColorBgr(qint64 bgr);
    ReportElement& setFill(const QColor& fill)
    {
        m_fill = fill;
        return *this;
    }
    ReportElement& setFillBgr(qint64 bgr);
    ReportElement& setLineWidth(int thousandths)
    {
        m_lineWidth = thousandths;
        return *this;
    }
    ReportElement& setRounded(bool rounded = true)
    {
        m_rounded = rounded;
        return *this;
    }
    // Horizontal (left, centre, right) and optionally vertical alignment; top when none is given.
    ReportElement& setAlignment(Qt::Alignment alignment)
    {
        m_alignment = alignment;
        return *this;
    }
    ReportElement& alignRight() { return setAlignment(Qt::AlignRight); }
    ReportElement& alignCenter() { return setAlignment(Qt::AlignHCenter); }
    // Breaks the text into lines of the element's width (memo blocks); cut at its height if it has one.
    ReportElement& setWrap(bool wrap = true)
    {
        m_wrap = wrap;
        return *this;
    }
    // Cuts a one-line text at the element's width, as a cell of a ruled table must (no effect
    // without a width).
    ReportElement& setClip(bool clip = true)
    {
        m_clip = clip;
        return *this;
    }

    // The text a Text, Field or PageNumber element prints now.
    QString displayText(int pageNumber) const;

private:
    Kind m_kind;
    QRect m_rect;
    QString m_text;
    QString m_pictureText;
    std::shared_ptr<const Picture> m_picture; // parsed once, shared by copies of the layout
    ValueFn m_value;
    std::optional<ReportFont> m_font;
    QColor m_color;
    QColor m_fill;
    int m_lineWidth = 10;
    bool m_rounded = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_wrap = false;
    bool m_clip = false;
};

} // namespace tbx
