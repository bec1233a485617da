#pragma once
// The main of a benchmark that opens real windows: a headless QApplication around the runs, and the
// data layer taken down after them.
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace tbx::bench {

inline int runWidgetBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    errors().init();
    GLO = Globals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db().shutdown();
    DataManagers::destroy();
    return 0;
}

} // namespace tbx::bench
