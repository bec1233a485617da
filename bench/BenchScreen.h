#pragma once
// Where a bench's windows open: an MDI area shown at a fixed size, and an INI file of its own that
// is the program's for as long as the screen lives.
#include "runtime/IniManager.h"

#include <QMdiArea>
#include <QSize>
#include <QTemporaryDir>
#include <memory>

namespace tbx::bench {

struct BenchScreen
{
    explicit BenchScreen(QSize size = QSize(1200, 800))
        : ini(std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")))),
          area(std::make_unique<QMdiArea>())
    {
        IniManager::setGlobal(ini.get());
        area->resize(size);
        area->show();
    }
    ~BenchScreen() { IniManager::setGlobal(nullptr); }
    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMdiArea> area;
};

} // namespace tbx::bench
