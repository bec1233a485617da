#pragma once
#include "StoreFixture.h"
#include "runtime/IniManager.h"

#include <memory>

namespace tbx::test {

// A window test on either store: the data folder of StoreTest with an INI file of its own as the
// program's, for the windows' sizes and choices. A fixture's SetUp returns after this one's when
// IsSkipped() or HasFatalFailure().
class StoreWindowTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ini = std::make_unique<IniManager>(folder->file(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
    }
    void TearDown() override
    {
        IniManager::setGlobal(nullptr);
        StoreTest::TearDown();
    }
    std::unique_ptr<IniManager> ini;
};

} // namespace tbx::test
