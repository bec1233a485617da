#pragma once
// A small listing used by several tests: a framed page, a header with a page number, one detail
// line per record with pictures, and a footer.
#include "dictionary/Dates.h"
#include "reportengine/MemoryReportSource.h"
#include "reportengine/Report.h"
#include <QDate>

namespace sample {

constexpr int kDetailHeight = 400;
constexpr int kRowsPerPage = 21; // body 1500..10000 holds 21 rows of 400

// Row i (1-based): "Cigar<i>", quantity i % 5 (0 prints blank), price i * 1.25, date 2024-03-i.
inline void fill(tbx::MemoryReportSource& source, int rows)
{
    source.setColumns({QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("PRICE"), QStringLiteral("DATE")});
    for (int i = 1; i <= rows; ++i)
        source.addRow({QStringLiteral("Cigar%1").arg(i, 2, 10, QChar(u'0')), qint64(i % 5), i * 1.25,
                       tbx::dayNumber(QDate(2024, 3, 1 + (i - 1) % 28))});
}

inline tbx::Report report(const tbx::MemoryReportSource& source)
{
    tbx::Report r(QStringLiteral("PrintSampleList"));
    r.setTitle(QStringLiteral("Sample Listing"));
    r.setProgressTitle(QStringLiteral("Printing Sample List"));
    r.setBodyArea(QRect(500, 1500, 7500, 8500));

    r.pageForm().addBox(QRect(250, 250, 8000, 10500), QColor(), 20);

    tbx::ReportBand& header = r.pageHeader();
    header.setGeometry(QRect(500, 500, 7500, 900));
    header.addText(QRect(0, 0, 7500, 0), QStringLiteral("Sample Listing"))
        .setFont(tbx::ReportFont(QStringLiteral("Times New Roman"), 16, true))
        .alignCenter();
    // Page x 1000, y 1000: one inch from the top left.
    header.addText(QRect(500, 500, 0, 0), QStringLiteral("Anchor"));
    header.addPageNumber(QRect(6000, 0, 1500, 0)).alignRight().setFont(tbx::ReportFont(QStringLiteral("Arial"), 8));
    header.addLine(0, 850, 7500, 0);

    tbx::ReportBand& detail = r.addBand(QStringLiteral("detail"), kDetailHeight);
    const tbx::MemoryReportSource* s = &source;
    detail.addField(
        QRect(0, 50, 2500, 0), [s] { return s->value(QStringLiteral("NAME")); }, QStringLiteral("s20"));
    detail
        .addField(
            QRect(2500, 50, 1000, 0), [s] { return s->value(QStringLiteral("QTY")); }, QStringLiteral("n8b"))
        .alignRight();
    detail
        .addField(
            QRect(3500, 50, 1500, 0), [s] { return s->value(QStringLiteral("PRICE")); }, QStringLiteral("n$10.2"))
        .alignRight();
    detail.addField(
        QRect(5500, 50, 1500, 0), [s] { return s->value(QStringLiteral("DATE")); }, QStringLiteral("D2"));
    detail.addLine(0, 390, 7500, 0);

    tbx::ReportBand& footer = r.pageFooter();
    footer.setGeometry(QRect(500, 10200, 7500, 300));
    footer.addLine(0, 0, 7500, 0);
    footer.addText(QRect(0, 60, 0, 0), QStringLiteral("Footnote")).setFont(tbx::ReportFont(QStringLiteral("Arial"), 6));
    return r;
}

} // namespace sample
