#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace cobblewick::bench {

// Keeps each run's real time per iteration, in nanoseconds, under its full name (with
// arguments, e.g. "BM_Load/100"), so figures can be set beside each other in one run.
class RealTimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanos;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanos[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a run, or a negative value when it did not run.
    double of(const std::string &name) const
    {
        const auto found = nanos.find(name);
        return found == nanos.end() ? -1 : found->second;
    }
};

} // namespace cobblewick::bench
