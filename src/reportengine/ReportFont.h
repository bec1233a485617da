#pragma once
#include <QFont>
#include <QString>

namespace tbx {

// A font as report layouts name it: family and size in points. Pages are drawn in thousandths of
// an inch, so the QFont made from it is sized in that unit (a point is 1000/72 units); a point size
// would be scaled a second time by the device.
struct ReportFont
{
    QString family = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    ReportFont() = default;
    ReportFont(const QString& family, double points, bool bold = false, bool italic = false, bool underline = false)
        : family(family), points(points), bold(bold), italic(italic), underline(underline)
    {}

    static ReportFont bolded(const QString& family, double points) { return ReportFont(family, points, true); }

    // The font in the page unit (thousandths of an inch).
    QFont toQFont() const;

    bool operator==(const ReportFont&) const = default;
};

} // namespace tbx
