#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

namespace brivon::testing {

// Runs the benchmarks of widgets in an application on the offscreen platform, unless another
// platform is asked for.
inline int runWidgetBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace brivon::testing
