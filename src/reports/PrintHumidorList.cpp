/*
 * Builds a report job that walks the humidors, the content lines of each and the cigar of each
 * line, and hands it to runReport. The detail fields do not read the records: for each row the
 * record handler turns the current buffers into strings in a shared state, then prints the band
 * whose fields read those strings. Buffers and state are held by shared pointers captured in the
 * lambdas, so they last as long as the report that uses them.
 */
#include "PrintHumidorList.h"
#include "OpenJoinedSource.h"
#include "TextAfter.h"

#include "dictionary/Dates.h"
#include "dictionary/FormatCigarLine.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"
#include "reportengine/ReportPrinter.h"

namespace tbx {

namespace {

// The body is 8500 high, so 48 lines (8496) fill a page.
constexpr int kDetailHeight = 177;
// The rules of a line run this far down and so join those of the next line.
constexpr int kRuleHeight = 182;
// Brand and name: the first 38 characters of the wide cigar line.
constexpr int kNameLength = 38;

// Carries values from one row to the next. Each call of humidorList makes a new one, so a second
// run does not inherit the last reference of the first.
struct HumidorState
{
    QString lastReference;
    // Makes the first row count as a new humidor even when its reference is empty and so equals
    // the initial lastReference.
    bool firstRow = true;
    QString referenceText;
    QString nameText;
    QString singlesText;
    QString boxesText;
};

} // namespace

PreparedReport humidorList()
{
    auto hum = std::make_shared<Humidor>();
    auto hdtl = std::make_shared<HumidorLine>();
    auto cig = std::make_shared<Cigar>();
    auto state = std::make_shared<HumidorState>();

    PreparedReport job;
    Report& r = job.report;
    r.setProcedure(QStringLiteral("PrintHumidorList"));
    r.setTitle(QStringLiteral("Humidor Tracking Report"));
    r.setProgressTitle(QStringLiteral("Progress..."));
    r.setDefaultFont(ReportFont(QStringLiteral("Arial"), 10));
    // Every field reads the view's record buffers alone (its lookups read through the view's own
    // connections): the pages may be laid out off the window thread.
    r.setLaidOutOffThread();
    // Between the page header (ending at 1719) and the footer (from 10240).
    r.setBodyArea(QRect(490, 1740, 7688, 10240 - 1740));

    ReportBand& header = r.pageHeader();
    header.setGeometry(QRect(490, 1000, 7688, 719));
    header.addText(QRect(0, 0, 7240, 0), QStringLiteral("Humidor Tracker"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 14))
        .alignCenter();
    header.addBox(QRect(0, 490, 7240, 229));
    const struct
    {
        int x;
        const char* text;
    } captions[] = {{52, "Reference"}, {2208, "Brand"}, {4333, "Name"}, {6042, "Singles"}, {6708, "Boxes"}};
    for (const auto& c : captions)
        header.addText(QRect(c.x, 531, 0, 0), QString::fromLatin1(c.text));

    ReportBand& detail = r.addBand(QStringLiteral("detail"), kDetailHeight);
    detail
        .addField(
            QRect(0, 0, 1854, 0), [state] { return state->referenceText; }, QStringLiteral("s25"))
        .setFont(ReportFont::bolded(QStringLiteral("Arial"), 10))
        .setClip();
    // The fixed pitch keeps the rule at 3927 in the same character column on every line: at 100
    // units a character it falls 2042 into the text, within the 21st character, and all 38
    // characters take 3800 of the 3844.
    detail
        .addField(
            QRect(1885, -10, 3844, 0), [state] { return state->nameText; }, QStringLiteral("s100"))
        .setFont(ReportFont(QStringLiteral("Courier"), 12));
    for (int x : {1854, 3927, 5833})
        detail.addVerticalLine(x, 0, kRuleHeight);
    // Quantities as n7; blank for a humidor without contents, which has no line to count.
    detail.addField(QRect(5885, 0, 580, 0), [state] { return state->singlesText; }).alignRight();
    detail.addField(QRect(6490, 0, 580, 0), [state] { return state->boxesText; }).alignRight();

    ReportBand& footer = r.pageFooter();
    footer.setGeometry(QRect(479, 10240, 7698, 396));
    footer.addHorizontalLine(0, 0, 7240);
    const ReportFont small(QStringLiteral("Arial"), 6);
    footer.addText(QRect(73, 271, 0, 0), QStringLiteral("Created:")).setFont(small);
    // Date and time are formatted while the job is built, so every page carries the same stamp
    // however long the printing takes.
    footer
        .addText(QRect(placeAfter(73, QStringLiteral("Created:"), small, 354), 271, 0, 0),
                 Picture(QStringLiteral("D2")).format(QVariant(Clock::today())))
        .setFont(small);
    footer.addText(QRect(1021, 271, 0, 0), QStringLiteral("at")).setFont(small);
    footer.addText(QRect(1177, 271, 0, 0), Picture(QStringLiteral("T7")).format(QVariant(Clock::clockTime())))
        .setFont(small);
    footer.addText(QRect(6760, 260, 0, 0), QStringLiteral("Page:")).setFont(small);
    footer.addPageNumber(QRect(placeAfter(6760, QStringLiteral("Page:"), small, 6958), 260, 0, 0), QStringLiteral("N3"))
        .setFont(small);

    auto view = std::make_unique<OpenJoinedSource>(fileOf<Humidor>(), hum,
                                                   Humidor::tableDef().keyIndex(QStringLiteral("HUMKEY")));
    // The key is taken from hum at the moment of the call, so it follows the current humidor. The
    // handler asks for these lines as has(1); that number must stay in step with the levels added
    // here.
    view->addChildren(fileOf<HumidorLine>(), hdtl, HumidorLine::tableDef().keyIndex(QStringLiteral("HXREFKEY")),
                      [hum] { return QVariantList{hum->REFERENCE}; });
    // The cast is unchecked and relies on the record being a HumidorLine, the child type added
    // just above.
    view->addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                    [](const Record& line) { return QVariantList{static_cast<const HumidorLine&>(line).UCI}; });
    view->setEstimate([hum] { return ReportSource::alphabeticPosition(hum->REFERENCE); });
    // The source goes into the job with the report and lives as long as its handler is called.
    const JoinedReportSource* rows = view.get();
    const auto quantity = std::make_shared<const Picture>(QStringLiteral("n7"));

    r.setRecordHandler([=](ReportPrinter& printer) {
        // Only neighbouring rows are compared: a humidor with three lines prints its reference,
        // then two blanks. Two humidors in succession with equal references would read as one.
        if (state->firstRow || hum->REFERENCE != state->lastReference) {
            state->firstRow = false;
            state->lastReference = hum->REFERENCE;
            state->referenceText = hum->REFERENCE;
        } else {
            state->referenceText.clear();
        }
        if (rows->has(1)) {
            // The cut drops whatever the formatter puts after the name; the quantities print from
            // their own fields instead.
            state->nameText = FormatCigarLine(hdtl->QTYBOXES, hdtl->QTYSINGLES, true, 0, 0, *cig).left(kNameLength);
            state->singlesText = quantity->format(QVariant(qint64(hdtl->QTYSINGLES)));
            state->boxesText = quantity->format(QVariant(qint64(hdtl->QTYBOXES)));
        } else {
            // Without clearing, an empty humidor would repeat the texts of the line printed before
            // it.
            state->nameText.clear();
            state->singlesText.clear();
            state->boxesText.clear();
        }
        // Band 0 is the detail band, the only one added. It must print last, since its fields read
        // the texts set above.
        printer.printBand(0);
    });

    // The level is taken before the move, which leaves view null. Moving the pointer does not move
    // the source itself, so rows stays valid.
    job.level = view->openLevel();
    job.source = std::move(view);
    return job;
}

void PrintHumidorList(QWidget* caller, std::function<void(int)> done, Qt::WindowModality modality)
{
    runReport(humidorList(), caller, std::move(done), modality);
}

} // namespace tbx
