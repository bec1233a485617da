/*
 * Opens the splash and the about window as top-level windows and drives them with mouse events.
 * The splash must close on a click or a double click, set the global flag and store its position,
 * while the about window must ignore a click on its body and leave no trace in the INI file or the
 * flag. Closing finishes only when events are processed, so each test calls settle() before it
 * looks at the result.
 */
#include "ShellFixture.h"

#include "shell/SplashDesign.h"
#include "shell/TBXAbout.h"
#include "shell/TBXSplash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

using SplashTest = ShellTest;

// A missing label gives an empty string, so the comparison fails cleanly instead of crashing on a
// null pointer.
QString labelText(QWidget* w, const char* name)
{
    auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
}

TEST_F(SplashTest, ShowsTheVersionTwiceAndClosesOnAClickSettingTheFlag)
{
    auto* splash = new TBXSplash;
    // The window may be deleted while it closes; the guard then turns null, so the later check
    // accepts either a deleted or a hidden window.
    QPointer<TBXSplash> guard(splash);
    ASSERT_TRUE(splash->openTopLevel(nullptr, Qt::NonModal));
    EXPECT_EQ(errors().procedure(), QStringLiteral("TBXSplash"));
    EXPECT_EQ(labelText(splash, "versionLabel"), QStringLiteral("Version:"));
    EXPECT_EQ(labelText(splash, "versionText"), QStringLiteral("1.0.0"));
    EXPECT_EQ(splash->findChild<QLineEdit*>(QStringLiteral("versionField"))->text(), QStringLiteral("1.0.0"));
    for (const char* picture : {"splashImage", "badgeImage"}) {
        auto* l = splash->findChild<QLabel*>(QLatin1String(picture));
        ASSERT_TRUE(l) << picture;
        EXPECT_FALSE(l->pixmap().isNull()) << picture;
    }
    EXPECT_FALSE(splash->findChild<QPushButton*>());

    // Its timer: five seconds, running.
    QTimer* timer = splash->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_TRUE(timer->isActive());

    EXPECT_FALSE(GLO.SplashClosed);
    // A known position is set first, so that the 150 read back as XPos can only come from this
    // move.
    splash->move(150, 120);
    QTest::mouseClick(splash->findChild<SplashDesign*>(), Qt::RightButton);
    EXPECT_TRUE(splash->isVisible()); // closes on the next turn
    settle();
    EXPECT_TRUE(GLO.SplashClosed);
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(ini->fetchInt(QStringLiteral("TBXSplash"), QStringLiteral("XPos")), 150);
    EXPECT_NE(errors().procedure(), QStringLiteral("TBXSplash"));
}

TEST_F(SplashTest, ADoubleClickClosesItToo)
{
    auto* splash = new TBXSplash;
    ASSERT_TRUE(splash->openTopLevel(nullptr, Qt::NonModal));
    // Here the event goes to the window itself, not to the design widget inside it. The pointer is
    // not used again after settle(), as the window may be gone.
    QTest::mouseDClick(splash, Qt::LeftButton);
    settle();
    EXPECT_TRUE(GLO.SplashClosed);
}

TEST_F(SplashTest, AboutStaysUntilExitAndSavesNoPlacement)
{
    auto* about = new TBXAbout(1);
    QPointer<TBXAbout> guard(about);
    ASSERT_TRUE(about->openTopLevel(nullptr, Qt::ApplicationModal));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(labelText(about, "versionLabel"), QStringLiteral("Version:"));
    EXPECT_EQ(labelText(about, "versionText"), QStringLiteral("1.0.0"));
    ASSERT_TRUE(about->exitButton());
    EXPECT_EQ(about->exitButton()->text(), QStringLiteral("E&xit"));
    EXPECT_FALSE(about->exitButton()->icon().isNull());

    QTest::mouseClick(about, Qt::LeftButton);
    settle();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(about->isVisible());
    // Without a timer nothing but the user closes it, unlike the splash with its five seconds.
    EXPECT_FALSE(about->findChild<QTimer*>());

    QTest::mouseClick(about->exitButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_FALSE(ini->hasSection(QStringLiteral("TBXAbout")));
    EXPECT_FALSE(GLO.SplashClosed);
}

} // namespace
