/*
 * Builds a list with one address card per Location record and hands it to the shared report
 * runner. contactsList() lays out a header, a repeated card and a footer, then opens the table
 * source. The source reads into a single Location buffer and the card's lambdas take their text
 * from it, so layout and source share its ownership. A failed open travels in job.level, and the
 * runner then answers with the cancelled response and prints nothing.
 */
#include "PrintContacts.h"
#include "OpenTableSource.h"
#include "TextAfter.h"

#include "dictionary/Dates.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"

namespace tbx {

namespace {

constexpr int kCardHeight = 469;

} // namespace

PreparedReport contactsList()
{
    auto loc = std::make_shared<Location>();
    PreparedReport job;
    // A reference into job, which is returned by value: the field lambdas capture loc and not r,
    // which could dangle once job is moved.
    Report& r = job.report;
    r.setProcedure(QStringLiteral("PrintContacts"));
    r.setTitle(QStringLiteral("Cigar Related Contacts"));
    r.setProgressTitle(QStringLiteral("Progress..."));
    r.setDefaultFont(ReportFont(QStringLiteral("Arial"), 10));
    // Every field reads the record buffer alone: the pages may be laid out off the window thread.
    r.setLaidOutOffThread();
    // Between the page header (ending at 1636) and the footer (from 10219); each card stands 10 down.
    r.setBodyArea(QRect(490, 1646, 7688, 10219 - 1646));

    const ReportFont nameFont = ReportFont::bolded(QStringLiteral("Times New Roman"), 14);
    ReportBand& header = r.pageHeader();
    header.setGeometry(QRect(490, 573, 7688, 1063));
    header.addText(QRect(0, 0, 6990, 0), QStringLiteral("Cigar Contacts")).setFont(nameFont).alignCenter();
    // "<-- Date Stamp -->" and "<-- Time Stamp -->": the moment the report opens.
    header.addText(QRect(1979, 219, 0, 0), QStringLiteral("Report Date:"));
    header.addText(QRect(placeAfter(1979, QStringLiteral("Report Date:"), r.defaultFont(), 2781), 219, 0, 0),
                   Picture(QStringLiteral("D3")).format(QVariant(Clock::today())));
    header.addText(QRect(3948, 219, 0, 0), QStringLiteral("at"));
    header.addText(QRect(4104, 219, 0, 0), Picture(QStringLiteral("T7")).format(QVariant(Clock::clockTime())));
    header.addBox(QRect(21, 552, 6958, 521));
    header.addVerticalLine(3969, 552, 400);

    // The card: each field with its caption in the header's box, arranged alike.
    ReportBand& card = r.addBand(QStringLiteral("detail"), kCardHeight, 21);
    // Field positions count from the card's top, caption positions from the header's: City stands
    // at 302 in its card, its caption at 906 in the header, which is 573 + 906 = 1479 on the page.
    const struct
    {
        QString (*value)(const Location&);
        const char* picture;
        QRect field;
        const char* caption;
        QPoint captionAt;
    } items[] = {
        {[](const Location& l) { return l.NAME; }, "s50", {52, -21, 3850, 0}, "Name", {52, 531}},
        {[](const Location& l) { return l.CONTACT; }, "s50", {4052, 0, 1440, 0}, "Contact", {4042, 604}},
        {[](const Location& l) { return l.HOURS; }, "s30", {5531, 0, 1400, 0}, "Hours", {5885, 594}},
        {[](const Location& l) { return l.ADDRESS1; }, "s50", {52, 156, 1400, 0}, "Address 1", {52, 781}},
        {[](const Location& l) { return l.ADDRESS2; }, "s50", {1490, 156, 1670, 0}, "Address 2", {1490, 781}},
        {[](const Location& l) { return l.CODE; }, "s5", {3198, 156, 700, 0}, "CODE", {3198, 781}},
        {[](const Location& l) { return l.PHONE; },
         "K(###) ###-####K",
         {4042, 156, 1700, 0},
         "Phone Number",
         {4031, 781}},
        {[](const Location& l) { return l.FAX; }, "K(###) ###-####K", {5781, 156, 1150, 0}, "Fax Number", {5781, 781}},
        {[](const Location& l) { return l.CITY; }, "s30", {52, 302, 1450, 0}, "City", {52, 906}},
        {[](const Location& l) { return l.ST; }, "s2", {1531, 302, 220, 0}, "ST", {1531, 906}},
        {[](const Location& l) { return l.ZIP; }, "s10", {1760, 302, 800, 0}, "Zip", {1813, 906}},
        {[](const Location& l) { return l.INTERNET; }, "s255", {2594, 302, 4302, 0}, "Internet", {2625, 906}},
    };
    for (const auto& item : items) {
        // Copied because items is gone by the time the lambda runs; the getters capture nothing,
        // so a plain function pointer is enough.
        auto value = item.value;
        ReportElement& field = card.addField(
            item.field, [loc, value] { return QVariant(value(*loc)); }, QString::fromLatin1(item.picture));
        field.setClip();
        ReportElement& caption = header.addText(QRect(item.captionAt, QSize(0, 0)), QString::fromLatin1(item.caption));
        // The small captions stand 125 apart in the box: Arial 8 keeps their lines apart.
        if (item.field.y() < 0) {
            // Only Name has a negative y (-21), so the sign picks the bold 14 point font; Contact
            // at 0 takes the other branch and its field keeps the default font. Another field
            // moved above 0 would turn bold too.
            field.setFont(nameFont);
            caption.setFont(nameFont);
        } else {
            caption.setFont(ReportFont(QStringLiteral("Arial"), 8));
        }
    }
    card.addVerticalLine(3948, 0, 280);
    card.addHorizontalLine(0, 479, 6940);

    ReportBand& footer = r.pageFooter();
    footer.setGeometry(QRect(458, 10219, 7719, 400));
    // Starts at 458 + 53 = 511 on the page, in line with the header's box (490 + 21), and is as
    // wide.
    footer.addHorizontalLine(53, 0, 6958);
    footer.addPageNumber(QRect(6354, 115, 0, 0), QStringLiteral("pPage <<<#p"))
        .setFont(ReportFont(QStringLiteral("Arial"), 8));

    auto source = std::make_unique<OpenTableSource>(fileOf<Location>(), loc,
                                                    Location::tableDef().keyIndex(QStringLiteral("NAMEKEY")));
    // The key leads with the code, so the code now in the buffer tells how far the run has come.
    source->setEstimate([loc] { return ReportSource::alphabeticPosition(loc->CODE); });
    // Read before the move, which leaves source null.
    job.level = source->openLevel();
    job.source = std::move(source);
    return job;
}

void PrintContacts(QWidget* caller, std::function<void(int)> done, Qt::WindowModality modality)
{
    // The returned runner can be dropped: it deletes itself after it has finished.
    runReport(contactsList(), caller, std::move(done), modality);
}

} // namespace tbx
