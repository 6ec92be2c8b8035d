// SPDX-License-Identifier: MIT
// The benchmarks' common frame: each benchmark runs five times and reports
// its median, which MedianReporter keeps for the ratio tables printed after
// the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#define GLYPHMILL_BENCH(fn, name)                                                                 \
    benchmark::RegisterBenchmark(name, fn)                                                        \
        ->Repetitions(5)                                                                          \
        ->ReportAggregatesOnly(true)                                                              \
        ->Unit(benchmark::kMillisecond)

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates[run.run_name.function_name] = it->second.value;
        }
    }

    std::map<std::string, double> rates; // bytes per second, where the benchmark counts bytes
    std::map<std::string, double> times; // real time of one iteration, in milliseconds
};
