#include "MedianCollector.h"

namespace {

// Google Benchmark 1.8 and later say why a run has no measurements in place of an error flag
// (configure tries which one this version has). A run skipped for any reason has no medians, so
// it is listed as failed rather than left out of the table unseen.
bool Failed(const benchmark::BenchmarkReporter::Run &run)
{
#ifdef VLM_BENCHMARK_RUN_SKIPPED
    return run.skipped != benchmark::internal::NotSkipped;
#else
    return run.error_occurred;
#endif
}

const std::string &FailureMessage(const benchmark::BenchmarkReporter::Run &run)
{
#ifdef VLM_BENCHMARK_RUN_SKIPPED
    return run.skip_message;
#else
    return run.error_message;
#endif
}

} // namespace

void TMedianCollector::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        if (Failed(run))
            failures.push_back(name + ": " + FailureMessage(run));
        else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            medians[name] = run;
        else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
            medians[name] = run; // a single repetition takes its own medians
    }
}
