#pragma once
// Prints the usual console table, remembers each benchmark's CPU time per iteration (steadier than the
// wall clock on a shared machine; the wall clock where waiting is part of the cost), and afterwards prints
// the ratios a benchmark program states its goals in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(bool wallClock = false) : ConsoleReporter(OO_Tabular), FWallClock(wallClock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            std::string name = run.benchmark_name();
            if (median) name = name.substr(0, name.size() - std::string("_median").size());
            FTimes[ShortName(name)] = FWallClock ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    // "name / anchor = ratio (goal: at most limit)"; nothing when either did not run.
    void PrintRatio(const std::string& name, const std::string& anchor, double limit) const {
        auto a = FTimes.find(name), b = FTimes.find(anchor);
        if (a == FTimes.end() || b == FTimes.end() || b->second <= 0) return;
        const double ratio = a->second / b->second;
        std::printf("%-40s / %-32s = %5.2f  (goal at most %.1f: %s)\n", name.c_str(), anchor.c_str(), ratio, limit,
                    ratio <= limit ? "met" : "NOT met");
    }

private:
    // The name without the run options ("/min_time:1.000"): "BM_Convert/1000".
    static std::string ShortName(std::string name) {
        for (const char* option : {"/min_time:", "/iterations:", "/repeats:", "/real_time"})
            if (auto at = name.find(option); at != std::string::npos) name = name.substr(0, at);
        return name;
    }

    bool FWallClock;
    std::map<std::string, double> FTimes;
};

// Runs the benchmarks with the reporter, then prints the ratios named as (benchmark, anchor, limit).
inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::pair<std::string, std::string>, double>>& ratios,
                         bool wallClock = false) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter(wallClock);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [names, limit] : ratios) reporter.PrintRatio(names.first, names.second, limit);
    benchmark::Shutdown();
    return 0;
}
