#pragma once
// Shared by the report tests: cigars in a fresh data folder, PDFs read back, pages as images.
#include "../reportengine/PdfTools.h"

#include "dictionary/Records.h"
#include "dictionary/RelationManager.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace reportstest {

// With TBX_REPORT_OUT set, rendered files are copied there to be looked at.
inline void keep(const QString& file)
{
    const QString out = qEnvironmentVariable("TBX_REPORT_OUT");
    if (out.isEmpty())
        return;
    const QString target = out + u'/' + QFileInfo(file).fileName();
    QFile::remove(target);
    QFile::copy(file, target);
}

// Page units (thousandths of an inch) to the points pdftotext measures in.
inline double points(int thousandths)
{
    return thousandths * 72.0 / 1000.0;
}

inline tbx::Cigar cigar(qint32 uci, const QString& brand, const QString& name = QStringLiteral("Robusto"))
{
    tbx::Cigar c;
    c.UCI = uci;
    c.BRAND = brand;
    c.NAME = name;
    c.WRAPPERTYPE = QStringLiteral("Maduro");
    c.ORIGIN = QStringLiteral("Nicaragua");
    c.SIZE_SHAPE = QStringLiteral("Parejo");
    c.RANKING = 88;
    c.GAUGE = 50;
    c.LENGTH = 5.5;
    return c;
}

// Stores the cigar (the file numbers it) and returns its UCI.
inline qint32 insert(tbx::Cigar c)
{
    tbx::FileManager& file = tbx::fileOf<tbx::Cigar>();
    file.open();
    EXPECT_EQ(file.insert(c), 0) << c.BRAND.toStdString();
    file.close();
    return c.UCI;
}

// One page of the file as an image at `dpi` dots per inch.
inline QImage pageImage(const QString& pdf, int page, int dpi, const QString& folder)
{
    const QString base = folder + QStringLiteral("/page%1-%2").arg(page).arg(dpi);
    pdftools::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                               QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                               QString::number(page), QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

// Whether the pixel nearest a page position (in thousandths) is dark ink, looking a pixel either way.
inline bool inkNear(const QImage& page, int x, int y, int dpi)
{
    const int px = x * dpi / 1000, py = y * dpi / 1000;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (qGray(page.pixel(std::clamp(px + dx, 0, page.width() - 1), std::clamp(py + dy, 0, page.height() - 1))) <
                128)
                return true;
    return false;
}

// The words of one page whose top lies within [top, bottom) points.
inline std::vector<pdftools::Word> wordsBetween(const std::vector<pdftools::Word>& all, int page, double top,
                                                double bottom)
{
    std::vector<pdftools::Word> out;
    for (const auto& w : all)
        if (w.page == page && w.yMin >= top && w.yMin < bottom)
            out.push_back(w);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    return out;
}

inline QString joined(const std::vector<pdftools::Word>& words)
{
    QStringList list;
    for (const auto& w : words)
        list << w.text;
    return list.join(u' ');
}

} // namespace reportstest
