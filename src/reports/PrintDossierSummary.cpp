#include "PrintDossierSummary.h"
#include "OpenTableSource.h"

#include "dictionary/Dates.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"

namespace tbx {

namespace {

// Column edges of the ruled table, in the header's and the detail's coordinates.
constexpr int kEdges[] = {104, 1271, 2542, 3615, 4615, 5667, 6698, 7188};
// Text keeps this far from the rules on either side.
constexpr int kPad = 52;
// The rules of a row run 348 down and its lower rule lies at 344, so rows follow each other
// at 348: the next row's rules then join this one's and no rule crosses a line of text.
constexpr int kRowHeight = 348;
constexpr int kFirstLine = 10;
constexpr int kSecondLine = 160;
// Column 6 holds gauge, a slash and length on its first line, under headings placed alike.
constexpr int kGaugeX = 5719, kGaugeWidth = 440, kSlashX = 6180, kLengthX = 6240, kLengthWidth = 406;

QRect cell(int column, int y)
{
    return QRect(kEdges[column] + kPad, y, kEdges[column + 1] - kEdges[column] - 2 * kPad, 0);
}

} // namespace

PreparedReport dossierSummary()
{
    auto cig = std::make_shared<Cigar>();
    PreparedReport job;
    Report& r = job.report;
    r.setProcedure(QStringLiteral("PrintDossierSummary"));
    r.setTitle(QStringLiteral("Cigar Dossier Summary"));
    r.setProgressTitle(QStringLiteral("Printing Dossier Summary"));
    r.setDefaultFont(ReportFont(QStringLiteral("Arial"), 10));
    r.setBodyArea(QRect(448, 1448, 7333, 8781));
    // Every field reads the cigar buffer alone: the pages may be laid out off the window thread.
    r.setLaidOutOffThread();

    // Page header: title, date line, page number and the boxed column headings.
    ReportBand& header = r.pageHeader();
    header.setGeometry(QRect(448, 490, 7729, 990));
    header.addText(QRect(0, 0, 7188, 0), QStringLiteral("Cigar Dossier Summary"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 16))
        .alignCenter();
    // The stamps are the moment the report opens, as in the header's "<-- Date Stamp -->" and
    // "<-- Time Stamp -->" placeholders.
    const QString dateStamp = Picture(QStringLiteral("D3")).format(QVariant(Clock::today()));
    const QString timeStamp = Picture(QStringLiteral("T7")).format(QVariant(Clock::clockTime()));
    header.addText(QRect(2125, 333, 0, 0), QStringLiteral("Report Date:"));
    header.addText(QRect(2938, 333, 0, 0), dateStamp);
    header.addText(QRect(4135, 333, 0, 0), QStringLiteral("at"));
    header.addText(QRect(4313, 333, 0, 0), timeStamp);
    header.addPageNumber(QRect(6458, 417, 700, 0), QStringLiteral("pPage <<<#p"))
        .setFont(ReportFont(QStringLiteral("Arial"), 8));

    header.addBox(QRect(104, 625, 7088, 354));
    for (int c = 1; c < 7; ++c)
        header.addVerticalLine(kEdges[c], 625, 354);
    const ReportFont headingFont = ReportFont::bolded(QStringLiteral("Arial"), 8);
    const struct
    {
        int column;
        const char* first;
        const char* second;
    } headings[] = {
        {0, "Brand", "Total Singles"},
        {1, "Name", "Total Boxes"},
        {2, "Wrapper Type", "Price Each"},
        {3, "Origin", "Price Box"},
        {4, "Size Shape", ""},
        {5, nullptr, "Last Smoked"},
        {6, "Rating", ""},
    };
    for (const auto& h : headings) {
        if (h.first)
            header.addText(cell(h.column, 667), QString::fromLatin1(h.first)).setFont(headingFont).alignCenter();
        if (*h.second)
            header.addText(cell(h.column, 802), QString::fromLatin1(h.second)).setFont(headingFont).alignCenter();
    }
    // Gauge and length share column 6 with a slash between them, as their values do below.
    header.addText(QRect(kGaugeX, 667, kGaugeWidth, 0), QStringLiteral("Gauge")).setFont(headingFont).alignRight();
    header.addText(QRect(kSlashX, 667, 0, 0), QStringLiteral("/")).setFont(headingFont);
    header.addText(QRect(kLengthX, 667, kLengthWidth, 0), QStringLiteral("Length")).setFont(headingFont).alignRight();

    // Detail: one ruled row per cigar.
    ReportBand& detail = r.addBand(QStringLiteral("detail"), kRowHeight);
    for (int x : kEdges)
        detail.addVerticalLine(x, 0, kRowHeight);
    detail.addHorizontalLine(104, 344, 7090);

    detail
        .addField(
            cell(0, kFirstLine), [cig] { return cig->BRAND; }, QStringLiteral("s30"))
        .setClip();
    detail
        .addField(
            cell(1, kFirstLine), [cig] { return cig->NAME; }, QStringLiteral("s20"))
        .setClip();
    detail
        .addField(
            cell(2, kFirstLine), [cig] { return cig->WRAPPERTYPE; }, QStringLiteral("s30"))
        .setClip();
    detail
        .addField(
            cell(3, kFirstLine), [cig] { return cig->ORIGIN; }, QStringLiteral("s30"))
        .setClip();
    detail
        .addField(
            cell(4, kFirstLine), [cig] { return cig->SIZE_SHAPE; }, QStringLiteral("s30"))
        .setClip();
    detail
        .addField(
            QRect(kGaugeX, kFirstLine, kGaugeWidth, 0), [cig] { return qint64(cig->GAUGE); }, QStringLiteral("n_3"))
        .alignRight();
    detail.addText(QRect(kSlashX, kFirstLine, 0, 0), QStringLiteral("/"));
    detail
        .addField(
            QRect(kLengthX, kFirstLine, kLengthWidth, 0), [cig] { return cig->LENGTH; }, QStringLiteral("n6.3"))
        .alignRight();
    detail
        .addField(
            cell(6, kFirstLine), [cig] { return qint64(cig->RANKING); }, QStringLiteral("N3"))
        .alignRight();

    detail
        .addField(
            cell(0, kSecondLine), [cig] { return qint64(cig->TOTALSINGLES); }, QStringLiteral("n8b"))
        .alignRight();
    detail
        .addField(
            cell(1, kSecondLine), [cig] { return qint64(cig->TOTALBOXES); }, QStringLiteral("n8b"))
        .alignRight();
    detail
        .addField(
            cell(2, kSecondLine), [cig] { return cig->PRICEEACH; }, QStringLiteral("n$8.2b"))
        .alignRight();
    detail
        .addField(
            cell(3, kSecondLine), [cig] { return cig->PRICEBOX; }, QStringLiteral("n$10.2b"))
        .alignRight();
    detail.addField(
        cell(5, kSecondLine), [cig] { return cig->LASTSMOKED; }, QStringLiteral("D2"));

    ReportBand& footer = r.pageFooter();
    footer.setGeometry(QRect(479, 10240, 7698, 385));
    footer.addHorizontalLine(83, 0, 7083);

    auto source = std::make_unique<OpenTableSource>(fileOf<Cigar>(), cig,
                                                    Cigar::tableDef().keyIndex(QStringLiteral("BRANDKEY")));
    source->setEstimate([cig] { return ReportSource::alphabeticPosition(cig->BRAND); });
    job.level = source->openLevel();
    job.source = std::move(source);
    return job;
}

void PrintDossierSummary(QWidget* caller, std::function<void(int)> done, Qt::WindowModality modality)
{
    runReport(dossierSummary(), caller, std::move(done), modality);
}

} // namespace tbx
