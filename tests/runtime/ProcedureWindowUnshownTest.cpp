/*
 * Checks windows that finish inside init() and are not shown: the caller must still get the
 * response they ended with, after the event loop has turned, and must not stay blocked. A window
 * that merely refuses to open answers cancelled instead.
 */
#include "FakeWindow.h"

#include "runtime/IniManager.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tbx;
using tbx::test::FakeWindow;
using tbx::test::settle;

namespace {

// A window that does its work in init() and ends there without showing.
class Unshown : public ProcedureWindow
{
public:
    explicit Unshown(Response r) : ProcedureWindow(QStringLiteral("Unshown")), m_r(r) {}
    // Returning false alone would count as a refusal and answer cancelled; the response handed
    // over first is what lets RequestCompleted reach the caller.
    bool init() override
    {
        endWithoutShowing(m_r);
        return false;
    }
    Response m_r;
};

TEST(ProcedureWindowUnshownTest, TheCallerHearsTheResponseOfAWindowThatEndedUnseen)
{
    QTemporaryDir dir;
    IniManager ini(dir.filePath(QStringLiteral("Tabacora.Ini")));
    // The inner block destroys the frame and its windows while this manager is still global.
    IniManager::setGlobal(&ini);
    {
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.show();
        auto* caller = new FakeWindow(QStringLiteral("Caller"));
        ASSERT_TRUE(caller->openInArea(area));
        std::vector<Response> heard;
        for (Response r : {RequestCompleted, RequestCancelled}) {
            auto* w = new Unshown(r);
            caller->runChild(w, DeleteRecord, [&](Response got) { heard.push_back(got); });
            EXPECT_FALSE(w->isVisible());
            // The one sub window is the caller's, so the unseen window left no empty frame in the
            // area.
            EXPECT_TRUE(area->subWindowList().size() == 1);
            settle();
        }
        EXPECT_EQ(heard, (std::vector<Response>{RequestCompleted, RequestCancelled}));
        EXPECT_FALSE(caller->isBlocked());
        EXPECT_TRUE(caller->isEnabled());
        // A plain refusal still answers cancelled.
        auto* refused = new FakeWindow(QStringLiteral("Refused"), nullptr, true);
        caller->runChild(refused, ChangeRecord, [&](Response got) { heard.push_back(got); });
        settle();
        EXPECT_EQ(heard.back(), RequestCancelled);
    }
    settle();
    IniManager::setGlobal(nullptr);
}

} // namespace
