// The preview of a report run from a window inside the frame: it opens in the same MDI area, and
// closing it closes the window that holds it, however it is closed and maximised or not.
#include "../reportengine/SampleReport.h"

#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"
#include "reports/PreparedReport.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

enum class CloseBy { Button, Escape, CloseBox };

struct Case
{
    CloseBy by;
    bool maximised;
    const char* name;
};

class PreviewInFrameTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        m_frame.setWindowTitle(QStringLiteral("Tabacora"));
        m_frame.menuBar()->addMenu(QStringLiteral("&File"));
        m_area = new QMdiArea(&m_frame);
        m_frame.setCentralWidget(m_area);
        m_frame.resize(1000, 800);
        m_caller = new QWidget;
        m_caller->setWindowTitle(QStringLiteral("Dossier"));
        m_callerFrame = m_area->addSubWindow(m_caller);
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    PreparedReport sampleJob()
    {
        PreparedReport job;
        auto source = std::make_unique<MemoryReportSource>();
        sample::fill(*source, 30);
        job.report = sample::report(*source);
        job.source = std::move(source);
        return job;
    }

    QMainWindow m_frame;
    QMdiArea* m_area = nullptr;
    QWidget* m_caller = nullptr;
    QMdiSubWindow* m_callerFrame = nullptr;
};

} // namespace

TEST_P(PreviewInFrameTest, ClosingThePreviewClosesItsWindow)
{
    const Case c = GetParam();
    int response = 0;
    runReport(sampleJob(), m_caller, [&](int r) { response = r; });
    ReportPreview* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = m_area->findChild<ReportPreview*>()) != nullptr && preview->isVisible(); }, 10000));
    QPointer<QMdiSubWindow> holder = qobject_cast<QMdiSubWindow*>(preview->parentWidget());
    ASSERT_NE(holder, nullptr) << "the preview opens in the frame";
    EXPECT_EQ(holder->mdiArea(), m_area);
    EXPECT_FALSE(m_callerFrame->isEnabled()); // the caller waits for it
    if (c.maximised) {
        holder->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder->isMaximized(); }, 5000));
        EXPECT_TRUE(m_frame.windowTitle().contains(QLatin1String("Print Preview")))
            << m_frame.windowTitle().toStdString();
    }

    switch (c.by) {
    case CloseBy::Button:
        QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
        break;
    case CloseBy::Escape:
        QTest::keyClick(preview, Qt::Key_Escape);
        break;
    case CloseBy::CloseBox:
        if (c.maximised) {
            // A maximised child's buttons stand in the frame's menu bar; the close button at its end.
            QWidget* corner = m_frame.menuBar()->cornerWidget(Qt::TopRightCorner);
            ASSERT_NE(corner, nullptr);
            ASSERT_TRUE(corner->isVisible());
            QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(corner->width() - 8, corner->height() / 2));
        } else {
            // The title bar's close box closes its sub-window; the style's place for it is not
            // where the offscreen platform draws it, so the sub-window is closed as the box does.
            holder->close();
        }
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return (response) == (ReportResponse::Completed); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.isNull() || !holder->isVisible(); }, 5000));
    for (QMdiSubWindow* sub : m_area->subWindowList())
        EXPECT_EQ(sub, m_callerFrame) << sub->windowTitle().toStdString();
    // The caption no longer names the preview, and the caller shows again (maximised in its turn
    // when the preview was).
    EXPECT_FALSE(m_frame.windowTitle().contains(QLatin1String("Preview"))) << m_frame.windowTitle().toStdString();
    EXPECT_TRUE(m_callerFrame->isVisible());
    EXPECT_EQ(m_area->activeSubWindow(), m_callerFrame);
    EXPECT_TRUE(m_callerFrame->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, PreviewInFrameTest,
                         ::testing::Values(Case{CloseBy::Button, false, "Button"},
                                           Case{CloseBy::Escape, false, "Escape"},
                                           Case{CloseBy::CloseBox, false, "CloseBox"},
                                           Case{CloseBy::Button, true, "ButtonMaximised"},
                                           Case{CloseBy::Escape, true, "EscapeMaximised"},
                                           Case{CloseBy::CloseBox, true, "CloseBoxMaximised"}),
                         [](const auto& info) { return std::string(info.param.name); });
