#pragma once

// The rows of docs/performance.md's table, in its order and wording, from the benchmarks'
// medians. A benchmark that did not run leaves its row out.

#include "MarkdownTable.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct TRatio
{
    std::string What;
    double Value;
};

struct TPerformance
{
    TTable Table;
    std::vector<TRatio> Ratios;
};

TPerformance
PerformanceRows(const std::map<std::string, benchmark::BenchmarkReporter::Run> &medians);
