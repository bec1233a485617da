#pragma once
#include "ReportElement.h"
#include <QRect>
#include <QString>
#include <deque>

namespace tbx {

// A band: a rectangle of the page holding elements placed relative to its top left.
// Page bands (form, header, footer) stand where their geometry says on every page. Flowing bands
// (details, group and total bands) are stacked down the report's body area: their x is an offset
// from the body's left edge, their height is the room each printing takes, and their y is unused.
class ReportBand
{
public:
    ReportBand() = default;
    explicit ReportBand(const QString& name, const QRect& geometry = {}) : m_name(name), m_geometry(geometry) {}

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QRect geometry() const { return m_geometry; }
    void setGeometry(const QRect& geometry) { m_geometry = geometry; }
    int height() const { return m_geometry.height(); }
    void setHeight(int height) { m_geometry.setHeight(height); }
    bool isEmpty() const { return m_elements.empty(); }

    const std::deque<ReportElement>& elements() const { return m_elements; }
    ReportElement& element(int index) { return m_elements.at(size_t(index)); }

    // Each returns the new element for further settings; references stay valid while the band lives.
    ReportElement& addText(const QRect& rect, const QString& text);
    ReportElement& addField(const QRect& rect, ReportElement::ValueFn value, const QString& picture = {});
    ReportElement& addPageNumber(const QRect& rect, const QString& picture = QStringLiteral("pPage <<<#p"));
    ReportElement& addBox(const QRect& rect, const QColor& border = {}, int lineWidth = 10);
    ReportElement& addFilledRect(const QRect& rect, const QColor& fill);
    // A rule from (x, y) running width across or height down (give the other as 0).
    ReportElement& addLine(int x, int y, int width, int height, const QColor& color = {}, int lineWidth = 10);
    ReportElement& addHorizontalLine(int x, int y, int width) { return addLine(x, y, width, 0); }
    ReportElement& addVerticalLine(int x, int y, int height) { return addLine(x, y, 0, height); }
    ReportElement& addImage(const QRect& rect, const QString& path);
    ReportElement& addGroupFrame(const QRect& rect, const QString& caption);
    ReportElement& add(const ReportElement& element);

private:
    QString m_name;
    QRect m_geometry;
    std::deque<ReportElement> m_elements;
};

} // namespace tbx
