/*
 * Checks the registry of window factories by name: an unknown name gives null, and two starts give
 * two separate windows, which the caller owns.
 */
#include "FakeWindow.h"

#include "runtime/WindowRegistry.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tbx;

TEST(WindowRegistryTest, MakesAFreshWindowPerStartAndAnnouncesChanges)
{
    const QString name = QStringLiteral("BrowseRegistered");
    QSignalSpy changed(&WindowRegistry::instance(), &WindowRegistry::changed);
    EXPECT_FALSE(WindowRegistry::has(name));
    EXPECT_EQ(WindowRegistry::create(name), nullptr);

    WindowRegistry::add(name, [name] { return new tbx::test::FakeWindow(name); });
    EXPECT_TRUE(WindowRegistry::has(name));
    EXPECT_TRUE(WindowRegistry::names().contains(name));
    std::unique_ptr<ProcedureWindow> one(WindowRegistry::create(name));
    std::unique_ptr<ProcedureWindow> two(WindowRegistry::create(name));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(one->procedure(), name);

    WindowRegistry::remove(name);
    EXPECT_FALSE(WindowRegistry::has(name));
    // Two signals, one from add and one from remove: neither the failed create nor the two that
    // worked announces anything.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), name);
}
