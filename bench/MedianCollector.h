#pragma once

// Keeps each benchmark's median over its repetitions (or, run once, its only run), by name
// ("BM_Discovery/4"), and every benchmark that failed, in place of Google Benchmark's own console
// output.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TMedianCollector final : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override;

    const std::map<std::string, Run> &Medians() const { return medians; }
    const std::vector<std::string> &Failures() const { return failures; }

private:
    std::map<std::string, Run> medians;
    std::vector<std::string> failures;
};
