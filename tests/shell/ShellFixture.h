#pragma once
// A data folder with the delivered configuration, an INI file in it, and fake module windows
// registered under the names the frame starts, each logging when it opens.
#include "../runtime/FakeWindow.h"
#include "DataFixture.h"

#include "dictionary/Dates.h"
#include "runtime/IniManager.h"
#include "runtime/WindowRegistry.h"

#include <memory>

namespace tbx::test {

class ShellTest : public DataTest
{
protected:
    static QStringList moduleNames()
    {
        return {QStringLiteral("BrowseCigars"), QStringLiteral("BrowseHumidor"), QStringLiteral("BrowsePurchase"),
                QStringLiteral("BrowseLocations")};
    }

    void SetUp() override
    {
        DataTest::SetUp();
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        // Whatever the subsystems registered, the frame sees only these fakes.
        for (const QString& name : WindowRegistry::names())
            WindowRegistry::remove(name);
        for (const QString& name : moduleNames())
            WindowRegistry::add(name, [this, name] { return new FakeWindow(name, &opened); });
    }

    void TearDown() override
    {
        settle();
        for (const QString& name : moduleNames())
            WindowRegistry::remove(name);
        Clock::reset();
        IniManager::setGlobal(nullptr);
        DataTest::TearDown();
    }

    void setStartUp(bool cigar, bool humidor, bool purchase, bool contacts)
    {
        GLO.OpenCigarWindowAtStartup = cigar;
        GLO.OpenHumidorWindowAtStartup = humidor;
        GLO.OpenPurchaseWindowAtStartup = purchase;
        GLO.OpenContactsWindowAtStartup = contacts;
    }

    std::unique_ptr<IniManager> ini;
    QStringList opened;
};

} // namespace tbx::test
