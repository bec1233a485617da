// Reports run from the frame's menu: their preview is the same kind as every other report's, a
// child of the frame sized to show a whole page, and they print on the printer of Print Setup.
#include "ShellFixture.h"

#include "../reportengine/PdfTools.h"
#include "dictionary/Records.h"
#include "dictionary/RelationManager.h"
#include "reportengine/ReportPageWriter.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/SharedPrinter.h"
#include "reports/PrintDossierSummary.h"
#include "reports/ReportProcedure.h"
#include "shell/Main.h"

#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// One name serves as the registry key, the way to the menu action and the INI section that holds
// the preview's placement.
const QString kSummary = QStringLiteral("PrintDossierSummary");

// Gives each test an open frame, 60 cigars and a registered summary report. Start-up windows are
// switched off, so the previews found under the frame are those the test opened.
class FramePreviewTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadConfiguration();
        setStartUp(false, false, false, false);
        // The menu item works only while its name is registered, so this has to come before the
        // action is triggered. TearDown removes the name again, because the registry outlives the
        // fixture.
        WindowRegistry::add(kSummary, [] { return new ReportProcedure(kSummary, &dossierSummary); });
        FileManager& file = fileOf<Cigar>();
        file.open();
        for (int i = 1; i <= 60; ++i) {
            Cigar c;
            c.UCI = i;
            c.WRAPPERTYPE = QStringLiteral("Maduro");
            c.ORIGIN = QStringLiteral("Nicaragua");
            c.SIZE_SHAPE = QStringLiteral("Parejo");
            c.RANKING = 88;
            // The number is padded to two digits, giving Brand01 to Brand60, so text order equals
            // number order. Without padding, Brand10 would sort before Brand2 and Brand60 would
            // not be the last row.
            c.BRAND = QStringLiteral("Brand%1").arg(i, 2, 10, QChar(u'0'));
            c.NAME = QStringLiteral("Robusto");
            c.GAUGE = 50;
            c.LENGTH = 5.5;
            ASSERT_EQ(file.insert(c), 0);
        }
        file.close();
        frame = std::make_unique<Main>();
        frame->resize(1200, 900);
        frame->open();
        settle();
        if (frame->splash())
            QTest::mouseClick(frame->splash(), Qt::LeftButton);
        settle();
    }
    void TearDown() override
    {
        // The frame and its children go first, and their pending events run, before the report is
        // unregistered and the base fixture taken down.
        frame.reset();
        settle();
        WindowRegistry::remove(kSummary);
        ShellTest::TearDown();
    }
    // Runs the summary from the Reports menu and returns its preview, laid out.
    ReportPreview* openSummary()
    {
        frame->actionFor(kSummary)->trigger();
        ReportPreview* preview = nullptr;
        // ASSERT macros return without a value, so they sit in a lambda that is called at once.
        // After a failure the function still returns, possibly with null, which is why callers
        // check the pointer.
        [&] {
            // The preview appears some time after the trigger, so the lookup is repeated on every
            // pass of the wait.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (preview = frame->findChild<ReportPreview*>()) != nullptr && preview->isVisible(); },
                10000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isLaidOut(); }, 10000));
        }();
        return preview;
    }

    std::unique_ptr<Main> frame;
};

} // namespace

TEST_F(FramePreviewTest, SummaryPreviewIsAChildOfTheFrameShowingAWholePageAndKeepsItsPlacement)
{
    ReportPreview* preview = openSummary();
    ASSERT_NE(preview, nullptr);
    // A preview inside the frame has a subwindow as its parent. For a window of its own the cast
    // gives null.
    auto* holder = qobject_cast<QMdiSubWindow*>(preview->parentWidget());
    ASSERT_NE(holder, nullptr) << "the summary's preview is a window of its own";
    EXPECT_EQ(holder->mdiArea(), frame->mdiArea());
    EXPECT_EQ(preview->window(), frame.get());
    EXPECT_EQ(preview->pageCount(), 3);

    // A whole page at the height of the frame's area, not a thumbnail.
    const QSize room = frame->mdiArea()->viewport()->size();
    EXPECT_EQ(preview->zoom(), ReportPreview::Zoom::FitPage);
    // Scale times page height is the height of the page on screen. In an area 800 high it must
    // reach 600.
    const double pageHeight = preview->scale() * Report::PageHeight;
    EXPECT_GE(holder->height(), room.height() - 2);
    EXPECT_GE(pageHeight, 0.75 * room.height()) << pageHeight << " of " << room.height();
    EXPECT_LE(holder->frameGeometry().bottom(), room.height());
    // The holder must also be wide enough for the page's proportions: at 8.5 by 11, a page 660
    // high needs a width of 510.
    EXPECT_GE(holder->width(), int(pageHeight * Report::PageWidth / Report::PageHeight));

    // Its placement is kept for the next time.
    holder->setGeometry(30, 20, 600, 560);
    QTest::keyClick(preview, Qt::Key_Escape);
    // The old preview must be gone before the report runs again, or openSummary would find that
    // one instead of the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->findChild<ReportPreview*>() == nullptr; }, 5000));
    EXPECT_EQ(ini->fetchInt(kSummary, QStringLiteral("Width")), 600);
    ReportPreview* again = openSummary();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->parentWidget()->geometry(), QRect(30, 20, 600, 560));
    QTest::keyClick(again, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->findChild<ReportPreview*>() == nullptr; }, 5000));
}

// Follows one setting all the way: landscape chosen in Print Setup must reach the shared printer,
// the print dialog of the preview and finally the pages of the printed PDF.
TEST_F(FramePreviewTest, ReportsPrintOnThePrinterAndPageSetupOfPrintSetup)
{
    QTemporaryDir out;
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    // This is the printer the whole program shares, so the orientation and file name set here are
    // put back at the end of the test.
    QPrinter& printer = SharedPrinter::printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // Starting from portrait makes sure that landscape can only come from the dialog.
    printer.setPageOrientation(QPageLayout::Portrait);

    // File / Print Setup: landscape.
    QAction* setup = frame->findChild<QAction*>(QStringLiteral("printSetup"));
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    auto* pageSetup = frame->findChild<QPageSetupDialog*>(QStringLiteral("pageSetupDialog"));
    ASSERT_NE(pageSetup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pageSetup));
    auto* landscape = pageSetup->findChild<QRadioButton*>(QStringLiteral("landscape"));
    ASSERT_NE(landscape, nullptr);
    // The space key checks the radio button that has the focus, as a user at the keyboard would
    // do.
    landscape->setFocus();
    QTest::keyClick(landscape, Qt::Key_Space);
    ASSERT_TRUE(landscape->isChecked());
    auto* box = pageSetup->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    settle();
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    // The preview's Print asks about that printer and prints there.
    ReportPreview* preview = openSummary();
    ASSERT_NE(preview, nullptr);
    // The spy is connected before the click, so that a job that finishes quickly is not missed.
    QSignalSpy done(preview, &ReportPreview::jobFinished);
    QTest::mouseClick(preview->printButton(), Qt::LeftButton);
    auto* dialog = preview->findChild<QPrintDialog*>(QStringLiteral("printDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->printer(), &printer);
    dialog->accept();
    // wait() returns only for a further signal, so the count is looked at first. With the job
    // already finished, waiting alone would run into the timeout.
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    EXPECT_TRUE(done.at(0).at(0).toBool()) << preview->errorText().toStdString();
    EXPECT_FALSE(SharedPrinter::isBusy());

    ASSERT_EQ(pdftools::pageCount(printed), 3);
    const QString info = pdftools::run(QStringLiteral("pdfinfo"), {printed});
    // A line such as "Page size: 792 x 612 pts" gives a width of 792 and a height of 612.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    const double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
    EXPECT_GT(width, height) << "printed in landscape";
    // The whole page fits on the landscape sheet: its footer rule and last row are on it.
    const auto words = pdftools::words(printed);
    const pdftools::Word* last = pdftools::find(words, QStringLiteral("Brand60"), 3);
    ASSERT_NE(last, nullptr);
    EXPECT_LT(last->yMax, height);
    // The upright page is shrunk to the height of the sheet and centred. On 792 by 612 it is 612 *
    // 8.5 / 11 = 472.9 wide, which leaves 159.5 on each side. The last row must start to the right
    // of that margin, less one point of tolerance.
    EXPECT_GT(last->xMin, (width - height * 8.5 / 11) / 2 - 1); // centred across
    EXPECT_TRUE(pdftools::pagesText(printed).value(0).contains(QLatin1String("Cigar Dossier Summary")));
    QTest::keyClick(preview, Qt::Key_Escape);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setOutputFileName(QString());
}
