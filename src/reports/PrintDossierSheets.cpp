#include "PrintDossierSheets.h"
#include "CaptionedFrame.h"
#include "OpenTableSource.h"

#include "dictionary/RelationManager.h"

#include <QFontMetricsF>
#include <vector>

namespace tbx {

namespace {

// The page frame's inner bottom edge lies at 10230 on the page (frame band at 813, its rectangle
// from 73, 9344 high); the sheet starts at the body's top, 1635.
constexpr int kBodyTop = 1635;
constexpr int kFrameBottom = 813 + 73 + 9344;
constexpr int kSheetHeight = kFrameBottom - kBodyTop; // 8595
constexpr int kNotesTop = 4760;
// The notes end 75 above the frame's bottom rule instead of at 8750 (designed 3990 high): room
// for 23 lines of Arial 10; a longer memo prints a little smaller (see below).
constexpr int kNotesHeight = kSheetHeight - kNotesTop - 75; // 3760

constexpr int kLabelX = 125;
constexpr int kValueX = 906;

const QString kArial = QStringLiteral("Arial");
const QString kTimes = QStringLiteral("Times New Roman");

} // namespace

PreparedReport dossierSheet(qint32 uci)
{
    auto cig = std::make_shared<Cigar>();
    PreparedReport job;
    Report& r = job.report;
    r.setProcedure(QStringLiteral("PrintDossierSheets"));
    r.setTitle(QStringLiteral("Dossier Sheet"));
    r.setProgressTitle(QStringLiteral("Progress..."));
    r.setDefaultFont(ReportFont(kArial, 10));
    // Every field reads the record buffer alone: the pages may be laid out off the window thread.
    r.setLaidOutOffThread();
    r.setBodyArea(QRect(1292, kBodyTop, 6219, kSheetHeight));

    // Page frame: the rectangle round the page, the heading picture and its rules.
    ReportBand& form = r.pageForm();
    form.setGeometry(QRect(823, 813, 7135, 9646));
    form.addBox(QRect(198, 73, 6740, 9344));
    form.addImage(QRect(313, 188, 3688, 552), QStringLiteral(":/images/Dossier.jpg"));
    form.addVerticalLine(4115, 73, 775);
    form.addHorizontalLine(188, 833, 6740);

    ReportBand& sheet = r.addBand(QStringLiteral("sheet"), kSheetHeight);
    sheet.setGeometry(QRect(0, 0, 6958, kSheetHeight));

    // Identity block. The small labels stand on the baseline of their large values.
    const ReportFont label = ReportFont::bolded(kArial, 10);
    sheet.addText(QRect(kLabelX, 83, 760, 270), QStringLiteral("Maker:"))
        .setFont(label)
        .setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    sheet
        .addField(
            QRect(kValueX, 83, 5000 - kValueX - 60, 0), [cig] { return cig->BRAND; }, QStringLiteral("s30"))
        .setFont(ReportFont::bolded(kTimes, 18))
        .setClip();
    sheet.addText(QRect(kLabelX, 396, 760, 240), QStringLiteral("Name:"))
        .setFont(label)
        .setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    sheet
        .addField(
            QRect(kValueX, 396, 3250 - kValueX - 60, 0), [cig] { return cig->NAME; }, QStringLiteral("s20"))
        .setFont(ReportFont::bolded(kTimes, 16))
        .setClip();
    const struct
    {
        int y;
        const char* text;
        QString Cigar::*field;
    } identity[] = {
        {708, "Shape:", &Cigar::SIZE_SHAPE}, {885, "Wrapper", &Cigar::WRAPPERTYPE}, {1063, "Origin:", &Cigar::ORIGIN}};
    for (const auto& line : identity) {
        sheet.addText(QRect(kLabelX, line.y, 0, 0), QString::fromLatin1(line.text)).setFont(label);
        const auto field = line.field;
        sheet
            .addField(
                QRect(kValueX, line.y, 3250 - kValueX - 60, 0), [cig, field] { return (*cig).*field; },
                QStringLiteral("s30"))
            .setClip();
    }

    // Size box.
    sheet.addGroupFrame(QRect(3250, 333, 1625, 656), QString());
    sheet.addText(QRect(3333, 438, 0, 0), QStringLiteral("Ring Gauge:")).setFont(label);
    sheet
        .addField(
            QRect(4271, 438, 521, 0), [cig] { return qint64(cig->GAUGE); }, QStringLiteral("n3"))
        .alignRight();
    sheet.addText(QRect(3333, 656, 0, 0), QStringLiteral("Length:")).setFont(label);
    sheet
        .addField(
            QRect(4271, 656, 521, 0), [cig] { return cig->LENGTH; }, QStringLiteral("n6.3"))
        .alignRight();

    // The band frame overlaps the size box's foot (its caption stands clear of that box's rule) and
    // runs under the rating box, which is drawn over it.
    addCaptionedFrame(sheet, QRect(3250, 906, 2854, 1771), QStringLiteral("Band"), ReportFont(kArial, 6));

    // Rating box: the overall ranking, large and white on the dark red fill.
    sheet.addFilledRect(QRect(5000, 42, 1104, 917), QColor(115, 51, 48));
    sheet
        .addField(
            QRect(5000, 42, 1104, 917), [cig] { return qint64(cig->RANKING); }, QStringLiteral("N2"))
        .setFont(ReportFont::bolded(kArial, 48))
        .setColor(Qt::white)
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // Components.
    addCaptionedFrame(sheet, QRect(52, 1406, 3198, 1271), QStringLiteral("Components"), r.defaultFont());
    const struct
    {
        int y;
        const char* text;
        QString Cigar::*field;
    } components[] = {{1563, "Wrapper:", &Cigar::WRAPPER},
                      {1750, "Binder:", &Cigar::BINDER},
                      {1938, "Fillers:", &Cigar::FILLER1},
                      {2115, nullptr, &Cigar::FILLER2},
                      {2292, nullptr, &Cigar::FILLER3}};
    for (const auto& line : components) {
        if (line.text)
            sheet.addText(QRect(kLabelX, line.y, 0, 0), QString::fromLatin1(line.text)).setFont(label);
        const auto field = line.field;
        sheet
            .addField(
                QRect(kValueX, line.y, 3250 - kValueX - 60, 0), [cig, field] { return (*cig).*field; },
                QStringLiteral("s30"))
            .setClip();
    }

    // Specific comments beside their ratings, one line per aspect.
    addCaptionedFrame(sheet, QRect(42, 2604, 4646, 1615), QStringLiteral("Specific Comments"), r.defaultFont());
    addCaptionedFrame(sheet, QRect(4667, 2604, 1427, 1615), QStringLiteral("Specific Ratings"), r.defaultFont());
    const ReportFont aspectLabel = ReportFont::bolded(kArial, 8);
    // Arial 8 sits this much lower than Arial 10 on a shared top to share its baseline.
    constexpr int kBaselineShift = 25;
    const struct
    {
        int y;
        const char* text;
        QString Cigar::*comment;
        qint32 Cigar::*rating;
    } aspects[] = {
        {2875, "Construction:", &Cigar::CONSTRUCTION, &Cigar::GAUGECONSTRUCTION},
        {3031, "Flavors:", &Cigar::FLAVORS, &Cigar::GAUGEFLAVOR},
        {3198, "Burn", &Cigar::BURN, &Cigar::GAUGEBURN},
        {3344, "After Taste:", &Cigar::AFTERTASTE, &Cigar::GAUGEAFTERTASTE},
        {3500, "Finish:", &Cigar::FINISH, &Cigar::GAUGEFINISH},
        {3656, "Strength", &Cigar::STRENGTH, &Cigar::GAUGESTRENGTH},
        {3813, "Aroma:", &Cigar::AROMA, &Cigar::GAUGEAROMA},
        {3979, "Miscellaneous:", &Cigar::MISC, nullptr},
    };
    for (const auto& a : aspects) {
        sheet.addText(QRect(115, a.y + kBaselineShift, 0, 0), QString::fromLatin1(a.text)).setFont(aspectLabel);
        const auto comment = a.comment;
        sheet
            .addField(
                QRect(979, a.y, 3688, 0), [cig, comment] { return (*cig).*comment; }, QStringLiteral("s50"))
            .setClip();
        if (const auto rating = a.rating)
            sheet
                .addField(
                    QRect(5167, a.y, 542, 0), [cig, rating] { return qint64((*cig).*rating); }, QStringLiteral("n3"))
                .alignRight();
    }

    // Price line: on the sheet zero amounts show as amounts.
    sheet.addText(QRect(kLabelX, 4271, 0, 0), QStringLiteral("Last Smoked:")).setFont(label);
    sheet.addField(
        QRect(1104, 4271, 0, 0), [cig] { return cig->LASTSMOKED; }, QStringLiteral("D2"));
    sheet.addText(QRect(2313, 4271, 0, 0), QStringLiteral("Price Each:")).setFont(label);
    sheet
        .addField(
            QRect(3094, 4271, 917, 0), [cig] { return cig->PRICEEACH; }, QStringLiteral("n$8.2"))
        .alignRight();
    sheet.addText(QRect(4250, 4271, 0, 0), QStringLiteral("Price Box:")).setFont(label);
    sheet
        .addField(
            QRect(4979, 4271, 1104, 0), [cig] { return cig->PRICEBOX; }, QStringLiteral("n$10.2"))
        .alignRight();

    // Notes.
    sheet.addHorizontalLine(42, 4521, 6062);
    sheet.addText(QRect(42, 4552, 6062, 0), QStringLiteral("Notes:")).setFont(label).alignCenter();
    // In the report's font, or a point or two smaller when a long memo would not fit at 10:
    // the notes always print whole.
    const QRect notes(125, kNotesTop, 5938, kNotesHeight);
    const std::vector<double> sizes = {10, 9, 8};
    auto chosenSize = [notes, sizes](const QString& text) {
        for (double points : sizes) {
            const QFontMetricsF metrics(ReportFont(kArial, points).toQFont());
            if (metrics.boundingRect(QRectF(notes), Qt::TextWordWrap, text).height() <= notes.height())
                return points;
        }
        return sizes.back();
    };
    for (double points : sizes)
        sheet
            .addField(notes,
                      [cig, chosenSize, points] { return chosenSize(cig->NOTES) == points ? cig->NOTES : QString(); })
            .setFont(ReportFont(kArial, points))
            .setWrap();

    auto source = std::make_unique<OpenTableSource>(fileOf<Cigar>(), cig,
                                                    Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")));
    source->table().setRange({QVariant(uci)});
    source->setEstimate([cig, uci] { return ReportSource::numericPosition(cig->UCI, 0, uci); });
    job.level = source->openLevel();
    job.source = std::move(source);
    return job;
}

void PrintDossierSheets(qint32 uci, QWidget* caller, std::function<void(int)> done)
{
    runReport(dossierSheet(uci), caller, std::move(done));
}

} // namespace tbx
