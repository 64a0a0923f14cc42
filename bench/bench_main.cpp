// Runs every benchmark, prints the medians as docs/performance.md's table, and fails when a
// benchmark failed or a ratio lies below 1.0: no figure may beat the waits the card must make,
// so such a ratio means the benchmark measures the wrong thing.

#include "Application.h"
#include "MedianCollector.h"
#include "PerformanceRows.h"
#include "ScratchFolder.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    PrepareEnvironment();
    QApplication application(argc, argv);
    InitializeApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    TMedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const TPerformance performance = PerformanceRows(collector.Medians());
    PrintMarkdownTable(performance.Table, stdout);
    std::fflush(stdout);

    int status = 0;
    for (const std::string &failure : collector.Failures()) {
        std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
        status = 1;
    }
    for (const TRatio &ratio : performance.Ratios) {
        if (ratio.Value >= 1.0)
            continue;
        std::fprintf(stderr,
                     "FAILED: \"%s\" has the ratio %.4f, below 1.0: it beats its floor, so the "
                     "benchmark measures the wrong thing\n",
                     ratio.What.c_str(), ratio.Value);
        status = 1;
    }
    return status;
}
