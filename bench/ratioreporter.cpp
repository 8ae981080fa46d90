/*
 * A console reporter that also keeps each run's mean real time per iteration, keyed by its name
 * cut to two parts. printRatios then looks up each work beside its "_floor" twin at every size.
 */
#include "ratioreporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Aggregate rows, and runs with no iterations, are not kept, so the division below never
        // divides by zero.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        // "add_note/1000/iterations:20" is kept as "add_note/1000".
        std::string name = run.benchmark_name();
        const auto size = name.find('/');
        // A name with no '/' or with one '/' is kept whole.
        const auto extra = size == std::string::npos ? size : name.find('/', size + 1);
        if (extra != std::string::npos)
            name.erase(extra);
        // A later run with the same shortened name replaces the earlier figure.
        seconds_[name] = run.real_accumulated_time / run.iterations;
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> RatioReporter::seconds(const std::string &name, int notes) const
{
    const auto found = seconds_.find(name + "/" + std::to_string(notes));
    if (found == seconds_.end())
        return std::nullopt;
    return found->second;
}

void RatioReporter::printRatios(const std::vector<std::string> &works, const std::vector<int> &sizes) const
{
    std::printf("\n%-16s %8s %12s %12s %8s\n", "work", "notes", "ms", "floor ms", "ratio");
    for (const std::string &name : works) {
        for (int n : sizes) {
            const auto measured = seconds(name, n);
            const auto floor = seconds(name + "_floor", n);
            // A size is printed only when both the work and its floor ran. For example, 30 ms
            // against a floor of 20 ms prints a ratio of 1.50.
            if (!measured || !floor)
                continue;
            std::printf(
                "%-16s %8d %12.2f %12.2f %8.2f\n", name.c_str(), n, *measured * 1e3, *floor * 1e3, *measured / *floor);
        }
    }
}
