#pragma once

// The ratios the speed goals are stated in, from the runs of one
// benchmark program: each row divides the time of our operation by the time
// of the anchor a user would pick instead, both measured in the same run.
//
//   const varek::bench::Ratio kRatios[] = {
//       {"repaint vs drawImage", "BM_Repaint/1000", 1, "BM_DrawImage/1000", 1, varek::bench::AtMost, 1.2},
//   };
//   return varek::bench::RunAndReport(argc, argv, kRatios);
//
// A row whose two runs did not both take place (filtered out, skipped) is
// printed as not measured. Each row ends with "met" or "MISSED", so
// scripts/bench can show the whole table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace varek::bench {

enum Goal {
    AtMost,         // ours / anchor must not exceed the goal
    AtLeastFaster,  // anchor / ours must reach the goal
};

struct Ratio {
    const char* figure;
    const char* ours;  // a benchmark's full name
    double oursUnits;  // what the run's time is divided by: tokens, operators; 1 for a whole call
    const char* anchor;
    double anchorUnits;
    Goal goal;
    double target;
};

// The console's report, remembering each run's time a repetition.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Times() const { return m_Times; }

private:
    std::map<std::string, double> m_Times;
};

template <size_t N>
int RunAndReport(int argc, char** argv, const Ratio (&ratios)[N]) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-78s %10s %12s\n", "figure", "ratio", "goal");
    for (const Ratio& r : ratios) {
        const auto ours = reporter.Times().find(r.ours);
        const auto anchor = reporter.Times().find(r.anchor);
        if (ours == reporter.Times().end() || anchor == reporter.Times().end()) {
            std::printf("%-78s %10s %12s not measured\n", r.figure, "-", "-");
            continue;
        }
        const double a = ours->second / r.oursUnits;
        const double b = anchor->second / r.anchorUnits;
        const bool faster = r.goal == AtLeastFaster;
        const double ratio = faster ? b / a : a / b;
        const bool met = faster ? ratio >= r.target : ratio <= r.target;
        std::printf("%-78s %9.2fx %s%5.2fx %s\n", r.figure, ratio, faster ? ">= " : "<= ", r.target,
                    met ? "met" : "MISSED");
    }
    return 0;
}

}  // namespace varek::bench
