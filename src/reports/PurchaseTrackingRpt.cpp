#include "PurchaseTrackingRpt.h"
#include "OpenJoinedSource.h"
#include "TextAfter.h"

#include "dictionary/Dates.h"
#include "dictionary/FormatCigarLine.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"
#include "reportengine/ReportPrinter.h"

#include <QFontMetricsF>

namespace tbx {

namespace purchasetracking {

ReportFont lineFont()
{
    // Designed as Courier 12, whose 66 characters (6600) would overrun the 6563 of the field and
    // lose the last digit of the box price: the largest size up to 12 points at which the whole
    // line fits.
    static const ReportFont font = [] {
        const QString widest(kCigarLineWidth, u'0');
        for (double points = 12.0; points > 6.0; points -= 0.1) {
            const ReportFont candidate(QStringLiteral("Courier"), points);
            if (QFontMetricsF(candidate.toQFont()).horizontalAdvance(widest) <= kLineWidth)
                return candidate;
        }
        return ReportFont(QStringLiteral("Courier"), 6.0);
    }();
    return font;
}

} // namespace purchasetracking

namespace {

using namespace purchasetracking;

constexpr int kDetailHeight = 177;
constexpr int kRuleHeight = 182;
constexpr int kLocationHeight = 583;

// The last values seen, for one run of the report.
struct TrackingState
{
    bool firstRow = true;
    QString lastCode;
    qint32 lastDate = 0;
    QString dateText;
    QString lineText;
};

void buildHeader(Report& r)
{
    ReportBand& header = r.pageHeader();
    header.setGeometry(QRect(490, 500, 7688, 781));
    header.addText(QRect(0, 0, 7208, 0), QStringLiteral("Cigar Purchase Tracking Report"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 14))
        .alignCenter();
    const ReportFont caption(QStringLiteral("Arial"), 8);
    header.addBox(QRect(10, 448, 7229, 302));
    header.addText(QRect(63, 448, 0, 0), QStringLiteral("Purchase Location"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 12));
    header.addText(QRect(5396, 469, 0, 0), QStringLiteral("City")).setFont(caption);
    header.addText(QRect(6844, 469, 0, 0), QStringLiteral("ST")).setFont(caption);
    header.addText(QRect(125, 615, 0, 0), QStringLiteral("Internet")).setFont(caption);
}

void buildFooter(Report& r)
{
    ReportBand& footer = r.pageFooter();
    footer.setGeometry(QRect(479, 10240, 7698, 396));
    footer.addHorizontalLine(21, 0, 7229);
    const ReportFont small(QStringLiteral("Arial"), 6);
    // "<-- Date Stamp -->" and "<-- Time Stamp -->": the moment the report opens.
    footer.addText(QRect(21, 260, 0, 0), QStringLiteral("Created:")).setFont(small);
    footer
        .addText(QRect(placeAfter(21, QStringLiteral("Created:"), small, 344), 260, 0, 0),
                 Picture(QStringLiteral("D2")).format(QVariant(Clock::today())))
        .setFont(small);
    footer.addText(QRect(1021, 260, 0, 0), QStringLiteral("at")).setFont(small);
    footer.addText(QRect(1146, 260, 0, 0), Picture(QStringLiteral("T3")).format(QVariant(Clock::clockTime())))
        .setFont(small);
    footer.addText(QRect(6740, 260, 0, 0), QStringLiteral("Page #")).setFont(small);
    footer
        .addPageNumber(QRect(placeAfter(6740, QStringLiteral("Page #"), small, 7010), 260, 0, 0), QStringLiteral("N3"))
        .setFont(small);
}

} // namespace

PreparedReport purchaseTracking()
{
    auto loc = std::make_shared<Location>();
    auto pur = std::make_shared<PurchaseHeader>();
    auto dtl = std::make_shared<PurchaseLine>();
    auto cig = std::make_shared<Cigar>();
    auto state = std::make_shared<TrackingState>();

    PreparedReport job;
    Report& r = job.report;
    r.setProcedure(QStringLiteral("PurchaseTrackingRpt"));
    r.setTitle(QStringLiteral("Cigar Purchase Tracking Report"));
    r.setProgressTitle(QStringLiteral("Progress..."));
    r.setDefaultFont(ReportFont(QStringLiteral("Arial"), 10));
    // Every field reads the view's record buffers alone (its lookups read through the view's own
    // connections): the pages may be laid out off the window thread.
    r.setLaidOutOffThread();
    // Between the page header (ending at 1281) and the footer (from 10240).
    r.setBodyArea(QRect(490, 1290, 7688, 10240 - 1290));
    buildHeader(r);
    buildFooter(r);

    // Detail: the date, then the cigar line in fixed columns, with rules between the columns.
    const ReportFont font = lineFont();
    const double pitch = QFontMetricsF(font.toQFont()).horizontalAdvance(QStringLiteral("0"));
    ReportBand& detail = r.addBand(QStringLiteral("detail"), kDetailHeight);
    // The date stands on the line's baseline.
    const ReportFont dateFont = ReportFont::bolded(QStringLiteral("Arial"), 8);
    const int dateY = qRound(QFontMetricsF(font.toQFont()).ascent() - QFontMetricsF(dateFont.toQFont()).ascent());
    detail
        .addField(
            QRect(0, dateY, 660, 0), [state] { return state->dateText; }, QStringLiteral("s10"))
        .setFont(dateFont)
        .alignRight();
    detail
        .addField(
            QRect(kLineX, 0, kLineWidth, 0), [state] { return state->lineText; }, QStringLiteral("s100"))
        .setFont(font);
    // The rules stand in the blanks of the line: after the date, in the blanks between brand and
    // name, in the padding between the name part and the singles (before the first digit of a
    // three-digit quantity), and in the blank between the singles' price and the boxes.
    const int nameRule = 2844;
    const int singlesRule = kLineX + qRound(39.5 * pitch);
    const int boxesRule = kLineX + qRound(53.5 * pitch);
    for (int x : {677, nameRule, singlesRule, boxesRule})
        detail.addVerticalLine(x, 0, kRuleHeight);

    // The location band: a group start for each location.
    ReportBand& location = r.addBand(QStringLiteral("location"), kLocationHeight);
    location.addHorizontalLine(10, 10, 7229);
    location
        .addField(
            QRect(63, 21, 5280, 0), [loc] { return loc->NAME; }, QStringLiteral("s50"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 12))
        .setClip();
    location
        .addField(
            QRect(5396, 21, 1420, 0), [loc] { return loc->CITY; }, QStringLiteral("s30"))
        .setClip();
    location.addField(
        QRect(6844, 21, 0, 0), [loc] { return loc->ST; }, QStringLiteral("s2"));
    location
        .addField(
            QRect(115, 208, 7100, 0), [loc] { return loc->INTERNET; }, QStringLiteral("s255"))
        .setFont(ReportFont(QStringLiteral("Arial"), 8))
        .setClip();
    location.addHorizontalLine(10, 375, 7229);
    const ReportFont caption(QStringLiteral("Arial"), 8);
    const struct
    {
        int x;
        const char* text;
    } captions[] = {{229, "Date"}, {1083, "Brand"}, {2896, "Name"}, {5156, "Singles"}, {6448, "Boxes"}};
    for (const auto& c : captions)
        location.addText(QRect(c.x, 406, 0, 0), QString::fromLatin1(c.text)).setFont(caption);
    location.addHorizontalLine(10, 573, 7229);

    auto view = std::make_unique<OpenJoinedSource>(fileOf<Location>(), loc,
                                                   Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
    const int purchases = view->addChildren(fileOf<PurchaseHeader>(), pur,
                                            PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
                                            [loc] { return QVariantList{loc->CODE}; });
    const int lines = view->addChildren(fileOf<PurchaseLine>(), dtl,
                                        PurchaseLine::tableDef().keyIndex(QStringLiteral("PRIMEKEY")),
                                        [pur] { return QVariantList{pur->UPI}; });
    view->addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                    [](const Record& line) { return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });
    view->setEstimate([loc] { return ReportSource::alphabeticPosition(loc->CODE); });

    // The source goes into the job with the report and lives as long as its handler is called.
    const JoinedReportSource* rows = view.get();
    const auto datePicture = std::make_shared<const Picture>(QStringLiteral("D2"));
    r.setRecordHandler([=](ReportPrinter& printer) {
        const bool hasLine = rows->has(purchases) && rows->has(lines);
        const bool newLocation = state->firstRow || loc->CODE != state->lastCode;
        if (newLocation) {
            state->firstRow = false;
            state->lastCode = loc->CODE;
            // The band is not left alone at the foot of a page: its first line goes with it.
            if (printer.roomLeft() < kLocationHeight + (hasLine ? kDetailHeight : 0))
                printer.breakPage();
            printer.printBand(1);
        }
        if (!hasLine)
            return;
        const bool pageTop = printer.roomLeft() < kDetailHeight;
        if (newLocation || pageTop || pur->PURCHASDATE != state->lastDate) {
            state->lastDate = pur->PURCHASDATE;
            state->dateText = pur->PURCHASDATE == 0 ? QString() : datePicture->format(QVariant(pur->PURCHASDATE));
        } else {
            state->dateText.clear();
        }
        state->lineText = FormatCigarLine(dtl->QTYBOXES, dtl->QTYSINGLES, true, dtl->PRICESINGLE, dtl->PRICEBOX, *cig);
        printer.printBand(0);
    });

    job.level = view->openLevel();
    job.source = std::move(view);
    return job;
}

void PurchaseTrackingRpt(QWidget* caller, std::function<void(int)> done, Qt::WindowModality modality)
{
    runReport(purchaseTracking(), caller, std::move(done), modality);
}

} // namespace tbx
