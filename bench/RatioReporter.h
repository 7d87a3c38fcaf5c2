#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Keeps each run's real time per iteration in nanoseconds, so that a benchmark can print
// its figure beside its peer or floor in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanos;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanos[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The figure of a benchmark by its function name; 0 when it did not run.
    double figure(const std::string &name) const
    {
        const auto it = nanos.find(name);
        return it == nanos.end() ? 0.0 : it->second;
    }
};
