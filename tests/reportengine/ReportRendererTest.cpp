/*
 * Renders reports to PDF files in a temporary folder and checks them from outside, by reading back
 * words, page counts, images and pixels. A typical test fills a source, builds a Report whose
 * fields read that source's current record, passes both to renderToPdf, then compares the
 * RenderResult with what the file holds. Report and renderer must share one source object, since
 * the renderer moves it on while the fields read it. Layout units are thousandths of an inch from
 * the top left, so 1000 units are 72 points in the PDF. The last two tests check colour conversion
 * and position estimates without rendering.
 */
#include <algorithm>
#include <tuple>
#include "PdfTools.h"
#include "SampleReport.h"
#include "reportengine/BgrColor.h"
#include "reportengine/RecordedPageSink.h"
#include "reportengine/ReportPrinter.h"
#include "reportengine/ReportProgress.h"
#include "reportengine/ReportRenderer.h"
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

// Records made up from their position: nothing is held per record, as with a real table.
class CountingSource : public ReportSource
{
public:
    explicit CountingSource(qint64 count) : m_count(count) {}
    // The position moves only while records remain, so it stops at m_count and further calls keep
    // returning false. It counts records already read, which is why name() gives Row1 after the
    // first call and not Row0.
    bool next() override
    {
        if (position() >= m_count)
            return false;
        advancePosition();
        return true;
    }
    // Share of the records read so far, such as 0.5 after record 5000 of 10000. The count is the
    // divisor, so a source of this class needs at least one record.
    double progress() const override { return double(position()) / double(m_count); }
    QString name() const { return QStringLiteral("Row%1").arg(position()); }

private:
    qint64 m_count;
};

// Asks for a cancel once the reported record count reaches the limit. The answer changes only
// through setProgress, so the renderer has to report a record before it asks again. A limit of 0
// would cancel before the first record.
class CancelAfter : public ReportProgress
{
public:
    explicit CancelAfter(qint64 records) : m_limit(records) {}
    void setProgress(double fraction, qint64 records) override { m_last = fraction, m_records = records; }
    bool isCancelled() const override { return m_records >= m_limit; }
    // Starts outside the 0 to 1 range of fractions, so a run that never reported progress cannot
    // pass for one that did.
    double m_last = -2;
    qint64 m_records = 0;

private:
    qint64 m_limit;
};

// GoogleTest builds a new fixture for each test, so each has its own folder and the fixed file
// names cannot clash. QTemporaryDir deletes the folder and its contents when the fixture is
// destroyed.
class ReportRendererTest : public ::testing::Test
{
protected:
    QString pdf(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// A page body holds 21 rows (8500 / 400 = 21.25, rounded down), so 25 records leave 4 for the
// second page. Title, page number and footnote belong to the header and footer and must therefore
// appear on both pages.
TEST_F(ReportRendererTest, SampleListingPrintsItsTextsOnTwoPages)
{
    MemoryReportSource source;
    sample::fill(source, 25);
    const Report report = sample::report(source);
    const QString file = pdf(QStringLiteral("sample.pdf"));

    const RenderResult result = renderToPdf(report, source, file);
    EXPECT_EQ(result.response, ReportResponse::Completed);
    EXPECT_EQ(result.recordCount, 25);
    EXPECT_EQ(result.pageCount, 2);
    ASSERT_EQ(pdftools::pageCount(file), 2);

    const QStringList pages = pdftools::pagesText(file);
    // An ASSERT, because the loops below index pages 0 and 1 and would run past the end of a
    // shorter list.
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(pages[p].contains(QLatin1String("Sample Listing"))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1").arg(p + 1))) << p;
        EXPECT_TRUE(pages[p].contains(QLatin1String("Footnote"))) << p;
    }
    for (int i = 1; i <= 25; ++i) {
        // Zero-padded to two digits as in sample::fill. With plain numbers Cigar1 would also be
        // counted inside Cigar10 to Cigar19, and the count of exactly 1 would fail.
        const QString name = QStringLiteral("Cigar%1").arg(i, 2, 10, QChar(u'0'));
        EXPECT_EQ(pages[i <= sample::kRowsPerPage ? 0 : 1].count(name), 1) << name.toStdString();
        EXPECT_FALSE(pages[i <= sample::kRowsPerPage ? 1 : 0].contains(name)) << name.toStdString();
    }
    // Pictures: quantity n8b (zero blank), price n$10.2, date D2.
    struct Row
    {
        const char* name;
        const char* pattern;
    };
    // Values follow from the row number. Row 5 has quantity 5 % 5 = 0, which prints blank, so its
    // pattern goes straight from the name to 5 * 1.25 = $6.25. Row 24 has quantity 24 % 5 = 4 and
    // price 24 * 1.25 = $30.00.
    const Row rows[] = {
        {"Cigar01", "Cigar01\\s+1\\s+\\$1\\.25\\s+03/01/2024"},
        {"Cigar05", "Cigar05\\s+\\$6\\.25\\s+03/05/2024"},
        {"Cigar24", "Cigar24\\s+4\\s+\\$30\\.00\\s+03/24/2024"},
    };
    const QString all = pages.join(QChar(u'\n'));
    for (const Row& row : rows)
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(row.pattern)).match(all).hasMatch()) << row.name;
}

TEST_F(ReportRendererTest, ElementsStandWhereTheLayoutPutsThemAtTheirPointSize)
{
    MemoryReportSource source;
    sample::fill(source, 3);
    const QString file = pdf(QStringLiteral("place.pdf"));
    ASSERT_EQ(renderToPdf(sample::report(source), source, file).pageCount, 1);

    const auto words = pdftools::words(file);
    // "Anchor": left-aligned, Arial 10 at page (1000, 1000) = (72 pt, 72 pt).
    const pdftools::Word* anchor = pdftools::find(words, QStringLiteral("Anchor"));
    ASSERT_NE(anchor, nullptr);
    EXPECT_NEAR(anchor->xMin, 72.0, 1.5);
    EXPECT_NEAR(anchor->yMin, 72.0, 3.0);
    // A 10 point font: the word box is about the size of the font, not scaled twice.
    EXPECT_GT(anchor->yMax - anchor->yMin, 8.0);
    EXPECT_LT(anchor->yMax - anchor->yMin, 14.0);
    // The page number is right-aligned to the header's x 500 + 6000 + 1500 = 8000 (576 pt).
    const pdftools::Word* number = pdftools::find(words, QStringLiteral("1"));
    ASSERT_NE(number, nullptr);
    // Record 1 also prints a quantity of 1, but that column ends at 500 + 2500 + 1000 = 4000 (288
    // pt), so this check holds only for the 1 in the header.
    EXPECT_NEAR(number->xMax, 576.0, 1.5);
    // The 16 point title is centred on the header: 500 + 7500 / 2 = 4250 (306 pt).
    const pdftools::Word* title = pdftools::find(words, QStringLiteral("Sample"));
    const pdftools::Word* titleEnd = pdftools::find(words, QStringLiteral("Listing"));
    ASSERT_TRUE(title && titleEnd);
    EXPECT_NEAR((title->xMin + titleEnd->xMax) / 2, 306.0, 2.0);
    // 16 against 10 points is a ratio of 1.6. The limit of 1.4 leaves room for the two typefaces
    // having different line heights.
    EXPECT_GT(title->yMax - title->yMin, 1.4 * (anchor->yMax - anchor->yMin));
}

// Sends the same 25 records down two routes, straight to a PDF and through QPicture recordings
// that are written to a PDF afterwards, and expects the same words in the same places. Each run
// gets its own source because reading moves a source's position.
TEST_F(ReportRendererTest, RecordedPagesReplayLikeTheDirectPdf)
{
    MemoryReportSource direct, recorded;
    sample::fill(direct, 25);
    sample::fill(recorded, 25);
    const QString first = pdf(QStringLiteral("direct.pdf"));
    const QString second = pdf(QStringLiteral("replayed.pdf"));
    ASSERT_EQ(renderToPdf(sample::report(direct), direct, first).pageCount, 2);

    std::vector<QPicture> pages;
    const RenderResult result = renderPages(sample::report(recorded), recorded, pages);
    ASSERT_EQ(result.pageCount, 2);
    ASSERT_EQ(pages.size(), 2u);
    {
        // The inner scope destroys the writer, and with it its hold on the file, before the PDF is
        // read back below.
        QPdfWriter writer(second);
        // Margins must be zero: with any margin the painter's origin would move in from the corner
        // of the sheet, and the replayed words would be shifted against the direct file.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        ASSERT_EQ(RecordedPageSink::writePages(pages, writer), QString());
    }
    EXPECT_EQ(pdftools::pageCount(second), 2);
    auto a = pdftools::words(first), b = pdftools::words(second);
    // Equal sizes are needed before the loop below, which uses one index for both lists.
    ASSERT_EQ(a.size(), b.size());
    // The two writers may emit the texts of a page in another order; compare them in reading order.
    const auto readingOrder = [](const pdftools::Word& x, const pdftools::Word& y) {
        // Compares page first, then line, then place in the line. Rounding to whole points keeps
        // tiny differences in position from changing the order in most cases, and the text settles
        // ties.
        return std::make_tuple(x.page, qRound(x.yMin), qRound(x.xMin), x.text) <
               std::make_tuple(y.page, qRound(y.yMin), qRound(y.xMin), y.text);
    };
    std::sort(a.begin(), a.end(), readingOrder);
    std::sort(b.begin(), b.end(), readingOrder);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text.toStdString(), b[i].text.toStdString());
        EXPECT_EQ(a[i].page, b[i].page);
    }
    // One word each from the header, the last record on page 2 and the footer, so an offset or
    // scale error in any of the three areas shows up.
    for (const QString& word : {QStringLiteral("Anchor"), QStringLiteral("Cigar25"), QStringLiteral("Footnote")}) {
        const pdftools::Word* x = pdftools::find(a, word);
        const pdftools::Word* y = pdftools::find(b, word);
        ASSERT_TRUE(x && y) << word.toStdString();
        EXPECT_EQ(x->page, y->page);
        EXPECT_NEAR(x->xMin, y->xMin, 0.5);
        EXPECT_NEAR(x->yMin, y->yMin, 0.5);
        EXPECT_NEAR(x->yMax - x->yMin, y->yMax - y->yMin, 0.5);
    }
}

// A run without records ends as Cancelled, just like one stopped by the user; noRecords() is what
// tells the two apart. No PDF may be left behind, not even an empty one.
TEST_F(ReportRendererTest, EmptySourceWritesNoFile)
{
    MemoryReportSource source;
    sample::fill(source, 0);
    const QString file = pdf(QStringLiteral("empty.pdf"));
    const RenderResult result = renderToPdf(sample::report(source), source, file);
    EXPECT_TRUE(result.noRecords());
    EXPECT_EQ(result.response, ReportResponse::Cancelled);
    EXPECT_EQ(result.pageCount, 0);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportRendererTest, UnwritableFileIsReportedNotCrashed)
{
    MemoryReportSource source;
    sample::fill(source, 5);
    // The folder is never created, so the file cannot be opened. The outcome is Cancelled here
    // too, and the error text, which has to name the file, carries the reason.
    const QString file = pdf(QStringLiteral("no-such-folder/out.pdf"));
    const RenderResult result = renderToPdf(sample::report(source), source, file);
    EXPECT_EQ(result.response, ReportResponse::Cancelled);
    EXPECT_TRUE(result.errorText.contains(QLatin1String("out.pdf"))) << result.errorText.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportRendererTest, CancelStopsTheRunAndLeavesNoHalfFile)
{
    MemoryReportSource source;
    sample::fill(source, 200);
    CancelAfter progress(30);
    const QString file = pdf(QStringLiteral("cancelled.pdf"));
    const RenderResult result = renderToPdf(sample::report(source), source, file, &progress);
    EXPECT_EQ(result.response, ReportResponse::Cancelled);
    // Exactly 30 and not 31: the renderer has to check for a cancel after each record it reports,
    // before it reads the next one. The last fraction reported is then 30 / 200 = 0.15.
    EXPECT_EQ(result.recordCount, 30);
    EXPECT_NEAR(progress.m_last, 30.0 / 200.0, 1e-9);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReportRendererTest, BandsFillPagesByTheirHeight)
{
    // Tasting sheets: two 4906 bands fill a 9990 body; a band taller than the body (a dossier sheet)
    // still prints, alone on its page.
    struct Case
    {
        int bodyHeight;
        int bandHeight;
        int records;
        int pages;
    };
    // Two bands of 4906 take 9812 of 9990 units, so a third record needs a new page and a fourth
    // still fits on it. A 9000 band exceeds the 7594 body, yet one record must give one page, with
    // no blank page ahead of it.
    const Case cases[] = {
        {9990, 4906, 2, 1}, {9990, 4906, 3, 2}, {9990, 4906, 4, 2}, {7594, 9000, 1, 1}, {7594, 9000, 2, 2},
    };
    for (const Case& c : cases) {
        Report report;
        report.setBodyArea(QRect(500, 500, 7490, c.bodyHeight));
        report.addBand(QStringLiteral("sheet"), c.bandHeight).addBox(QRect(0, 0, 7400, c.bandHeight - 100));
        CountingSource source(c.records);
        const QString file = pdf(QStringLiteral("bands.pdf"));
        const RenderResult result = renderToPdf(report, source, file);
        EXPECT_EQ(result.pageCount, c.pages) << c.bandHeight << " x " << c.records;
        EXPECT_EQ(pdftools::pageCount(file), c.pages);
    }
}

TEST_F(ReportRendererTest, RecordHandlerPrintsGroupBandsAndTotals)
{
    // Locations with purchases: a heading band when the location changes, a total at the end.
    MemoryReportSource source({QStringLiteral("LOC"), QStringLiteral("ITEM")});
    // The rows are already grouped by location. The handler below only compares a record with the
    // one before it, so a location that came back later would get a second heading.
    const char* rows[][2] = {{"Havana", "Item1"}, {"Havana", "Item2"}, {"Miami", "Item3"}, {"Tampa", "Item4"}};
    for (const auto& row : rows)
        source.addRow({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});

    Report report;
    report.setBodyArea(QRect(500, 500, 7500, 10000));
    report.addBand(QStringLiteral("detail"), 200).addField(QRect(500, 0, 2000, 0), [&] {
        return source.value(QStringLiteral("ITEM"));
    });
    report.addBand(QStringLiteral("location"), 300).addField(QRect(0, 0, 3000, 0), [&] {
        return QStringLiteral("Shop-") + source.value(0).toString();
    });
    // Captured by reference and read when the total band prints, which happens in the end handler
    // after the last record. The field therefore shows 4 and not the 0 it holds here.
    qint64 count = 0;
    report.addBand(QStringLiteral("total"), 300).addField(QRect(0, 0, 3000, 0), [&] {
        return QStringLiteral("Total:%1").arg(count);
    });
    QString last;
    int pageSeen = -1;
    // The handler decides what prints for a record: a heading if the location changed, then the
    // detail band, which has index 0 because it was added first. The heading must come before the
    // detail to stand above its items.
    report.setRecordHandler([&](ReportPrinter& printer) {
        const QString loc = source.value(QStringLiteral("LOC")).toString();
        if (loc != last) {
            last = loc;
            printer.printBand(QStringLiteral("location"));
        }
        printer.printBand(0);
        ++count;
        // The bands up to here take only 1200 of the 10000 units, so this explicit break is the
        // sole reason for a second page. Tampa's heading, its item and the total follow there.
        if (loc == QLatin1String("Miami"))
            printer.breakPage();
        pageSeen = printer.pageNumber();
    });
    report.setEndHandler([](ReportPrinter& printer) { printer.printBand(QStringLiteral("total")); });

    const QString file = pdf(QStringLiteral("groups.pdf"));
    const RenderResult result = renderToPdf(report, source, file);
    EXPECT_EQ(result.pageCount, 2);
    EXPECT_EQ(pageSeen, 2);
    const QStringList pages = pdftools::pagesText(file);
    ASSERT_EQ(pages.size(), 2);
    // simplified() turns line breaks and runs of blanks into single spaces, so the split gives the
    // bare words in print order.
    const QStringList first = pages[0].simplified().split(u' ');
    EXPECT_EQ(first, QStringList({"Shop-Havana", "Item1", "Item2", "Shop-Miami", "Item3"}));
    EXPECT_EQ(pages[1].simplified(), QStringLiteral("Shop-Tampa Item4 Total:4"));
}

TEST_F(ReportRendererTest, WrappedTextBlockStaysInsideItsWidth)
{
    const QString notes = QStringLiteral("Earthy cedar notes with a long finish and an even burn from start to end "
                                         "with hints of cocoa leather and pepper on the retrohale");
    Report report;
    report.setBodyArea(QRect(1000, 1000, 6000, 9000));
    report.addBand(QStringLiteral("notes"), 2000).addField(QRect(0, 0, 2000, 1500), [&] { return notes; }).setWrap();
    CountingSource source(1);
    const QString file = pdf(QStringLiteral("wrap.pdf"));
    ASSERT_EQ(renderToPdf(report, source, file).pageCount, 1);
    const auto words = pdftools::words(file);
    // Equal word counts show that wrapping neither dropped a word nor split one across lines.
    ASSERT_EQ(int(words.size()), int(notes.split(u' ').size()));
    // Start values beyond the page, so the first word replaces both. Afterwards they span the
    // block from its highest to its lowest word.
    double top = 1e9, bottom = 0;
    for (const auto& w : words) {
        EXPECT_GE(w.xMin, 72.0 - 1.0) << w.text.toStdString();
        EXPECT_LE(w.xMax, 72.0 + 144.0 + 1.0) << w.text.toStdString(); // 2000 wide = 2 inches
        top = std::min(top, w.yMin);
        bottom = std::max(bottom, w.yMax);
    }
    EXPECT_GT(bottom - top, 4 * 11.0); // several lines
}

TEST_F(ReportRendererTest, FramesFillsAndImagesReachThePage)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QString imageFile = m_dir.filePath(QStringLiteral("heading.png"));
    ASSERT_TRUE(image.save(imageFile));

    Report report;
    report.pageForm().addImage(QRect(1000, 1000, 3688, 552), imageFile);
    // An image that cannot be loaded must not stop the report. The page still prints, and the
    // image list further down counts only the heading picture.
    report.pageForm().addImage(QRect(1000, 2000, 100, 100), QStringLiteral(":/no/such/image.gif"));
    report.pageForm().addGroupFrame(QRect(1000, 3000, 3000, 1000), QStringLiteral("Components"));
    // The value is 0x303373, with blue in the high byte and red in the low one: blue 0x30 = 48,
    // green 0x33 = 51, red 0x73 = 115.
    report.pageForm().addFilledRect(QRect(5000, 1000, 1104, 917), colorFromBgr(0x3033 * 256 + 115));
    report.pageForm().addBox(QRect(5000, 3000, 1000, 1000)).setRounded().setFill(Qt::yellow);
    report.addBand(QStringLiteral("detail"), 1000)
        .addText(QRect(4500, 0, 1104, 917), QStringLiteral("88"))
        .setFont(ReportFont(QStringLiteral("Arial"), 48, true))
        .setColorBgr(0xFFFFFF)
        .setAlignment(Qt::AlignCenter);
    CountingSource source(1);
    const QString file = pdf(QStringLiteral("shapes.pdf"));
    ASSERT_EQ(renderToPdf(report, source, file).pageCount, 1);

    const auto words = pdftools::words(file);
    EXPECT_NE(pdftools::find(words, QStringLiteral("Components")), nullptr);
    const pdftools::Word* rating = pdftools::find(words, QStringLiteral("88"));
    ASSERT_NE(rating, nullptr);
    EXPECT_GT(rating->yMax - rating->yMin, 40.0);
    const QString images = pdftools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    EXPECT_EQ(images.split(u'\n', Qt::SkipEmptyParts).size(), 3) << images.toStdString(); // 2 heading lines + 1

    // The filled rectangle is red 115, green 51, blue 48 on the rendered page.
    const QString png = m_dir.filePath(QStringLiteral("shapes"));
    // With -singlefile, pdftoppm adds just .png to the given name and no page number, which is why
    // the path is passed without an extension.
    pdftools::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                               QStringLiteral("-singlefile"), file, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Layout units become pixels at 50 dpi: (5100, 1100) is pixel (255, 55). The rectangle starts
    // at (250, 50), so the sample lies 5 pixels inside, clear of blended edge pixels.
    const QColor fill = page.pixelColor(int(5100 * 50 / 1000), int(1100 * 50 / 1000));
    EXPECT_NEAR(fill.red(), 115, 3);
    EXPECT_NEAR(fill.green(), 51, 3);
    EXPECT_NEAR(fill.blue(), 48, 3);
}

TEST_F(ReportRendererTest, TenThousandRecordsStreamToPdf)
{
    Report report;
    report.setBodyArea(QRect(500, 1000, 7500, 9000));
    report.pageHeader().addPageNumber(QRect(500, 500, 2000, 0));
    CountingSource source(10000);
    report.addBand(QStringLiteral("detail"), 150).addField(QRect(0, 0, 3000, 0), [&] { return source.name(); });
    const QString file = pdf(QStringLiteral("big.pdf"));
    const RenderResult result = renderToPdf(report, source, file);
    EXPECT_EQ(result.recordCount, 10000);
    // 9000 / 150 gives 60 rows, and 10000 / 60 = 166.7 needs 167 pages. The last page holds rows
    // 9961 to 10000, so row 9960 must not be on it.
    EXPECT_EQ(result.pageCount, 167); // 60 rows a page
    EXPECT_EQ(pdftools::pageCount(file), 167);
    const QString last = pdftools::run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-f"), QStringLiteral("167"), file, QStringLiteral("-")});
    EXPECT_TRUE(last.contains(QLatin1String("Page 167")));
    EXPECT_TRUE(last.contains(QLatin1String("Row10000")));
    EXPECT_FALSE(last.contains(QLatin1String("Row9960\n")));
}

// Each pair is checked in both directions. Red sits in the lowest byte, so 255 is pure red and
// 0xFF0000 pure blue. An invalid colour maps to -1, which keeps it apart from 0, a valid black.
TEST(ReportColor, BgrValuesConvert)
{
    struct Case
    {
        qint64 bgr;
        QColor color;
    };
    const Case cases[] = {
        {0xFF0000, QColor(0, 0, 255)},        {255, QColor(255, 0, 0)},
        {0xFFFFFF, QColor(255, 255, 255)},    {0x00FF00, QColor(0, 255, 0)},
        {0x303373, QColor(0x73, 0x33, 0x30)}, {0, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorFromBgr(c.bgr), c.color) << c.bgr;
        EXPECT_EQ(bgrFromColor(c.color), c.bgr) << c.bgr;
    }
    EXPECT_FALSE(colorFromBgr(-1).isValid());
    EXPECT_EQ(bgrFromColor(QColor()), -1);
}

// Estimates must rise strictly along the list and stay within 0 to 1. Having "cohiba siglo"
// between "Cohiba" and "Montecristo" requires case to be ignored, and a longer text to come after
// its own prefix.
TEST(ReportSourceEstimate, PositionsFollowKeyOrder)
{
    const QStringList ordered = {QString(),
                                 QStringLiteral("Arturo Fuente"),
                                 QStringLiteral("Cohiba"),
                                 QStringLiteral("cohiba siglo"),
                                 QStringLiteral("Montecristo"),
                                 QStringLiteral("Partagas"),
                                 QStringLiteral("Zino"),
                                 QStringLiteral("zzz")};
    // Below the valid range, so the first entry may sit at exactly 0 and still count as rising.
    double previous = -1;
    for (const QString& text : ordered) {
        const double p = ReportSource::alphabeticPosition(text);
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
        EXPECT_GT(p, previous) << text.toStdString();
        previous = p;
    }
    // (50 - 0) / (200 - 0) = 0.25. Values outside the bounds are clamped to 0 or 1, and equal
    // bounds, which would divide by zero, give 1.
    EXPECT_DOUBLE_EQ(ReportSource::numericPosition(50, 0, 200), 0.25);
    EXPECT_DOUBLE_EQ(ReportSource::numericPosition(-5, 0, 200), 0.0);
    EXPECT_DOUBLE_EQ(ReportSource::numericPosition(500, 0, 200), 1.0);
    EXPECT_DOUBLE_EQ(ReportSource::numericPosition(3, 3, 3), 1.0);
}
