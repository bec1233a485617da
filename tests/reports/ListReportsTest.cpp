/*
 * Prints the purchase tracking report, the humidor list and the contact list to PDF and checks
 * them line by line. Stored records go through a prepared report and the fixture's rendering
 * helper; the words read back are grouped into printed lines, whose texts are compared as whole
 * lists, so order, missing lines and surplus lines are tested together. The clock is fixed for
 * each test, which makes the printed stamps predictable. Other tests cover page breaks, empty
 * reports, the way through progress window and preview, and a long report laid out on another
 * thread.
 */
#include "ReportsTestTools.h"

#include "CigarSamples.h"
#include "DataFixture.h"
#include "ViewData.h"
#include "dictionary/Dates.h"
#include "dictionary/FormatCigarLine.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRenderer.h"
#include "reportengine/ReportRunner.h"
#include "reports/PrintContacts.h"
#include "reports/PrintHumidorList.h"
#include "reports/PurchaseTrackingRpt.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace tbx;
using namespace tbx::test;
using namespace reportstest;

namespace {

// The page's words grouped into printed lines, top to bottom, each read left to right. Texts of
// one band line in different faces stand a few points apart; lines of the lists are 12 or more.
struct PrintedLine
{
    // The top of the line's highest word: words arrive sorted by height, so the first one sets it.
    double top = 0;
    std::vector<pdftools::Word> words;
    QString text() const { return joined(words); }
};

// Takes the words of one page whose top lies from "from" up to but not including "to", so
// neighbouring strips share no word. Sorted by height, a word opens a new line when it stands more
// than 5 points below the first word of the current one: tops of 100, 103 and 104.5 make one line,
// 105.5 starts the next. Measuring from the first word keeps a slow drift from joining two lines.
// Each line is then sorted from left to right.
std::vector<PrintedLine> printedLines(const std::vector<pdftools::Word>& all, int page, double from, double to)
{
    std::vector<pdftools::Word> words;
    for (const auto& w : all)
        if (w.page == page && w.yMin >= from && w.yMin < to)
            words.push_back(w);
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.yMin < b.yMin; });
    std::vector<PrintedLine> lines;
    for (const auto& w : words) {
        if (lines.empty() || w.yMin - lines.back().top > 5.0)
            lines.push_back({w.yMin, {}});
        lines.back().words.push_back(w);
    }
    for (auto& line : lines)
        std::sort(line.words.begin(), line.words.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    return lines;
}

QStringList texts(const std::vector<PrintedLine>& lines)
{
    QStringList out;
    for (const auto& l : lines)
        out << l.text();
    return out;
}

qint32 day(int year, int month, int d)
{
    return dayNumber(QDate(year, month, d));
}

// Looks a cigar up by number and gives a blank record for 0 and for a number that is not stored.
// The expected lines of a removed cigar are built from that blank.
Cigar cigarRecord(qint32 uci)
{
    Cigar c;
    if (uci == 0)
        return c;
    FileManager& file = fileOf<Cigar>();
    file.open();
    c.UCI = uci;
    // The number was put into the record as the search key. After a failed search a new record
    // takes its place, so the key does not stay behind in a cigar that should be blank.
    if (file.fetch(Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")), c) != 0)
        c = Cigar();
    file.close();
    return c;
}

// A detail line as the text tools read it back: the date (if shown) and the words of the line.
QString purchaseRow(const QString& date, const PurchaseLine& l, qint32 shownCigar)
{
    // The expected text comes from FormatCigarLine, so these rows test which line stands where.
    // The format itself is held by the texts spelled out in the tests.
    const QString line = FormatCigarLine(l.QTYBOXES, l.QTYSINGLES, true, l.PRICESINGLE, l.PRICEBOX,
                                         cigarRecord(shownCigar));
    // With an empty date the line would begin with a blank; simplified() removes it and narrows
    // the padding between columns to single blanks, as joined words have it.
    return (date + u' ' + line).simplified();
}

// The caption line that closes the band of every location, also of one without purchases.
const QString kCaptions = QStringLiteral("Date Brand Name Singles Boxes");

// The purchase report's page units: header and body at x 490, the body from y 1290.
constexpr int kLeft = 490;
// Turns a place inside the body into points on the page: 63 becomes 490 + 63 = 553 units first.
// The humidor list and the contacts are measured from the same left edge.
double atX(int x)
{
    return points(kLeft + x);
}

class ListReportsTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // Half past the minute in the afternoon: the hour shows whether a stamp is printed as 2:07
        // PM or 14:07, and the seconds whether they are printed at all.
        Clock::setNowForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 30)); });
    }
    void TearDown() override
    {
        // Objects waiting for deletion are removed while the data they may refer to still exists,
        // so this comes before the base class's part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::reset();
        DataTest::TearDown();
    }
    QString pdf(const QString& name) const { return m_out.filePath(name); }
    RenderResult render(PreparedReport job, const QString& file)
    {
        EXPECT_EQ(job.level, 0);
        const RenderResult result = renderToPdf(job.report, *job.source, file);
        keep(file);
        return result;
    }
    QTemporaryDir m_out;
};

} // namespace

TEST_F(ListReportsTest, PurchaseTrackingGroupsByLocationAndBlanksRepeatedDates)
{
    const qint32 alpha = storedCigar(QStringLiteral("Alpha"), QStringLiteral("One"));
    const qint32 beta = storedCigar(QStringLiteral("Beta"), QStringLiteral("Two"));
    const qint32 gone = storedCigar(QStringLiteral("Gone"), QStringLiteral("Three"));
    // Stored out of code order.
    location(QStringLiteral("DOG"), QStringLiteral("Dog House"), QStringLiteral("Tampa"), QStringLiteral("FL"));
    location(QStringLiteral("ACE"), QStringLiteral("Ace Tobacco"), QStringLiteral("Miami"), QStringLiteral("FL"),
             QStringLiteral("www.ace.example"));
    location(QStringLiteral("CAT"), QStringLiteral("Cat Cigars"), QStringLiteral("Austin"), QStringLiteral("TX"));
    location(QStringLiteral("BAR"), QStringLiteral("Bare Shop"));

    const qint32 march = day(2025, 3, 1), february = day(2025, 2, 1);
    // Stored before the two March purchases but expected below them: within a location the latest
    // date comes first.
    const qint32 older = purchase(QStringLiteral("ACE"), february);
    const qint32 first = purchase(QStringLiteral("ACE"), march);
    const qint32 second = purchase(QStringLiteral("ACE"), march); // same day: one run of dates
    const PurchaseLine a1 = purchaseLine(first, alpha, 2, 1, 12.5, 250);
    const PurchaseLine a2 = purchaseLine(first, beta); // zero quantities and prices
    const PurchaseLine a3 = purchaseLine(second, beta, 5, 0);
    const PurchaseLine a4 = purchaseLine(older, alpha, 1, 0, 9.5, 0);
    // The next location's first purchase has the date of the last one above: it shows again.
    const qint32 cat = purchase(QStringLiteral("CAT"), february);
    const qint32 undated = purchase(QStringLiteral("CAT"), 0);
    const PurchaseLine c1 = purchaseLine(cat, beta, 0, 3, 0, 99);
    const PurchaseLine c2 = purchaseLine(undated, gone, 3, 0, 4, 0);
    // Removed only after a purchase line refers to it, so that line keeps a number that leads to
    // no cigar.
    removeCigar(gone);
    // Dog House is therefore expected to print just as Bare Shop, which has no purchase at all: a
    // band with captions and no row, not even the date.
    purchase(QStringLiteral("DOG"), march); // a purchase without lines

    const QString file = pdf(QStringLiteral("tracking.pdf"));
    const RenderResult result = render(purchaseTracking(), file);
    ASSERT_EQ(result.response, ReportResponse::Completed);
    ASSERT_EQ(pdftools::pageCount(file), 1);
    const auto words = pdftools::words(file);

    // The body ends at 1290 + 8950 = 10240, where the footer's strip begins. Starting at 1200
    // leaves some room above the body's first text.
    const auto body = printedLines(words, 1, points(1200), points(10240));
    // The locations follow their codes ACE, BAR, CAT, DOG. In the first, a1 opens the run of March
    // dates, a2 and a3 continue it without a date, and a4 opens February.
    const QStringList expected = {
        QStringLiteral("Ace Tobacco Miami FL"),
        QStringLiteral("www.ace.example"),
        kCaptions,
        purchaseRow(QStringLiteral("03/01/2025"), a1, alpha),
        purchaseRow({}, a2, beta),
        purchaseRow({}, a3, beta),
        purchaseRow(QStringLiteral("02/01/2025"), a4, alpha),
        QStringLiteral("Bare Shop"),
        kCaptions,
        QStringLiteral("Cat Cigars Austin TX"),
        kCaptions,
        purchaseRow(QStringLiteral("02/01/2025"), c1, beta),
        purchaseRow({}, c2, 0), // dated 0; its cigar is gone: blank brand and name
        QStringLiteral("Dog House Tampa FL"),
        kCaptions,
    };
    EXPECT_EQ(texts(body), expected);

    // Zero prices are blank, quantities show even when zero.
    EXPECT_EQ(body.at(4).text(), QStringLiteral("Beta Two 0 @ 0 @"));
    EXPECT_EQ(body.at(12).text(), QStringLiteral("3 @ $4.00 0 @"));

    // Places: the location's fields, the date right-aligned before its rule, the line after it.
    EXPECT_NEAR(pdftools::find(words, QStringLiteral("Ace"))->xMin, atX(63), 1.5);
    EXPECT_NEAR(pdftools::find(words, QStringLiteral("Miami"))->xMin, atX(5396), 1.5);
    EXPECT_NEAR(pdftools::find(words, QStringLiteral("www.ace.example"))->xMin, atX(115), 1.5);
    const pdftools::Word* date = pdftools::find(words, QStringLiteral("03/01/2025"));
    ASSERT_NE(date, nullptr);
    // The date is right-aligned, so its right end is the fixed place to measure.
    EXPECT_NEAR(date->xMax, atX(660), 1.5);
    // Word 0 of this row is the date, word 1 the first of the cigar line.
    EXPECT_NEAR(body.at(3).words.at(1).xMin, atX(purchasetracking::kLineX), 1.5);

    // Header and footer: title, captions, the stamps of the moment the report opened, page number.
    const auto top = printedLines(words, 1, 0, points(1200));
    EXPECT_EQ(texts(top), QStringList({"Cigar Purchase Tracking Report", "Purchase Location City ST", "Internet"}));
    const auto foot = printedLines(words, 1, points(10240), 1e9);
    ASSERT_EQ(foot.size(), 1u);
    // The small captions keep clear of the values after them.
    EXPECT_EQ(foot.front().text(), QStringLiteral("Created: 03/05/2026 at 2:07 PM Page # 1"));
    // The footer does not share the body's left edge: it starts at 479, not 490, so atX() cannot
    // be used for it.
    EXPECT_NEAR(foot.front().words.front().xMin, points(479 + 21), 1.5);
}

TEST_F(ListReportsTest, PurchaseDateShowsAgainAtThePageTop)
{
    const qint32 uci = storedCigar(QStringLiteral("Oliva"), QStringLiteral("Serie V"));
    location(QStringLiteral("ONE"), QStringLiteral("One Shop"));
    const qint32 upi = purchase(QStringLiteral("ONE"), day(2025, 6, 7));
    // With a band of 583 and rows of 177 in a body of 8950, 47 of these rows fit on the first
    // page, and the other 33 go on to the second.
    for (int i = 1; i <= 80; ++i)
        purchaseLine(upi, uci, i, 0);

    const QString file = pdf(QStringLiteral("pagetop.pdf"));
    const RenderResult result = render(purchaseTracking(), file);
    ASSERT_EQ(result.pageCount, 2);
    const auto words = pdftools::words(file);
    int rows = 0;
    for (int page = 1; page <= 2; ++page) {
        auto lines = printedLines(words, page, points(1200), points(10240));
        if (page == 1) // the location band's name and captions (no internet address)
            lines.erase(lines.begin(), lines.begin() + 2);
        ASSERT_FALSE(lines.empty());
        // The first row of the second page belongs to the same run of dates as the row before it,
        // yet has to show the date again.
        EXPECT_TRUE(lines.front().text().startsWith(QLatin1String("06/07/2025 Oliva"))) << page;
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].text().startsWith(QLatin1String("Oliva"))) << page << " " << i;
        // Added up over both pages, so that a row lost or printed twice at the break is found.
        rows += int(lines.size());
        // The rows fill the page down to the footer.
        if (page == 1) {
            // The last row must start within two row heights of the body's end, below 9886. Row 47
            // starts at 1290 + 583 + 46 * 177 = 10015, row 46 at 9838 would be too high.
            EXPECT_GT(lines.back().top, points(10240 - 2 * 177));
        }
    }
    EXPECT_EQ(rows, 80);
}

TEST_F(ListReportsTest, WidestCigarLinePrintsWholeBetweenItsRules)
{
    // The brand has 26 letters, of which the line keeps the first 20, up to T. The name has
    // exactly 15 characters and stays whole.
    const qint32 uci = storedCigar(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QStringLiteral("Maduro Especial"));
    location(QStringLiteral("W"), QStringLiteral("Wide"));
    const PurchaseLine line = purchaseLine(purchase(QStringLiteral("W"), day(2025, 12, 31)), uci, 999, 999, 999.99,
                                           999.99);

    const QString file = pdf(QStringLiteral("widest.pdf"));
    ASSERT_EQ(render(purchaseTracking(), file).pageCount, 1);
    const auto words = pdftools::words(file);
    const auto body = printedLines(words, 1, points(1200), points(10240));
    // The location's name, the captions and the one row.
    ASSERT_EQ(body.size(), 3u);
    const PrintedLine& row = body.at(2);
    EXPECT_EQ(row.text(), purchaseRow(QStringLiteral("12/31/2025"), line, uci));
    EXPECT_TRUE(row.text().startsWith(QLatin1String("12/31/2025 ABCDEFGHIJKLMNOPQRST Maduro Especial 999 @")));
    // Whether a blank stands between the sign and the price depends on how the reader joins
    // neighbouring texts, so both forms are accepted.
    EXPECT_TRUE(row.text().endsWith(QLatin1String("$999.99 999 @$999.99")) ||
                row.text().endsWith(QLatin1String("$999.99 999 @ $999.99")));
    // Every character inside the field: the last digit of the box price too.
    EXPECT_LE(row.words.back().xMax, atX(purchasetracking::kLineX + purchasetracking::kLineWidth) + 0.2);
    // No rule runs through a word of the line.
    const QImage page = pageImage(file, 1, 300, m_out.path());
    ASSERT_FALSE(page.isNull());
    for (const auto& w : row.words) {
        // Words are measured in points, 72 to the inch, while inkNear() takes thousandths of an
        // inch: 36 points become 500. The probe starts from the middle of the word's height.
        const int y = int((w.yMin + w.yMax) / 2 / 72.0 * 1000.0);
        // Moves through the word in quarter points, leaving out 0.8 at either end, so that a rule
        // standing close beside the word is not counted.
        for (double x = w.xMin + 0.8; x < w.xMax - 0.8; x += 0.25) {
            // Inside a word a rule would show as a column of ink the height of the row.
            const int px = int(x / 72.0 * 1000.0);
            // Stays true only if all seven probes, from 60 above the middle to 60 below it, meet
            // ink. That is 120 units of a row 177 high.
            bool column = true;
            for (int dy = -60; dy <= 60 && column; dy += 20)
                column = inkNear(page, px, y + dy, 300);
            EXPECT_FALSE(column && w.text != QStringLiteral("@")) << w.text.toStdString() << " at " << x;
        }
    }
    // The last character has its ink: not clipped by the field or the page.
    const pdftools::Word& last = row.words.back();
    // One inked point within the last four points of the word is enough; a clipped last digit
    // would leave that strip white.
    bool ink = false;
    for (double x = last.xMax - 4; x < last.xMax && !ink; x += 0.25)
        for (double y = last.yMin; y < last.yMax && !ink; y += 0.25)
            ink = inkNear(page, int(x / 72.0 * 1000.0), int(y / 72.0 * 1000.0), 300);
    EXPECT_TRUE(ink);
}

TEST_F(ListReportsTest, HumidorListShowsEachReferenceOnItsFirstLine)
{
    const qint32 fuente = storedCigar(QStringLiteral("Arturo Fuente Especiales"),
                                      QStringLiteral("Hemingway Short Story"));
    const qint32 padron = storedCigar(QStringLiteral("Padron"), QStringLiteral("1964"));
    const qint32 gone = storedCigar(QStringLiteral("Gone"), QStringLiteral("Away"));
    // Stored out of order; the list is expected by reference, as Cabinet, Desk, Empty.
    humidor(QStringLiteral("Desk"));
    humidor(QStringLiteral("Cabinet"));
    humidor(QStringLiteral("Empty"));
    humidorContent(QStringLiteral("Desk"), padron, 3, 0);
    // The cabinet's contents are stored in the reverse of the order in which they are expected to
    // print.
    humidorContent(QStringLiteral("Cabinet"), gone, 4, 0);
    humidorContent(QStringLiteral("Cabinet"), padron, 0, 2);
    humidorContent(QStringLiteral("Cabinet"), fuente, 10, 1);
    removeCigar(gone);

    const QString file = pdf(QStringLiteral("humidors.pdf"));
    const RenderResult result = render(humidorList(), file);
    ASSERT_EQ(result.response, ReportResponse::Completed);
    ASSERT_EQ(pdftools::pageCount(file), 1);
    const auto words = pdftools::words(file);
    const auto body = printedLines(words, 1, points(1700), points(10240));
    // The reference stands on the first line of a humidor and is left out on those below it, so
    // the second and third lines of Cabinet begin with the brand or, for the removed cigar, with
    // the quantities.
    EXPECT_EQ(texts(body), QStringList({
                               // brand cut to 20, name to 15; contents in cigar order
                               "Cabinet Arturo Fuente Especi Hemingway Short 10 1", "Padron 1964 0 2",
                               "4 0", // the cigar is gone: blank brand and name
                               "Desk Padron 1964 3 0",
                               "Empty", // no contents: the reference on a line of its own
                           }));
    EXPECT_NEAR(pdftools::find(words, QStringLiteral("Cabinet"))->xMin, atX(0), 1.5);
    EXPECT_NEAR(pdftools::find(words, QStringLiteral("Arturo"))->xMin, atX(1885), 1.5);
    // The last two words of the line are the singles and the boxes. Both are right-aligned in
    // columns 580 wide, so they must end at 6465 and 7070.
    EXPECT_NEAR(body.at(0).words.at(body.at(0).words.size() - 2).xMax, atX(5885 + 580), 1.5);
    EXPECT_NEAR(body.at(0).words.back().xMax, atX(6490 + 580), 1.5);

    const auto top = printedLines(words, 1, 0, points(1700));
    EXPECT_EQ(texts(top), QStringList({"Humidor Tracker", "Reference Brand Name Singles Boxes"}));
    const auto foot = printedLines(words, 1, points(10240), 1e9);
    ASSERT_EQ(foot.size(), 1u);
    // The system's short time format decides between a 12-hour and a 24-hour stamp, the latter
    // with or without seconds; any of these passes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Created: 03/05/2026 at (2:07 PM|14:07(:30)?) Page: 1$"))
                    .match(foot.front().text())
                    .hasMatch())
        << foot.front().text().toStdString();
}

TEST_F(ListReportsTest, ContactsPrintInCodeOrderWithTheirCards)
{
    // The names run against the codes: Aardvark has ZZZ and Zulu has AAA. A list sorted by name
    // would come out exactly the other way round. The record is kept because it is completed and
    // stored again below.
    Location z = location(QStringLiteral("ZZZ"), QStringLiteral("Aardvark Cigars"), QStringLiteral("Reno"),
                          QStringLiteral("NV"), QStringLiteral("www.aardvark.example"));
    location(QStringLiteral("AAA"), QStringLiteral("Zulu Smoke Shop"));
    location(QStringLiteral("MMM"), QStringLiteral("Middle Leaf"));
    // The remaining fields of one card.
    FileManager& locations = fileOf<Location>();
    locations.open();
    z.CONTACT = QStringLiteral("Ann Smith");
    z.HOURS = QStringLiteral("9-5");
    z.ADDRESS1 = QStringLiteral("1 Main St");
    z.ADDRESS2 = QStringLiteral("Suite 2");
    z.ZIP = QStringLiteral("89501");
    z.PHONE = QStringLiteral("(775) 555-0101");
    z.FAX = QStringLiteral("(775) 555-0102");
    z.COUNTRY = QStringLiteral("USA");
    // A failed update would leave the card half empty, and the comparison below would then blame
    // the report, so the test stops here.
    ASSERT_EQ(locations.update(z), 0);
    locations.close();

    const QString file = pdf(QStringLiteral("contacts.pdf"));
    const RenderResult result = render(contactsList(), file);
    ASSERT_EQ(result.response, ReportResponse::Completed);
    ASSERT_EQ(pdftools::pageCount(file), 1);
    const auto words = pdftools::words(file);
    const auto body = printedLines(words, 1, points(1560), points(10219));
    // A full card prints three lines. Empty fields leave no words, so the other two cards are read
    // back as just a name and a code.
    EXPECT_EQ(texts(body), QStringList({
                               "Zulu Smoke Shop",
                               "AAA",
                               "Middle Leaf",
                               "MMM",
                               "Aardvark Cigars Ann Smith 9-5",
                               "1 Main St Suite 2 ZZZ (775) 555-0101 (775) 555-0102",
                               "Reno NV 89501 www.aardvark.example",
                           }));
    EXPECT_EQ(pdftools::find(words, QStringLiteral("USA")), nullptr); // country is not printed
    // Fields stand where the card puts them, the card 21 into the body.
    const auto at = [&](const char* word) { return pdftools::find(words, QString::fromLatin1(word))->xMin; };
    // The contact, for one, is looked for at 490 + 21 + 4052 = 4563 units.
    EXPECT_NEAR(at("Ann"), atX(21 + 4052), 1.5);
    EXPECT_NEAR(at("9-5"), atX(21 + 5531), 1.5);
    EXPECT_NEAR(at("Suite"), atX(21 + 1490), 1.5);
    EXPECT_NEAR(at("ZZZ"), atX(21 + 3198), 1.5);
    EXPECT_NEAR(at("89501"), atX(21 + 1760), 1.5);
    EXPECT_NEAR(at("www.aardvark.example"), atX(21 + 2594), 1.5);

    const auto top = printedLines(words, 1, 0, points(1560));
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top.at(0).text(), QStringLiteral("Cigar Contacts"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Report Date: Mar 5, 2026 at (2:07 PM|14:07(:30)?)$"))
                    .match(top.at(1).text())
                    .hasMatch())
        << top.at(1).text().toStdString();
    // The first two lines, title and date, are skipped. The captions are joined into one text
    // because they spread over several lines, and only their presence is tested, not their order.
    const QString captions = texts(top).mid(2).join(u' ');
    for (const char* caption : {"Name", "Contact", "Hours", "Address 1", "Address 2", "CODE", "Phone Number",
                                "Fax Number", "City", "ST", "Zip", "Internet"})
        EXPECT_TRUE(captions.contains(QLatin1String(caption))) << caption;
    const auto foot = printedLines(words, 1, points(10219), 1e9);
    ASSERT_EQ(foot.size(), 1u);
    EXPECT_EQ(foot.front().text(), QStringLiteral("Page 1"));
}

TEST_F(ListReportsTest, EmptyViewsSayNoRecords)
{
    // Humidor contents and purchases without their humidor or location make no row either.
    humidorContent(QStringLiteral("Nowhere"), 1, 1, 1);
    // The table has a record, but the report starts from locations, and there is none.
    purchase(QStringLiteral("NONE"), day(2025, 1, 1));
    using Runner = void (*)(QWidget*, std::function<void(int)>, Qt::WindowModality);
    // The three reports share one signature, so a plain function pointer lets the loop treat them
    // alike.
    const struct
    {
        const char* name;
        Runner run;
    } reports[] = {{"PurchaseTrackingRpt", &PurchaseTrackingRpt},
                   {"PrintHumidorList", &PrintHumidorList},
                   {"PrintContacts", &PrintContacts}};
    for (const auto& report : reports) {
        // Cleared for each report, as the message of the one before would otherwise satisfy the
        // checks below.
        presenter().clear();
        int response = 0;
        report.run(
            nullptr, [&](int r) { response = r; }, Qt::NonModal);
        // A report without records answers Cancelled, the same as one stopped by the user.
        ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Cancelled; }, 5000));
        ASSERT_FALSE(presenter().shown.empty()) << report.name;
        EXPECT_EQ(presenter().lastTitle(), QStringLiteral("No Records")) << report.name;
    }
}

TEST_F(ListReportsTest, ReportsRunThroughProgressAndPreview)
{
    // One location without purchases and one humidor without contents are enough for a record in
    // each report; the location serves two of them.
    location(QStringLiteral("ACE"), QStringLiteral("Ace"));
    humidor(QStringLiteral("Desk"));
    using Runner = void (*)(QWidget*, std::function<void(int)>, Qt::WindowModality);
    const struct
    {
        Runner run;
        const char* title;
    } reports[] = {{&PurchaseTrackingRpt, "Cigar Purchase Tracking Report"},
                   {&PrintHumidorList, "Humidor Tracking Report"},
                   {&PrintContacts, "Cigar Related Contacts"}};
    for (const auto& report : reports) {
        // Each report gets a caller of its own, so the search for a child preview cannot come upon
        // the one from the round before.
        QWidget caller;
        caller.show();
        int response = 0;
        report.run(
            &caller, [&](int r) { response = r; }, Qt::NonModal);
        ReportProgressWindow* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ReportProgressWindow*>(w); p && p->isVisible())
                progress = p;
        ASSERT_NE(progress, nullptr) << report.title;
        // These reports share a general title for the progress window; their own titles are seen
        // in the preview.
        EXPECT_EQ(progress->windowTitle(), QStringLiteral("Progress..."));
        ReportPreview* preview = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (preview = caller.findChild<ReportPreview*>()) != nullptr && preview->isVisible(); }, 10000));
        EXPECT_TRUE(preview->windowTitle().contains(QLatin1String(report.title))) << report.title;
        EXPECT_EQ(preview->pageCount(), 1);
        // Closing the preview is what brings the answer, so the wait for it comes after the click.
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Completed; }, 5000));
        // Windows closed in this round are deleted before the next one searches the top-level
        // windows again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ListReportsTest, ALocationBandIsNotLeftAloneAtThePageFoot)
{
    const qint32 uci = storedCigar(QStringLiteral("Oliva"), QStringLiteral("Serie V"));
    location(QStringLiteral("AAA"), QStringLiteral("First Shop"));
    location(QStringLiteral("BBB"), QStringLiteral("Second Shop"));
    // 583 + 43 x 177 of the body's 8950 leave 756: room for the next band (583) but not for the
    // band and its first line.
    const qint32 first = purchase(QStringLiteral("AAA"), day(2025, 6, 7));
    for (int i = 0; i < 43; ++i)
        purchaseLine(first, uci, 1, 0);
    // Band and first line need 583 + 177 = 760, four units more than the 756 that are left, so
    // both have to move to the second page.
    purchaseLine(purchase(QStringLiteral("BBB"), day(2025, 6, 7)), uci, 2, 0);

    const QString file = pdf(QStringLiteral("keep.pdf"));
    ASSERT_EQ(render(purchaseTracking(), file).pageCount, 2);
    const auto words = pdftools::words(file);
    EXPECT_EQ(pdftools::find(words, QStringLiteral("Second"), 1), nullptr);
    const auto second = printedLines(words, 2, points(1200), points(10240));
    // The moved band has to bring its captions and its row along: name, captions, purchase line.
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second.at(0).text(), QStringLiteral("Second Shop"));
    EXPECT_TRUE(second.at(2).text().startsWith(QLatin1String("06/07/2025 Oliva"))) << second.at(2).text().toStdString();
}

TEST_F(ListReportsTest, PurchaseTrackingIsLaidOutOffTheWindowThreadAndStopsWhenToldTo)
{
    // 200 shops of 3 purchases of 10 lines: some 130 pages, still being laid out when the first shows.
    constexpr int kShops = 200, kPurchases = 3, kLines = 10;
    // The purchase lines below refer to these cigars by the numbers 1 to 50.
    addSampleCigars(50);
    {
        // The order matters: the loops below address locations, purchases and lines as files 0, 1
        // and 2.
        std::vector<FileManager*> files{&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>()};
        std::vector<const TableDef*> tables;
        for (FileManager* f : files) {
            f->open();
            tables.push_back(&f->def());
        }
        // One transaction holds all 200 + 600 + 6000 inserts, which spares a commit for every
        // record. It has to name the tables it will write.
        ASSERT_EQ(db().begin(tables), 0);
        for (int l = 0; l < kShops; ++l) {
            Location shop;
            // Padded to three digits, so the codes sort in the order of the numbers.
            shop.CODE = QStringLiteral("S%1").arg(l, 3, 10, QChar(u'0'));
            shop.NAME = QStringLiteral("Shop %1").arg(l);
            ASSERT_EQ(files[0]->insert(shop), 0);
            for (int p = 0; p < kPurchases; ++p) {
                PurchaseHeader pur;
                pur.LOCATION = shop.CODE;
                // The remainder keeps the day between 1 and 28, which exists in February too: shop
                // 30 gets day 3.
                pur.PURCHASDATE = day(2025, 1 + p, 1 + l % 28);
                ASSERT_EQ(files[1]->insert(pur), 0);
                for (int n = 0; n < kLines; ++n) {
                    PurchaseLine line;
                    // The purchase's number is not set by hand; it is there after the header's
                    // insert, so the header has to be stored before its lines.
                    line.UPI = pur.UPI;
                    line.UCI = 1 + (l * 7 + n) % 50;
                    line.QTYSINGLES = n;
                    line.PRICESINGLE = 5 + n;
                    ASSERT_EQ(files[2]->insert(line), 0);
                }
            }
        }
        ASSERT_EQ(db().commit(), 0);
        for (FileManager* f : files)
            f->close();
    }
    // 200 * 3 * 10 = 6000 lines. Since every purchase has lines, this is also the number of
    // records the report counts.
    const int kRows = kShops * kPurchases * kLines;
    const QString direct = pdf(QStringLiteral("direct.pdf"));
    {
        PreparedReport job = purchaseTracking();
        ASSERT_EQ(render(std::move(job), direct).recordCount, kRows);
    }
    const QStringList directPages = pdftools::pagesText(direct);
    // With so many pages the layout is still busy when the first page shows, which the two early
    // endings below depend on.
    ASSERT_GT(directPages.size(), 100);

    enum class End { LaidOut, PreviewClosed, Cancelled };
    for (End end : {End::LaidOut, End::PreviewClosed, End::Cancelled}) {
        SCOPED_TRACE(int(end));
        PreparedReport job = purchaseTracking();
        ASSERT_EQ(job.level, 0);
        ReportRunner runner(job.report, std::move(job.source));
        runner.setAutoDelete(false);
        runner.setNotifier([](const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
        });
        QPointer<ReportPreview> preview;
        QObject::connect(&runner, &ReportRunner::previewReady, [&](ReportPreview* p) {
            preview = p;
            if (end == End::PreviewClosed)
                QMetaObject::invokeMethod(
                    p, [p] { QTest::mouseClick(p->closeButton(), Qt::LeftButton); }, Qt::QueuedConnection);
        });
        int response = 0;
        QObject::connect(&runner, &ReportRunner::finished, [&](int r) { response = r; });
        // Handlers and notifier are connected before this call, so nothing the run announces can
        // be missed.
        runner.start();
        EXPECT_TRUE(runner.laysOutOffThread());
        EXPECT_TRUE(runner.isRunning());
        if (end == End::Cancelled) {
            ASSERT_NE(runner.progressWindow(), nullptr);
            // The click is handled before mouseClick() returns, and the checks follow without a
            // wait: cancelling has to end the run and give the answer at once.
            QTest::mouseClick(runner.progressWindow()->cancelButton(), Qt::LeftButton);
            EXPECT_FALSE(runner.isRunning());
            EXPECT_EQ(response, ReportResponse::Cancelled);
            EXPECT_LT(runner.result().recordCount, kRows);
            continue;
        }
        if (end == End::PreviewClosed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Completed; }, 5000));
            EXPECT_FALSE(runner.isRunning());
            // The direct PDF gives the full number of pages; fewer here show that closing the
            // preview stopped the layout.
            EXPECT_LT(runner.result().pageCount, directPages.size());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(preview.isNull());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview && preview->isVisible(); }, 10000));
        // The runner stops running when the layout is done, while its answer still waits for the
        // preview to be closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isRunning(); }, 30000));
        EXPECT_TRUE(preview->isLaidOut());
        EXPECT_EQ(preview->pageCount(), directPages.size());
        EXPECT_EQ(runner.result().recordCount, kRows);
        // Every page saved from the preview reads as the one written straight to PDF.
        const QString saved = pdf(QStringLiteral("saved.pdf"));
        ASSERT_TRUE(preview->saveAsPdf(saved));
        // The texts can be compared whole, time stamps included, because the fixed clock gives
        // both files the same moment.
        EXPECT_EQ(pdftools::pagesText(saved), directPages);
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return response == ReportResponse::Completed; }, 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
