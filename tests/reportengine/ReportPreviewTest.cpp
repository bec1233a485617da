/*
 * Drives the report preview window as a user would, with clicks and keys, and checks the page
 * shown, the zoom, the files written and the settings kept. The fixture lays a sample report out
 * into pictures, and a preview takes either those finished pictures or a shared page store that
 * may still be filling. With a store, pages are appended first and the preview is then told
 * through pagesChanged(); finish() marks the layout as complete. Saved and printed PDFs are read
 * back with the tools of PdfTools.h, so the checks rest on the file's contents. Settings pass
 * through the global IniManager, which tests share and the fixture resets.
 */
#include "PdfTools.h"
#include "SampleReport.h"
#include "reportengine/ReportPageStore.h"
#include "reportengine/ReportPageView.h"
#include "reportengine/ReportPageWriter.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRenderer.h"
#include "runtime/IniManager.h"
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

class ReportPreviewTest : public ::testing::Test
{
protected:
    // 50 records: three pages of the sample listing.
    std::vector<QPicture> samplePages(int records = 50)
    {
        MemoryReportSource source;
        sample::fill(source, records);
        std::vector<QPicture> pages;
        renderPages(sample::report(source), source, pages);
        return pages;
    }
    // The IniManager a test sets is a local of its body and is gone by now. Clearing the pointer
    // here also covers a test that an ASSERT ended early, and gives the next test the null global
    // that WithoutIniNothingIsKept asserts.
    void TearDown() override { IniManager::setGlobal(nullptr); }
    QTemporaryDir m_dir;
};

void click(QToolButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST_F(ReportPreviewTest, ButtonsNavigateThePages)
{
    ReportPreview preview(samplePages(), QStringLiteral("Sample Listing"));
    preview.show();
    ASSERT_EQ(preview.pageCount(), 3);
    // Made after show(), so the count below covers the clicks alone.
    QSignalSpy changed(&preview, &ReportPreview::currentPageChanged);

    struct Step
    {
        QToolButton* button;
        int page;
        bool back;
        bool forward;
    };
    // The steps build on each other from page 1: 2, 3, 2, 1, 3, 1. Each one changes the page, so
    // the signal count must equal the number of steps; a step that stays on its page would break
    // that check.
    const Step steps[] = {
        {preview.nextButton(), 2, true, true},     {preview.nextButton(), 3, true, false},
        {preview.previousButton(), 2, true, true}, {preview.firstButton(), 1, false, true},
        {preview.lastButton(), 3, true, false},    {preview.firstButton(), 1, false, true},
    };
    EXPECT_EQ(preview.pageLabel()->text(), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(preview.previousButton()->isEnabled());
    for (const Step& step : steps) {
        click(step.button);
        EXPECT_EQ(preview.currentPage(), step.page) << step.button->objectName().toStdString();
        EXPECT_EQ(preview.pageLabel()->text(), QStringLiteral("Page %1 of 3").arg(step.page));
        EXPECT_EQ(preview.previousButton()->isEnabled(), step.back);
        EXPECT_EQ(preview.firstButton()->isEnabled(), step.back);
        EXPECT_EQ(preview.nextButton()->isEnabled(), step.forward);
        EXPECT_EQ(preview.lastButton()->isEnabled(), step.forward);
    }
    // Counted before the keys below, which turn pages too. The last click left page 1 showing, so
    // Page Down leads to 2 and Ctrl+End to 3.
    EXPECT_EQ(changed.count(), int(std::size(steps)));
    QTest::keyClick(&preview, Qt::Key_PageDown);
    EXPECT_EQ(preview.currentPage(), 2);
    QTest::keyClick(&preview, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(preview.currentPage(), 3);
}

TEST_F(ReportPreviewTest, PageKeysTurnThePageWhereverTheFocusIs)
{
    ReportPreview preview(samplePages(), QStringLiteral("Sample Listing"));
    preview.setZoom(ReportPreview::Zoom::Percent200); // the scroll area has a page of its own to scroll
    preview.show();
    // Keyboard focus takes effect in an active window; without this wait focusWidget() could still
    // be null below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    auto* page = preview.findChild<ReportPageView*>();
    ASSERT_NE(page, nullptr);

    struct Where
    {
        const char* name;
        std::function<void()> focus;
    };
    const Where places[] = {
        {"a click on the page", [&] { QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(40, 40)); }},
        {"the zoom box", [&] { preview.zoomBox()->setFocus(Qt::TabFocusReason); }},
        {"the next button", [&] { preview.nextButton()->setFocus(Qt::TabFocusReason); }},
    };
    for (const Where& where : places) {
        // Each place starts from page 1, whatever page the round before ended on, as the pages in
        // the key table count from there.
        preview.setCurrentPage(1);
        where.focus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << where.name;
        // The focus may rest on the preview itself or on a child, but it must be inside this
        // window, or the keys would test something else.
        ASSERT_TRUE(focus == &preview || preview.isAncestorOf(focus)) << where.name;
        struct Step
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int page;
        };
        // The third Page Down and the last Page Up hit the ends: page 3 stays 3 and page 1 stays
        // 1.
        for (const Step& step :
             {Step{Qt::Key_PageDown, {}, 2}, Step{Qt::Key_PageDown, {}, 3}, Step{Qt::Key_PageDown, {}, 3},
              Step{Qt::Key_PageUp, {}, 2}, Step{Qt::Key_End, Qt::ControlModifier, 3},
              Step{Qt::Key_Home, Qt::ControlModifier, 1}, Step{Qt::Key_PageUp, {}, 1}}) {
            // The focus is looked up again for each key, since turning a page can move it: on page
            // 3 the next button is disabled, and Qt takes the focus away from a disabled widget.
            QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
            EXPECT_EQ(preview.currentPage(), step.page) << where.name << ", key " << step.key;
        }
        // A combo box changes its choice on paging keys, so an unchanged zoom shows that the
        // focused zoom box did not take them for itself.
        EXPECT_EQ(preview.zoom(), ReportPreview::Zoom::Percent200) << where.name;
    }
}

TEST_F(ReportPreviewTest, PageLabelFitsTheLastPageNumber)
{
    // A long report still being laid out, in a preview made as narrow as it goes while the count
    // had one digit, on its own and in an MDI area.
    QPicture blank;
    {
        // The painter has to end before the picture is used, hence the block around it.
        QPainter painter(&blank);
        painter.drawPoint(0, 0);
    }
    for (bool inMdi : {false, true}) {
        auto store = std::make_shared<ReportPageStore>();
        store->append(blank);
        QMdiArea area;
        area.resize(1000, 900);
        auto* preview = new ReportPreview(store, QStringLiteral("Long Listing"));
        QWidget* frame = preview;
        if (inMdi) {
            frame = area.addSubWindow(preview);
            area.show();
        }
        // On its own the preview belongs to this pointer. In the MDI case addSubWindow() has made
        // it a child of the sub window, which the area deletes, so owning it here too would delete
        // it twice.
        std::unique_ptr<QWidget> owned(inMdi ? nullptr : preview);
        frame->resize(10, 400);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->window()));
        // One page is in the store already; 39999 more make the 40000 the label must show.
        for (int i = 1; i < 40000; ++i)
            store->append(blank);
        // Told twice: first with the new count while the layout is still open, then with the
        // layout finished, when the label drops its trailing dots.
        preview->pagesChanged();
        store->finish(true);
        preview->pagesChanged();
        click(preview->lastButton());
        QLabel* label = preview->pageLabel();
        EXPECT_EQ(label->text(), QStringLiteral("Page 40000 of 40000"));
        // The new width reaches the label through layout events, so the loop has to run before its
        // size is compared with what its text needs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() >= label->sizeHint().width(); }))
            << inMdi << ": " << label->width() << " < " << label->sizeHint().width();
        // Nothing of the tool bar runs into its neighbour or off the window's edge.
        EXPECT_LE(label->geometry().right(), preview->nextButton()->geometry().left()) << inMdi;
        EXPECT_LE(preview->closeButton()->geometry().right(), preview->width()) << inMdi;
        // Bites in the MDI case, where the frame is the sub window around the preview and must
        // have grown with it.
        EXPECT_GE(frame->width(), preview->width()) << inMdi;
    }
}

TEST_F(ReportPreviewTest, ZoomScalesThePage)
{
    ReportPreview preview(samplePages(5), QStringLiteral("Sample Listing"));
    preview.resize(800, 700);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    const double dpi = preview.logicalDpiX();

    preview.setZoom(ReportPreview::Zoom::Percent100);
    // Report units are thousandths of an inch, and the scale is pixels per unit: at 96 dpi, 100%
    // gives 0.096 and 50% gives 0.048.
    EXPECT_NEAR(preview.scale(), dpi / 1000.0, 1e-9);
    preview.setZoom(ReportPreview::Zoom::Percent50);
    EXPECT_NEAR(preview.scale(), dpi / 2000.0, 1e-9);
    // The comma operator sets the zoom first and then reads the scale that results from it.
    const double fitPage = (preview.setZoom(ReportPreview::Zoom::FitPage), preview.scale());
    const double fitWidth = (preview.setZoom(ReportPreview::Zoom::FitWidth), preview.scale());
    // A page is taller than wide: fitting it whole takes a smaller scale than fitting its width.
    EXPECT_LT(fitPage, fitWidth);
    EXPECT_LE(fitPage * Report::PageHeight, 700.0);

    // The zoom box drives the same zooms.
    QComboBox* box = preview.zoomBox();
    box->setFocus();
    // The zoom is at Fit Width by now; going back to the first entry gives the two key presses a
    // known start.
    box->setCurrentIndex(0);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down); // Fit Page -> Fit Width -> 50%
    EXPECT_EQ(preview.zoom(), ReportPreview::Zoom::Percent50);
}

TEST_F(ReportPreviewTest, SavesAndPrintsTheSamePages)
{
    ReportPreview preview(samplePages(), QStringLiteral("Sample Listing"));
    const QString saved = m_dir.filePath(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(preview.saveAsPdf(saved)) << preview.errorText().toStdString();
    EXPECT_EQ(pdftools::pageCount(saved), 3);
    const QStringList pages = pdftools::pagesText(saved);
    ASSERT_EQ(pages.size(), 3);
    // The last of the 50 records stands on the last page, so no page was lost or put out of order
    // at the end.
    EXPECT_TRUE(pages[2].contains(QLatin1String("Cigar50")));
    EXPECT_TRUE(pages[2].contains(QLatin1String("Page 3")));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    ASSERT_TRUE(preview.printTo(printer));
    EXPECT_EQ(pdftools::pageCount(printed), 3);
    const std::vector<pdftools::Word> printedWords = pdftools::words(printed);
    const pdftools::Word* anchor = pdftools::find(printedWords, QStringLiteral("Anchor"), 2);
    ASSERT_NE(anchor, nullptr);
    // 72 points are one inch. A page drawn from the corner of the printable area instead of the
    // paper's would be off by the printer's margins.
    EXPECT_NEAR(anchor->xMin, 72.0, 1.5);
    EXPECT_NEAR(anchor->yMin, 72.0, 3.0);

    // A page range given in the print dialog prints those pages only.
    printer.setPrintRange(QPrinter::PageRange);
    // The same file is written again, now with two pages. Its first page still reads "Page 2", as
    // the number belongs to the laid out page and not to its place in the printout.
    printer.setFromTo(2, 3);
    ASSERT_TRUE(preview.printTo(printer));
    EXPECT_EQ(pdftools::pageCount(printed), 2);
    EXPECT_TRUE(pdftools::pagesText(printed).value(0).contains(QLatin1String("Page 2")));

    // The folder does not exist, so the file cannot be opened: the call must report failure and
    // leave a text saying why.
    EXPECT_FALSE(preview.saveAsPdf(m_dir.filePath(QStringLiteral("missing/x.pdf"))));
    EXPECT_FALSE(preview.errorText().isEmpty());
}

TEST_F(ReportPreviewTest, SettingsKeptInTheProcedureSection)
{
    // Declared before the previews, so that it outlives them: locals go in reverse order, and a
    // closing preview writes its settings here.
    IniManager ini(m_dir.filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(&ini);
    const QString section = QStringLiteral("PrintSampleList");
    {
        ReportPreview preview(samplePages(5), QStringLiteral("Sample Listing"), section);
        preview.showWithSavedPlacement();
        // Zoom and geometry are changed after the window is shown, so the values found in the ini
        // file below come from closing it and not from its defaults.
        preview.setZoom(ReportPreview::Zoom::Percent150);
        preview.setGeometry(40, 50, 640, 580);
        click(preview.closeButton());
    }
    EXPECT_EQ(ini.fetch(section, QStringLiteral("Zoom")), QStringLiteral("150"));
    EXPECT_EQ(ini.fetchInt(section, QStringLiteral("Width")), 640);
    EXPECT_EQ(ini.fetchInt(section, QStringLiteral("Height")), 580);
    // The fallback of -1 tells a missing entry from a stored 0, which is what a window that was
    // not maximized must leave.
    EXPECT_EQ(ini.fetchInt(section, QStringLiteral("Maximize"), -1), 0);
    // Checked for presence alone: a window system may place a window elsewhere than asked, so
    // exact positions would not be dependable.
    EXPECT_TRUE(ini.has(section, QStringLiteral("XPos")));
    EXPECT_TRUE(ini.has(section, QStringLiteral("YPos")));

    // A second preview with the same section name must take up the zoom and size the first one
    // left.
    ReportPreview again(samplePages(5), QStringLiteral("Sample Listing"), section);
    again.showWithSavedPlacement();
    EXPECT_EQ(again.zoom(), ReportPreview::Zoom::Percent150);
    EXPECT_EQ(again.zoomBox()->currentText(), QStringLiteral("150%"));
    EXPECT_EQ(again.size(), QSize(640, 580));
}

TEST_F(ReportPreviewTest, WithoutIniNothingIsKept)
{
    // Depends on TearDown() having cleared what an earlier test set. The section name passed below
    // then has nowhere to be read from, and the zoom falls back to Fit Page.
    ASSERT_EQ(IniManager::global(), nullptr);
    ReportPreview preview(samplePages(5), QStringLiteral("Sample Listing"), QStringLiteral("PrintSampleList"));
    preview.showWithSavedPlacement();
    EXPECT_EQ(preview.zoom(), ReportPreview::Zoom::FitPage);
    QSignalSpy closed(&preview, &ReportPreview::closed);
    click(preview.closeButton());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(ReportPreviewTest, SavesInTheBackgroundWhileTheLayoutGoesOnAndCancelLeavesNoFile)
{
    // A store still being filled: the job writes what is there and waits for the rest.
    std::vector<QPicture> pages = samplePages();
    auto store = std::make_shared<ReportPageStore>();
    store->append(pages[0]);
    store->append(pages[1]);
    ReportPreview preview(store, QStringLiteral("Sample Listing"));
    preview.show();
    EXPECT_EQ(preview.pageLabel()->text(), QStringLiteral("Page 1 of 2..."));
    EXPECT_FALSE(preview.isLaidOut());

    struct Case
    {
        bool cancel;
        const char* file;
    };
    // The cancelled case has to come first: it needs the store unfinished, and the second case is
    // the one that adds the last page and finishes it.
    for (const Case& c : {Case{true, "cancelled.pdf"}, Case{false, "saved.pdf"}}) {
        const QString file = m_dir.filePath(QString::fromLatin1(c.file));
        QSignalSpy done(&preview, &ReportPreview::jobFinished);
        // The Save button asks for the file; the job then runs behind its progress window.
        click(preview.saveButton());
        auto* dialog = preview.findChild<QFileDialog*>(QStringLiteral("saveDialog"));
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(file);
        // The dialog enables its Save button once its file list has looked at the folder, which
        // it does on a thread of its own: Return before that is ignored.
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, 10000));
        // The button itself: a Return was now and then lost to the file name entry (its completer).
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview.job() != nullptr; }, 10000));
        ASSERT_NE(preview.jobProgress(), nullptr);
        EXPECT_TRUE(preview.jobProgress()->isVisible());
        EXPECT_FALSE(preview.saveButton()->isEnabled());
        // Two pages are in the store, so at a count of 2 the job has written what there is and
        // cannot complete. Cancel thus meets it midway, and the other case adds the third page to
        // a job already under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (preview.job()->pagesWritten()) == (2); }, 10000));
        if (c.cancel) {
            QTest::mouseClick(preview.jobProgress()->cancelButton(), Qt::LeftButton);
        } else {
            store->append(pages[2]);
            store->finish(true);
            preview.pagesChanged();
        }
        // The signal may have come already, and wait() would then wait for another one; so the
        // count is looked at first.
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
        // The signal's first argument tells success: false after a cancel, true once the file is
        // complete.
        EXPECT_EQ(done.at(0).at(0).toBool(), !c.cancel);
        EXPECT_EQ(preview.job(), nullptr);
        EXPECT_TRUE(preview.saveButton()->isEnabled());
        if (c.cancel) {
            EXPECT_FALSE(QFile::exists(file));
        } else {
            EXPECT_EQ(pdftools::pageCount(file), 3);
            // value(2) gives an empty text when there are fewer than three pages, so a short file
            // fails the check instead of reading past the list.
            EXPECT_TRUE(pdftools::pagesText(file).value(2).contains(QLatin1String("Cigar50")));
            EXPECT_EQ(preview.pageLabel()->text(), QStringLiteral("Page 1 of 3"));
        }
    }
}

TEST_F(ReportPreviewTest, PagesComeBackFromTheSpoolAlike)
{
    // More pages than the store keeps decoded: those read back from its file draw as recorded.
    std::vector<QPicture> pages = samplePages(400);
    ASSERT_GT(pages.size(), 12u);
    ReportPageStore store(3);
    for (const QPicture& page : pages)
        ASSERT_TRUE(store.append(page));
    store.finish(true);
    ASSERT_EQ(store.count(), int(pages.size()));
    // The store keeps 3 pages decoded and has taken in more than 12, so the early pages asked for
    // here were pushed out long ago. Going back to 0 and 7 asks again for pages fetched a moment
    // before.
    for (int i : {0, int(pages.size()) - 1, 7, 0, 7})
        EXPECT_EQ(QByteArray(store.page(i).data(), int(store.page(i).size())),
                  QByteArray(pages[size_t(i)].data(), int(pages[size_t(i)].size())))
            << i;
    // The index one past the last page gives an empty picture.
    EXPECT_EQ(store.readPage(int(pages.size())).size(), 0u);
}
