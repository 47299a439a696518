#pragma once

// The main of a benchmark that paints: the registered benchmarks run under a Qt application of
// type `Application` (QGuiApplication, or QApplication for widgets) on the offscreen platform,
// unless QT_QPA_PLATFORM names another. The application lives in this call, so it is gone
// before the exit handlers run (a function-static one crashed at exit).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

namespace pm::bench {

template <typename Application>
int runQtBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace pm::bench
