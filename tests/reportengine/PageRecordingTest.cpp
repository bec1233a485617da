#include <algorithm>
#include <limits>
#include <tuple>
#include "PdfTools.h"
#include "SampleReport.h"
#include "reportengine/PageRecording.h"
#include "reportengine/RecordedPageSink.h"
#include "reportengine/ReportPageStore.h"
#include "reportengine/ReportPageWriter.h"
#include "reportengine/ReportRenderer.h"
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

// The sample listing with a page form that has one of each kind of drawing on every page: an
// image, a captioned frame, a filled and a rounded box, a text cut off at its field's edge (a
// clip, then texts after it), a wrapped text and an underlined one.
Report recordingReport(const MemoryReportSource& source, const QString& imageFile)
{
    Report r = sample::report(source);
    ReportBand& form = r.pageForm();
    form.addImage(QRect(300, 300, 400, 200), imageFile);
    form.addGroupFrame(QRect(5200, 10560, 2800, 300), QStringLiteral("Remarks"));
    form.addFilledRect(QRect(300, 10560, 300, 150), QColor(115, 51, 48));
    form.addBox(QRect(700, 10560, 300, 150)).setRounded().setFill(Qt::yellow);
    form.addText(QRect(1100, 10560, 900, 0), QStringLiteral("Overflowing caption cut short")).setClip();
    form.addText(QRect(2100, 10560, 0, 0), QStringLiteral("After the clip"));
    form.addText(QRect(3400, 10520, 1000, 400), QStringLiteral("A note that wraps onto a second line"))
        .setFont(ReportFont(QStringLiteral("Arial"), 7))
        .setWrap();
    form.addText(QRect(6400, 300, 0, 0), QStringLiteral("Underlined"))
        .setFont(ReportFont(QStringLiteral("Arial"), 9, false, false, true));
    return r;
}

class PageRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        m_image = m_dir.filePath(QStringLiteral("logo.png"));
        ASSERT_TRUE(image.save(m_image));
    }
    // The pages laid out as the preview's layout keeps them: recorded into a page store that holds
    // few of them decoded.
    std::shared_ptr<ReportPageStore> storedPages(int records)
    {
        MemoryReportSource source;
        sample::fill(source, records);
        auto store = std::make_shared<ReportPageStore>(3);
        const Report report = recordingReport(source, m_image);
        RenderResult result;
        {
            RecordedPageSink sink(store);
            ReportRenderer renderer(report, source, sink);
            result = renderer.run();
        }
        store->finish(result.response == ReportResponse::Completed);
        return store;
    }
    QString straightPdf(int records)
    {
        MemoryReportSource source;
        sample::fill(source, records);
        const QString file = m_dir.filePath(QStringLiteral("straight.pdf"));
        renderToPdf(recordingReport(source, m_image), source, file);
        return file;
    }
    // The file's pages as images of `dpi` dots per inch.
    std::vector<QImage> pagesOf(const QString& pdf, int dpi)
    {
        const QString prefix = pdf + QStringLiteral("-page");
        pdftools::run(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
        std::vector<QImage> images;
        for (int page = 1;; ++page) {
            QImage image;
            // pdftoppm pads the page number to the width of the last one.
            for (int width : {1, 2, 3})
                if (image.isNull())
                    image.load(prefix + QStringLiteral("-%1.png").arg(page, width, 10, QChar(u'0')));
            if (image.isNull())
                return images;
            images.push_back(image.convertToFormat(QImage::Format_RGB32));
        }
    }
    QTemporaryDir m_dir;
    QString m_image;
};

// Pixels that differ by more than a trace of anti-aliasing. A text cut at the wrong place, a lost
// clip or a fill in another colour differ in a hundred and more at these sizes.
qint64 differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<qint64>::max();
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qRed(p[x]) - qRed(q[x])) > 64 || qAbs(qGreen(p[x]) - qGreen(q[x])) > 64 ||
                qAbs(qBlue(p[x]) - qBlue(q[x])) > 64)
                ++differing;
    }
    return differing;
}
constexpr qint64 kFewPixels = 20;

std::vector<pdftools::Word> inReadingOrder(std::vector<pdftools::Word> words, int firstPage = 1)
{
    std::vector<pdftools::Word> kept;
    for (pdftools::Word& w : words)
        if (w.page >= firstPage)
            kept.push_back(std::move(w));
    std::sort(kept.begin(), kept.end(), [](const pdftools::Word& x, const pdftools::Word& y) {
        return std::make_tuple(x.page, qRound(x.yMin), qRound(x.xMin), x.text) <
               std::make_tuple(y.page, qRound(y.yMin), qRound(y.xMin), y.text);
    });
    return kept;
}

} // namespace

TEST_F(PageRecordingTest, StoredPagesWriteTheStraightPdfsTextsAndDrawings)
{
    // 50 records: three pages, whose repeated texts (headings, dates, the form) are drawn from
    // glyphs shaped before, and the first of each as a text.
    const QString straight = straightPdf(50);
    const auto store = storedPages(50);
    ASSERT_TRUE(store->isComplete());
    ASSERT_EQ(store->count(), 3);
    const QString saved = m_dir.filePath(QStringLiteral("saved.pdf"));
    {
        const auto device = ReportPageWriter::pdfDevice(saved, QStringLiteral("Sample Listing"));
        ASSERT_EQ(ReportPageWriter::write(*store, *device, 1, 0), QString());
    }
    // A page range, as the print dialog gives it, on a printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    printer.setFullPage(true);
    ASSERT_EQ(ReportPageWriter::write(*store, printer, 2, 3), QString());

    struct Case
    {
        QString file;
        int firstPage; // of the straight file
    };
    const auto expected = pdftools::words(straight);
    for (const Case& c : {Case{saved, 1}, Case{printed, 2}}) {
        SCOPED_TRACE(c.file.toStdString());
        const auto want = inReadingOrder(expected, c.firstPage);
        const auto got = inReadingOrder(pdftools::words(c.file));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text.toStdString(), want[i].text.toStdString());
            EXPECT_EQ(got[i].page + c.firstPage - 1, want[i].page);
            EXPECT_NEAR(got[i].xMin, want[i].xMin, 0.5) << got[i].text.toStdString();
            EXPECT_NEAR(got[i].yMin, want[i].yMin, 0.5) << got[i].text.toStdString();
            EXPECT_NEAR(got[i].xMax, want[i].xMax, 0.5) << got[i].text.toStdString();
        }
    }
    EXPECT_NE(pdftools::find(expected, QStringLiteral("Underlined"), 3), nullptr);
    EXPECT_NE(pdftools::find(expected, QStringLiteral("After"), 3), nullptr);

    // The drawings come out alike too: rules, frames, fills, the image, the underline.
    const std::vector<QImage> a = pagesOf(straight, 72), b = pagesOf(saved, 72);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(differingPixels(a[i], b[i]), kFewPixels) << "page " << i + 1;
    // The fill's colour, where nothing else is drawn.
    EXPECT_EQ(b[2].pixelColor(450 * 72 / 1000, 10630 * 72 / 1000), QColor(115, 51, 48));
}

TEST_F(PageRecordingTest, StoredPagesShowLikeThePicturesOfThem)
{
    // More pages than the store keeps decoded: each comes back from its spool file as the page the
    // screen shows, drawn as the same page recorded as a picture.
    MemoryReportSource source;
    sample::fill(source, 200);
    std::vector<QPicture> pictures;
    renderPages(recordingReport(source, m_image), source, pictures);
    const auto store = storedPages(200);
    ASSERT_EQ(store->count(), int(pictures.size()));
    ASSERT_GT(pictures.size(), 6u);
    const auto draw = [](const QPicture& page) {
        QImage image(850, 1100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(0.1, 0.1);
        RecordedPageSink::play(painter, page);
        return image;
    };
    for (int i : {0, int(pictures.size()) - 1, 4, 0, 4}) {
        const QImage shown = draw(store->page(i));
        const QImage expected = draw(pictures[size_t(i)]);
        EXPECT_LE(differingPixels(shown, expected), kFewPixels) << "page " << i + 1;
        EXPECT_EQ(differingPixels(draw(store->readPage(i)), shown), 0) << "page " << i + 1;
    }
    EXPECT_GT(differingPixels(draw(store->page(0)), draw(QPicture())), 10000); // not a blank page
    EXPECT_EQ(store->readPage(store->count()).size(), 0u);
}

TEST(PageRecordingPlay, ADamagedRecordingDrawsWhatComesBeforeTheDamage)
{
    // The top left quarter blue, the bottom right one red, and a text: recorded whole, and cut
    // after the blue fill (the bytes of a recording of that fill alone).
    const auto record = [](bool whole) {
        PageRecording recording;
        {
            QPainter painter(&recording);
            painter.fillRect(QRect(0, 0, 4250, 5500), Qt::blue);
            if (whole) {
                painter.fillRect(QRect(4250, 5500, 4250, 5500), Qt::red);
                painter.setFont(ReportFont().toQFont());
                painter.drawText(QPointF(1000, 9000), QStringLiteral("Text"));
            }
        }
        return recording.takeData();
    };
    const QByteArray data = record(true), firstFill = record(false);
    ASSERT_TRUE(data.startsWith(firstFill));
    ASSERT_GT(data.size(), firstFill.size());
    // The fill's rectangle count (before its four coordinates) made larger than any page.
    QByteArray badCount = data;
    badCount.replace(firstFill.size() - 20, 4, QByteArray::fromHex("7fffffff"));
    const auto draw = [](const QByteArray& page) {
        QImage image(85, 110, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(0.01, 0.01);
        PageRecording::play(painter, page);
        return image;
    };
    const QColor blue(Qt::blue), red(Qt::red), white(Qt::white);
    struct Case
    {
        const char* name;
        QByteArray page;
        QColor topLeft, bottomRight;
    };
    for (const Case& c :
         {Case{"whole", data, blue, red}, Case{"cut after the first fill", firstFill + "\x02", blue, white},
          Case{"cut in the header", data.left(3), white, white},
          Case{"not a page", QByteArray("garbage garbage"), white, white},
          Case{"impossible count", badCount, white, white}}) {
        SCOPED_TRACE(c.name);
        const QImage image = draw(c.page);
        EXPECT_EQ(image.pixelColor(20, 20), c.topLeft);
        EXPECT_EQ(image.pixelColor(65, 90), c.bottomRight);
    }
}
