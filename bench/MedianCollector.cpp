#include "MedianCollector.h"

void TMedianCollector::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        if (run.error_occurred)
            failures.push_back(name + ": " + run.error_message);
        else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            medians[name] = run;
        else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
            medians[name] = run; // a single repetition takes its own medians
    }
}
